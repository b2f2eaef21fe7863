// Panels over the spread: the message window's frame colour around a white
// area, Arial 10, the chosen row in the message window's hot-button grey.
#include "app/panel.h"

#include "app/StdWin.h"
#include "bookdata/uiimages.h"
#include "render/surfaces.h"

#include <algorithm>

namespace {

constexpr uint32_t White = 0x00FFFFFF;
constexpr uint32_t HotRow = 0x00E0E0E0;
constexpr uint32_t Outline = 0x00000001; // black (0 is the overlay's key elsewhere)
constexpr int32_t Border = 10, TitleBand = 26, FooterBand = 20;

// An empty text or a failed measurement counts as zero wide and high, so callers can calculate
// with the result unchecked; Fit then takes the text as fitting.
SIZE Extent(HDC dc, const std::string &s) {
  SIZE e{0, 0};
  if (s.empty() || !GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &e)) e = SIZE{0, 0};
  return e;
}

// The text cut (with "...") to fit a width.
std::string Fit(HDC dc, const std::string &s, int32_t width) {
  if (Extent(dc, s).cx <= width) return s;
  // Bytes are dropped one by one and the rest is measured again with the dots. If even the dots
  // are too wide, cut ends empty and the dots alone are returned.
  std::string cut = s;
  while (!cut.empty() && Extent(dc, cut + "...").cx > width) cut.pop_back();
  return cut + "...";
}

void Text(HDC dc, const std::string &s, int32_t x, int32_t y) {
  if (!s.empty()) TextOutA(dc, x, y, s.data(), static_cast<int>(s.size()));
}

} // namespace

TPanelLayout LayoutPanel(const TPanelContent &content, int32_t windowWidth, int32_t viewHeight) {
  TPanelLayout l;
  // Leaves 20 pixels free on both sides until the panel reaches 420: a window 300 wide gives 260
  // at left 20, one 600 wide gives 420 at left 90. Below 160 the panel stays at 120.
  const int32_t width = std::clamp<int32_t>(windowWidth - 40, 120, 420);
  int32_t height;
  if (content.HasField) {
    height = TitleBand + 2 * Border + 2 * PanelRowHeight + FooterBand;
  } else {
    // The panel keeps 30 pixels free above and below, but has room for at least one row. With a
    // view height of 400 the limit is 340: 10 rows need 66 + 170 = 236 and fit, 30 rows would need
    // 576 and are cut to 340.
    const int32_t most = std::max<int32_t>(viewHeight - 60, TitleBand + FooterBand + 2 * Border + PanelRowHeight);
    const int32_t rows = static_cast<int32_t>(content.Rows.size()) + (content.Note.empty() ? 0 : 1);
    height = std::min<int32_t>(most, TitleBand + FooterBand + 2 * Border + std::max(rows, 1) * PanelRowHeight);
  }
  const int32_t left = (windowWidth - width) / 2, top = std::max<int32_t>((viewHeight - height) / 2, 0);
  l.Box = {left, top, left + width, top + height};
  l.List = {left + Border, top + TitleBand, left + width - Border, top + height - FooterBand - Border / 2};
  // The list is 51 pixels lower than the panel, so a height of 236 leaves 185, which is 10 whole
  // rows. A note takes one of them. The minimum of 1 keeps the scrolling sums valid.
  l.VisibleRows = std::max<int32_t>((l.List.bottom - l.List.top) / PanelRowHeight - (content.Note.empty() ? 0 : 1), 1);
  return l;
}

void ScrollToSelection(TPanelContent &c, const TPanelLayout &l) {
  const int32_t n = static_cast<int32_t>(c.Rows.size());
  if (n == 0) {
    c.Selected = -1;
    c.FirstShown = 0;
    return;
  }
  if (c.Selectable) {
    c.Selected = std::clamp(c.Selected, 0, n - 1);
    if (c.Selected < c.FirstShown) c.FirstShown = c.Selected;
    // Scrolls just far enough: with 17 visible rows and row 20 selected, FirstShown goes from 0 to
    // 4 and the selection is the last row in view.
    if (c.Selected >= c.FirstShown + l.VisibleRows) c.FirstShown = c.Selected - l.VisibleRows + 1;
  }
  // Text without a selection is bounded here too: 30 rows with 17 visible allow 0 to 13, so no
  // blank space follows the last row.
  c.FirstShown = std::clamp(c.FirstShown, 0, std::max(0, n - l.VisibleRows));
}

bool InsidePanel(const TPanelLayout &l, int x, int y) {
  return x >= l.Box.left && x < l.Box.right && y >= l.Box.top && y < l.Box.bottom;
}

