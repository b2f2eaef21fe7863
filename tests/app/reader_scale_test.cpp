// The reader window on a screen of another scale (QUORLIN_SCALE on the
// headless display, WM_DPICHANGED): the window's size, clicks divided by
// the scale, the highlight, the page turn and the message box, each drawn
// at the scale and checked against the same thing at 1 x.
#include "picture_metrics.h"
#include "reader_fixture.h"

#include "animation/pageturn.h"
#include "app/help.h"
#include "render/resample.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace readertest;

// QUORLIN_SCALE for one scope.
struct TScaleEnv : testsupport::TScopedEnv {
  explicit TScaleEnv(const char *value) : TScopedEnv("QUORLIN_SCALE", value) {}
};

TXif PictureOf(const hl::Pixels &p) {
  TXif out(p.Width, p.Height, false);
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) out.PutPixel(x, y, p.At(x, y) & 0xFFFFFF);
  return out;
}

using testsupport::EdgeEnergy;

// What the screen shows at scale s, brought back to the size of the 1 x
// picture, is that picture within a small tolerance.
void ExpectSameAtOneTimes(const hl::Pixels &scaled, const hl::Pixels &one, double s, const std::string &what) {
  ASSERT_EQ(scaled.Width, std::lround(one.Width * s)) << what;
  ASSERT_EQ(scaled.Height, std::lround(one.Height * s)) << what;
  POINT at{};
  const int worst = testsupport::WorstBlockDifference(ResizedPicture(PictureOf(scaled), one.Width, one.Height), PictureOf(one), 8, &at.x, &at.y);
  EXPECT_LE(worst, 28) << what << " at " << s << " x: block at (" << at.x << ", " << at.y << ")";
}

constexpr double Scales[] = {2.0, 1.5};

std::string Text(double s) { return s == 2.0 ? "2" : "1.5"; }

class ReaderScale : public ReaderFixture {
protected:
  // The window's pixels after opening the book at a page, at a scale (null: 1 x).
  hl::Pixels Shown(const char *scale, const TBookOptions &o, const std::string &page,
                   const std::function<void(TQuorlin &)> &then = nullptr) {
    TScaleEnv env(scale);
    SavePage(page);
    TQuorlin &r = Open(o);
    if (then) then(r);
    Pump();
    hl::Pixels p = hl::WindowPixels(r.Handle);
    Reader.reset();
    return p;
  }
  // A physical position in the middle of a layout pixel.
  static int At(int v, double s) { return static_cast<int>(std::floor((v + 0.5) * s)); }
};

TEST_F(ReaderScale, TheWindowIsTheScaleTimesTheLayoutAndShowsTheSameView) {
  for (double s : Scales) {
    SCOPED_TRACE(s);
    const hl::Pixels spreadOne = Shown(nullptr, {}, "1"), coverOne = Shown(nullptr, {}, "0");
    TScaleEnv env(Text(s).c_str());
    SavePage("1");
    TQuorlin &r = Open();
    EXPECT_EQ(r.Scale, s);
    EXPECT_EQ(r.Width(), std::lround(864 * s));
    EXPECT_EQ(r.Height(), std::lround(550 * s));
    EXPECT_EQ(r.Left(), ScreenW / 2 - std::lround(864 * s) / 2) << "centred as at 1 x";
    EXPECT_EQ(r.WindowWidth, 864) << "the layout is that of 1 x";
    ExpectSameAtOneTimes(hl::WindowPixels(r.Handle), spreadOne, s, "the spread");
    const int left = r.Left();
    Key(VK_UP); // to the cover, alone: half the width, moved by the scaled shift
    Pump();
    EXPECT_EQ(r.Width(), std::lround(432 * s));
    EXPECT_EQ(r.Left(), left + std::lround(ModeShift * s));
    ExpectSameAtOneTimes(hl::WindowPixels(r.Handle), coverOne, s, "the cover");
    Reader.reset();
  }
}

