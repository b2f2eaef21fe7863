/*
 * Keeps the text and character boxes of the pages on view, finds the character nearest to a point,
 * and tints ranges of characters on a frame. Pages rebuilds its list when the current page or the
 * window width differs from the last call; PlaceAt works on that list, and MarkText takes one of
 * its entries with a character range. Boxes stay in layout pixels, and only MarkText scales them.
 */
#include "app/viewtext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

const std::vector<TViewPage> &TViewText::Pages(TBook &book, TSurface &surface, int32_t windowWidth) {
  // The returned reference is to Shown itself, so its contents change with the next rebuild or
  // Forget.
  if (Current == book.Current && Width == windowWidth) return Shown;
  Shown.clear();
  Current = book.Current;
  Width = windowWidth;
  if (book.PageCount() == 0) return Shown;
  std::vector<int32_t> pages = {book.Current};
  if (book.IsSpreadPage(book.Current) && book.Current + 1 < book.PageCount()) pages.push_back(book.Current + 1);
  TSurface *active = ActiveSurface();
  // The measuring calls below are not handed a surface, so the given one is made active for the
  // loop and the former one is put back after it.
  SetActiveSurface(&surface);
  const TTextRules rules = TextRulesOf(book.Entries);
  for (int32_t p : pages) {
    TViewPage v;
    v.Page = p;
    try {
      TPage &page = book.PageAt(p);
      v.Text = BookPageText(book, p, rules);
      v.Boxes = PageTextBoxes(page, v.Text, PageLeftOnView(book, p), book.Header.TopMargin, book.ColumnWidth());
    } catch (const std::exception &) {
      // A page that cannot be read has no text to mark.
      v.Text = {};
      v.Boxes.clear();
    }
    // An unreadable page is still added, empty, so that the second entry remains the right page
    // for PlaceAt.
    Shown.push_back(std::move(v));
  }
  SetActiveSurface(active);
  return Shown;
}

TTextPlace TViewText::PlaceAt(TBook &book, TSurface &surface, int32_t windowWidth, int32_t x, int32_t y) {
  const std::vector<TViewPage> &pages = Pages(book, surface, windowWidth);
  if (pages.empty()) return {};
  // The page under x: the right one from the spine on.
  const TViewPage *page = &pages.front();
  if (pages.size() > 1 && x >= windowWidth / 2) page = &pages[1];
  const std::vector<TTextBox> &boxes = page->Boxes;
  // The line nearest to y, then the character nearest to x on it.
  int64_t bestRow = INT64_MAX;
  int32_t line = -1;
  for (size_t c = 0; c < boxes.size(); c++) {
    const TTextBox &b = boxes[c];
    if (b.Empty()) continue;
    // Bottom is exclusive: for a box from 100 to 120, y 97 is 3 away, 119 is 0 and 120 is 1. On a
    // tie the earlier line wins.
    const int64_t d = y < b.Top ? int64_t(b.Top) - y : y >= b.Bottom ? int64_t(y) - b.Bottom + 1 : 0;
    if (d < bestRow) bestRow = d, line = page->Text.Source[c].Line;
  }
  if (line < 0) return {page->Page, 0};
  int64_t best = INT64_MAX;
  uint32_t at = 0;
  for (size_t c = 0; c < boxes.size(); c++) {
    const TTextBox &b = boxes[c];
    if (b.Empty() || page->Text.Source[c].Line != line) continue;
    const int64_t d = x < b.Left ? int64_t(b.Left) - x : x >= b.Right ? int64_t(x) - b.Right + 1 : 0;
    if (d < best) {
      // Doubling x avoids a rounded middle: for a box from 10 to 20, x 14 gives c and x 15 gives c
      // + 1. The result may thus equal the text's length, which suits an exclusive end.
      best = d;
      // Past a character's middle the place is after it.
      at = static_cast<uint32_t>(2 * int64_t(x) >= int64_t(b.Left) + b.Right ? c + 1 : c);
    }
  }
  return {page->Page, at};
}

void MarkText(TXif &frame, double scale, const TViewPage &page, uint32_t first, uint32_t end, uint32_t colour) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(page.Boxes.size()));
  const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  auto fill = [&](const TTextBox &b) {
    // Edges round outwards so that partly covered pixels are marked: at scale 1.5, 3 to 5 becomes
    // 4 to 8. Clamping keeps the rows and columns inside the frame.
    const int32_t l = std::clamp<int32_t>(static_cast<int32_t>(std::floor(b.Left * scale)), 0, frame.Width);
    const int32_t t = std::clamp<int32_t>(static_cast<int32_t>(std::floor(b.Top * scale)), 0, frame.Height);
    const int32_t r = std::clamp<int32_t>(static_cast<int32_t>(std::ceil(b.Right * scale)), l, frame.Width);
    const int32_t btm = std::clamp<int32_t>(static_cast<int32_t>(std::ceil(b.Bottom * scale)), t, frame.Height);
    for (int32_t y = t; y < btm; y++) {
      uint32_t *row = frame.Row(y);
      for (int32_t x = l; x < r; x++) {
        const uint32_t p = row[x];
        // Each channel is scaled by the colour's: 200 under 150 becomes 117, and white takes on
        // the colour itself.
        row[x] = ((((p >> 16) & 0xFF) * cr / 255) << 16) | ((((p >> 8) & 0xFF) * cg / 255) << 8) | ((p & 0xFF) * cb / 255);
      }
    }
  };
  TTextBox run;
  int32_t runLine = -1;
  for (uint32_t c = first; c < end; c++) {
    const TTextBox &b = page.Boxes[c];
    if (b.Empty()) continue;
    const int32_t line = page.Text.Source[c].Line;
    // Joining a line's boxes before filling matters because neighbours rounded outwards can share
    // a pixel column, which would be multiplied twice and show darker.
    if (line == runLine) {
      run.Left = std::min(run.Left, b.Left), run.Top = std::min(run.Top, b.Top);
      run.Right = std::max(run.Right, b.Right), run.Bottom = std::max(run.Bottom, b.Bottom);
      continue;
    }
    if (runLine >= 0) fill(run);
    run = b;
    runLine = line;
  }
  // The loop fills a run only when another line starts, so the last one is still due.
  if (runLine >= 0) fill(run);
}
