// The reader driven as a user drives it: input through the message queue,
// timers from the virtual clock, the program body from start to exit, and
// the page turn between spreads.
#include "reader_fixture.h"

#include "animation/pageturn.h"
#include "app/uitexts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace readertest;

class ReaderSession : public ReaderFixture {
protected:
  // A whole run of the program on the fresh screen, the keys pressed one by one
  // whenever the reader's own window is active; its exit code.
  static int RunReaderPressing(const std::vector<UINT> &keys) {
    hl::Enable(ScreenW, ScreenH);
    size_t next = 0;
    hl::SetIdleHook([&] {
      hl::AdvanceTime(20);
      HWND active = GetActiveWindow();
      if (active && IsWindowVisible(active) && !ActiveBox() && next < keys.size())
        PressKey(keys[next++]);
      return true;
    });
    int code = RunReader();
    hl::SetIdleHook(nullptr);
    return code;
  }
  // One 50 ms tick of the reader's timer, delivered by the queue.
  void Wait(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      hl::AdvanceTime(50);
      Pump();
    }
  }
  void Type(UINT vk) {
    PressKey(vk);
    Pump();
  }
};

TEST_F(ReaderSession, KeysThroughTheQueue) {
  TQuorlin &r = Open();
  AnswerBoxes();
  hl::AdvanceTime(10000); // the first Space counts from tick 0
  // Later is applied after the key's checks, so it sets the gap before the next row. Space acts
  // once in 10000 ms: the first goes from 0 to 1, the second is refused at once and the third at
  // 9999 ms, and the fourth at 10000 ms goes to 3. Refused presses therefore do not restart the
  // wait. At page 19 each further Down or Return adds an end message, while Up at the cover adds
  // none.
  struct TStep {
    UINT Vk;
    int32_t Page;
    size_t Boxes;
    DWORD Later; // ms that pass after the key
  } steps[] = {
      {VK_SPACE, 1, 0, 0},    {VK_SPACE, 1, 0, 9999}, {VK_SPACE, 1, 0, 1}, {VK_SPACE, 3, 0, 0},
      {VK_RETURN, 5, 0, 0},   {VK_RETURN, 7, 0, 0},   {VK_DOWN, 9, 0, 0},  {VK_DOWN, 11, 0, 0},
      {VK_UP, 9, 0, 0},       {VK_END, 19, 0, 0},     {VK_DOWN, 19, 1, 0}, {VK_RETURN, 19, 2, 0},
      {VK_HOME, 0, 2, 0},     {VK_UP, 0, 2, 0},       {VK_NEXT, 0, 2, 0},  {VK_RIGHT, 0, 2, 0},
      {VK_BACK, 0, 2, 0},
  };
  for (const TStep &s : steps) {
    Type(s.Vk);
    EXPECT_EQ(r.Book->Current, s.Page) << "key 0x" << std::hex << s.Vk;
    EXPECT_EQ(Boxes.size(), s.Boxes) << "key 0x" << std::hex << s.Vk;
    if (s.Later) hl::AdvanceTime(s.Later);
  }
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0], "THE END");
  // Auto-repeat sends downs without ups: each one turns.
  hl::PostKey(VK_DOWN, true);
  hl::PostKey(VK_DOWN, true);
  hl::PostKey(VK_DOWN, false);
  Pump();
  // From the cover, the first down goes to 1 and the second to 3. The up that follows turns
  // nothing.
  EXPECT_EQ(r.Book->Current, 3);
}

TEST_F(ReaderSession, WheelThroughTheQueue) {
  TQuorlin &r = Open();
  const int x = r.Left() + 200, y = r.Top() + 200;
  hl::PostWheel(-120, x, y);
  Pump();
  EXPECT_EQ(r.Book->Current, 1);
  // The wheel takes screen coordinates. Left and top are read again here because going from the
  // cover to a spread changes the window's width and position, so the x and y taken at the start
  // may be out of date.
  hl::PostWheel(-120, r.Left() + 200, r.Top() + 200);
  Pump();
  EXPECT_EQ(r.Book->Current, 3);
  hl::PostWheel(120, r.Left() + 200, r.Top() + 200);
  Pump();
  EXPECT_EQ(r.Book->Current, 1);
}

TEST_F(ReaderSession, HeldCornerRepeatsEveryTickAfterTwentyAndStopsAtTheEnd) {
  SavePage("13");
  TQuorlin &r = Open();
  ASSERT_EQ(r.Book->Current, 13);
  AnswerBoxes();
  const int x = 858, y = 540;
  MoveTo(x, y);
  ASSERT_EQ(r.HotKind, HotNextCorner);
  Wait(); // a tick with no button down
  Press(x, y);
  EXPECT_EQ(r.Book->Current, 15) << "the press turns";
  // Twenty ticks of 50 ms make the first second of holding. Ticks 21 and 22 then turn to 17 and
  // 19, and tick 23 finds nothing after 19, which brings the message and clears ButtonHeld.
  Wait(20);
  EXPECT_EQ(r.Book->Current, 15) << "nothing in the first second";
  Wait();
  EXPECT_EQ(r.Book->Current, 17);
  Wait();
  EXPECT_EQ(r.Book->Current, 19);
  EXPECT_TRUE(Boxes.empty());
  Wait();
  EXPECT_EQ(r.Book->Current, 19);
  EXPECT_EQ(Boxes.size(), 1u) << "the end message once";
  EXPECT_FALSE(r.ButtonHeld);
  Wait(5);
  EXPECT_EQ(Boxes.size(), 1u) << "the end stops the repeat";
  Release(x, y);
}

