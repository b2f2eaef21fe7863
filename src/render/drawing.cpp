#include "render/drawing.h"

#include "bookdata/anchorz.h"
#include "base/errors.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/surfaces.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t RunCapacity = 1024;

// The characters waiting to be drawn with one system call.
struct TTextRun {
  char Chars[RunCapacity];
  INT Advances[RunCapacity];
  int32_t Count = 0;
  int32_t X = -1, Y = -1;
  int32_t LastX = -1;
  int32_t LastWidth = 0;
  int32_t Style = -1;
};

std::unique_ptr<TTextRun> Run;
uint64_t TextCalls = 0;

TTextRun &TheRun(int32_t style) {
  if (!Run) {
    Run = std::make_unique<TTextRun>();
    Run->Style = style;
  }
  return *Run;
}

void StartRun(TTextRun &run, uint16_t code, uint16_t style, int32_t left, int32_t top, int32_t width) {
  run.X = run.LastX = left;
  run.Y = top;
  run.Style = style;
  run.Chars[0] = static_cast<char>(code & 0xFF);
  run.Count = 1;
  run.LastWidth = width;
}

// Adds a measured character; width is its ItemWidth.
inline void AddToRun(TTextRun &run, uint16_t code, uint16_t style, int32_t left, int32_t top, int32_t width) {
  // An empty run always starts afresh (its Y of -1 could match a top of -1),
  // and a full one is drawn early.
  const int32_t count = run.Count;
  if (count > 0 && count < RunCapacity && style == run.Style && top == run.Y) {
    run.Advances[count - 1] = CheckedSub(left, run.LastX);
    run.Chars[count] = static_cast<char>(code & 0xFF);
    run.LastX = left;
    run.Count = count + 1;
    run.LastWidth = width;
    return;
  }
  FlushRun();
  StartRun(run, code, style, left, top, width);
}

void AddToRun(TViewItem &item, int32_t left, int32_t top) {
  TTextRun &run = TheRun(item.Style);
  AddToRun(run, item.Code, item.Style, left, top, item.ItemWidth());
}

void RegisterHotSpot(TSurface &surface, TViewItem &item, const TStyle &style, bool par, int32_t left, int32_t top) {
  if (!surface.HitMap) return;
  if (style.Link.empty() && !par && item.Style != PresetNumberField) return;
  const int32_t right = CheckedAdd(left, item.ItemWidth());
  const int32_t bottom = CheckedAdd(top, item.ItemHeight());
  surface.AddHotSpot(item.Code, item.Style, &item, left, top, right, bottom);
}

void Picture(TSurface &surface, TViewItem &item, int32_t left, int32_t top, bool opaque) {
  const uint32_t key = surface.KeyColor;
  const TXif &picture = ImageAt(item.Code).PictureAt(surface.Scale, opaque ? nullptr : &key);
  const int32_t x = surface.ToTarget(left), y = surface.ToTarget(top);
  if (opaque)
    picture.CopyTo(surface.Target(), x, y);
  else
    picture.BlendTo(surface.Target(), x, y, surface.KeyColor, surface.ImageLevel);
}

// The run at the surface's scale: the baseline and every character's place
// are the 1 x ones times the scale, so the run ends where it ends at 1 x.
void DrawScaledRun(TSurface &surface) {
  const double scale = surface.Scale;
  const int32_t baseline = CheckedAdd(Run->Y, StyleAt(Run->Style).MeasuredAscent());
  const int32_t y = CheckedSub(surface.ToTarget(baseline), surface.ScaledAscent);
  std::vector<INT> advances(static_cast<size_t>(Run->Count));
  int64_t at = Run->X;
  const int64_t first = std::llround(at * scale);
  int64_t previous = first;
  for (int32_t i = 0; i < Run->Count; i++) {
    at += Run->Advances[i];
    const int64_t next = std::llround(at * scale);
    advances[i] = static_cast<INT>(next - previous);
    previous = next;
  }
  ExtTextOutA(surface.Scaled->Dc, static_cast<int>(first), y, 0, nullptr, Run->Chars,
              static_cast<UINT>(Run->Count), advances.data());
}

} // namespace

uint64_t TextCallCount() { return TextCalls; }

void FlushRun() {
  if (!Run || Run->Count == 0) return;
  TSurface &surface = RequireActiveSurface();
  surface.SelectStyle(Run->Style);
  Run->Advances[Run->Count - 1] = Run->LastWidth;
  if (surface.Scaled)
    DrawScaledRun(surface);
  else
    ExtTextOutA(surface.Dc(), Run->X, Run->Y, 0, nullptr, Run->Chars, static_cast<UINT>(Run->Count), Run->Advances);
  TextCalls++;
  Run->Count = 0;
  Run->X = Run->Y = Run->LastX = -1;
}

