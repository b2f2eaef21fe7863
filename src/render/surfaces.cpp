/*
 * Draws and measures text through a view's device context and keeps the map that leads from a
 * pixel to a hot spot. Measuring stays on View at 1 x; when a scale is set, text lands on a second
 * picture, with a second font remade whenever a style is selected. A style therefore has to be
 * selected after SetScale, which drops the scaled font and forgets the current style. The hit map
 * holds positions in the hot-spot list plus one, and a dirty rectangle limits what a clear must
 * refill.
 */
#include "render/surfaces.h"

#include "base/errors.h"
#include "render/bookstyle.h"
#include "render/ViewAsm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Not owned: the surface's destructor resets it, so it does not dangle when the active surface
// dies.
TSurface *Active = nullptr;
} // namespace

TSurface *ActiveSurface() { return Active; }

TSurface &RequireActiveSurface() {
  if (!Active) throw ERangeError("no drawing surface is active");
  return *Active;
}

void SetActiveSurface(TSurface *surface) { Active = surface; }

TSurface::TSurface(int32_t width, int32_t height) : View(width, height, true) { SetBkMode(View.Dc, TRANSPARENT); }

TSurface::~TSurface() {
  // GDI does not delete a font that is still selected, so the saved object goes back first. Both
  // contexts still exist here, because members are destroyed after this body.
  if (CurrentFont) {
    SelectObject(View.Dc, SavedFont);
    DeleteObject(CurrentFont);
  }
  if (ScaledFont) {
    SelectObject(Scaled->Dc, SavedScaledFont);
    DeleteObject(ScaledFont);
  }
  if (Active == this) Active = nullptr;
}

void TSurface::SelectStyle(int32_t position) {
  TStyle &style = StyleAt(position);
  if (style.Kind != skCharacter) return;
  // The character set is compared too, since the same style needs another font once FontCharset()
  // changes.
  if (position == CurrentStyle && FontCharset() == CurrentCharset) return;
  // Refused before anything is changed, so the earlier font and style stay selected.
  if (style.Font.Color & 0x80000000u) throw ERangeError("negative font colour " + std::to_string(int32_t(style.Font.Color)));
  LOGFONTA lf = LogicalFont(style.Font);
  CurrentCharset = lf.lfCharSet;
  if (CurrentFont) {
    SelectObject(View.Dc, SavedFont);
    DeleteObject(CurrentFont);
    CurrentFont = nullptr;
    SavedFont = nullptr;
  }
  CurrentStyle = position;
  SetTextColor(View.Dc, style.Font.Color);
  CurrentFont = CreateFontIndirectA(&lf);
  FontsCreated++;
  if (CurrentFont) SavedFont = SelectObject(View.Dc, CurrentFont);
  if (Scaled) SelectScaledFont(lf, style.Font.Color);
}

// Needs Scaled to exist. The LOGFONTA is a copy, so scaling it leaves the caller's alone; a height
// of -16 at scale 1.5 becomes -24.
void TSurface::SelectScaledFont(LOGFONTA lf, uint32_t colour) {
  if (ScaledFont) {
    SelectObject(Scaled->Dc, SavedScaledFont);
    DeleteObject(ScaledFont);
    ScaledFont = nullptr;
    SavedScaledFont = nullptr;
  }
  lf.lfHeight = static_cast<LONG>(std::lround(lf.lfHeight * Scale));
  lf.lfWidth = static_cast<LONG>(std::lround(lf.lfWidth * Scale));
  SetTextColor(Scaled->Dc, colour);
  ScaledFont = CreateFontIndirectA(&lf);
  if (ScaledFont) SavedScaledFont = SelectObject(Scaled->Dc, ScaledFont);
  TEXTMETRICA tm;
  std::memset(&tm, 0, sizeof tm);
  if (!GetTextMetricsA(Scaled->Dc, &tm)) std::memset(&tm, 0, sizeof tm);
  ScaledAscent = tm.tmAscent;
}

