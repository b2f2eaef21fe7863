// Page-turn animation: the description, the placement in the window, the
// strips of the leaf, mirroring, pacing and the empty turn.
#include "animation/pageturn.h"
#include "base/errors.h"
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace hl = qplat::headless;

namespace {

// The example description: 32 frames, 400 ms; frame 0 flat over the right
// page, frame 31 flat over the left, the middle ones bowing down to y = 301.
std::string ExampleDescription() {
  const int counts[32] = {4, 4, 5, 8, 7, 9, 10, 9, 10, 9, 9, 10, 8, 10, 10, 11,
                          12, 11, 10, 9, 8, 8, 8, 9, 7, 6, 6, 6, 6, 5, 4, 2};
  std::string text = "framecount = 32\nduration = 400\n";
  for (int f = 0; f < 32; ++f) {
    text += "frame." + std::to_string(f) + " = " + std::to_string(counts[f]) + "\n";
    for (int j = 0; j < counts[f]; ++j) {
      int x, y;
      if (f == 0) {
        const int xs[] = {440, 481, 556, 774}, ys[] = {100, 105, 102, 100};
        x = xs[j], y = ys[j];
      } else if (f == 31) {
        x = j == 0 ? 440 : 100, y = 100;
      } else {
        double end = 774 - (674.0 * f) / 31, t = double(j) / (counts[f] - 1);
        x = int(440 + (end - 440) * t);
        y = 100 + int(200 * std::sin(3.14159265 * f / 31) * t);
        if (f == 15 && j == counts[f] - 1) y = 301;
      }
      text += std::to_string(f) + "." + std::to_string(j) + " = " + std::to_string(x) + "," + std::to_string(y) + "\n";
    }
  }
  return text;
}

uint32_t OldPixel(int x, int y) { return 0x00400000u | ((y & 0xFF) << 8) | (x & 0xFF); }
uint32_t NewPixel(int x, int y) { return 0x00800000u | ((y & 0xFF) << 8) | (x & 0xFF); }
uint32_t Half(uint32_t p) { return (p >> 1) & 0x7F7F7F7Fu; }

void Paint(TXif &view, uint32_t (*pixel)(int, int)) {
  for (int y = 0; y < view.Height; ++y)
    for (int x = 0; x < view.Width; ++x) view.PutPixel(x, y, pixel(x, y));
}

// A surface of 864 x 550 with anix 3 and no top or bottom margin, the window
// at (100, 50) on a headless screen.
class PageTurn : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    LoadTurnDescription(ExampleDescription());
    Surface.Reallocate(864, 550, false);
    Paint(Surface, OldPixel);
  }
  void TearDown() override { FinishTurn(); }

  // Prepare, capture the old spread, "render" the new one, capture it.
  void Turn(bool backward) {
    PrepareTurn(Surface, 100, 50, 3, 0, 0);
    CaptureOldPages(backward);
    Paint(Surface, NewPixel);
    CaptureNewPages(backward);
  }
  uint32_t FrameAt(int x, int y) { return TurnState().FrameView->PixelAt(x, y); }

  TXif Surface;
};

} // namespace