void DrawItem(TViewItem &item, int32_t &x, int32_t baseline) {
  TSurface &surface = RequireActiveSurface();
  // Looked up once: a spread draws thousands of items. (Measuring may add
  // styles to the table; a style itself never moves.)
  TStyle &style = StyleAt(item.Style);
  const uint8_t kind = style.Kind;
  const bool par = item.IsParItem();
  int32_t ascent = 0; // as ItemAscent
  if (kind == skImage || kind == skImgChar)
    ascent = ImageAt(item.Code).ImageAscent;
  else if (kind == skCharacter || item.Style == PresetNumberField)
    ascent = style.MeasuredAscent();
  const int32_t top = CheckedSub(baseline, ascent);
  const int32_t left = x;
  if (par && item.Style != PresetNumberField) {
    auto &parItem = static_cast<TParItem &>(item);
    parItem.X = left;
    parItem.Y = top;
  }
  if (left >= surface.SurfaceWidth()) return;
  if (item.Style == PresetNumberField) {
    const TAnchor &anchor = CheckedAt(Anchors(), item.Code, "anchor list");
    surface.TextAt(std::to_string(anchor.Page), left, top);
    x = CheckedAdd(x, item.ItemWidth());
  }
  switch (kind) {
  case skCharacter:
    if (item.Code == CodeInvisible) break;
    if (item.Code == CodeGap) {
      x = CheckedAdd(x, surface.TextWidth(" "));
      break;
    }
    if (surface.LastRunStyle != item.Style) FlushRun();
    AddToRun(item, left, top);
    surface.LastRunStyle = item.Style;
    x = CheckedAdd(x, item.ItemWidth());
    break;
  case skImgChar:
    Picture(surface, item, left, top, false);
    x = CheckedAdd(x, item.ItemWidth());
    break;
  case skImage: {
    // A small link picture is drawn like an image-character.
    const bool opaque = style.Link.empty() || item.ItemWidth() >= 20;
    Picture(surface, item, left, top, opaque);
    x = CheckedAdd(x, item.ItemWidth());
    break;
  }
  default: break;
  }
  RegisterHotSpot(surface, item, style, par, left, top);
}

void Justify(TViewItems &items, int32_t spare) {
  if (spare <= 0) return;
  // A trailing space is left out of the line's width, so widening it would
  // hand its pixels out again at every redraw.
  size_t end = items.size();
  if (end > 0 && items[end - 1]->Code == CodeSpace && StyleKind(items[end - 1]->Style) == skCharacter) end--;
  for (;;) {
    bool widened = false;
    for (size_t i = 0; i < end; i++) {
      TViewItem &item = *items[i];
      if (item.Code != CodeSpace || StyleKind(item.Style) != skCharacter) continue;
      item.ItemWidth();
      widened = true;
      spare--;
      if (item.WidthCache < 127)
        item.WidthCache++;
      else
        widened = false;
      if (spare == 0) return;
    }
    if (!widened) return;
  }
}

namespace {

// Where a line's walk stands between general steps.
struct TWalk {
  int32_t X = 0;          // the running x
  int32_t Style = -1;     // of the items before, -1 after any other item
  bool Plain = false;     // that style is a measured character style without a link
  bool Joins = false;     // and the run holds characters of it at its top
  int32_t Top = 0;        // of that style's characters
  int32_t Baseline = 0;
  int32_t Width = 0;      // of the surface
  bool HitMap = false;
  int32_t LastRunStyle = -1;
};

// Adds the items from i on that join the run as it stands (what DrawItem and
// AddToRun would do with them), and returns the position of the first item
// that needs more: past the end, or one the general step takes. A function
// of its own, without calls, so the walk stays in registers.
__attribute__((noinline)) size_t JoinRun(const TViewItems &items, size_t i, TWalk &walk, TTextRun &run) {
  const std::unique_ptr<TViewItem> *at = items.data() + i, *const end = items.data() + items.size();
  int32_t x = walk.X, style = walk.Style;
  bool joins = walk.Plain && walk.Joins;
  int32_t count = run.Count, lastX = run.LastX;
  for (; at != end; ++at) {
    const TViewItem &item = **at;
    if (item.Style != style) {
      const TStyle &itemStyle = StyleAt(item.Style);
      style = item.Style;
      const bool plain =
          itemStyle.Kind == skCharacter && itemStyle.Ascent >= 0 && !(walk.HitMap && !itemStyle.Link.empty());
      walk.Plain = plain;
      if (plain) walk.Top = CheckedSub(walk.Baseline, itemStyle.Ascent);
      joins = plain && style == run.Style && walk.Top == run.Y && walk.LastRunStyle == style;
      if (!plain) break;
    }
    if (item.Code == CodeInvisible || item.Code == CodeGap || item.IsParItem()) break;
    if (x >= walk.Width) continue;
    const int32_t itemWidth = item.WidthCache;
    // An empty run always starts afresh (its Y of -1 could match a top of
    // -1), and a full one is drawn early.
    if (!joins || itemWidth == -1 || count <= 0 || count >= RunCapacity) break;
    run.Advances[count - 1] = CheckedSub(x, lastX);
    run.Chars[count] = static_cast<char>(item.Code & 0xFF);
    count++;
    run.LastWidth = itemWidth;
    lastX = x;
    x = CheckedAdd(x, itemWidth);
  }
  walk.X = x, walk.Style = style, walk.Joins = joins;
  run.Count = count, run.LastX = lastX;
  return static_cast<size_t>(at - items.data());
}

} // namespace

