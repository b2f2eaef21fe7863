// The text of the pages on view, with the boxes of their characters, for
// the find field's marks and the selection; and the marker both draw over
// the window's frame at the screen's scale.
#pragma once

#include "bookdata/booktext.h"
#include "render/surfaces.h"
#include "render/xif3.h"

#include <cstdint>
#include <vector>

struct TViewPage {
  int32_t Page = -1;
  TPageText Text;
  std::vector<TTextBox> Boxes; // layout pixels of the view
};

// A place in the text of the view: a page and a character of its text.
struct TTextPlace {
  int32_t Page = -1;
  uint32_t Char = 0;
  bool operator<(const TTextPlace &o) const { return Page < o.Page || (Page == o.Page && Char < o.Char); }
  bool operator==(const TTextPlace &o) const = default;
};

class TViewText {
public:
  // The pages of the current view, measured on surface (at 1 x) as page
  // drawing places them; kept until the view or the window width changes.
  const std::vector<TViewPage> &Pages(TBook &book, TSurface &surface, int32_t windowWidth);
  void Forget() { Shown.clear(), Current = -1; }

  // The character nearest to a layout point on the view's pages; Page -1
  // when the view has no text.
  TTextPlace PlaceAt(TBook &book, TSurface &surface, int32_t windowWidth, int32_t x, int32_t y);

private:
  std::vector<TViewPage> Shown;
  int32_t Current = -1, Width = -1;
};

// Colours of the marks, multiplied into the pixels (black text stays black).
inline constexpr uint32_t MarkHit = 0x00FFE680;     // a hit
inline constexpr uint32_t MarkCurrent = 0x00FFA040; // the hit gone to
inline constexpr uint32_t MarkSelection = 0x0096C8FF;

// Marks characters first .. end - 1 of a page on the frame: each box
// (layout pixels) scaled to the frame, boxes of a line joined.
void MarkText(TXif &frame, double scale, const TViewPage &page, uint32_t first, uint32_t end, uint32_t colour);
