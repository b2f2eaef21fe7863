#include "render/pageimage.h"

#include "base/errors.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/imageclass.h"
#include "render/resample.h"

#include <algorithm>
#include <cstring>
#include <string>

int32_t ViewWidthFor(const TBook &book, int32_t page) {
  if (book.IsTwoPage() && !book.IsSpreadPage(page)) return book.Header.ViewWidth / 2;
  return book.Header.ViewWidth;
}

int32_t TileBackground(const TXif &picture, TXif &pageView, const TBook &book) {
  if (picture.Width <= 0 || picture.Height <= 0) {
    // An empty picture tiles nothing (and would never advance).
    pageView.FillAll(0x00FFFFFF);
    return 1;
  }
  // The first band of rows is laid tile by tile, its right half mirrored in a
  // spread-wide view of a two-page book; every later row repeats the row one
  // picture height above it, so the rest is copied a band at a time.
  const int32_t band = std::min(picture.Height, pageView.Height);
  for (int32_t x = 0; x < pageView.Width; x += picture.Width) picture.CopyTo(pageView, x, 0);
  pageView.Sync();
  if (book.IsTwoPage() && pageView.Width == book.Header.ViewWidth) {
    const int32_t half = book.Header.ViewWidth / 2;
    for (int32_t y = 0; y < band; y++) {
      uint32_t *row = pageView.Row(y);
      for (int32_t i = 0; i < half; i++) row[half + i] = row[half - 1 - i];
    }
  }
  // Rows lie bottom row first, so rows y .. y + n - 1 are one run of memory
  // starting at row y + n - 1.
  for (int32_t y = band; y < pageView.Height; y += band) {
    const int32_t n = std::min(band, pageView.Height - y);
    std::memcpy(pageView.Row(y + n - 1), pageView.Row(n - 1), size_t(n) * size_t(pageView.Stride));
  }
  return band;
}

void LayBackground(const TPageBackground &background, TXif &view) {
  const TXif &from = background.Pixels;
  if (background.Period <= 0 || from.Width != view.Width || from.Height != view.Height || from.Stride != view.Stride ||
      !from.Bits || !view.Bits) {
    from.CopyTo(view, 0, 0);
    return;
  }
  from.Sync();
  view.Sync();
  // Copies of at least 32 rows, each a whole number of periods, so that the
  // source rows 0 .. chunk - 1 equal every later run of chunk rows.
  const int32_t period = std::min(background.Period, view.Height);
  const int32_t chunk = std::min(view.Height, (32 + period - 1) / period * period);
  // Rows lie bottom row first: rows y .. y + n - 1 start at row y + n - 1.
  for (int32_t y = 0; y < view.Height; y += chunk) {
    const int32_t n = std::min(chunk, view.Height - y);
    std::memcpy(view.Row(y + n - 1), from.Row(n - 1), size_t(n) * size_t(view.Stride));
  }
}

namespace {
// A centred line of digit pictures for a page index.
std::unique_ptr<TLine> NumberLine(const TBook &book, int32_t index) {
  auto line = std::make_unique<TLine>(AlignCentre);
  for (char digit : std::to_string(index)) {
    auto item = std::make_unique<TViewItem>();
    item->SetItemStyle(PresetImgChar);
    item->SetItemCode(CheckedCast<uint16_t>(CheckedAdd(book.Header.DigitBase, digit - '0'), "digit picture"));
    line->AddItem(std::move(item));
  }
  return line;
}
} // namespace

void DrawPageNumbers(TBook &book, int32_t windowWidth) {
  const int32_t index = book.Current;
  if (index < 2) return;
  const TBookHeader &h = book.Header;
  const int32_t baseline = CheckedSub(h.ViewHeight, h.BottomBand / 2);
  if (book.IsTwoPage()) {
    const int32_t half = h.ViewWidth / 2;
    int32_t y = baseline;
    DrawLine(0, *NumberLine(book, index), y, half);
    y = baseline;
    DrawLine(half, *NumberLine(book, CheckedAdd(index, 1)), y, half);
  } else {
    int32_t y = baseline;
    DrawLine(0, *NumberLine(book, index), y, windowWidth);
  }
}

void BuildPageBackground(TBook &book, int32_t windowWidth, TPageBackground &background) {
  const TBookHeader &h = book.Header;
  background.Pixels.Reallocate(windowWidth, h.ViewHeight, false);
  background.Period = 0;
  if (h.BackgroundImage == -1) {
    background.Pixels.FillAll(0x00FFFFFF);
    background.Index = 0xFFFF;
    background.Period = 1;
  } else {
    background.Index = CheckedCast<uint16_t>(h.BackgroundImage, "background image");
    background.Period = TileBackground(*ImageAt(h.BackgroundImage).Picture, background.Pixels, book);
  }
  // A cover outside the table fails here, as the views are made.
  if (h.CoverImage >= ImageCount()) ImageAt(h.CoverImage);
}