TEST_F(ReaderSession, HeldPreviousCornerStopsAtTheCover) {
  SavePage("7");
  TQuorlin &r = Open();
  MoveTo(5, 545);
  ASSERT_EQ(r.HotKind, HotPrevCorner);
  Wait();
  Press(5, 545);
  EXPECT_EQ(r.Book->Current, 5);
  // Twenty ticks of delay plus three repeats: ticks 21, 22 and 23 go to 3, 1 and 0. The press
  // itself had already turned 7 to 5.
  Wait(23);
  EXPECT_EQ(r.Book->Current, 0) << "5, then 3, 1 and the cover";
  EXPECT_EQ(r.WindowWidth, 432);
  Release(5, 545);
}

TEST_F(ReaderSession, SliderAboveAndBelowItsEnds) {
  SavePage("5");
  TQuorlin &r = Open();
  AnswerBoxes();
  const RECT R = r.SliderRect;
  Press(R.left + 10, R.top + 40);
  EXPECT_TRUE(r.SliderDragging);
  const int32_t page = r.Book->Current;
  EXPECT_EQ(page, r.Book->SpreadStart(int32_t(40 / (double(R.bottom - R.top) / 20))));
  // Below the slider, in the window or below it: the last spread, no end
  // box in the middle of a drag; above the window: the cover.
  for (int below : {30, 200}) {
    hl::PostMouseMove(r.Left() + R.left + 10, r.Top() + R.bottom + below);
    Pump();
    EXPECT_TRUE(Boxes.empty()) << "no end box under a drag";
    EXPECT_EQ(r.Book->Current, r.Book->SpreadStart(19)) << below;
  }
  hl::PostMouseMove(r.Left() + R.left + 10, r.Top() - 40);
  Pump();
  EXPECT_EQ(r.Book->Current, 0);
  ASSERT_TRUE(r.SliderDragging) << "the drag goes on at the cover's width";
  hl::PostMouseMove(r.Left() + R.left + 10, r.Top() + R.top + 40);
  Pump();
  EXPECT_EQ(r.Book->Current, page) << "and back";
  Release(R.left + 10, R.top + 1);
  EXPECT_FALSE(r.SliderDragging);
  Press(R.left + 10, R.top + 1);
  EXPECT_EQ(r.Book->Current, 0);
  Release(R.left + 10, R.top + 1);
}

// With the turn animated, a slider drag changes spreads without playing a
// turn for each (the page settles when the pointer stops), and a click on
// the slider inside the spread shown turns nothing. A press just above the
// thumb of the first spread goes to the cover, the window narrows under the
// pointer, and the drag goes on from there.
TEST_F(ReaderSession, ASliderDragPlaysNoTurnsAndHoldsAcrossTheCover) {
  TBookOptions o;
  o.Animation = "Yes";
  SavePage("1");
  TQuorlin &r = Open(o);
  const RECT R = r.SliderRect;
  const double band = double(R.bottom - R.top) / 20;
  auto row = [&](int page) { return R.top + int(std::ceil(page * band)) + 1; };
  // A key still turns with the animation: the duration passes.
  DWORD before = hl::Now();
  PressKey(VK_DOWN);
  Pump();
  ASSERT_EQ(r.Book->Current, 3);
  EXPECT_GE(hl::Now() - before, 400u) << "a key's turn plays";
  before = hl::Now();
  Press(R.left + 10, row(4)); // page 4: the spread shown
  EXPECT_EQ(r.Book->Current, 3);
  for (int page = 5; page <= 15; ++page) {
    hl::PostMouseMove(r.Left() + R.left + 10, r.Top() + row(page));
    Pump();
  }
  EXPECT_EQ(r.Book->Current, 15);
  Release(R.left + 10, row(15));
  EXPECT_LT(hl::Now() - before, 100u) << "no turn played under the slider";
  EXPECT_EQ(GetCapture(), nullptr);

  // The first spread: a press one row above its thumb is page 0.
  PressKey(VK_HOME);
  PressKey(VK_DOWN);
  Pump();
  ASSERT_EQ(r.Book->Current, 1);
  const int screenX = r.Left() + R.left + 10;
  hl::PostButton(0, true, screenX, r.Top() + R.top + int(band) - 1);
  Pump();
  EXPECT_EQ(r.Book->Current, 0) << "the cover";
  EXPECT_EQ(r.WindowWidth, 432);
  EXPECT_TRUE(r.SliderDragging);
  EXPECT_EQ(GetCapture(), r.Handle);
  // The pointer, still where it was on the screen, moves down: the drag
  // follows although the window has moved from under it.
  hl::PostMouseMove(screenX, r.Top() + row(6));
  Pump();
  EXPECT_EQ(r.Book->Current, 5);
  EXPECT_EQ(r.WindowWidth, 864);
  hl::PostButton(0, false, screenX, r.Top() + row(6));
  Pump();
  EXPECT_FALSE(r.SliderDragging);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ReaderSession, SliderThumbFollowsThePage) {
  TBookOptions o;
  o.Pages = 117;
  o.TwoPage = false;
  TQuorlin &r = Open(o);
  const RECT R = r.SliderRect;
  const double step = double(R.bottom - R.top) / 117;
  EXPECT_NEAR(step, 3.675, 0.001);
  // The thumb's outline column, rows by page: round(page * step) and
  // round(a + step), widened to 3 rows and kept off the ends.
  struct TThumb {
    // A and B are rows counted from the slider's top. Page 50: 50 * 3.675 = 183.76 rounds to 184,
    // and 184 + 3.675 = 187.68 rounds to 188. Page 0 would start at row 0 but is held at 3, so its
    // end is 3 + 3.675, rounded to 7. Page 116 would give 426 and 430 and is held at 424 and 428.
    int32_t Page, A, B;
  } thumbs[] = {{0, 3, 7}, {1, 4, 8}, {50, 184, 188}, {116, 424, 428}};
  for (const TThumb &t : thumbs) {
    // No message is pumped between GoTo and reading the overlay, so the thumb must not depend on a
    // later paint message to be up to date.
    r.Book->GoTo(t.Page);
    for (int y = R.top + 2; y < R.bottom; ++y) {
      const bool edge = y == R.top + t.A || y == R.top + t.B;
      const bool inside = y > R.top + t.A && y < R.top + t.B;
      // This column runs along the thumb's side outline, so the end rows and the rows between them
      // hold the same value, 1. Rows outside the thumb keep the slider's background.
      const uint32_t v = Overlay().PixelAt(R.left + 2, y);
      if (edge || inside) EXPECT_EQ(v, 1u) << "page " << t.Page << " row " << y - R.top;
      else EXPECT_EQ(v, 0x00DDDDDDu) << "page " << t.Page << " row " << y - R.top;
    }
  }
}

