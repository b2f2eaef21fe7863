// Page-turn placement when the description reaches left of the left page
// (the frame view then starts left of the page area), and the blend of a
// strip whose top lies above the frame view.
#include "animation/pageturn.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

namespace hl = qplat::headless;

namespace {

uint32_t OldPixel(int x, int y) { return 0x00400000u | ((y & 0xFF) << 8) | (x & 0xFF); }
uint32_t NewPixel(int x, int y) { return 0x00800000u | ((y & 0xFF) << 8) | (x & 0xFF); }
uint32_t Half(uint32_t p) { return (p >> 1) & 0x7F7F7F7Fu; }

void Fill(TXif &view, uint32_t (*pixel)(int, int)) {
  for (int y = 0; y < view.Height; ++y)
    for (int x = 0; x < view.Width; ++x) view.PutPixel(x, y, pixel(x, y));
}

// Frame 0 reaches 50 units left of the left page and 20 above it; frame 1
// lies flat over the left page, spine to outer edge.
const char *const WideTurn = "framecount = 2\nduration = 0\n"
                             "frame.0 = 3\n0.0 = 440,100\n0.1 = 50,80\n0.2 = 780,100\n"
                             "frame.1 = 2\n1.0 = 440,100\n1.1 = 100,100\n";

class PageTurnOffsets : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    LoadTurnDescription(WideTurn);
    Surface.Reallocate(864, 550, false);
    Fill(Surface, OldPixel);
  }
  void TearDown() override { FinishTurn(); }
  void Turn(bool backward) {
    PrepareTurn(Surface, 200, 100, 3, 0, 0);
    CaptureOldPages(backward);
    Fill(Surface, NewPixel);
    CaptureNewPages(backward);
  }
  // The surface column shown on the screen at frame-view column c.
  int SurfaceColumnOf(int c) const { return TurnState().ScreenX + c - 200; }
  uint32_t FrameAt(int x, int y) { return TurnState().FrameView->PixelAt(x, y); }

  TXif Surface;
};

TEST_F(PageTurnOffsets, OriginsAndScreenPlaceFollowTheDescription) {
  Turn(false);
  const TTurnState &s = TurnState();
  // ScaleX = 858 / 680, ScaleY = 550 / 430.
  EXPECT_EQ(s.OriginX, 63); // Round(50 * 1.2617...)
  EXPECT_EQ(s.OriginY, 26); // Round(20 * 1.2790...)
  EXPECT_EQ(s.ScreenX, 200 + 3 - 63);
  EXPECT_EQ(s.ScreenY, 100 - 26);
  EXPECT_EQ(s.LeafWidth, 429);
  // The pages sit in the frame view where the screen shows them.
  EXPECT_EQ(s.BackgroundView->PixelAt(s.OriginX, s.OriginY), OldPixel(3, 0));
  EXPECT_EQ(SurfaceColumnOf(s.OriginX), 3);
  const int right = s.OriginX + 432 - 3;
  EXPECT_EQ(s.BackgroundView->PixelAt(right, s.OriginY + 5), NewPixel(432, 5));
  EXPECT_EQ(SurfaceColumnOf(right), 432);
}

TEST_F(PageTurnOffsets, ForwardLastFrameLandsOnTheLeftPage) {
  Turn(false);
  DrawTurnFrame(1, false);
  const TTurnState &s = TurnState();
  // Strip k at column OriginX + 429 - k, showing LeafBack column 428 - k.
  for (int k : {0, 100, 428}) {
    SCOPED_TRACE(k);
    const int column = s.OriginX + 429 - k;
    EXPECT_EQ(FrameAt(column, s.OriginY + 10),
              Half(s.LeafBack->PixelAt(428 - k, 9)) + Half(s.LeafBack->PixelAt(428 - k, 10)));
    EXPECT_EQ(SurfaceColumnOf(column), 432 - k);
  }
}

TEST_F(PageTurnOffsets, BackwardTurnReflectsAboutTheSpine) {
  Turn(true);
  const TTurnState &s = TurnState();
  // The new left page lies beneath where the old one was, not at (0, 0).
  EXPECT_EQ(s.BackgroundView->PixelAt(s.OriginX + 5, s.OriginY + 5), NewPixel(8, 5));
  EXPECT_EQ(s.BackgroundView->PixelAt(0, 0), 0u) << "left of the pages: the screen as grabbed";
  DrawTurnFrame(1, true);
  // Mirrored, frame 1 lies over the right page: strip k at the spine + k.
  const int spine = s.OriginX + s.LeafWidth;
  for (int k : {0, 1, 214, 428}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(FrameAt(spine + k, s.OriginY + 7),
              Half(s.LeafBack->PixelAt(k, 6)) + Half(s.LeafBack->PixelAt(k, 7)));
  }
  EXPECT_EQ(SurfaceColumnOf(spine), 432);
  EXPECT_EQ(FrameAt(spine - 1, s.OriginY + 7), s.BackgroundView->PixelAt(spine - 1, s.OriginY + 7));
}

TEST_F(PageTurnOffsets, StripCutAtTheTopAveragesItsSourceRows) {
  Turn(false);
  TTurnState &s = TurnState();
  s.FrameView->FillAll(0x00FFFFFF);
  s.SourcePage = s.LeafFront.get();
  DrawLeafColumn(10, -3, 5);
  // Frame row 0 is strip row 3: the average of source rows 2 and 3, no background.
  EXPECT_EQ(FrameAt(10, 0), Half(s.LeafFront->PixelAt(5, 2)) + Half(s.LeafFront->PixelAt(5, 3)));
  EXPECT_EQ(FrameAt(10, 1), Half(s.LeafFront->PixelAt(5, 3)) + Half(s.LeafFront->PixelAt(5, 4)));
  EXPECT_EQ(FrameAt(10, 546), Half(s.LeafFront->PixelAt(5, 548)) + Half(s.LeafFront->PixelAt(5, 549)));
  EXPECT_EQ(FrameAt(10, 547), 0x00FFFFFFu) << "below the strip";
}

} // namespace