int32_t PanelRowAt(const TPanelContent &c, const TPanelLayout &l, int x, int y) {
  // Points above the list must go first, because the division rounds towards zero and would put a
  // point 5 pixels above it in row 0.
  if (c.HasField || x < l.List.left || x >= l.List.right || y < l.List.top) return -1;
  const int32_t row = (y - l.List.top) / PanelRowHeight;
  if (row >= l.VisibleRows) return -1;
  const int32_t index = c.FirstShown + row;
  return index < static_cast<int32_t>(c.Rows.size()) ? index : -1;
}

void DrawPanel(TXif &t, double scale, const TPanelContent &c, const TPanelLayout &l) {
  auto at = [scale](int32_t v) { return ScaledLength(v, scale); };
  // A box covering what its layout pixels cover, corners included.
  auto box = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    // The end is the start of the next layout pixel less one, so neighbouring boxes neither
    // overlap nor leave a gap at a fractional scale. What clipping leaves empty is not drawn.
    const int32_t a = std::max(at(x1), 0), b = std::max(at(y1), 0);
    const int32_t cx = std::min(at(x2 + 1) - 1, t.Width - 1), cy = std::min(at(y2 + 1) - 1, t.Height - 1);
    if (a <= cx && b <= cy) t.FillBox(a, b, cx, cy, colour);
  };
  const uint32_t frame = MessageSurface().PixelAt(12, 12);
  const RECT &B = l.Box;
  box(B.left, B.top, B.right - 1, B.bottom - 1, frame);
  box(B.left + Border / 2, B.top + TitleBand - 4, B.right - 1 - Border / 2, B.bottom - FooterBand - 1, White);
  t.OutlineBox(std::max(at(B.left), 0), std::max(at(B.top), 0), std::min(at(B.right) - 1, t.Width - 1),
               std::min(at(B.bottom) - 1, t.Height - 1), Outline);

  HDC dc = t.Dc;
  HGDIOBJ saved = nullptr;
  SelectUiFont(dc, saved, "Arial", 10, scale);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  const int32_t textLeft = l.List.left + 4, textRight = l.List.right - 4;
  // Extent measures at the screen's scale and at() scales again, hence the division: at scale 2 a
  // text 26 high counts as 13, and the lift is 2.
  const int32_t lift = static_cast<int32_t>((PanelRowHeight - Extent(dc, "Ag").cy / scale) / 2);
  Text(dc, Fit(dc, c.Title, at(B.right - B.left - 2 * Border)), at(B.left + Border), at(B.top + 5));
  Text(dc, Fit(dc, c.Footer, at(B.right - B.left - 2 * Border)), at(B.left + Border), at(B.bottom - FooterBand + 2));

  int32_t y = l.List.top;
  if (c.HasField) {
    // The field: the typed number with a caret, in a box.
    box(textLeft, y, textLeft + 100, y + PanelRowHeight, frame);
    box(textLeft + 1, y + 1, textLeft + 99, y + PanelRowHeight - 1, White);
    t.Sync();
    Text(dc, c.Field + "_", at(textLeft + 4), at(y + 2));
    Text(dc, Fit(dc, c.Note, at(textRight - textLeft)), at(textLeft), at(y + PanelRowHeight + 6));
  } else {
    const int32_t end = std::min<int32_t>(static_cast<int32_t>(c.Rows.size()), c.FirstShown + l.VisibleRows);
    for (int32_t i = c.FirstShown; i < end; ++i) {
      if (c.Selectable && i == c.Selected) box(l.List.left, y, l.List.right - 1, y + PanelRowHeight - 1, HotRow);
      y += PanelRowHeight;
    }
    t.Sync();
    y = l.List.top;
    for (int32_t i = c.FirstShown; i < end; ++i) {
      const TPanelRow &r = c.Rows[i];
      const int32_t indent = textLeft + 8 + (std::max(r.Level, 1) - 1) * PanelIndent;
      if (r.Marked) Text(dc, ">", at(textLeft), at(y + lift));
      // The measured width is already in screen pixels, so it is subtracted after at(), not inside
      // it.
      const int32_t rightWidth = Extent(dc, r.Right).cx;
      Text(dc, r.Right, at(textRight) - rightWidth, at(y + lift));
      Text(dc, Fit(dc, r.Text, std::max(at(textRight - indent - 8) - rightWidth, 1)), at(indent), at(y + lift));
      y += PanelRowHeight;
    }
    // More rows above or below: a mark at the list's edge.
    if (c.FirstShown > 0) Text(dc, "^", at(l.List.right - 12), at(l.List.top - PanelRowHeight + 4));
    if (end < static_cast<int32_t>(c.Rows.size())) Text(dc, "v", at(l.List.right - 12), at(B.bottom - FooterBand + 2));
    // After the loop y is just below the last row drawn, or at the list's top when there are no
    // rows.
    if (!c.Note.empty()) Text(dc, Fit(dc, c.Note, at(textRight - textLeft)), at(textLeft), at(y + lift));
  }
  SelectUiFont(dc, saved, "", 0);
  t.Sync();
}
