// The reader window on the headless display, with small crafted books:
// set-up and the saved page, the layout of the hidden controls, the
// highlight, keys, wheel, corners, links and history, the buttons, dragging,
// the end message, the first-launch hint and saving the page on close.
#include "app/uitexts.h"
#include "reader_fixture.h"

#include <optional>
#include <cstdlib>
#include <string>

namespace hl = readertest::hl;
using readertest::PressKey;
using readertest::ReaderFixture;
using readertest::ScreenH;
using readertest::ScreenW;

namespace {

// Two frames: the leaf flat on the right, then standing up at the spine.
const char *const StandingTurn = "framecount = 3\r\nduration = 300\r\n"
                                 "frame.0 = 2\r\n0.0 = 440,100\r\n0.1 = 780,100\r\n"
                                 "frame.1 = 2\r\n1.0 = 440,100\r\n1.1 = 600,60\r\n"
                                 "frame.2 = 2\r\n2.0 = 440,100\r\n2.1 = 100,100\r\n";

// This file's book: other names, 12-point text, a web link, no printing
// texts, and no page-turn description stored unless animated (Animate).
readertest::TBookOptions TestBook() {
  readertest::TBookOptions o;
  o.Title = "Test Book";
  o.Author = "A. Writer";
  o.Publisher = "Harbour Press";
  o.Edition = "1";
  o.FontSize = 12;
  o.OutsideLink = "http://example.org/x";
  o.PrintTexts = false;
  o.TurnEntries = false;
  return o;
}

// The book asks for the animated page turn and carries its description.
void Animate(readertest::TBookOptions &o) {
  o.Animation = "Yes";
  o.TurnEntries = true;
  o.Anime = StandingTurn;
  o.AniX = "20";
  o.AniTop = "30";
  o.AniBottom = "45";
}

// The shared reader fixture, driven here by messages sent straight to the
// window in client coordinates, and opened without pumping the queue.
class ReaderTest : public ReaderFixture {
protected:
  TQuorlin &Open(const readertest::TBookOptions &o = TestBook()) { return Launch(o); }
  // MAKELONG puts x in the low word and y in the high word, as mouse messages carry them. Send
  // hands the message straight to the window, so its effect can be checked on return, but nothing
  // passes through the input queue.
  void Press(int x, int y) { Send(WM_LBUTTONDOWN, 0, MAKELONG(x, y)); }
  void Release(int x, int y) { Send(WM_LBUTTONUP, 0, MAKELONG(x, y)); }
  // The release comes last, so a box opened by it keeps this call from returning until the box is
  // answered. Tests that expect a box must therefore install their Script before they click.
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
};

TEST_F(ReaderTest, OpensOnTheCoverNarrowedToOnePage) {
  TQuorlin &r = Open();
  EXPECT_EQ(r.Book->Current, 0);
  EXPECT_EQ(r.WindowWidth, 432);
  EXPECT_EQ(r.Width(), 432);
  EXPECT_EQ(r.Height(), 550);
  EXPECT_EQ(r.Surface()->SurfaceWidth(), 432);
  // Centred at spread width, then shifted by a page for the single view.
  EXPECT_EQ(r.Left(), ScreenW / 2 - 864 / 2 + 340);
  EXPECT_EQ(r.Top(), ScreenH / 2 - 550 / 2);
  char title[64] = {};
  GetWindowTextA(r.Handle, title, sizeof title);
  EXPECT_STREQ(title, "Test Book - quorlin");
  EXPECT_TRUE(IsWindowVisible(r.Handle));
  // What the window shows is the page surface with its black border.
  hl::Pixels shown = hl::WindowPixels(r.Handle);
  ASSERT_EQ(shown.Width, 432);
  EXPECT_EQ(shown.At(0, 0), 0u);
  EXPECT_EQ(shown.At(431, 549), 0u);
  EXPECT_EQ(shown.At(200, 300), 0x00FFFFFFu);
}

// Spreads start on odd pages, with the cover alone as page 0. A saved 12 is the right half of
// 11-12, so the book opens at 11.
TEST_F(ReaderTest, SavedPageOfARightHandPageOpensItsSpread) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "12");
  TQuorlin &r = Open();
  EXPECT_EQ(r.Book->Current, 11);
  EXPECT_EQ(r.WindowWidth, 864);
  EXPECT_EQ(r.Left(), ScreenW / 2 - 864 / 2);
}

TEST_F(ReaderTest, SavedPageThatIsNotANumberOrPastTheEndOpensTheCover) {
  for (const char *saved : {"abc", "999", "-4"}) {
    // The setting is written again on each pass because destroying the reader saves its current
    // page over it.
    WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", saved);
    TQuorlin &r = Open();
    EXPECT_EQ(r.Book->Current, 0) << saved;
    // Ends the reader before the next one opens. The reference r is dead from here on.
    Reader.reset();
  }
}

TEST_F(ReaderTest, ClosingSavesThePageOnScreen) {
  TQuorlin &r = Open();
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(r.Book->Current, 3);
  // Destroying the reader is what writes the setting, so the registry is read only after this.
  Reader.reset();
  EXPECT_EQ(ReadSetting(BookKey("Test Book", "1"), "LastViewedPage"), "3");
  TQuorlin &again = Open();
  EXPECT_EQ(again.Book->Current, 3);
}