TEST(PageTurnDescription, FramesPointsAndDefaults) {
  LoadTurnDescription("framecount = 3\nduration = 250\nframe.0 = 2\nframe.1 = 3\n"
                      "0.0 = 440,100\n0.1 = -7, 120\n1.0 = 12\n1.1 =  +5 , 9x\n");
  ASSERT_EQ(TurnFrames.size(), 3u);
  EXPECT_EQ(TurnDuration, 250);
  ASSERT_EQ(TurnFrames[0].Points.size(), 2u);
  EXPECT_EQ(TurnFrames[0].Points[1].X, -7);
  EXPECT_EQ(TurnFrames[0].Points[1].Y, 120);
  ASSERT_EQ(TurnFrames[1].Points.size(), 3u);
  EXPECT_EQ(TurnFrames[1].Points[0].X, 12); // no comma: y reads 0
  EXPECT_EQ(TurnFrames[1].Points[0].Y, 0);
  EXPECT_EQ(TurnFrames[1].Points[1].X, 5);  // reading stops at the first non-digit
  EXPECT_EQ(TurnFrames[1].Points[1].Y, 9);
  EXPECT_EQ(TurnFrames[1].Points[2].X, 0);  // missing point: (0, 0)
  EXPECT_EQ(TurnFrames[1].Points[2].Y, 0);
  EXPECT_TRUE(TurnFrames[2].Points.empty()); // no "frame.2"

  LoadTurnDescription("");
  EXPECT_TRUE(TurnFrames.empty());
  EXPECT_EQ(TurnDuration, 0);

  ttable entries;
  InitTable(entries, {"value"});
  SetValue(entries, "anime", {"framecount = 1\nframe.0 = 1\n0.0 = 1,2"});
  LoadTurnDescriptionFrom(entries);
  ASSERT_EQ(TurnFrames.size(), 1u);
  EXPECT_EQ(TurnFrames[0].Points[0].Y, 2);
}

