// The reader window's control geometry to the pixel: the click map of the
// corners, the window buttons and the button column, the boxes the
// highlight blends, and the highlight drawn only inside its box.
#include "reader_fixture.h"

#include <string>

namespace {

using namespace readertest;

class LayoutConformance : public ReaderFixture {};

TEST_F(LayoutConformance, WindowButtonsAndTheGapBetweenThem) {
  SavePage("1");
  TQuorlin &r = Open();
  const int W = r.WindowWidth;
  ASSERT_EQ(W, 864);
  struct TCase {
    int X, Y;
    uint16_t Kind;
    uint8_t Sub;
  } cases[] = {
      {W - 1, 0, HotWindow, 1},   {W - 54, 53, HotWindow, 1}, {W - 54, 54, HotNone, 0},     {W - 20, 55, HotSlider, 1},
      {W - 55, 10, HotNone, 0},   // the one-pixel gap between minimise and close
      {W - 56, 0, HotWindow, 2},  {W - 110, 53, HotWindow, 2}, {W - 111, 10, HotNone, 0},
      {W - 110, 54, HotNone, 0},  {0, 0, HotNone, 0},          {1, 1, HotButtons, 1},
      {104, 53, HotButtons, 1},   {105, 10, HotNone, 0},       {1, 54, HotButtons, 2},
      {23, 76, HotButtons, 2},    {24, 60, HotNone, 0},        {1, 77, HotButtons, 4},
      {23, 99, HotButtons, 4},    {1, 100, HotNone, 0},
  };
  for (const TCase &c : cases) {
    EXPECT_EQ(HotKindAt(c.X, c.Y), c.Kind) << c.X << "," << c.Y;
    EXPECT_EQ(HotSubAt(c.X, c.Y), c.Sub) << c.X << "," << c.Y;
  }
  const HotArea *window = FindHotArea(HotWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->AreaLeft, W - 110);
  EXPECT_EQ(window->AreaTop, 0);
  EXPECT_EQ(window->AreaRight, W);
  EXPECT_EQ(window->AreaBottom, 54);
  const HotArea *buttons = FindHotArea(HotButtons);
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->AreaLeft, 1);
  EXPECT_EQ(buttons->AreaTop, 1);
  EXPECT_EQ(buttons->AreaRight, 105);
  EXPECT_EQ(buttons->AreaBottom, 100);
}

TEST_F(LayoutConformance, CornerTrianglesGrowOnePixelARowFromAnEmptyApexRow) {
  SavePage("1");
  TQuorlin &r = Open();
  const int W = r.WindowWidth, H = 550;
  // The apex row fills nothing; row H - 150 + i covers i pixels.
  for (int x = 0; x < W; ++x) {
    const uint16_t k = HotKindAt(x, H - 150);
    EXPECT_TRUE(k != HotPrevCorner && k != HotNextCorner) << x;
  }
  EXPECT_EQ(HotKindAt(1, H - 149), HotPrevCorner);
  EXPECT_EQ(HotKindAt(2, H - 149), HotNone);
  // Beside the slider the corner lies under it: the slider is added later.
  EXPECT_EQ(HotKindAt(W - 2, H - 149), HotSlider);
  EXPECT_EQ(HotKindAt(W - 21, H - 130), HotNextCorner);
  EXPECT_EQ(HotKindAt(W - 2, H - 65), HotNextCorner) << "below the slider";
  // Bottom row: 149 pixels from the first column of each corner.
  EXPECT_EQ(HotKindAt(0, H - 1), HotNone);
  EXPECT_EQ(HotKindAt(1, H - 1), HotPrevCorner);
  EXPECT_EQ(HotKindAt(149, H - 1), HotPrevCorner);
  EXPECT_EQ(HotKindAt(150, H - 1), HotNone);
  EXPECT_EQ(HotKindAt(W - 151, H - 1), HotNone);
  EXPECT_EQ(HotKindAt(W - 150, H - 1), HotNextCorner);
  EXPECT_EQ(HotKindAt(W - 2, H - 1), HotNextCorner);
  // The diagonal: row H - 100 is 50 rows below the apex.
  EXPECT_EQ(HotKindAt(50, H - 100), HotPrevCorner);
  EXPECT_EQ(HotKindAt(51, H - 100), HotNone);
  EXPECT_EQ(HotKindAt(W - 51, H - 100), HotNextCorner);
  EXPECT_EQ(HotKindAt(W - 52, H - 100), HotNone);
  const HotArea *previous = FindHotArea(HotPrevCorner);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->AreaLeft, 1);
  EXPECT_EQ(previous->AreaTop, H - 150);
  EXPECT_EQ(previous->AreaRight, 150);
  EXPECT_EQ(previous->AreaBottom, H - 1);
  const HotArea *next = FindHotArea(HotNextCorner);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->AreaLeft, W - 150);
  EXPECT_EQ(next->AreaTop, H - 45 - 20 + 1);
  EXPECT_EQ(next->AreaRight, W - 1);
  EXPECT_EQ(next->AreaBottom, H - 1);
}

TEST_F(LayoutConformance, HighlightChangesOnlyItsOwnBox) {
  SavePage("1");
  TQuorlin &r = Open();
  const int W = r.WindowWidth;
  r.HotKind = HotWindow;
  r.FadeLevel = 80;
  r.ComposeFrame();
  const TXif &page = r.Surface()->View;
  const TXif &frame = *r.Frame;
  // Box (W - 110, 0)-(W, 54): columns W - 110 ... W - 1, rows 0 ... 54.
  int changedInside = 0;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= W - 110 && y <= 54;
      const bool changed = frame.PixelAt(x, y) != page.PixelAt(x, y);
      if (!inside) {
        ASSERT_FALSE(changed) << x << "," << y;
      }
      changedInside += changed;
    }
  EXPECT_GT(changedInside, 1000) << "the close and minimise pictures show";
  // Level 50 over the close picture's frame: four fifths picture, one fifth page.
  const uint32_t over = Overlay().PixelAt(W - 27, 27), under = page.PixelAt(W - 27, 27);
  const uint32_t shown = frame.PixelAt(W - 27, 27);
  for (int shift : {0, 8, 16}) {
    const int o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF, s = (shown >> shift) & 0xFF;
    EXPECT_NEAR(s, (o * 205 + u * 50) / 255, 2) << shift;
  }
}

} // namespace