TEST_F(ReaderTest, SliderAndCornerGeometryFollowTheWidth) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "1");
  TQuorlin &r = Open();
  ASSERT_EQ(r.WindowWidth, 864);
  // The strip is 20 pixels wide at the right edge, 864 - 20 = 844. It starts at row 55, under the
  // window buttons, and ends 65 rows above the bottom, 550 - 65 = 485.
  EXPECT_EQ(r.SliderRect.left, 844);
  EXPECT_EQ(r.SliderRect.top, 55);
  EXPECT_EQ(r.SliderRect.right, 864);
  EXPECT_EQ(r.SliderRect.bottom, 485);
  // The next corner's box starts one row past the slider's bottom value of 485, so the two boxes
  // do not overlap.
  EXPECT_EQ(FindHotArea(HotNextCorner)->AreaTop, 486);
  EXPECT_EQ(HotKindAt(850, 100), HotSlider);
  EXPECT_EQ(HotKindAt(860, 545), HotNextCorner);
  EXPECT_EQ(HotKindAt(3, 545), HotPrevCorner);
  EXPECT_EQ(HotKindAt(860, 10), HotWindow);
  EXPECT_EQ(HotSubAt(860, 10), 1);
  EXPECT_EQ(HotSubAt(800, 10), 2);
  EXPECT_EQ(HotKindAt(400, 300), HotNone);
  // Going home returns to the cover, which narrows the window from 864 to 432. The slider, the
  // click map and the overlay must all be rebuilt for the new width, or clicks would land on the
  // old positions.
  Key(VK_HOME);
  ASSERT_EQ(r.WindowWidth, 432);
  EXPECT_EQ(r.SliderRect.left, 412);
  EXPECT_EQ(r.SliderRect.right, 432);
  EXPECT_EQ(r.SliderRect.bottom, 485);
  EXPECT_EQ(ClickMap().Width, 432);
  EXPECT_EQ(Overlay().Width, 432);
}

TEST_F(ReaderTest, ButtonColumnWithAndWithoutPrintButton) {
  {
    // The logo fills rows 1 to 53, print rows 54 to 76 and back rows 77 to 99, so 54 and 77 are
    // the first rows of their buttons.
    Open();
    EXPECT_EQ(HotKindAt(5, 5), HotButtons);
    EXPECT_EQ(HotSubAt(5, 5), 1);
    EXPECT_EQ(HotSubAt(5, 54), 2) << "print under the logo";
    EXPECT_EQ(HotSubAt(5, 77), 4) << "back under print";
    Reader.reset();
  }
  readertest::TBookOptions o = TestBook();
  o.PrintButton = 0;
  TQuorlin &r = Open(o);
  EXPECT_EQ(HotSubAt(5, 54), 4) << "back directly under the logo";
  // Every pixel is searched, because the button must be gone from the whole click map and not only
  // from its usual place.
  for (int y = 0; y < 550; ++y)
    for (int x = 0; x < r.WindowWidth; ++x)
      if (HotKindAt(x, y) == HotButtons) {
        ASSERT_NE(HotSubAt(x, y), 2) << x << "," << y;
      }
}

TEST_F(ReaderTest, OverlayHoldsTheControlsOnTheTransparentKey) {
  TQuorlin &r = Open();
  const int W = r.WindowWidth;
  const TXif &logo = UiPicture(TUiPicture::Logo);
  // The logo is drawn at (1, 1), so overlay pixel (53, 27) must equal logo pixel (52, 26).
  EXPECT_EQ(Overlay().PixelAt(1 + 52, 1 + 26), logo.PixelAt(52, 26));
  const TXif &close = UiPicture(TUiPicture::Close);
  // The close picture is 54 pixels wide and sits flush with the top right corner. Its pixel (27,
  // 27) therefore lies at column W - 27.
  EXPECT_EQ(Overlay().PixelAt(W - 54 + 27, 27), close.PixelAt(27, 27));
  const TXif &next = UiPicture(TUiPicture::CornerNext);
  EXPECT_EQ(Overlay().PixelAt(W - 48 + 46, 550 - 48 + 46), next.PixelAt(46, 46));
  EXPECT_EQ(Overlay().PixelAt(300, 300), 0u) << "transparent away from the controls";
  // The slider frame is drawn in the value 1, not the key 0.
  EXPECT_EQ(Overlay().PixelAt(r.SliderRect.left, 200), 1u);
  EXPECT_EQ(Overlay().PixelAt(r.SliderRect.left + 1, 300), 0x00DDDDDDu);
}

TEST_F(ReaderTest, SliderThumbOfALongBookStaysInside) {
  readertest::TBookOptions o = TestBook();
  o.Pages = 117;
  // With single pages the End key can land on page 116 itself. In spreads it would stop at an odd
  // page.
  o.TwoPage = false;
  TQuorlin &r = Open(o);
  const RECT R = r.SliderRect;
  // 430 rows shared by 117 pages give about 3.7 rows a page, which makes the thumb only a few rows
  // high. That is where rounding at either end could push it out of the frame.
  ASSERT_EQ(R.bottom - R.top, 430);
  // Page 0: a = 0, b = 4, shifted down to rows 3 to 7.
  EXPECT_EQ(Overlay().PixelAt(R.left + 2, R.top + 3), 1u);
  EXPECT_EQ(Overlay().PixelAt(R.left + 2, R.top + 7), 1u);
  EXPECT_EQ(Overlay().PixelAt(R.left + 2, R.top + 8), 0x00DDDDDDu);
  // Row 5 lies between the thumb's edges at rows 3 and 7, so it shows the white filling.
  EXPECT_EQ(Overlay().PixelAt(R.left + 5, R.top + 5), 0x00FFFFFFu);
  Key(VK_END);
  ASSERT_EQ(r.Book->Current, 116);
  // With a height of 430 this visits just row 429, the last one of the slider. The thumb's edge
  // value 1 must not reach it, even on the last page.
  for (int y = R.top + 429; y < R.bottom; ++y) EXPECT_NE(Overlay().PixelAt(R.left + 2, y), 1u) << y;
}