void TSurface::SetScale(double scale) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(scale >= 0.25 && scale <= 16)) throw ERangeError("scale " + std::to_string(scale) + " outside 0.25..16");
  if (ScaledFont) {
    SelectObject(Scaled->Dc, SavedScaledFont);
    DeleteObject(ScaledFont);
    ScaledFont = nullptr;
    SavedScaledFont = nullptr;
  }
  // The scaled font had to leave this context first, because the context goes with the picture.
  Scaled.reset();
  Scale = scale;
  // The next style selection makes the fonts of this scale.
  CurrentStyle = -1;
  if (scale == 1.0) return;
  // At least one pixel is kept: a width of 1 at scale 0.25 rounds to 0 and becomes 1.
  const int64_t width = std::max<int64_t>(1, std::llround(View.Width * scale));
  const int64_t height = std::max<int64_t>(1, std::llround(View.Height * scale));
  if (width * height * 4 > MaxPictureBytes) throw ERangeError("a view of " + std::to_string(width) + " x " +
                                                            std::to_string(height) + " pixels is too large");
  Scaled = std::make_unique<TXif>(static_cast<int32_t>(width), static_cast<int32_t>(height), true);
  SetBkMode(Scaled->Dc, TRANSPARENT);
}

SIZE TSurface::TextExtent(const std::string &text) {
  SIZE size{0, 0};
  if (!GetTextExtentPoint32A(View.Dc, text.data(), static_cast<int>(text.size()), &size)) size = SIZE{0, 0};
  return size;
}

void TSurface::FontMetrics(int32_t &ascent, int32_t &descent) {
  TEXTMETRICA tm;
  std::memset(&tm, 0, sizeof tm);
  if (!GetTextMetricsA(View.Dc, &tm)) std::memset(&tm, 0, sizeof tm);
  ascent = tm.tmAscent;
  descent = tm.tmDescent;
}

void TSurface::TextAt(const std::string &text, int32_t x, int32_t y) {
  if (text.empty()) return;
  if (Scaled) {
    // The baseline is where it is at 1 x.
    int32_t ascent = 0, descent = 0;
    FontMetrics(ascent, descent);
    // The baseline is scaled, not the top. With y 10, ascent 12, scale 1.5 and a scaled ascent of
    // 19, the baseline is 33 and the top 14, where scaling y alone would give 15.
    TextOutA(Scaled->Dc, ToTarget(x), CheckedSub(ToTarget(CheckedAdd(y, ascent)), ScaledAscent), text.data(),
             static_cast<int>(text.size()));
    return;
  }
  TextOutA(View.Dc, x, y, text.data(), static_cast<int>(text.size()));
}

void TSurface::TextLinesAt(const std::string &text, int32_t x, int32_t y) {
  std::string rest;
  rest.reserve(text.size() + 1);
  for (char c : text)
    if (c != '\n') rest.push_back(c);
  // The closing return makes every find below succeed. It also means that empty text still draws
  // one blank line.
  rest.push_back('\r');
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('\r', start);
    std::string line = rest.substr(start, end - start);
    start = end + 1;
    // A space gives an empty line a text height, so y moves on.
    if (line.empty()) line.push_back(' ');
    TextAt(line, x, y);
    y = CheckedAdd(y, TextHeight(line));
  }
}

void TSurface::CreateHitMap() {
  HitMap = std::make_unique<T2D>(SurfaceWidth(), SurfaceHeight());
  HotSpots.clear();
  Dirty = false;
  DirtyRight = DirtyBottom = -1;
}

void TSurface::ClearHitMap() {
  HotSpots.clear();
  if (!HitMap) return;
  // Tested before Dirty, because HitMapChanged clears Dirty and leaves only this mark for
  // "anything may be written".
  if (DirtyRight == INT32_MAX)
    HitMap->FillArea(0, 0, HitMap->GridWidth - 1, HitMap->GridHeight - 1, 0);
  else if (Dirty)
    HitMap->FillArea(DirtyLeft, DirtyTop, DirtyRight, DirtyBottom, 0);
  Dirty = false;
  DirtyRight = DirtyBottom = -1;
}