TEST_F(ReaderSession, HoverOverALinkShowsTheHandAndFollowsOnRelease) {
  SavePage("3");
  TQuorlin &r = Open();
  const POINT p = LinkPixel();
  MoveTo(p.x, p.y);
  EXPECT_EQ(hl::CurrentCursor(), r.HandCursor);
  EXPECT_EQ(FadeTarget, 1);
  Press(p.x, p.y);
  EXPECT_EQ(r.Book->Current, 3);
  EXPECT_FALSE(r.Dragging) << "a press on a link does not move the window";
  Release(p.x, p.y);
  EXPECT_EQ(r.Book->Current, 15);
  EXPECT_EQ(r.History, std::vector<int32_t>{3});
  // The test makes no MoveTo after the release, so the hand has to give way to the arrow as part
  // of following the link.
  EXPECT_EQ(hl::CurrentCursor(), r.ArrowCursor);
  // Back by the button under the logo and print.
  MoveTo(10, 80);
  ASSERT_EQ(HotSubAt(10, 80), 4);
  Press(10, 80);
  EXPECT_EQ(r.Book->Current, 15) << "buttons act on release";
  Release(10, 80);
  EXPECT_EQ(r.Book->Current, 3);
  EXPECT_TRUE(r.History.empty());
}

TEST_F(ReaderSession, OutsideLinkIsHandedOverAsItStands) {
  SavePage("4");
  // The stored page 4 is the right page of the spread 3-4, so the book opens with Current at 3.
  // The link is looked for with 432, half the spread's width of 864, where the right page begins.
  TQuorlin &r = Open();
  const POINT p = LinkPixel(432);
  Press(p.x, p.y);
  Release(p.x, p.y);
  // The target must arrive byte for byte, with %20 still encoded. An outside link is not a move in
  // the book, so the page stays and History gets no entry.
  EXPECT_EQ(hl::OpenedTargets(), std::vector<std::string>{"mailto:someone@example.org?subject=a%20b"});
  EXPECT_EQ(r.Book->Current, 3);
  EXPECT_TRUE(r.History.empty());
}

TEST_F(ReaderSession, CloseButtonClosesOnlyWhenReleasedOverIt) {
  TQuorlin &r = Open();
  // The button's place is taken from the right edge, as the window's width depends on the page
  // shown. On the cover, 432 wide, this is x = 407.
  const int cx = r.WindowWidth - 25, cy = 25;
  Press(cx, cy);
  MoveTo(200, 300);
  Release(200, 300);
  EXPECT_FALSE(r.Closing);
  Press(200, 300); // starts a window drag
  Release(200, 300);
  Press(cx, cy);
  Release(cx, cy);
  EXPECT_TRUE(r.Closing);
}

TEST_F(ReaderSession, DraggingMovesTheWindowOnTheScreen) {
  TQuorlin &r = Open();
  const int left = r.Left(), top = r.Top();
  // The three messages are in screen coordinates and are queued before the window has moved. The
  // shift is the last position less the press: 100 - 200 = -100 across and 250 - 300 = -50 down.
  hl::PostButton(0, true, left + 200, top + 300);
  hl::PostMouseMove(left + 150, top + 260);
  hl::PostMouseMove(left + 100, top + 250);
  Pump();
  EXPECT_EQ(r.Left(), left - 100);
  EXPECT_EQ(r.Top(), top - 50);
  // The release is queued ahead of a long move, so a drag that outlived the release would carry
  // the window along with it.
  hl::PostButton(0, false, left + 100, top + 250);
  hl::PostMouseMove(left + 400, top + 400);
  Pump();
  EXPECT_EQ(r.Left(), left - 100) << "the move ends with the release";
  EXPECT_EQ(r.Book->Current, 0);
  const hl::Pixels screen = hl::ScreenPixels();
  EXPECT_EQ(screen.At(left - 100, top - 50), 0u) << "the border's corner where the window now is";
  EXPECT_EQ(screen.At(left - 100 + 200, top - 50 + 300), 0x00FFFFFFu);
  // Switching away ends a drag.
  hl::PostButton(0, true, r.Left() + 200, r.Top() + 300);
  Pump();
  ASSERT_TRUE(r.Dragging);
  hl::PostAppDeactivate();
  Pump();
  EXPECT_FALSE(r.Dragging);
}