void PreparePageImage(TBook &book, TSurface &surface, TPageBackground &background) {
  const TBookHeader &h = book.Header;
  uint16_t wanted = static_cast<uint16_t>(book.CurrentPage().Background);
  if (wanted == 0xFFFF) wanted = static_cast<uint16_t>(h.BackgroundImage & 0xFFFF);
  if (wanted != background.Index) {
    background.Index = wanted;
    // Should the picture fail, nothing is known to repeat.
    background.Period = 0;
    if (wanted < ImageCount()) {
      background.Period = TileBackground(*ImageAt(wanted).Picture, background.Pixels, book);
    } else {
      background.Pixels.FillAll(0x00FFFFFF);
      background.Period = 1;
    }
  }
  TXif &view = surface.View;
  // The background also shows around a cover smaller than the page.
  LayBackground(background, view);
  const TXif *coverView = book.Current == 0 && h.CoverImage >= 0 ? ImageAt(h.CoverImage).Picture.get() : nullptr;
  if (coverView) {
    int32_t x = view.Width / 2 - coverView->Width / 2;
    int32_t y = view.Height / 2 - coverView->Height / 2;
    const int32_t w = std::min(view.Width, coverView->Width);
    const int32_t hgt = std::min(view.Height, coverView->Height);
    int32_t sx = 0, sy = 0;
    if (x < 0) { sx = -x; x = 0; }
    if (y < 0) { sy = -y; y = 0; }
    coverView->CopyBlockTo(view, x, y, w, hgt, sx, sy);
  }
  const int32_t right = view.Width - 1, bottom = view.Height - 1;
  const bool divider = book.IsTwoPage() && h.DividerLine != 0 && book.IsSpreadPage(book.Current);
  if (surface.Scaled) {
    // Background and cover resized; the lines drawn sharp at their scaled places.
    TXif &target = *surface.Scaled;
    ResizedPicture(view, target.Width, target.Height).CopyTo(target, 0, 0);
    const int32_t edge = std::max<int32_t>(1, surface.ToTarget(1));
    if (divider)
      target.FillBox(surface.ToTarget(right / 2), 0, surface.ToTarget(right / 2 + 2) - 1, target.Height - 1,
                     h.DividerColour);
    target.FillBox(0, 0, target.Width - 1, edge - 1, 0);
    target.FillBox(0, target.Height - edge, target.Width - 1, target.Height - 1, 0);
    target.FillBox(0, 0, edge - 1, target.Height - 1, 0);
    target.FillBox(target.Width - edge, 0, target.Width - 1, target.Height - 1, 0);
    return;
  }
  if (divider) view.OutlineBox(right / 2, 0, right / 2 + 1, bottom, h.DividerColour);
  view.OutlineBox(0, 0, right, bottom, 0);
}

void RenderCurrentView(TBook &book, TSurface &surface, TPageBackground &background) {
  // Measuring and drawing work on the active surface.
  SetActiveSurface(&surface);
  PreparePageImage(book, surface, background);
  const TBookHeader &h = book.Header;
  const int32_t column = book.ColumnWidth();
  surface.ClearHitMap();
  DrawPage(h.LeftMargin, h.TopMargin, &book.CurrentPage(), 0, h.BottomBand, column);
  if (book.IsSpreadPage(book.Current)) {
    if (TPage *next = book.NextPage())
      DrawPage(CheckedSub(h.ViewWidth, CheckedAdd(column, h.LeftMargin)), h.TopMargin, next, 0, h.BottomBand, column);
  }
  DrawPageNumbers(book, surface.SurfaceWidth());
}

TPageImage::TPageImage(TBook &book, int32_t windowWidth, double scale) : Book(book), WindowWidth(windowWidth) {
  const TBookHeader &h = book.Header;
  Surface = std::make_unique<TSurface>(windowWidth, h.ViewHeight);
  if (scale != 1.0) Surface->SetScale(scale);
  SetActiveSurface(Surface.get());
  Surface->ImageLevel = h.ImageLevel;
  Surface->KeyColor = h.KeyColorPixel();
  Surface->CreateHitMap();
  BuildPageBackground(book, windowWidth, Background);
}

TPageImage::~TPageImage() = default;