TEST_F(ReaderScale, TextIsDrawnSharpNotBlownUp) {
  const hl::Pixels one = Shown(nullptr, {}, "1");
  const hl::Pixels two = Shown("2", {}, "1");
  const TXif drawn = PictureOf(two);
  const double sharp = EdgeEnergy(drawn), blown = EdgeEnergy(ResizedPicture(PictureOf(one), two.Width, two.Height));
  EXPECT_GT(sharp, 1.3 * blown);
}

TEST_F(ReaderScale, ClicksAreDividedByTheScale) {
  for (double s : Scales) {
    SCOPED_TRACE(s);
    TScaleEnv env(Text(s).c_str());
    SavePage("3");
    TQuorlin &r = Open();
    const POINT link = LinkPixel();
    Press(At(link.x, s), At(link.y, s));
    Release(At(link.x, s), At(link.y, s));
    EXPECT_EQ(r.Book->Current, 15) << "the link at (" << link.x << ", " << link.y << ")";
    // The back button, under the logo and the print button.
    Press(At(5, s), At(80, s));
    Release(At(5, s), At(80, s));
    EXPECT_EQ(r.Book->Current, 3);
    // The next page's corner, and the slider: the last page at its bottom.
    Press(At(860, s), At(546, s));
    Release(At(860, s), At(546, s));
    EXPECT_EQ(r.Book->Current, 5);
    const RECT slider = r.SliderRect;
    Press(At(slider.left + 10, s), At(slider.bottom - 2, s));
    Release(At(slider.left + 10, s), At(slider.bottom - 2, s));
    EXPECT_EQ(r.Book->Current, 19);
    // The logo lights up under the mouse, as at 1 x.
    MoveTo(At(20, s), At(20, s));
    EXPECT_EQ(r.HotKind, HotButtons);
    Reader.reset();
  }
}

TEST_F(ReaderScale, TheHighlightIsTheOneOfOneTimes) {
  auto hover = [this](double s) {
    return [this, s](TQuorlin &r) {
      MoveTo(At(20, s), At(20, s));
      Tick(15); // faded in and holding
      EXPECT_EQ(r.HotKind, HotButtons);
    };
  };
  const hl::Pixels one = Shown(nullptr, {}, "1", hover(1));
  for (double s : Scales) ExpectSameAtOneTimes(Shown(Text(s).c_str(), {}, "1", hover(s)), one, s, "the lit buttons");
}

TEST_F(ReaderScale, ATurnPlaysAndEndsOnTheNewSpread) {
  TBookOptions o;
  o.Animation = "Yes";
  o.AniX = "20";
  o.AniTop = "30";
  o.AniBottom = "45";
  auto turn = [this](TQuorlin &r) {
    const DWORD before = hl::Now();
    Key(VK_DOWN);
    EXPECT_EQ(r.Book->Current, 3);
    EXPECT_EQ(TurnRefusal(), "");
    EXPECT_GE(hl::Now() - before, 400u) << "the frames were played over the turn's duration";
  };
  const hl::Pixels one = Shown(nullptr, o, "1", turn);
  for (double s : Scales) ExpectSameAtOneTimes(Shown(Text(s).c_str(), o, "1", turn), one, s, "after the turn");
}