TEST_F(ReaderSession, HighlightFadeOnTheTimer) {
  SavePage("1");
  TQuorlin &r = Open();
  MoveTo(858, 540); // next corner: target 50
  ASSERT_EQ(r.HotKind, HotNextCorner);
  EXPECT_EQ(FadeTarget, 50);
  EXPECT_EQ(r.FadeCounter, -10);
  // Each tick adds 1 to the counter, which starts at -10. While it is negative the level gains 5 a
  // tick, so -9 gives 5 and -1 gives 45. The tick to 0 adds nothing, and from 1 the level is the
  // full target. It still holds at 80, is down to half at 100 and to 0 at 120.
  struct TAt {
    int Ticks; // since the move
    int32_t Counter;
    double Level;
  } at[] = {{1, -9, 5}, {9, -1, 45}, {10, 0, 45}, {11, 1, 50}, {90, 80, 50}, {110, 100, 25}, {130, 120, 0}};
  int done = 0;
  for (const TAt &a : at) {
    // Ticks in the table count from the mouse move, so only the difference from the previous row
    // is waited, for example 9 - 1 = 8.
    Wait(a.Ticks - done);
    done = a.Ticks;
    EXPECT_EQ(r.FadeCounter, a.Counter) << "after " << a.Ticks;
    EXPECT_DOUBLE_EQ(r.FadeLevel, a.Level) << "after " << a.Ticks;
  }
  Wait();
  EXPECT_EQ(r.FadeCounter, FadeIdle) << "121 goes idle";
  // The corner's highlight box starts below the slider: rows above it keep
  // the page while the corner shows.
  MoveTo(858, 540);
  // Twelve ticks take the counter from -10 to 2, just past the rise, where the highlight stands at
  // its full level.
  Wait(12);
  const hl::Pixels shown = hl::WindowPixels(r.Handle);
  const TXif &corner = UiPicture(TUiPicture::CornerNext);
  int differ = 0;
  // The highlight is painted on the window but is not part of the surface's View, so pixels that
  // differ between the two are the lit ones.
  for (int y = 550 - 48; y < 549; ++y)
    for (int x = 864 - 48; x < 863; ++x) differ += shown.At(x, y) != r.Surface()->View.PixelAt(x, y);
  EXPECT_GT(differ, corner.Width * corner.Height / 10) << "the corner shows";
  for (int x = 844; x < 864; ++x)
    EXPECT_EQ(shown.At(x, 485), r.Surface()->View.PixelAt(x, 485)) << "slider row " << x;
}

// Whether the reader's timer fires within the next `ms` of the clock.
bool TimerFires(HWND reader, DWORD ms = 50) {
  hl::AdvanceTime(ms);
  MSG msg;
  // The filter lets only this window's timer message count, and PM_NOREMOVE leaves it in the queue
  // for the next pump to deliver.
  return PeekMessageA(&msg, reader, WM_TIMER, WM_TIMER, PM_NOREMOVE) != 0;
}

// Pixels of the next corner's box that the window shows other than the page.
int LitCornerPixels(TQuorlin &r) {
  const hl::Pixels shown = hl::WindowPixels(r.Handle);
  int n = 0;
  // The box covers columns 816 to 862 and rows 502 to 548, which leaves out the window's outermost
  // column and row.
  for (int y = 550 - 48; y < 549; ++y)
    for (int x = 864 - 48; x < 863; ++x) n += shown.At(x, y) != r.Surface()->View.PixelAt(x, y);
  return n;
}