void TSurface::AddHotSpot(uint16_t code, uint16_t style, const TViewItem *item, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  if (!HitMap) return;
  if (HotSpots.size() >= 0x7FFFFFFE) throw EOverflowError("too many hot spots");
  // Numbering starts at 1, which keeps 0 for cells without a hot spot; HotSpot subtracts the 1
  // again.
  const int32_t value = static_cast<int32_t>(HotSpots.size() + 1);
  HitMap->FillArea(left, top, right, bottom, value);
  // The inner max keeps the upper bound from falling below 0 on an empty map, which std::clamp
  // does not allow.
  auto clampX = [this](int32_t v) { return std::clamp(v, 0, std::max(HitMap->GridWidth - 1, 0)); };
  auto clampY = [this](int32_t v) { return std::clamp(v, 0, std::max(HitMap->GridHeight - 1, 0)); };
  THotSpot spot{code, style, item, clampX(left), clampY(top), clampX(right), clampY(bottom)};
  HotSpots.push_back(spot);
  // With the whole map already marked, a rectangle here would forget the other writes.
  if (DirtyRight == INT32_MAX) return;
  if (!Dirty) {
    DirtyLeft = spot.Left, DirtyTop = spot.Top, DirtyRight = spot.Right, DirtyBottom = spot.Bottom;
    Dirty = true;
  } else {
    DirtyLeft = std::min(DirtyLeft, spot.Left);
    DirtyTop = std::min(DirtyTop, spot.Top);
    DirtyRight = std::max(DirtyRight, spot.Right);
    DirtyBottom = std::max(DirtyBottom, spot.Bottom);
  }
}

const THotSpot *TSurface::HotSpot(int32_t value) const {
  if (value <= 0 || static_cast<size_t>(value) > HotSpots.size()) return nullptr;
  // Points into the vector, so it holds only until the list next grows or is cleared.
  return &HotSpots[static_cast<size_t>(value) - 1];
}

void SelectUiFont(HDC dc, HGDIOBJ &savedFont, const std::string &face, int32_t size, double scale) {
  if (savedFont) {
    // The object that comes out is the font an earlier call selected, so its handle needs no
    // storage of its own.
    HGDIOBJ own = SelectObject(dc, savedFont);
    if (own) DeleteObject(own);
    savedFont = nullptr;
  }
  if (size == 0) return;
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  // The division truncates: size 10 gives 960 / 72 = 13, hence -13. GDI reads a negative height as
  // character height, not cell height.
  lf.lfHeight = -(CheckedMul(size, 96) / 72);
  if (scale != 1.0) lf.lfHeight = static_cast<LONG>(std::lround(lf.lfHeight * scale));
  lf.lfWeight = 400;
  // The book's interface texts and titles are in its code page: a book that
  // records one shows them in its character set on every system, as it does
  // its pages; any other, in the system's (DEFAULT_CHARSET).
  lf.lfCharSet = FontCharset();
  // At most 31 bytes are copied; the memset above supplies the terminator.
  size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, face.data(), n);
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return;
  savedFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
}

void FillTriangle(tview &view, int32_t x0, int32_t y0, int32_t xLeft, int32_t xRight, int32_t yEnd, uint32_t pixel) {
  if (yEnd == y0) throw EOverflowError("triangle of zero height (division by zero)");
  const double rows = double(yEnd) - double(y0);
  const double stepLeft = (double(xLeft) - x0) / rows;
  const double stepRight = (double(xRight) - x0) / rows;
  double left = x0, right = x0;
  // Both end rows are included, and the 64-bit counter can pass a yEnd of INT32_MAX. From apex
  // (10, 0) to 6..14 at row 4, row 1 has left 9 and count 2, filling columns 9 and 10. A yEnd
  // above the apex draws nothing.
  for (int64_t y = y0; y <= yEnd; y++) {
    int32_t count = RoundEven(right - left);
    if (count < 0) throw ERangeError("triangle row " + std::to_string(y) + " has its right edge left of its left edge");
    int32_t start = RoundEven(left);
    if (count > 0) view.FillBox(start, static_cast<int32_t>(y), CheckedAdd(start, count - 1), static_cast<int32_t>(y), pixel);
    left += stepLeft;
    right += stepRight;
  }
}

// Styles are measured on the active surface.
void TStyle::Measure() {
  int32_t position = FindOrAddStyle(*this);
  TSurface &surface = RequireActiveSurface();
  // For a kind other than character this selects nothing, and the metrics are those of the font
  // already there.
  surface.SelectStyle(position);
  surface.FontMetrics(Ascent, Descent);
}