// The first step down leaves the cover for page 1, and later steps move by a whole spread: 1, 3,
// 5. The last five keys are pressed on the cover and must leave it there, so Right and Page Down
// are not bound to going forward.
TEST_F(ReaderTest, KeysMoveThroughTheBook) {
  TQuorlin &r = Open();
  struct TStep {
    UINT Vk;
    int32_t Page;
  } steps[] = {{VK_DOWN, 1}, {VK_DOWN, 3}, {VK_RETURN, 5}, {VK_UP, 3}, {VK_END, 19}, {VK_HOME, 0},
               {VK_LEFT, 0}, {VK_RIGHT, 0}, {VK_PRIOR, 0}, {VK_NEXT, 0}, {'A', 0}};
  // The steps form one chain. Each expected page depends on the one before it, so inserting or
  // removing a step changes all the relative moves that follow.
  for (const TStep &s : steps) {
    Key(s.Vk);
    EXPECT_EQ(r.Book->Current, s.Page) << "key 0x" << std::hex << s.Vk;
  }
  Send(WM_KEYUP, VK_DOWN);
  EXPECT_EQ(r.Book->Current, 0) << "key-up does nothing";
}

// The wait counts from the last turn and not from the last press. The presses at 0 ms and 9999 ms
// are ignored and do not restart it, so the press at exactly 10000 ms turns again.
TEST_F(ReaderTest, SpaceTurnsAtMostOncePerTenSeconds) {
  TQuorlin &r = Open();
  // Moves the clock well past ten seconds first, so that the limit cannot swallow the very first
  // press.
  hl::AdvanceTime(20000);
  Key(VK_SPACE);
  EXPECT_EQ(r.Book->Current, 1);
  Key(VK_SPACE);
  EXPECT_EQ(r.Book->Current, 1);
  hl::AdvanceTime(9999);
  Key(VK_SPACE);
  EXPECT_EQ(r.Book->Current, 1);
  hl::AdvanceTime(1);
  Key(VK_SPACE);
  EXPECT_EQ(r.Book->Current, 3);
  Key(VK_DOWN);
  Key(VK_DOWN);
  // From page 3 two presses give 5 and then 7 with no time passing, so the limit belongs to the
  // space bar alone.
  EXPECT_EQ(r.Book->Current, 7) << "Down turns every time";
}

TEST_F(ReaderTest, WheelTurnsForwardTowardsTheUser) {
  TQuorlin &r = Open();
  // The wheel delta is the signed high word of WPARAM. Casting through uint32_t keeps the negative
  // value from spreading its sign into the upper half of a 64-bit WPARAM.
  Send(WM_MOUSEWHEEL, WPARAM(uint32_t(MAKELONG(0, -120))), MAKELONG(700, 400));
  EXPECT_EQ(r.Book->Current, 1);
  Send(WM_MOUSEWHEEL, WPARAM(uint32_t(MAKELONG(0, 120))), MAKELONG(700, 400));
  EXPECT_EQ(r.Book->Current, 0);
}

// The page changes on the press, 5 to 7 and back to 5. The release that follows must not turn a
// second time.
TEST_F(ReaderTest, CornersTurnOnPress) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "5");
  TQuorlin &r = Open();
  ASSERT_EQ(r.Book->Current, 5);
  Press(860, 545);
  EXPECT_EQ(r.Book->Current, 7);
  Release(860, 545);
  EXPECT_EQ(r.Book->Current, 7);
  Press(3, 545);
  EXPECT_EQ(r.Book->Current, 5);
  Release(3, 545);
}

TEST_F(ReaderTest, HeldCornerRepeatsAfterTwentyTicks) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "1");
  TQuorlin &r = Open();
  const int x = 860, y = 545;
  // Posted input uses screen coordinates, hence the window's position is added. The move comes
  // first so that HotKind already names the corner when the button goes down.
  hl::PostMouseMove(r.Left() + x, r.Top() + y);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ASSERT_EQ(r.HotKind, HotNextCorner);
  // The button is really down: pressed through the input queue.
  hl::PostButton(0, true, r.Left() + x, r.Top() + y);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // The press itself has turned once, from 1 to 3. The repeat is counted from here.
  ASSERT_EQ(r.Book->Current, 3);
  // Ticks may already have been counted while the queue was drained, so the count is set to a
  // known start.
  r.HoldTicks = 0;
  // Twenty ticks only fill the delay. The twenty-first turns to page 5, and from then on each tick
  // turns again, so the next one reaches 7.
  for (int i = 0; i < 20; ++i) Send(WM_TIMER, 1);
  EXPECT_EQ(r.Book->Current, 3) << "nothing during the first second";
  Send(WM_TIMER, 1);
  EXPECT_EQ(r.Book->Current, 5);
  Send(WM_TIMER, 1);
  EXPECT_EQ(r.Book->Current, 7);
  // This sends the button-up message straight to the window and posts no release to the input
  // queue, so the message alone must end the repeat.
  Release(x, y);
  Send(WM_TIMER, 1);
  EXPECT_EQ(r.Book->Current, 7) << "release stops the repeat";
}