// The pointer leaves the window through the lit window buttons: once the
// highlight has faded out the window shows the page image exactly, at
// every scale (at 1.5 x a faint ghost of the buttons used to stay).
TEST_F(ReaderScale, AFadedHighlightLeavesNoGhost) {
  for (const char *scale : {"1", "1.5", "2"}) {
    SCOPED_TRACE(scale);
    TScaleEnv env(scale);
    SavePage("1");
    TQuorlin &r = Open();
    const double s = r.Scale;
    MoveTo(At(864 - 80, s), At(20, s)); // the minimise button
    Tick(15);
    ASSERT_EQ(r.HotKind, HotWindow);
    MoveTo(At(864 - 30, s), At(3, s)); // the close button, then out above it
    Tick(3);
    hl::PostMouseMove(r.Left() + At(864 - 30, s), r.Top() - 20);
    Pump();
    Tick(130);
    EXPECT_EQ(r.FadeCounter, FadeIdle);
    Pump();
    const hl::Pixels shown = hl::WindowPixels(r.Handle);
    const TXif &page = r.Surface()->Target();
    int differ = 0;
    for (int y = 0; y < shown.Height; ++y)
      for (int x = 0; x < shown.Width; ++x) differ += shown.At(x, y) != (page.PixelAt(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0) << "pixels other than the page image";
    Reader.reset();
  }
}

// A screen of 288 or 384 dpi turns the sample's pages as 1 x does: the
// turn's budgets follow the scale, a real book is never refused there.
TEST_F(ReaderScale, ATurnPlaysAtThreeAndFourTimes) {
  TBookOptions o;
  o.Animation = "Yes";
  o.AniX = "3";
  for (const char *scale : {"3", "4"}) {
    SCOPED_TRACE(scale);
    TScaleEnv env(scale);
    SavePage("1");
    TQuorlin &r = Open(o);
    ASSERT_EQ(r.Scale, std::atof(scale));
    const DWORD before = hl::Now();
    Key(VK_DOWN);
    EXPECT_EQ(r.Book->Current, 3);
    EXPECT_EQ(TurnRefusal(), "");
    EXPECT_GE(hl::Now() - before, 400u) << "the frames were played";
    Reader.reset();
  }
}

TEST_F(ReaderScale, TheMessageBoxIsDrawnAtTheScaleAndAnsweredByAClick) {
  auto about = [this](double s, hl::Pixels &box, int32_t &answer) {
    return [this, s, &box, &answer](TQuorlin &r) {
      Press(At(20, s), At(20, s));
      Script({[&, s] {
        THelpWin *w = ActiveBox();
        if (!w) return;
        box = hl::WindowPixels(w->Handle);
        // The Ok button, 298..378 x 124..146 at 1 x.
        hl::PostButton(0, true, w->Left() + At(340, s), w->Top() + At(135, s));
        hl::PostButton(0, false, w->Left() + At(340, s), w->Top() + At(135, s));
        answer = 1;
      }});
      Release(At(20, s), At(20, s));
      hl::SetIdleHook(nullptr);
      EXPECT_EQ(r.Book->Current, 1) << "back from the cover once answered";
    };
  };
  hl::Pixels one;
  int32_t answered = 0;
  Shown(nullptr, {}, "1", about(1, one, answered));
  ASSERT_EQ(answered, 1);
  for (double s : Scales) {
    hl::Pixels box;
    answered = 0;
    Shown(Text(s).c_str(), {}, "1", about(s, box, answered));
    ASSERT_EQ(answered, 1) << s;
    ExpectSameAtOneTimes(box, one, s, "the about box");
  }
  EXPECT_FALSE(MessageBoxOpen());
}

TEST_F(ReaderScale, AMoveToAScreenOfAnotherScaleDrawsAnew) {
  const hl::Pixels two = Shown("2", {}, "3");
  SavePage("3");
  TQuorlin &r = Open();
  ASSERT_EQ(r.Scale, 1.0);
  RECT suggested{100, 50, 100 + 1728, 50 + 1100};
  Send(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(r.Scale, 2.0);
  EXPECT_EQ(InterfaceScale(), 2.0) << "message boxes follow";
  EXPECT_EQ(r.Left(), 100);
  EXPECT_EQ(r.Top(), 50);
  EXPECT_EQ(r.Width(), 1728);
  EXPECT_EQ(r.Height(), 1100);
  Pump();
  ExpectSameAtOneTimes(hl::WindowPixels(r.Handle), two, 1, "drawn anew at 2 x as if opened at 2 x");
  const POINT link = LinkPixel();
  Press(At(link.x, 2), At(link.y, 2));
  Release(At(link.x, 2), At(link.y, 2));
  EXPECT_EQ(r.Book->Current, 15);
  RECT back{100, 50, 100 + 864, 50 + 550};
  Send(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(r.Scale, 1.0);
  EXPECT_EQ(r.Width(), 864);
  EXPECT_EQ(r.Height(), 550);
}

} // namespace