// Each way hides the window while the corner is lit. The timer must stop while the window is an
// icon and start again on restore, and the fade and any held button must be dropped, or the
// restored window would show an old highlight or turn pages by itself.
TEST_F(ReaderSession, MinimisedReaderHasNoTimerAndComesBackWithoutAStaleHighlight) {
  const int x = 858, y = 540; // the next corner
  auto restoreBySystem = [](TQuorlin &r) { ShowWindow(r.Handle, SW_RESTORE); };
  auto restoreFromTaskbar = [](TQuorlin &r) {
    // The taskbar's restore is a posted system command, so it needs a pump before it takes effect.
    // ShowWindow in the other form acts directly.
    PostMessageA(r.Handle, WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
  };
  struct TWay {
    const char *Name;
    std::function<void(TQuorlin &)> Minimise, Restore;
  } ways[] = {
      {"Esc, restored by the system", [this](TQuorlin &) { Type(VK_ESCAPE); }, restoreBySystem},
      {"minimise button, restored from the taskbar",
       [this](TQuorlin &r) {
         MoveTo(r.WindowWidth - 80, 20);
         Press(r.WindowWidth - 80, 20);
         Release(r.WindowWidth - 80, 20);
       },
       restoreFromTaskbar},
      {"the system's minimise command while the lit corner is held",
       [this](TQuorlin &r) {
         // The press turns the page at once and no release follows, so the reader is minimised
         // with the button still down.
         Press(x, y);
         PostMessageA(r.Handle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
         Pump();
       },
       restoreBySystem},
      {"the window manager, mid-fade", [](TQuorlin &r) { ShowWindow(r.Handle, SW_MINIMIZE); }, restoreFromTaskbar},
  };
  for (const TWay &way : ways) {
    SCOPED_TRACE(way.Name);
    SavePage("1");
    TQuorlin &r = Open();
    MoveTo(x, y);
    Wait(12);
    ASSERT_GT(LitCornerPixels(r), 0) << "lit";
    way.Minimise(r);
    ASSERT_TRUE(IsIconic(r.Handle));
    // Read after minimising, because the way that holds the corner has already turned a page by
    // then.
    const int32_t page = r.Book->Current;
    EXPECT_FALSE(TimerFires(r.Handle, 60000)) << "a minute minimised without a tick";
    way.Restore(r);
    ASSERT_FALSE(IsIconic(r.Handle));
    Pump();
    EXPECT_EQ(LitCornerPixels(r), 0) << "no highlight left on the restored window";
    EXPECT_TRUE(TimerFires(r.Handle)) << "the timer runs again";
    // No repeat of a corner whose release went to another window.
    Wait(30);
    // Thirty ticks exceed the twenty a held corner waits before repeating, so a button still taken
    // as held would have turned pages by now.
    EXPECT_EQ(r.Book->Current, page);
    EXPECT_EQ(r.FadeCounter, FadeIdle);
    MoveTo(x - 1, y);
    Wait(12);
    EXPECT_DOUBLE_EQ(r.FadeLevel, 50);
    EXPECT_GT(LitCornerPixels(r), 0) << "the corner lights again on the timer";
    Reader.reset();
  }
}

// Where a minimise leaves the window on the screen and active (Wine without
// a window manager), keys reach it as system keys without Alt: the reader
// comes back, its timer runs again and the key acts; Alt keys stay the system's.
TEST_F(ReaderSession, AKeyReachingTheMinimisedReaderBringsItBack) {
  struct TCase {
    WPARAM Key;
    int32_t Page; // after the key; -1: the window closed
  } cases[] = {{VK_DOWN, 3}, {VK_HOME, 0}, {VK_F4, -1}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Key);
    SavePage("1");
    TQuorlin &r = Open();
    Type(VK_ESCAPE);
    ASSERT_TRUE(IsIconic(r.Handle));
    const TLifeToken alive = r.LifeToken();
    // Alt held (bit 29): not the reader's key.
    PostMessageA(r.Handle, WM_SYSKEYDOWN, c.Key, (LPARAM(1) << 29) | 1);
    Pump();
    ASSERT_TRUE(*alive);
    EXPECT_TRUE(IsIconic(r.Handle));
    PostMessageA(r.Handle, WM_SYSKEYDOWN, c.Key, 1);
    Pump();
    if (c.Page < 0) {
      EXPECT_TRUE(!*alive || r.Closing) << "F4 closes";
      Reader.reset();
      continue;
    }
    EXPECT_FALSE(IsIconic(r.Handle));
    EXPECT_EQ(r.Book->Current, c.Page);
    EXPECT_TRUE(TimerFires(r.Handle)) << "the timer runs again";
    Reader.reset();
  }
}

// A held corner repeats only while its button is down over it. Each way
// starts with the button down on the lit next corner; then the release
// cannot reach the reader, and a second later (and the mouse back over the
// corner, no button) the book has not moved on by itself.
TEST_F(ReaderSession, AHeldCornerEndsWhenItsReleaseCannotReachTheWindow) {
  const int x = 858, y = 540; // the next corner
  struct TWay {
    const char *Name;
    std::function<void(TQuorlin &)> Then;
  } ways[] = {
      {"released outside the window",
       [](TQuorlin &r) {
         hl::PostButton(0, false, r.Left() + r.Width() + 40, r.Top() + y);
         Pump();
       }},
      {"released over another window",
       [](TQuorlin &r) {
         HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, r.Left() + r.Width() + 10, r.Top(), 100,
                                      100, nullptr, nullptr, nullptr, nullptr);
         hl::PostButton(0, false, r.Left() + r.Width() + 40, r.Top() + 40);
         Pump();
         DestroyWindow(other);
       }},
      {"the window deactivated, released later",
       [](TQuorlin &r) {
         hl::PostAppDeactivate();
         Pump();
         hl::PostButton(0, false, r.Left() + r.Width() + 40, r.Top() + y);
         Pump();
       }},
      {"capture taken by another window",
       [](TQuorlin &r) {
         SendMessageA(r.Handle, WM_CAPTURECHANGED, 0, 0);
         hl::PostButton(0, false, r.Left() + r.Width() + 40, r.Top() + y);
         Pump();
       }},
  };
  for (const TWay &way : ways) {
    SCOPED_TRACE(way.Name);
    SavePage("1");
    TQuorlin &r = Open();
    MoveTo(x, y);
    ASSERT_EQ(r.HotKind, HotNextCorner);
    Press(x, y);
    ASSERT_EQ(r.Book->Current, 3);
    ASSERT_TRUE(r.ButtonHeld);
    way.Then(r);
    MoveTo(x, y);
    Wait(40);
    EXPECT_EQ(r.Book->Current, 3) << "no turn without a button held";
    EXPECT_FALSE(r.ButtonHeld);
    Reader.reset();
  }
  // While a box is open the corner does not repeat behind it, button down or not.
  SavePage("1");
  TQuorlin &r = Open();
  MoveTo(x, y);
  Press(x, y);
  ASSERT_EQ(r.Book->Current, 3);
  int32_t during = -1;
  std::vector<std::function<void()>> steps(40, [] { hl::AdvanceTime(50); });
  steps.push_back([&] {
    during = r.Book->Current;
    PressKey(VK_RETURN);
  });
  Script(steps);
  Send(WM_KEYDOWN, 'V'); // the build date box
  hl::SetIdleHook(nullptr);
  EXPECT_EQ(during, 3) << "no turn behind the box";
}