// Links act on release, unlike the corners, which act on press. Following one pushes the page
// being left, here 3, and Backspace pops it again, so the history is empty afterwards.
TEST_F(ReaderTest, LinkToAnAnchorPushesHistoryAndBackspaceReturns) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "3");
  TQuorlin &r = Open();
  ASSERT_EQ(r.Book->Current, 3);
  const POINT p = LinkPixel();
  Press(p.x, p.y);
  EXPECT_EQ(r.Book->Current, 3) << "a press on a link does nothing";
  Release(p.x, p.y);
  EXPECT_EQ(r.Book->Current, 15);
  ASSERT_EQ(r.History.size(), 1u);
  EXPECT_EQ(r.History[0], 3);
  Key(VK_BACK);
  EXPECT_EQ(r.Book->Current, 3);
  EXPECT_TRUE(r.History.empty());
  Key(VK_BACK);
  EXPECT_EQ(r.Book->Current, 3) << "an empty history does nothing";
}

// The button takes the same way back as Backspace: the link leads from 3 to 15, and popping the
// stored 3 returns there.
TEST_F(ReaderTest, BackButtonPopsTheHistory) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "3");
  TQuorlin &r = Open();
  const POINT p = LinkPixel();
  Click(p.x, p.y);
  ASSERT_EQ(r.Book->Current, 15);
  Click(5, 80); // back button (under logo and print)
  EXPECT_EQ(r.Book->Current, 3);
}

TEST_F(ReaderTest, OutsideLinkGoesToTheOpenerUnchanged) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "4");
  TQuorlin &r = Open();
  ASSERT_EQ(r.Book->Current, 3); // page 4 is the right page of 3-4
  // The outside link is on the right-hand page.
  TSurface *s = r.Surface();
  POINT p{-1, -1};
  // Looks for the first non-zero entry of the hit map, starting at column 432 so that links on the
  // left page are passed over. The break leaves only the inner loop, and the test on p.x ends the
  // outer one.
  for (int y = 0; y < s->SurfaceHeight() && p.x < 0; ++y)
    for (int x = 432; x < s->SurfaceWidth(); ++x)
      if (s->HitMap->ValueAt(x, y) != 0) {
        p = {x, y};
        break;
      }
  // Without a hit p.x stays -1, and the test stops here instead of clicking at a meaningless
  // point.
  ASSERT_GE(p.x, 0);
  Click(p.x, p.y);
  const auto opened = hl::OpenedTargets();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://example.org/x");
  EXPECT_EQ(r.Book->Current, 3);
}

// Pressing the button only arms it. Moving away before letting go cancels the close, and only the
// second try, with press and release both on the button, sets Closing.
TEST_F(ReaderTest, CloseHappensOnReleaseOverTheButtonOnly) {
  TQuorlin &r = Open();
  const int W = r.WindowWidth;
  Press(W - 20, 20);
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(200, 300));
  Release(200, 300);
  EXPECT_FALSE(r.Closing);
  Press(W - 20, 20);
  Release(W - 20, 20);
  EXPECT_TRUE(r.Closing);
}

TEST_F(ReaderTest, SystemCloseCommandAndF4Close) {
  {
    TQuorlin &r = Open();
    // A result of 0 tells the system that the command was handled here. Closing is only a flag, so
    // the reader still exists and can be examined until reset.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
    EXPECT_TRUE(r.Closing);
    Reader.reset();
  }
  TQuorlin &r = Open();
  Key(VK_F4);
  EXPECT_TRUE(r.Closing);
}

TEST_F(ReaderTest, MinimiseButtonAndEscMinimise) {
  TQuorlin &r = Open();
  // The minimise button covers the columns from W - 110 to W - 56, so W - 80 is well inside it.
  Click(r.WindowWidth - 80, 20);
  EXPECT_TRUE(IsIconic(r.Handle));
  EXPECT_EQ(r.FadeCounter, FadeIdle);
  // The window is restored first, otherwise the second check would pass without the Esc key doing
  // anything.
  ShowWindow(r.Handle, SW_RESTORE);
  Key(VK_ESCAPE);
  EXPECT_TRUE(IsIconic(r.Handle));
}

TEST_F(ReaderTest, DraggingEmptySpaceMovesTheWindow) {
  TQuorlin &r = Open();
  const int left = r.Left(), top = r.Top();
  // Both events are queued in screen coordinates and handled in order by the loop below. The mouse
  // moves by (30, 20), and the window must move by the same amount.
  hl::PostButton(0, true, left + 200, top + 300);
  hl::PostMouseMove(left + 230, top + 320);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_TRUE(r.Dragging);
  EXPECT_EQ(r.Left(), left + 30);
  EXPECT_EQ(r.Top(), top + 20);
  hl::PostButton(0, false, left + 230, top + 320);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_FALSE(r.Dragging);
  EXPECT_EQ(r.Book->Current, 0) << "the page does not turn";
}

