// Items at the edges of the drawing rules: a number field held as a
// remembered-place item, and an invisible character of a link style.
#include "base/errors.h"
#include "render/drawing.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

using renderfixture::CharStyle;

namespace {

class ConformanceDrawing : public renderfixture::SurfaceTest {};

// A number field never stores its place, even in an item that remembers
// places, but it is a hot spot all the same.
TEST_F(ConformanceDrawing, NumberFieldParItemKeepsNoPlaceButIsAHotSpot) {
  Surface->CreateHitMap();
  Anchors().push_back(TAnchor{"notes", 7});
  Surface->SelectStyle(static_cast<int32_t>(AddStyle(CharStyle(10))));
  TParItem number(0, PresetNumberField);
  number.X = -7;
  number.Y = -9;
  int32_t x = 40;
  DrawItem(number, x, 60);
  EXPECT_EQ(number.X, -7);
  EXPECT_EQ(number.Y, -9);
  EXPECT_EQ(x, 40 + Surface->TextWidth("0000"));
  EXPECT_EQ(HotSpotLink(HotSpotAt(41, 59)), "#notes");
}

// Code 150 of a link style takes no room and draws nothing, but it is drawn
// as far as the hot spots go: a column one pixel wide at its left edge.
TEST_F(ConformanceDrawing, InvisibleLinkCharacterRegistersAOnePixelColumn) {
  Surface->CreateHitMap();
  uint16_t link = static_cast<uint16_t>(AddStyle(CharStyle(10, 0, 0, "#there")));
  TViewItem invisible(CodeInvisible, link);
  int32_t x = 100;
  DrawItem(invisible, x, 50);
  FlushRun();
  EXPECT_EQ(x, 100);
  EXPECT_EQ(invisible.WidthCache, -1);
  EXPECT_EQ(Ink(), 0);
  const int32_t top = 50 - StyleAt(link).MeasuredAscent();
  EXPECT_EQ(HotSpotLink(HotSpotAt(100, top)), "#there");
  EXPECT_EQ(HotSpotAt(101, top), 0);
  EXPECT_EQ(HotSpotAt(99, top), 0);
}

} // namespace