TEST_F(ReaderSession, InformationWindowWhileLoadingWithItsCaption) {
  SetBookSourceOverride(WriteBook(MakeBook({})));
  std::string caption, text;
  DWORD seenAt = 0;
  hl::SetIdleHook([&] {
    // The information window is told from a message box by having no buttons. The test on caption
    // keeps the first sighting only, so seenAt is the time it appeared.
    if (THelpWin *box = ActiveBox(); box && box->Buttons.empty() && caption.empty()) {
      char title[64] = {};
      GetWindowTextA(box->Handle, title, sizeof title);
      caption = title;
      text = box->Text;
      seenAt = hl::Now();
    }
    // The clock is virtual, so the window's 1500 ms pass only because the hook moves it. Steps of
    // 5 ms keep the overshoot well below the 100 ms allowed.
    hl::AdvanceTime(5);
    return true;
  });
  const DWORD start = hl::Now();
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  const DWORD end = hl::Now();
  EXPECT_EQ(caption, "Information");
  EXPECT_EQ(text, "R. Checker\r\nCheck Book, ed: 2\r\nPublisher: Test House");
  EXPECT_GE(end - start, 1500u);
  EXPECT_LT(end - start, 1600u) << "no longer than needed";
  EXPECT_GE(seenAt, start);
  EXPECT_FALSE(ActiveBox()) << "closed before the reader shows";
}

// The program body, from start-up to exit, as main runs it.
TEST_F(ReaderSession, ProgramRunsUntilClosedAndSavesThePage) {
  SetBookSourceOverride(WriteBook(MakeBook({})));
  std::vector<UINT> keys = {VK_DOWN, VK_DOWN, VK_DOWN, VK_F4};
  size_t next = 0;
  hl::SetIdleHook([&] {
    hl::AdvanceTime(20); // the information window's 1.5 s
    HWND active = GetActiveWindow();
    // One key goes out per idle call, and only while a visible window is active with no box open,
    // so none is spent on the information window. The three Downs go 0, 1, 3, 5, and F4 closes the
    // reader on 5.
    if (active && IsWindowVisible(active) && !ActiveBox() && next < keys.size()) PressKey(keys[next++]);
    return true;
  });
  EXPECT_EQ(RunReader(), 0);
  EXPECT_EQ(next, keys.size());
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "5");
}

TEST_F(ReaderSession, DamagedBookEndsTheProgramWithAnError) {
  std::string book = WriteBook(MakeBook({}));
  struct TCase {
    const char *Name;
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"cut in the header", book.substr(0, 800)},
      {"cut in the pages", book.substr(0, book.size() / 2)},
      {"not a book", std::string(4000, 'x')},
  };
  for (const TCase &c : cases) {
    // RunReader goes through a whole program run, so display, book and idle hook are set up again
    // for each case.
    hl::Enable(ScreenW, ScreenH);
    SetBookSourceOverride(c.Bytes);
    hl::SetIdleHook([] {
      hl::AdvanceTime(20);
      return true;
    });
    EXPECT_EQ(RunReader(), 1) << c.Name;
    EXPECT_NE(hl::LastMessageBox().find("cannot be shown"), std::string::npos) << c.Name << ": " << hl::LastMessageBox();
    EXPECT_GT(hl::LastMessageBox().size(), std::string("The book cannot be shown.\r\n\r\n").size()) << "names the error";
    EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "") << c.Name << ": nothing saved";
  }
}