TEST_F(ReaderTest, SliderDragMovesToThePageUnderTheMouse) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "1");
  TQuorlin &r = Open();
  const RECT R = r.SliderRect;
  // 430 rows for 20 pages give 21.5 rows a page. Aiming at the middle of a page's share keeps
  // rounding harmless: 9.5 * 21.5 is 204.25, cut to row 204, and 204 / 21.5 is still page 9.
  const double perPage = double(R.bottom - R.top) / 20;
  Press(R.left + 10, R.top + int(perPage * 9.5)); // page 9
  EXPECT_TRUE(r.SliderDragging);
  EXPECT_EQ(r.Book->Current, 9);
  // 13.5 * 21.5 is cut to row 290, which lies in the share of page 13. The book follows while the
  // button is still held, not just on release.
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(R.left + 10, R.top + int(perPage * 13.5)));
  EXPECT_EQ(r.Book->Current, 13);
  Release(R.left + 10, R.top + int(perPage * 13.5));
  EXPECT_FALSE(r.SliderDragging);
}

TEST_F(ReaderTest, PastTheEndShowsTheEndMessageAndStays) {
  TQuorlin &r = Open();
  Key(VK_END);
  ASSERT_EQ(r.Book->Current, 19);
  std::string text;
  // The script must be in place before the key is sent, since Key returns only after the box has
  // been closed. If no box appears, text stays empty and the comparison below fails.
  Script({[&] {
    if (THelpWin *box = ActiveBox()) text = box->Text;
    PressKey(VK_RETURN);
  }});
  Key(VK_DOWN);
  EXPECT_EQ(text, "THE END");
  EXPECT_EQ(r.Book->Current, 19);
  EXPECT_FALSE(MessageBoxOpen());
}

TEST_F(ReaderTest, AboutShowsTheCoverBehindTheBookInformation) {
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "5");
  TQuorlin &r = Open();
  std::string text;
  int32_t pageDuring = -1;
  Script({[&] {
    if (THelpWin *box = ActiveBox()) text = box->Text;
    // Has to be noted while the box is open, because the reader goes back to page 5 as soon as it
    // closes.
    pageDuring = r.Book->Current;
    PressKey(VK_RETURN);
  }});
  Click(20, 20);
  EXPECT_EQ(text, "A. Writer\r\nTest Book, ed: 1\r\nPublisher: Harbour Press");
  EXPECT_EQ(pageDuring, 0);
  EXPECT_EQ(r.Book->Current, 5);
}

// A real click on the reader behind a box closes the box, as a click on
// another window does, and acts on nothing behind it: neither the press on
// a corner nor its release (over the logo, the close button, the slider).
TEST_F(ReaderTest, AClickOnTheReaderClosesTheBoxAndActsOnNothingBehindIt) {
  struct TCase {
    const char *Where;
    int X, Y;
  } cases[] = {{"the next corner", 430, 545}, {"the page", 300, 300}, {"the logo", 20, 20},
               {"the close button", 420, 20}, {"the slider", 425, 300}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Where);
    // Needed in every case, since the reader of the case before may have saved another page when
    // it was destroyed.
    WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "5");
    TQuorlin &r = Open();
    int32_t pageDuring = -1;
    bool closedByTheClick = false;
    // The press and the release are separate steps, so the window has handled the press before the
    // second step looks. That shows the press alone closed the box, before any release was posted.
    Script({[&] {
              pageDuring = r.Book->Current;
              // The cover is shown behind the about box: the window is one page wide.
              hl::PostButton(0, true, r.Left() + c.X, r.Top() + c.Y);
            },
            [&] {
              closedByTheClick = !MessageBoxOpen();
              hl::PostButton(0, false, r.Left() + c.X, r.Top() + c.Y);
            }});
    Click(20, 20);
    // The release may still be waiting in the queue once the box is gone. It has to reach the
    // reader now, or the checks below would prove nothing about it.
    Pump();
    hl::SetIdleHook(nullptr);
    EXPECT_EQ(pageDuring, 0);
    EXPECT_TRUE(closedByTheClick);
    EXPECT_FALSE(MessageBoxOpen());
    // Reader is tested first because r refers to the same object and may not be read once that is
    // destroyed.
    ASSERT_TRUE(Reader && !r.Closing) << "the release did not close the reader";
    EXPECT_EQ(r.Book->Current, 5) << "back where the box was opened, nothing turned";
    EXPECT_FALSE(r.ButtonHeld);
    EXPECT_FALSE(r.SliderDragging);
    EXPECT_EQ(GetActiveWindow(), r.Handle) << "the activation back once closed";
    Reader.reset();
  }
}

// Hiding the information cuts the edition and the publisher from the text and leaves author and
// title. It also makes a click on the logo do nothing.
TEST_F(ReaderTest, HiddenInformationDisablesTheAboutBox) {
  readertest::TBookOptions o = TestBook();
  o.HideInformation = 1;
  TQuorlin &r = Open(o);
  EXPECT_EQ(r.BookInformationText(), "A. Writer\r\nTest Book");
  Script({}); // a box would wait for input that never comes
  Click(20, 20);
  EXPECT_FALSE(MessageBoxOpen());
}

TEST_F(ReaderTest, BuildDateBox) {
  Open();
  std::string text, caption;
  Script({[&] {
    if (THelpWin *box = ActiveBox()) {
      text = box->Text;
      char title[64] = {};
      // The caption is copied here because the box and its handle exist only while the box is
      // open.
      GetWindowTextA(box->Handle, title, sizeof title);
      caption = title;
    }
    PressKey(VK_RETURN);
  }});
  Key('V');
  EXPECT_EQ(text, "Build date:\r\n  " + BuildDateText());
  EXPECT_EQ(caption, "Build date");
  const std::string d = BuildDateText();
  // Ten characters of date, a comma and a space, nine for the time with its trailing space, and AM
  // or PM from index 21 make 23.
  ASSERT_EQ(d.size(), 23u) << d;
  EXPECT_EQ(d[2], '/');
  EXPECT_EQ(d.substr(10, 2), ", ");
  EXPECT_TRUE(d.substr(21) == "AM" || d.substr(21) == "PM") << d;
}