TEST(PageTurnDescription, CountsNoListCanHaveAreRangeErrors) {
  for (const char *text : {"framecount = -1", "framecount = 99999999999", "framecount = 2\nframe.0 = -3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(LoadTurnDescription(text), ERangeError);
  }
}

TEST(PageTurnDescription, CountsOverTheLimitsLeaveNoFramesAndSayWhy) {
  for (const char *text : {"framecount = 1001", "framecount = 100001",
                           "framecount = 2\nframe.0 = 90000\nframe.1 = 10001"}) {
    SCOPED_TRACE(text);
    LoadTurnDescription("framecount = 1\nframe.0 = 2\n0.0 = 440,100\n0.1 = 100,100");
    EXPECT_NO_THROW(LoadTurnDescription(text));
    EXPECT_TRUE(TurnFrames.empty());
    EXPECT_NE(TurnRefusal().find("over the limit"), std::string::npos) << TurnRefusal();
  }
  LoadTurnDescription("framecount = 1000\nframe.0 = 2\n0.0 = 440,100\n0.1 = 100,100");
  EXPECT_EQ(TurnFrames.size(), 1000u);
  EXPECT_EQ(TurnRefusal(), "");
}

TEST_F(PageTurn, GeometryOfTheExample) {
  PrepareTurn(Surface, 100, 50, 3, 0, 0);
  const TTurnState &s = TurnState();
  ASSERT_FALSE(s.Empty);
  EXPECT_EQ(s.MinX, 100);
  EXPECT_EQ(s.MinY, 100);
  EXPECT_EQ(s.SpanX, 684);
  EXPECT_EQ(s.SpanY, 201);
  EXPECT_EQ(s.ScaleX, 858.0 / 340 / 2);
  EXPECT_EQ(s.ScaleY, 550.0 / 430);
  EXPECT_EQ(s.LeafWidth, 429);
  EXPECT_EQ(s.LeafHeight, 550);
  EXPECT_EQ(s.OriginX, 0);
  EXPECT_EQ(s.OriginY, 0);
  EXPECT_EQ(s.AreaX, 103);
  EXPECT_EQ(s.AreaY, 50);
  EXPECT_EQ(s.ScreenX, 103);
  EXPECT_EQ(s.ScreenY, 50);
  EXPECT_EQ(s.Half, 432);
  ASSERT_TRUE(s.FrameView);
  EXPECT_EQ(s.FrameView->Width, 863);
  EXPECT_EQ(s.FrameView->Height, 807);
  EXPECT_EQ(s.BackgroundView->Width, 863);
  EXPECT_EQ(s.BackgroundView->Height, 807);
  EXPECT_NE(s.ScreenDc, nullptr);

  EXPECT_EQ(LeafColumns(31), 429);
  EXPECT_EQ(LeafColumns(0), 850 - 429); // columns 429, 481, 575, 850
}

TEST_F(PageTurn, CapturesPutTheRightPagesInPlace) {
  Turn(false);
  const TTurnState &s = TurnState();
  EXPECT_EQ(s.LeafFront->PixelAt(0, 0), OldPixel(432, 0));     // the old right page
  EXPECT_EQ(s.LeafFront->PixelAt(428, 549), OldPixel(860, 549));
  EXPECT_EQ(s.LeafBack->PixelAt(0, 0), NewPixel(3, 0));        // the new left page
  EXPECT_EQ(s.BackgroundView->PixelAt(0, 10), OldPixel(3, 10)); // old left page beneath
  EXPECT_EQ(s.BackgroundView->PixelAt(428, 10), OldPixel(431, 10));
  // The new right page beneath, from its first column on.
  EXPECT_EQ(s.BackgroundView->PixelAt(429, 10), NewPixel(432, 10));
  EXPECT_EQ(s.BackgroundView->PixelAt(857, 10), NewPixel(860, 10));
}

TEST_F(PageTurn, LastFrameLaysTheLeafOverTheLeftPage) {
  Turn(false);
  DrawTurnFrame(31, false);
  const TTurnState &s = TurnState();
  // Strip k sits at column 429 - k and shows LeafBack column 428 - k.
  for (int k : {0, 1, 200, 427, 428}) {
    int column = 429 - k, t = 428 - k;
    SCOPED_TRACE(k);
    EXPECT_EQ(FrameAt(column, 0), Half(s.BackgroundView->PixelAt(column, 0)) + Half(s.LeafBack->PixelAt(t, 0)));
    for (int r : {1, 2, 300, 549})
      EXPECT_EQ(FrameAt(column, r), Half(s.LeafBack->PixelAt(t, r - 1)) + Half(s.LeafBack->PixelAt(t, r)));
  }
  // Column 0 and everything right of the spine show the background.
  EXPECT_EQ(FrameAt(0, 100), s.BackgroundView->PixelAt(0, 100));
  EXPECT_EQ(FrameAt(430, 100), s.BackgroundView->PixelAt(430, 100));
  EXPECT_EQ(FrameAt(429, 550), s.BackgroundView->PixelAt(429, 550)); // below the strip
}

TEST_F(PageTurn, BackwardTurnIsMirroredAboutTheSpine) {
  Turn(true);
  const TTurnState &s = TurnState();
  EXPECT_EQ(s.LeafFront->PixelAt(0, 0), OldPixel(3, 0));  // the old left page lifts off
  EXPECT_EQ(s.LeafBack->PixelAt(0, 0), NewPixel(432, 0)); // the new right page lands
  EXPECT_EQ(s.BackgroundView->PixelAt(5, 5), NewPixel(8, 5)); // new left page beneath
  DrawTurnFrame(31, true);
  // Frame 31 now lies over the right page: strip k at column 429 + k shows LeafBack column k.
  for (int k : {0, 1, 214, 428}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(FrameAt(429 + k, 7), Half(s.LeafBack->PixelAt(k, 6)) + Half(s.LeafBack->PixelAt(k, 7)));
  }
  EXPECT_EQ(FrameAt(428, 7), s.BackgroundView->PixelAt(428, 7)); // the left side is untouched

  // Frame 0 mirrored lies over the left page: its strips are left of the spine.
  DrawTurnFrame(0, true);
  int touchedLeft = 0, touchedRight = 0;
  for (int c = 0; c < 863; ++c)
    if (FrameAt(c, 300) != s.BackgroundView->PixelAt(c, 300)) ++(c <= 429 ? touchedLeft : touchedRight);
  EXPECT_GT(touchedLeft, 400);
  EXPECT_EQ(touchedRight, 0);
}

TEST_F(PageTurn, StripsOutsideTheFrameViewAreNotWritten) {
  // Points far beyond the pages, and a missing one read as (0, 0).
  LoadTurnDescription("framecount = 2\nframe.0 = 3\n0.0 = 440,100\n0.1 = 1200,-200\n0.2 = -300,900\n"
                      "frame.1 = 3\n1.0 = 440,100\n1.1 = 700,100\n");
  Turn(false);
  EXPECT_NO_THROW(DrawTurnFrame(0, false));
  EXPECT_NO_THROW(DrawTurnFrame(0, true));
  EXPECT_NO_THROW(DrawTurnFrame(1, false));
  EXPECT_THROW(DrawTurnFrame(2, false), ERangeError);
}

TEST_F(PageTurn, LeafColumnBlendsHalfAndHalf) {
  Turn(false);
  TTurnState &s = TurnState();
  s.FrameView->FillAll(0x00FFFFFF);
  s.LeafFront->PutPixel(5, 0, 0x00204060);
  s.LeafFront->PutPixel(5, 1, 0x00000002);
  s.LeafFront->PutPixel(5, 2, 0x00FF00FF);
  s.SourcePage = s.LeafFront.get();
  DrawLeafColumn(10, 20, 5);
  EXPECT_EQ(FrameAt(10, 19), 0x00FFFFFFu);
  EXPECT_EQ(FrameAt(10, 20), 0x007F7F7Fu + 0x00102030u); // half the background, half source row 0
  EXPECT_EQ(FrameAt(10, 21), 0x00102030u + 0x00000001u);
  EXPECT_EQ(FrameAt(10, 22), 0x00000001u + 0x007F007Fu);
  // Clipped at every edge of the frame view.
  EXPECT_NO_THROW(DrawLeafColumn(-1, 0, 5));
  EXPECT_NO_THROW(DrawLeafColumn(863, 0, 5));
  EXPECT_NO_THROW(DrawLeafColumn(0, -300, 5));
  EXPECT_NO_THROW(DrawLeafColumn(0, 806, 5));
  EXPECT_EQ(FrameAt(0, 806), 0x007F7F7Fu + Half(s.LeafFront->PixelAt(5, 0)));
  EXPECT_THROW(DrawLeafColumn(0, 0, 429), ERangeError);
}

// The frame as the strips are laid one after another, each with
// DrawLeafColumn over a fresh copy of the background.
std::vector<uint32_t> StripByStrip(int32_t frame, bool mirror) {
  TTurnState &s = TurnState();
  s.BackgroundView->CopyTo(*s.FrameView, 0, 0);
  const tpoints &p = TurnFrames[frame].Points;
  const int32_t W = s.LeafWidth, total = LeafColumns(frame);
  auto column = [&](int32_t x) { return RoundEven((x - 100) * s.ScaleX); };
  int32_t k = 0;
  for (size_t j = 0; total > 0 && j + 1 < p.size(); ++j) {
    const int32_t x0 = column(p[j].X), x1 = column(p[j + 1].X), length = std::abs(x1 - x0);
    double y = (p[j].Y - 100) * s.ScaleY;
    const double ystep = length == 0 ? 0.0 : (p[j + 1].Y - p[j].Y) * s.ScaleY / length;
    const int32_t dir = p[j].X > p[j + 1].X ? -1 : 1;
    s.SourcePage = dir == 1 ? s.LeafFront.get() : s.LeafBack.get();
    for (int32_t c = x0; c != x1; c += dir, ++k, y += ystep) {
      int32_t t = int32_t(std::trunc(k * (double(W) / total)));
      if (mirror) t = W - 1 - t;
      if (dir == -1) t = W - 1 - t;
      int32_t at = s.OriginX + c;
      if (mirror) at = 2 * (s.OriginX + W) - at;
      DrawLeafColumn(at, int32_t(std::trunc(y)) + s.OriginY, t);
    }
  }
  const TXif &f = *s.FrameView;
  return std::vector<uint32_t>(f.Bits, f.Bits + size_t(f.Width) * f.Height);
}

// Frames drawn one after another lay the background again only where the
// leaf was and paint only what changed: every frame view and what the screen
// shows must still be those of the strips laid one by one on a full copy.
TEST_F(PageTurn, FramesInARowMatchTheStripsLaidOneByOne) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TurnRow";
  RegisterClassA(&wc);
  HWND screen = CreateWindowExA(0, "TurnRow", "", WS_POPUP, 0, 0, 1280, 1024, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(screen, SW_SHOW);
  // The example, and an edge that zig-zags back over its own columns, leaves
  // the view on every side and bends a column at a time.
  const std::string zigzag = "framecount = 4\n"
                             "frame.0 = 6\n0.0 = 440,100\n0.1 = 600,140\n0.2 = 520,180\n0.3 = 700,90\n0.4 = 1300,-400\n"
                             "0.5 = 300,900\n"
                             "frame.1 = 4\n1.0 = 440,100\n1.1 = 441,300\n1.2 = 460,100\n1.3 = 455,101\n"
                             "frame.2 = 3\n2.0 = 440,100\n2.1 = 500,250\n2.2 = 140,260\n"
                             "frame.3 = 2\n3.0 = 440,100\n3.1 = 100,100\n";
  // An odd page height leaves an odd number of rows at a strip's end.
  for (int height : {550, 549}) {
    for (const std::string &text : {ExampleDescription(), zigzag})
      for (bool backward : {false, true}) {
        SCOPED_TRACE(std::string(backward ? "backward " : "forward ") + text.substr(0, 16) + ", height " +
                     std::to_string(height));
        Surface.Reallocate(864, height, false);
        Paint(Surface, OldPixel);
        // The screen shows the spread being left, as the reader window does
        // when a turn starts: the first frame paints only what differs.
        {
          HDC dc = GetDC(nullptr);
          Surface.PaintTo(dc, 100, 50);
          ReleaseDC(nullptr, dc);
        }
        LoadTurnDescription(text);
        Turn(backward);
        const int32_t count = static_cast<int32_t>(TurnFrames.size());
        // Twice through, so that the first frame also follows the last.
        std::vector<std::vector<uint32_t>> drawn, shown;
        for (int32_t n = 0; n < 2 * count; ++n) {
          DrawTurnFrame(n % count, backward);
          const TXif &f = *TurnState().FrameView;
          drawn.emplace_back(f.Bits, f.Bits + size_t(f.Width) * f.Height);
          hl::Pixels screenNow = hl::WindowPixels(screen);
          std::vector<uint32_t> part;
          for (int y = 0; y < f.Height; ++y)
            for (int x = 0; x < f.Width; ++x) {
              const int sx = TurnState().ScreenX + x, sy = TurnState().ScreenY + y;
              part.push_back(sx >= 0 && sy >= 0 && sx < 1280 && sy < 1024 ? screenNow.At(sx, sy) : f.PixelAt(x, y));
            }
          // Rows are stored bottom up; the screen copy is top down.
          std::vector<uint32_t> flipped(part.size());
          for (int y = 0; y < f.Height; ++y)
            std::copy(part.begin() + size_t(y) * f.Width, part.begin() + size_t(y + 1) * f.Width,
                      flipped.begin() + size_t(f.Height - 1 - y) * f.Width);
          shown.push_back(std::move(flipped));
        }
        for (int32_t n = 0; n < 2 * count; ++n) {
          SCOPED_TRACE(n);
          const std::vector<uint32_t> expected = StripByStrip(n % count, backward);
          ASSERT_TRUE(drawn[n] == expected) << "frame view of frame " << n % count;
          ASSERT_TRUE(shown[n] == expected) << "screen of frame " << n % count;
        }
        FinishTurn();
      }
  }
  DestroyWindow(screen);
}

TEST_F(PageTurn, PlayIsPacedOverTheDurationAndEndsOnTheLastFrame) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TurnScreen";
  RegisterClassA(&wc);
  HWND screen = CreateWindowExA(0, "TurnScreen", "", WS_POPUP, 0, 0, 1280, 1024, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(screen, SW_SHOW);
  Turn(false);
  DWORD start = GetTickCount();
  PlayTurn(false);
  EXPECT_EQ(GetTickCount() - start, 400u); // frames at 0, 400/31, ... 400 ms
  // What the screen shows is frame 31, at the frame view's screen position.
  hl::Pixels shown = hl::WindowPixels(screen);
  const TTurnState &s = TurnState();
  for (int c : {1, 200, 429, 600})
    EXPECT_EQ(shown.At(s.ScreenX + c, s.ScreenY + 100), FrameAt(c, 100)) << c;
  DestroyWindow(screen);
}

TEST_F(PageTurn, DurationsAreCapped) {
  for (auto [text, expect] : {std::pair<const char *, DWORD>{"framecount = 3\nframe.0 = 2\n0.0 = 440,100\n0.1 = 100,100\nduration = 0", 0},
                              {"framecount = 3\nframe.0 = 2\n0.0 = 440,100\n0.1 = 100,100\nduration = -50", 0},
                              {"framecount = 3\nframe.0 = 2\n0.0 = 440,100\n0.1 = 100,100\nduration = 999999", 10000}}) {
    LoadTurnDescription(text);
    Turn(false);
    DWORD start = GetTickCount();
    PlayTurn(false);
    EXPECT_EQ(GetTickCount() - start, expect) << text;
    FinishTurn();
  }
}

TEST_F(PageTurn, NothingToPlayGivesNoTurnAndNoError) {
  for (const char *text : {"", "framecount = 0", "framecount = 2\nframe.1 = 2\n1.0 = 440,100\n1.1 = 100,100"}) {
    SCOPED_TRACE(text);
    LoadTurnDescription(text);
    PrepareTurn(Surface, 100, 50, 3, 0, 0);
    EXPECT_TRUE(TurnState().Empty);
    EXPECT_FALSE(TurnState().FrameView);
    DWORD start = GetTickCount();
    EXPECT_NO_THROW(CaptureOldPages(false));
    EXPECT_NO_THROW(CaptureNewPages(false));
    EXPECT_NO_THROW(PlayTurn(false));
    EXPECT_EQ(GetTickCount(), start);
    FinishTurn();
  }
  // Margins that leave no page width: no turn either.
  LoadTurnDescription(ExampleDescription());
  PrepareTurn(Surface, 0, 0, 500, 0, 0);
  EXPECT_TRUE(TurnState().Empty);
}

TEST_F(PageTurn, ATurnBeyondItsBudgetsIsEmptyAndSaysWhy) {
  auto frames = [](int count, const std::string &far) {
    std::string text = "framecount = " + std::to_string(count) + "\n";
    for (int f = 0; f < count; ++f)
      text += "frame." + std::to_string(f) + " = 2\n" + std::to_string(f) + ".0 = 440,100\n" + std::to_string(f) +
              ".1 = " + far + "\n";
    return text;
  };
  struct Case {
    std::string Text, Why;
  } cases[] = {
      {frames(1, "20100,100"), "view side"},         // a view 25 000 pixels wide
      {frames(1, "3100,1600"), "MiB are over the budget"}, // 3786 x 2468 pixels, twice
      {frames(1000, "100,100"), "Mpixels of drawing"},      // a second of drawing or more
      {"framecount = 1\nframe.0 = 2\n0.0 = -900000000,100\n0.1 = -899999700,100", "far outside"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Why);
    LoadTurnDescription(c.Text);
    ASSERT_FALSE(TurnFrames.empty());
    EXPECT_NO_THROW(PrepareTurn(Surface, 100, 50, 3, 0, 0));
    EXPECT_TRUE(TurnState().Empty);
    EXPECT_FALSE(TurnState().FrameView);
    EXPECT_NE(TurnRefusal().find(c.Why), std::string::npos) << TurnRefusal();
    EXPECT_NO_THROW(CaptureOldPages(false));
    EXPECT_NO_THROW(CaptureNewPages(false));
    EXPECT_NO_THROW(PlayTurn(false));
    FinishTurn();
  }
  // The example and a long but cheap turn stay within every budget.
  for (const std::string &text : {ExampleDescription(), frames(200, "100,100")}) {
    LoadTurnDescription(text);
    PrepareTurn(Surface, 100, 50, 3, 0, 0);
    EXPECT_FALSE(TurnState().Empty) << TurnRefusal();
    EXPECT_EQ(TurnRefusal(), "");
    FinishTurn();
  }
}

// The budgets hold for the layout: a surface drawn at 3 or 4 x with its
// scale takes what the same turn takes at 1 x; a description over a budget
// at 1 x is over it at every scale, and an unknown scale counts as 1 x.
TEST_F(PageTurn, TheBudgetsFollowTheScreenScale) {
  const std::string over = "framecount = 1\nframe.0 = 2\n0.0 = 440,100\n0.1 = 3100,1600\n";
  for (int scale : {3, 4}) {
    SCOPED_TRACE(scale);
    TXif big(864 * scale, 550 * scale, false);
    LoadTurnDescription(ExampleDescription());
    PrepareTurn(big, 0, 0, 3 * scale, 0, 0);
    EXPECT_TRUE(TurnState().Empty) << "over the 1 x budget without the scale";
    FinishTurn();
    PrepareTurn(big, 0, 0, 3 * scale, 0, 0, scale);
    EXPECT_FALSE(TurnState().Empty) << TurnRefusal();
    FinishTurn();
    LoadTurnDescription(over);
    PrepareTurn(big, 0, 0, 3 * scale, 0, 0, scale);
    EXPECT_TRUE(TurnState().Empty);
    EXPECT_NE(TurnRefusal().find("MiB are over the budget"), std::string::npos) << TurnRefusal();
    FinishTurn();
  }
  EXPECT_EQ(TurnBudgetAt(TurnMaxViewBytes, 2), 4 * TurnMaxViewBytes);
  EXPECT_EQ(TurnBudgetAt(TurnMaxViewBytes, 100), 16 * TurnMaxViewBytes);
  EXPECT_EQ(TurnBudgetAt(TurnMaxViewBytes, std::nan("")), TurnMaxViewBytes);
  EXPECT_EQ(TurnBudgetAt(TurnMaxViewBytes, 0.5), TurnMaxViewBytes);
}

TEST_F(PageTurn, FinishReleasesEverything) {
  Turn(false);
  FinishTurn();
  const TTurnState &s = TurnState();
  EXPECT_FALSE(s.FrameView);
  EXPECT_FALSE(s.BackgroundView);
  EXPECT_FALSE(s.LeafFront);
  EXPECT_FALSE(s.LeafBack);
  EXPECT_EQ(s.ScreenDc, nullptr);
  EXPECT_EQ(s.SourcePage, nullptr);
  // The next turn starts afresh.
  Turn(false);
  EXPECT_TRUE(TurnState().FrameView);
}

TEST_F(PageTurn, AnEdgeZigZaggingOverTheViewDrawsOnlyTheBackground) {
  // 2000 points swinging between the page edges: far more strips than a
  // leaf's edge can cross; damage, drawn as the background alone.
  std::string text = "framecount = 1\nframe.0 = 2000\n";
  for (int j = 0; j < 2000; ++j) text += "0." + std::to_string(j) + " = " + (j % 2 ? "780" : "100") + ",100\n";
  LoadTurnDescription(text);
  Turn(false);
  EXPECT_GT(LeafColumns(0), 4 * TurnState().FrameView->Width);
  DrawTurnFrame(0, false);
  const TTurnState &s = TurnState();
  for (int x : {0, 200, 429, 700})
    EXPECT_EQ(FrameAt(x, 10), s.BackgroundView->PixelAt(x, 10)) << x;
}

// Page-turn placement when the description reaches left of the left page
// (the frame view then starts left of the page area), and the blend of a
// strip whose top lies above the frame view.
namespace {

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
    Paint(Surface, OldPixel);
  }
  void TearDown() override { FinishTurn(); }
  void Turn(bool backward) {
    PrepareTurn(Surface, 200, 100, 3, 0, 0);
    CaptureOldPages(backward);
    Paint(Surface, NewPixel);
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