TEST_F(ReaderSession, WithoutASystemBoxTheErrorShowsInTheReadersOwnWindow) {
  hl::RefuseMessageBoxes(true); // a bare X server without the box's fonts
  SetBookSourceOverride(WriteBook(MakeBook({})).substr(0, 800));
  std::string text;
  bool shown = false, onTaskBar = false;
  hl::SetIdleHook([&] {
    hl::AdvanceTime(20);
    if (THelpWin *box = ActiveBox()) {
      text = box->Text;
      shown = IsWindowVisible(box->Handle) != 0;
      // The program's only window: it has its task-bar entry, unlike the
      // boxes over the reader.
      onTaskBar = (GetWindowLongA(box->Handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
      PressKey(VK_RETURN);
    }
    return true;
  });
  EXPECT_EQ(RunReader(), 1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(onTaskBar);
  EXPECT_EQ(text.rfind("The book cannot be shown.\r\n", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("The book cannot be shown.\r\n").size()) << "names the error";
  size_t lines = 1, longest = 0, from = 0;
  for (size_t nl; (nl = text.find("\r\n", from)) != std::string::npos; from = nl + 2, ++lines)
    longest = std::max(longest, nl - from);
  longest = std::max(longest, text.size() - from);
  EXPECT_LE(lines, 3u) << "the text area holds three lines\n" << text;
  EXPECT_LE(longest, 56u) << "and no line runs past it\n" << text;
  EXPECT_FALSE(ActiveBox()) << "answered and gone";
}

// The book of the fixture with a few bytes of one page's packed record changed.
std::string BookWithDamagedPage(int page) {
  TBookContent content = MakeBook({});
  std::string book = WriteBook(content);
  // The record is found by packing the same page again and searching for the result, which works
  // as long as WriteBook stores the bytes PackBlock returns. If it is not found, the check fails
  // and the book is returned unchanged.
  const std::string packed = PackBlock(content.Pages[page]);
  size_t at = book.find(packed);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return book;
  // Four bytes from the record's middle are changed in place. Every one of them differs after the
  // XOR with a nonzero value, and the book's length and the other records' positions stay the
  // same.
  for (size_t i = packed.size() / 2; i < packed.size() / 2 + 4; ++i) book[at + i] ^= 0x5A;
  return book;
}

TEST_F(ReaderSession, ADamagedPageEndsTheProgramAndKeepsTheStoredPlace) {
  SetBookSourceOverride(BookWithDamagedPage(11));
  SavePage("5");
  // 5 -> 7 -> 9 show; the spread 11-12 cannot be drawn.
  EXPECT_EQ(RunReaderPressing({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_F4}), 1);
  EXPECT_NE(hl::LastMessageBox().find("page record"), std::string::npos) << hl::LastMessageBox();
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "5") << "the error must not be stored as the place";
  // The next start opens there: one page on is 7, stored at a normal end.
  EXPECT_EQ(RunReaderPressing({VK_DOWN, VK_F4}), 0) << hl::LastMessageBox();
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "7");
}

// The book of the fixture whose spread 11-12 has a background picture that
// does not decode (a few bytes of its packed pixels changed).
std::string BookWithDamagedPicture() {
  TBookContent content = MakeBook({});
  tview picture(40, 30, false);
  picture.FillAll(0x00336699);
  std::string record = EncodeImageRecord(picture, 30);
  for (size_t i = record.size() / 2; i < record.size() / 2 + 4; ++i) record[i] ^= 0x5A;
  content.Images.push_back(record);
  const int16_t number = static_cast<int16_t>(content.Images.size() - 1);
  for (int p : {11, 12}) {
    TPage page;
    page.Background = number;
    auto line = std::make_unique<TLine>(AlignLeft);
    for (char c : std::string("page ") + std::to_string(p))
      line->Items.push_back(std::make_unique<TViewItem>(static_cast<uint8_t>(c), StyleText));
    page.Lines.push_back(std::move(line));
    content.Pages[p] = EncodePageRecord(page);
  }
  return WriteBook(content);
}

// Pictures are decoded when first drawn: a damaged one does not keep the
// rest of the book from being read, and ends the program (as a damaged page
// does) only when its page is shown, the stored place kept.
TEST_F(ReaderSession, ADamagedPictureEndsTheProgramOnlyWhereItIsShown) {
  SetBookSourceOverride(BookWithDamagedPicture());
  SavePage("5");
  EXPECT_EQ(RunReaderPressing({VK_DOWN, VK_DOWN, VK_F4}), 0) << hl::LastMessageBox();
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "9");
  EXPECT_EQ(RunReaderPressing({VK_DOWN, VK_F4}), 1);
  EXPECT_NE(hl::LastMessageBox().find("cannot be shown"), std::string::npos) << hl::LastMessageBox();
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "9") << "the error must not be stored as the place";
}

TEST_F(ReaderSession, TheSystemsDestroyStoresThePlace) {
  SavePage("5");
  Open();
  Type(VK_DOWN);
  ASSERT_EQ(Reader->Book->Current, 7);
  // The window is destroyed without a close key or button. The reader must save its page on that
  // path too, and the fixture's pointer must empty itself, so Reader is not used after the pump
  // except to test it.
  DestroyWindow(Reader->Handle);
  Pump();
  EXPECT_FALSE(Reader);
  EXPECT_EQ(ReadSetting(SavedKey(), "LastViewedPage"), "7");
}

// ------------------------------------------------------------ page turn

class ReaderTurn : public ReaderSession {
protected:
  // The page is stored before Open because the reader takes its starting page from the setting.
  // The default, 5, has a spread on either side, so a turn can be tried in both directions.
  TQuorlin &OpenAnimated(const std::string &anime = SmallTurn, const std::string &page = "5") {
    TBookOptions o;
    o.Animation = "True";
    o.Anime = anime;
    SavePage(page);
    return Open(o);
  }
  // Virtual milliseconds a key takes: the turn waits out its duration.
  DWORD TimeOf(UINT vk) {
    // Type returns once the key is handled, and nothing else here moves the virtual clock. A
    // result of 0 therefore means the page changed without a turn.
    const DWORD start = hl::Now();
    Type(vk);
    return hl::Now() - start;
  }
};