// With a target of 50 the level climbs by 5 a step, stands still at 45 for counter 0 and reaches
// 50 at 1. It holds until 80 and then falls evenly over 40 steps, so counter 100, halfway down,
// gives 25.
TEST_F(ReaderTest, HighlightFadesInHoldsAndFadesOut) {
  TQuorlin &r = Open();
  FadeTarget = 50;
  r.FadeCounter = -10;
  struct TTick {
    int32_t Counter;
    double Level;
  } expected[] = {{-9, 5}, {-8, 10}, {-1, 45}, {0, 45}, {1, 50}, {80, 50}, {100, 25}, {120, 0}};
  size_t k = 0;
  // The loop variable runs in step with the counter: the first FadeStep takes it from -10 to -9.
  // Every step is made, but only the counters in the table are compared.
  for (int32_t c = -9; c <= 120 && k < std::size(expected); ++c) {
    r.FadeStep();
    if (c == expected[k].Counter) {
      EXPECT_EQ(r.FadeCounter, c);
      EXPECT_DOUBLE_EQ(r.FadeLevel, expected[k].Level) << "counter " << c;
      ++k;
    }
  }
  r.FadeStep();
  EXPECT_EQ(r.FadeCounter, FadeIdle) << "idle after 120";
  EXPECT_EQ(r.FadeLevel, 0);
}

TEST_F(ReaderTest, MouseOverAControlBlendsItIntoTheFrame) {
  TQuorlin &r = Open();
  hl::PostMouseMove(r.Left() + 30, r.Top() + 20);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(r.HotKind, HotButtons);
  EXPECT_LT(r.FadeCounter, 0) << "fading in";
  EXPECT_EQ(FadeTarget, 80);
  const uint32_t before = hl::WindowPixels(r.Handle).At(50, 26);
  // A fade that starts at -10 needs eleven steps to reach counter 1 and the full level, so twelve
  // ticks are enough to arrive at the target of 80.
  for (int i = 0; i < 12; ++i) Send(WM_TIMER, 1);
  EXPECT_DOUBLE_EQ(r.FadeLevel, 80);
  // The pixel (50, 26) lies inside the logo, so a change there can come from the highlight.
  const uint32_t after = hl::WindowPixels(r.Handle).At(50, 26);
  EXPECT_NE(before, after) << "the logo shows";
  // The mouse leaving the window cuts the shown highlight short.
  hl::PostMouseMove(5, 5);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // The first tick after the mouse has left jumps straight to 120, the last step of the fade,
  // instead of running through the hold. The second tick makes it idle.
  Send(WM_TIMER, 1);
  EXPECT_EQ(r.FadeCounter, 120);
  Send(WM_TIMER, 1);
  EXPECT_EQ(r.FadeCounter, FadeIdle);
  EXPECT_EQ(r.FadeLevel, 0);
}

TEST_F(ReaderTest, PositionsOutsideTheWindowMapToZero) {
  TQuorlin &r = Open();
  // 65533 is -3 read as an unsigned 16-bit word, as happens with a mouse just left of the window.
  // It becomes 0, while the valid y is kept.
  int x = 65533, y = 20;
  r.MapPoint(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 20);
  x = 10;
  // The height is 550, so the last row is 549 and 550 is the first value outside.
  y = 550;
  r.MapPoint(x, y);
  EXPECT_EQ(y, 0);
  Send(WM_MOUSEMOVE, 0, MAKELONG(-3, -3)); // read as (0, 0), inside the click map
  EXPECT_EQ(r.HotKind, HotNone);
}

TEST_F(ReaderTest, FirstLaunchShowsTheHintOnceBeforeTheWindow) {
  // An empty registry of its own makes this a first launch. It must be set before the reader is
  // built, because the constructor reads the setting.
  setenv("QUORLIN_REGISTRY", Home.File("fresh-registry").c_str(), 1);
  SetBookSourceOverride(WriteBook(readertest::MakeBook(TestBook())));
  std::string text, info;
  // Whenever the queue is empty: note the boxes on screen, answer the hint,
  // and let time pass (the information window waits 1.5 s).
  hl::SetIdleHook([&] {
    if (THelpWin *box = ActiveBox()) {
      // The two boxes are told apart by their buttons: the information window has none, the hint
      // has some. Return is pressed only for the hint.
      if (box->Buttons.empty()) info = box->Text;
      else if (text.empty()) {
        text = box->Text;
        PressKey(VK_RETURN);
        return true;
      }
    }
    // The wait runs on the simulated clock, which this moves by 10 ms per idle call. About 150
    // calls end the 1.5 s, and without them the constructor would not return.
    hl::AdvanceTime(10);
    return true;
  });
  const DWORD start = hl::Now();
  // Built directly and not through Open, so that the set-up with its boxes runs inside the
  // constructor and can be timed.
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  EXPECT_GE(hl::Now() - start, 1500u) << "the information window stays at least 1.5 s";
  EXPECT_EQ(info, "A. Writer\r\nTest Book, ed: 1\r\nPublisher: Harbour Press");
  EXPECT_EQ(text, "Welcome!");
  EXPECT_FALSE(IsWindowVisible(Reader->Handle)) << "set-up runs before Show";
  EXPECT_EQ(ReadSetting("Setup", "FirstLaunch"), "True");
  Reader.reset();
  // The same hook is still installed, so any text found after this can only come from a second
  // hint.
  text.clear();
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  EXPECT_TRUE(text.empty()) << "no hint the second time";
}