void DrawLine(int32_t x, TLine &line, int32_t &y, int32_t columnWidth) {
  int32_t runX = CheckedAdd(x, line.LeftIndent);
  line.MeasureWidth();
  switch (line.Alignment) {
  case AlignJustify:
    Justify(line.Items, CheckedSub(CheckedSub(columnWidth, line.Width), CheckedAdd(line.RightIndent, line.LeftIndent)));
    break;
  case AlignCentre:
    runX = CheckedAdd(CheckedAdd(CheckedSub(columnWidth, line.FullWidth()) / 2, line.LeftIndent), x);
    break;
  case AlignRight: runX = CheckedAdd(runX, CheckedSub(columnWidth, line.Width)); break;
  default: break;
  }
  const int32_t baseline = CheckedAdd(y, line.Ascent);
  TSurface &surface = RequireActiveSurface();
  TTextRun &run = TheRun(-1);
  try {
    // Most items are measured characters that are no hot spot, joining the
    // run of the characters before them: JoinRun takes those, and every other
    // item takes the general step here.
    const TViewItems &items = line.Items;
    TWalk walk;
    walk.X = runX;
    walk.Baseline = baseline;
    walk.Width = surface.SurfaceWidth();
    walk.HitMap = surface.HitMap != nullptr;
    for (size_t i = 0;;) {
      walk.LastRunStyle = surface.LastRunStyle;
      i = JoinRun(items, i, walk, run);
      if (i == items.size()) break;
      TViewItem &item = *items[i++];
      if (!walk.Plain || item.Code == CodeInvisible || item.Code == CodeGap || item.IsParItem()) {
        DrawItem(item, walk.X, baseline);
        walk.Style = -1;
      } else {
        if (surface.LastRunStyle != walk.Style) FlushRun();
        const int32_t itemWidth = item.ItemWidth();
        AddToRun(run, item.Code, item.Style, walk.X, walk.Top, itemWidth);
        surface.LastRunStyle = walk.Style;
        walk.X = CheckedAdd(walk.X, itemWidth);
        walk.Joins = true;
      }
    }
  } catch (...) {
    // The run stays empty between lines, even when a line fails half way.
    run.Count = 0;
    throw;
  }
  FlushRun();
  y = CheckedAdd(baseline, line.Descent);
}

void DrawPage(int32_t x, int32_t y, TPage *page, int32_t firstLine, int32_t bottomBand, int32_t columnWidth) {
  if (!page || page->Lines.empty()) return;
  TSurface &surface = RequireActiveSurface();
  const int32_t limit = CheckedSub(surface.SurfaceHeight(), bottomBand);
  if (firstLine < 0) throw ERangeError("first line " + std::to_string(firstLine));
  int32_t runY = y;
  for (size_t i = static_cast<size_t>(firstLine); i < page->Lines.size(); i++) {
    TLine &line = *page->Lines[i];
    if (CheckedAdd(line.Height, runY) > limit) break;
    DrawLine(x, line, runY, columnWidth);
  }
}

int32_t HotSpotAt(int32_t x, int32_t y) {
  TSurface *surface = ActiveSurface();
  if (!surface || !surface->HitMap) return 0;
  return surface->HitMap->ValueAt(x, y);
}

std::string LinkOf(const TViewItem &item) {
  if (item.Style == PresetNumberField) return "#" + CheckedAt(Anchors(), item.Code, "anchor list").Name;
  return StyleAt(item.Style).Link;
}

std::string HotSpotLink(int32_t value) {
  TSurface *surface = ActiveSurface();
  if (!surface) return "";
  const THotSpot *spot = surface->HotSpot(value);
  if (!spot) return "";
  TViewItem item(spot->Code, spot->Style);
  return LinkOf(item);
}