TEST_F(ReaderTurn, PlayedBetweenSpreadsOnly) {
  TQuorlin &r = OpenAnimated();
  ASSERT_EQ(r.Book->Current, 5);
  EXPECT_EQ(TimeOf(VK_DOWN), 400u) << "spread to spread, forward";
  EXPECT_EQ(r.Book->Current, 7);
  EXPECT_EQ(TurnFrames.size(), 3u);
  EXPECT_EQ(TurnDuration, 400);
  EXPECT_FALSE(TurnState().FrameView) << "the turn's views are freed";
  EXPECT_EQ(TimeOf(VK_UP), 400u) << "backward";
  EXPECT_EQ(r.Book->Current, 5);
  // Home goes from the spread at 5 to the cover, a single page, so there is no second spread to
  // turn to and the change takes no time.
  EXPECT_EQ(TimeOf(VK_HOME), 0u) << "to the single cover";
  EXPECT_EQ(TimeOf(VK_DOWN), 0u) << "from the single cover";
  EXPECT_EQ(r.Book->Current, 1);
  EXPECT_EQ(TimeOf(VK_DOWN), 400u);
  // The window shows the new spread once the turn is over.
  const hl::Pixels shown = hl::WindowPixels(r.Handle);
  // Only the inner part of the pages is compared, clear of the next corner's box, which begins at
  // column 816 and row 502.
  int differ = 0;
  for (int y = 60; y < 480; ++y)
    for (int x = 120; x < 800; ++x) differ += shown.At(x, y) != r.Surface()->View.PixelAt(x, y);
  EXPECT_EQ(differ, 0);
}

TEST_F(ReaderTurn, SwitchOffOrEmptyDescriptionChangesAtOnce) {
  // A turn needs both a switch that counts as on and a usable description. The last case announces
  // two frames but gives only frame.0, and it is treated like an empty one: the page still changes
  // to 7, at once.
  struct TCase {
    const char *Switch;
    std::string Anime;
    DWORD Ms;
  } cases[] = {
      {"True", SmallTurn, 400}, {"yes", SmallTurn, 400}, {"1", SmallTurn, 400}, {"no", SmallTurn, 0},
      {"", SmallTurn, 0},       {"True", "", 0},         {"True", "framecount = 0\r\n", 0},
      {"True", "framecount = 2\r\nduration = 100\r\nframe.0 = 0\r\n", 0},
  };
  for (const TCase &c : cases) {
    TBookOptions o;
    o.Animation = c.Switch;
    o.Anime = c.Anime;
    SavePage("5");
    TQuorlin &r = Open(o);
    EXPECT_EQ(TimeOf(VK_DOWN), c.Ms) << "switch '" << c.Switch << "' anime '" << c.Anime << "'";
    EXPECT_EQ(r.Book->Current, 7);
    Reader.reset();
  }
}

TEST_F(ReaderTurn, HeldCornerTurnsAnimatedOneAfterAnotherToTheEnd) {
  TQuorlin &r = OpenAnimated(SmallTurn, "1");
  AnswerBoxes();
  MoveTo(858, 540);
  Wait();
  Press(858, 540);
  EXPECT_EQ(r.Book->Current, 3);
  // The press's own turn outlasts a tick: count the held ticks, not the waits.
  for (int i = 0; i < 40 && r.HoldTicks < 20; ++i) Wait();
  ASSERT_EQ(r.HoldTicks, 20);
  EXPECT_EQ(r.Book->Current, 3);
  // From the 21st tick every tick turns, and a turn outlasts the timer's
  // interval: the next tick is due when it ends, so the turns follow one
  // another to the last spread and the end message, once.
  const DWORD start = hl::Now();
  Wait();
  EXPECT_EQ(r.Book->Current, 19);
  // Eight turns of 400 ms make 3200 ms. The comparison allows more because Wait itself moves the
  // clock 50 ms before the first of them.
  EXPECT_GE(hl::Now() - start, 8u * 400u) << "eight animated turns, 3 to 19";
  EXPECT_EQ(Boxes, std::vector<std::string>{"THE END"});
  EXPECT_FALSE(r.ButtonHeld);
  Release(858, 540);
}

TEST_F(ReaderTurn, FastSliderDragSettlesWithinOneTurnOfTheRelease) {
  TQuorlin &r = OpenAnimated(SmallTurn, "1");
  const RECT R = r.SliderRect;
  const double perPage = double(R.bottom - R.top) / 20;
  const int x = R.left + 10;
  // The half in 3.5 puts the pointer in the middle of page 3's share of the slider, so rounding to
  // whole pixels cannot move it to a neighbouring page. This press turns to the spread at 3 before
  // the timing starts.
  Press(x, R.top + int(perPage * 3.5));
  ASSERT_TRUE(r.SliderDragging);
  // 36 moves down the slider arrive while the reader is busy, then the release.
  const DWORD start = hl::Now();
  // The last of these moves is at 3.5 + 35 * 0.4 = 17.5 pages, the same place as the final move
  // and the release. Nothing is pumped until all are queued. Turning at each spread on the way
  // from 3 to 17 would take seven turns, 2800 ms, so the 400 ms limit holds only if the waiting
  // moves are skipped in favour of the latest.
  for (int i = 0; i < 36; ++i) hl::PostMouseMove(r.Left() + x, r.Top() + R.top + int(perPage * (3.5 + i * 0.4)));
  const int lastY = R.top + int(perPage * 17.5);
  hl::PostMouseMove(r.Left() + x, r.Top() + lastY);
  hl::PostButton(0, false, r.Left() + x, r.Top() + lastY);
  Pump();
  EXPECT_LE(hl::Now() - start, 400u) << "one turn, to where the pointer is";
  EXPECT_EQ(r.Book->Current, 17);
  EXPECT_FALSE(r.SliderDragging);
}

} // namespace