TEST_F(ReaderTest, TurnsBetweenSpreadsAreAnimatedWhenTheBookAsks) {
  readertest::TBookOptions o = TestBook();
  Animate(o);
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "1");
  TQuorlin &r = Open(o);
  ASSERT_TRUE(r.IsTurnAnimated());
  const DWORD before = hl::Now();
  // The turn is played before the key message returns, so the clock read before and after measures
  // it. The bound of 200 leaves room below the described duration of 300.
  Key(VK_DOWN);
  EXPECT_EQ(r.Book->Current, 3);
  EXPECT_GE(hl::Now() - before, 200u) << "the frames were played over the turn's duration";
  const DWORD mid = hl::Now();
  Key(VK_UP);
  EXPECT_EQ(r.Book->Current, 1);
  EXPECT_GE(hl::Now() - mid, 200u) << "backwards too";
  // To or from a single page there is no turn.
  const DWORD single = hl::Now();
  // From page 1 back to the cover the view changes from a spread to one page, so the page changes
  // without playing frames, in under 100 ms.
  Key(VK_UP);
  EXPECT_EQ(r.Book->Current, 0);
  EXPECT_LT(hl::Now() - single, 100u);
  // The window ends up showing the new view.
  hl::Pixels shown = hl::WindowPixels(r.Handle);
  EXPECT_EQ(shown.Width, 432);
}

TEST_F(ReaderTest, SwitchValuesOfTheAnimation) {
  TQuorlin &r = Open();
  struct TCase {
    const char *Value;
    bool On;
  } cases[] = {{"true", true}, {"Yes", true}, {"1", true}, {"no", false}, {"", false}, {"0", false}, {"off", false}};
  for (const TCase &c : cases) {
    // The entry is changed in the open book and counts at once, since IsTurnAnimated looks it up
    // on each call. TestBook stores no turn description, so the answer rests on this switch alone.
    SetValue(r.Book->Entries, "pageturn_animation", {c.Value});
    EXPECT_EQ(r.IsTurnAnimated(), c.On) << c.Value;
  }
}

class PrintTest : public ReaderTest {
protected:
  void SetUp() override {
    // The base set-up runs first and TearDown goes the other way round, so the variables are
    // dropped before the base class ends its own part.
    ReaderTest::SetUp();
    Pdf = Home.File("out.pdf");
    ToPdf.emplace("QUORLIN_PRINT_TO_PDF", Pdf);
    Page.emplace("QUORLIN_PRINT_PAGE", "480x660");
    Range.emplace("QUORLIN_PRINT_RANGE", nullptr);
  }
  void TearDown() override {
    ToPdf.reset();
    Page.reset();
    Range.reset();
    ReaderTest::TearDown();
  }
  // Held as optional so that the variables are set in SetUp and released in TearDown, rather than
  // living as long as the test object.
  std::optional<testsupport::TScopedEnv> ToPdf, Page, Range;
  // Takes the number after "Pages:" in the output of pdfinfo; the 6 skips that word and atoi skips
  // the blanks. A failing command, as for a file that does not exist, gives -1, which other tests
  // use as the sign that nothing was printed.
  int PdfPages() {
    std::string out;
    if (testsupport::RunCommand("pdfinfo '" + Pdf + "'", &out) != 0) return -1;
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
  }
  // The click returns only after the closing box has been answered, so the job is finished and the
  // caller can count the pages of the file.
  void PrintAndConfirm(TQuorlin &r) {
    std::string text;
    Script({[&] {
      if (THelpWin *box = ActiveBox()) text = box->Text;
      PressKey(VK_RETURN);
    }});
    Click(5, 60); // the print button under the logo
    // The book has no text for PrintingCompleted nor PrintedToFile: the
    // program's own words say where the file went.
    EXPECT_EQ(text, "The book was printed to the file:\r\n" + TargetLines(Pdf));
    EXPECT_FALSE(MessageBoxOpen());
  }
  // Must name the same file as QUORLIN_PRINT_TO_PDF, because the program writes to the variable's
  // path and PdfPages reads this one.
  std::string Pdf;
};

TEST_F(PrintTest, WholeSingleBookPrintsOneSheetPerPage) {
  readertest::TBookOptions o = TestBook();
  // In single-page mode the saved page 2 stays 2 and each of the five pages gets its own sheet. In
  // spreads the reader would start at page 1.
  o.TwoPage = false;
  o.Pages = 5;
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "2");
  TQuorlin &r = Open(o);
  PrintAndConfirm(r);
  EXPECT_EQ(PdfPages(), 5);
  EXPECT_EQ(r.Book->Current, 2) << "back where printing started";
}

// Page 2 belongs to the spread 1-2 and page 4 to 3-4, so the range widens to two whole spreads.
// The end page 4 must not cause a second sheet of 3-4.
TEST_F(PrintTest, RangeEndingOnARightPagePrintsThatPairOnce) {
  setenv("QUORLIN_PRINT_RANGE", "2-4", 1);
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "7");
  TQuorlin &r = Open();
  PrintAndConfirm(r);
  EXPECT_EQ(PdfPages(), 2) << "the spreads 1-2 and 3-4";
  EXPECT_EQ(r.Book->Current, 7);
  EXPECT_EQ(r.WindowWidth, 864);
}

// A printer that fails is not reported as a completed job: a book without
// its own text for it still says so.
TEST_F(PrintTest, AFailedJobSaysSoAndKeepsThePlace) {
  // The folder does not exist, so the file cannot be created. The member and the variable are
  // changed together to keep PdfPages looking at the failing path.
  Pdf = Home.File("no-such-folder/out.pdf");
  setenv("QUORLIN_PRINT_TO_PDF", Pdf.c_str(), 1);
  WriteSetting(BookKey("Test Book", "1"), "LastViewedPage", "3");
  TQuorlin &r = Open();
  std::string text;
  Script({[&] {
    if (THelpWin *box = ActiveBox()) text = box->Text;
    PressKey(VK_RETURN);
  }});
  Click(5, 60);
  EXPECT_EQ(text, "Printing failed.");
  EXPECT_FALSE(MessageBoxOpen());
  EXPECT_EQ(PdfPages(), -1);
  EXPECT_EQ(r.Book->Current, 3);
}

TEST_F(PrintTest, NoPrintButtonNoPrinting) {
  readertest::TBookOptions o = TestBook();
  o.PrintButton = 0;
  Open(o);
  Script({});
  // Without the print button the back button moves up to rows 54 to 76. The history is empty, so
  // the click has nothing to return to.
  Click(5, 60); // that is the back button now
  EXPECT_EQ(PdfPages(), -1) << "nothing was printed";
}

} // namespace

// The reader window's control geometry to the pixel: the click map of the
// corners, the window buttons and the button column, the boxes the
// highlight blends, and the highlight drawn only inside its box.
namespace {

using namespace readertest;

// Built directly on the shared fixture, so ReaderTest's Open and TestBook are not used here.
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
  // Both values are compared, since neighbouring buttons share a kind and differ only in the sub
  // number. Where there is no control both are 0 or HotNone.
  for (const TCase &c : cases) {
    EXPECT_EQ(HotKindAt(c.X, c.Y), c.Kind) << c.X << "," << c.Y;
    EXPECT_EQ(HotSubAt(c.X, c.Y), c.Sub) << c.X << "," << c.Y;
  }
  const HotArea *window = FindHotArea(HotWindow);
  ASSERT_NE(window, nullptr);
  // Right and bottom lie one past the last clickable pixel: the buttons end at column W - 1 and
  // row 53, the box at W and 54.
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
  // One row below the apex the corner is a single pixel, in column 1. Column 0 never belongs to
  // it.
  EXPECT_EQ(HotKindAt(1, H - 149), HotPrevCorner);
  EXPECT_EQ(HotKindAt(2, H - 149), HotNone);
  // Beside the slider the corner lies under it: the slider is added later.
  EXPECT_EQ(HotKindAt(W - 2, H - 149), HotSlider);
  // Twenty rows below the apex the corner covers W - 21 to W - 2. The slider takes W - 20 and
  // beyond, so just this one column is left to the corner.
  EXPECT_EQ(HotKindAt(W - 21, H - 130), HotNextCorner);
  EXPECT_EQ(HotKindAt(W - 2, H - 65), HotNextCorner) << "below the slider";
  // Bottom row: 149 pixels from the first column of each corner.
  EXPECT_EQ(HotKindAt(0, H - 1), HotNone);
  // Row H - 1 is 149 rows below the apex, so the corner covers columns 1 to 149, and on the other
  // side W - 150 to W - 2.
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
  // Here the bottom is the last row of the triangle itself, while the right side of 150 is one
  // past its last column, 149.
  EXPECT_EQ(previous->AreaBottom, H - 1);
  const HotArea *next = FindHotArea(HotNextCorner);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->AreaLeft, W - 150);
  // This box starts at row 486, under the slider, although the triangle already takes clicks from
  // row H - 149 on. The box limits the highlight and not the clickable pixels.
  EXPECT_EQ(next->AreaTop, H - 45 - 20 + 1);
  EXPECT_EQ(next->AreaRight, W - 1);
  EXPECT_EQ(next->AreaBottom, H - 1);
}

TEST_F(LayoutConformance, HighlightChangesOnlyItsOwnBox) {
  SavePage("1");
  TQuorlin &r = Open();
  const int W = r.WindowWidth;
  // Kind and level are set by hand, so the frame can be composed at a known strength without mouse
  // or timer. ComposeFrame has to run before the two pictures are compared.
  r.HotKind = HotWindow;
  r.FadeLevel = 80;
  r.ComposeFrame();
  const TXif &page = r.Surface()->View;
  const TXif &frame = *r.Frame;
  // Box (W - 110, 0)-(W, 54): columns W - 110 ... W - 1, rows 0 ... 54.
  int changedInside = 0;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < W; ++x) {
      // Row 54 counts as inside although the buttons end at row 53, because the blended box takes
      // in its bottom row.
      const bool inside = x >= W - 110 && y <= 54;
      const bool changed = frame.PixelAt(x, y) != page.PixelAt(x, y);
      // Outside the box a single differing pixel is an error. Inside, differences are only
      // counted, since most of the area may be transparent or blend to the same colour.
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
    // Each colour channel is blended by itself with weights 205 and 50 out of 255. A picture value
    // of 200 over a page value of 255 gives 53750 / 255, cut to 210, and the tolerance of 2
    // absorbs rounding.
    const int o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF, s = (shown >> shift) & 0xFF;
    EXPECT_NEAR(s, (o * 205 + u * 50) / 255, 2) << shift;
  }
}

} // namespace
