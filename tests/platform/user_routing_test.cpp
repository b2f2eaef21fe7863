// Windows and the message queue on the headless display: creation, window
// longs, the destroy sequence, send and post, the retrieval order,
// PeekMessage filters, WM_QUIT, timers on the virtual clock, activation.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include "message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hl = qplat::headless;

namespace {

using platformtest::Seen;

std::vector<Seen> Log;
// Messages that creating, showing and moving windows bring along. Leaving them out lets the tests
// compare whole message lists exactly.
std::vector<UINT> Ignored = {WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE, WM_ERASEBKGND};

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  bool ignored = false;
  for (UINT i : Ignored) ignored = ignored || i == m;
  if (!ignored) Log.push_back(Seen{h, m, w, l});
  // An answer that the default procedure would not give for a user message, so a test can tell
  // that this procedure really ran.
  if (m == WM_USER + 7) return 1234;
  return DefWindowProcA(h, m, w, l);
}

// The logged messages of one window, in arrival order. Messages to other windows are left out, so
// order between windows has to be read from Log.
std::vector<UINT> Messages(HWND h) {
  std::vector<UINT> r;
  for (const Seen &s : Log)
    if (s.Window == h) r.push_back(s.Message);
  return r;
}

class Routing : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    Log.clear();
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TestClass";
    // A fatal failure in SetUp keeps the test body from running without its window class.
    ASSERT_NE(RegisterClassA(&wc), 0);
  }

  HWND Make(int x = 100, int y = 100, int w = 200, int h = 150, DWORD style = WS_SYSMENU) {
    HWND hwnd = CreateWindowExA(0, "TestClass", "t", style, x, y, w, h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns one. A failed creation therefore still hands null to the test.
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  // Dispatches what is queued now; the idle hook stops the loop when empty.
  int Drain() {
    int n = 0;
    MSG m;
    // PeekMessageA returns false on an empty queue instead of waiting, which ends the loop. The
    // count lets tests check that nothing, or exactly one message, was due.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
      n++;
    }
    return n;
  }
};

TEST_F(Routing, RegisteringAClassTwiceFailsHarmlessly) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "testclass"; // names compare without case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // The failed registration must leave the first class usable.
  HWND h = Make();
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(Routing, UnknownClassGivesNoWindow) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Routing, CreationSendsNcCreateThenCreate) {
  // Creation messages are normally filtered out, so the filter has to be empty before the window
  // is made.
  Ignored.clear();
  HWND h = Make();
  // The list is a global that SetUp does not reset; without this, later tests would log creation
  // messages too.
  Ignored = {WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE, WM_ERASEBKGND};
  std::vector<UINT> seen = Messages(h);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(seen[1], static_cast<UINT>(WM_CREATE));
}

TEST_F(Routing, UserDataStylesAndGeometry) {
  HWND h = Make(150, 150, 200, 170, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  // Serves just as a distinct address to store and read back. The first SetWindowLongPtrA returns
  // 0, the value before it.
  int object = 0;
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));

  // WS_OVERLAPPEDWINDOW is 0x00CF0000 and WS_CLIPCHILDREN 0x02000000, which together make
  // 0x02CF0000. Setting the style returns this old value.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), static_cast<DWORD>(0x02CF0000));
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(h, GWL_STYLE, WS_SYSMENU)), static_cast<DWORD>(0x02CF0000));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), static_cast<DWORD>(WS_SYSMENU));
  SetWindowLongA(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_TOOLWINDOW));
  ShowWindow(h, SW_SHOW);
  // ShowWindow keeps the stored style in step, so visibility can be read from it.
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE);

  RECT r;
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(r.bottom, 320);
  // SWP_NOMOVE makes the call ignore the position 0, 0, so the left edge is still 150 below.
  ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 432, 550, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.right - r.left, 432);
  EXPECT_EQ(r.bottom - r.top, 550);
  ASSERT_TRUE(MoveWindow(h, -20, 30, 432, 550, TRUE));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, -20);
  EXPECT_EQ(r.top, 30);
  // The client rectangle has its origin at 0 even with the window at x -20, and the window's full
  // size because there is no frame.
  GetClientRect(h, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 432);
  EXPECT_EQ(r.bottom, 550);

  EXPECT_EQ(GetWindowLongA(h, 12345), 0);
  // 0 is also a valid window long, so the last error is what marks the index as wrong.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  char title[64];
  SetWindowTextA(h, "Sample - quorlin");
  EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 16);
  EXPECT_STREQ(title, "Sample - quorlin");
  // The size counts the terminating null: a buffer of 7 holds six characters, and the returned
  // length leaves the null out.
  EXPECT_EQ(GetWindowTextA(h, title, 7), 6);
  EXPECT_STREQ(title, "Sample");
}

TEST_F(Routing, DestroySendsDestroyThenNcDestroyAndForgetsTheWindow) {
  HWND h = Make();
  // The message and the timer are both pending when the window goes; the Drain at the end checks
  // that neither survives it.
  PostMessageA(h, WM_USER, 1, 2);
  SetTimer(h, 1, 50, nullptr);
  Log.clear();
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_EQ(Messages(h), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(h));
  // A live window would answer 1234 to this message.
  EXPECT_EQ(SendMessageA(h, WM_USER + 7, 0, 0), 0);
  hl::AdvanceTime(100);
  EXPECT_EQ(Drain(), 0); // its posted message and timer went with it
}

// A window procedure that destroys its own window from WM_DESTROY again must
// not see a second destroy sequence.
LRESULT CALLBACK ReentrantProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY) {
    Log.push_back(Seen{h, m, w, l});
    // The window is already being destroyed at this point, so the nested call must fail and send
    // nothing.
    EXPECT_FALSE(DestroyWindow(h));
  }
  if (m == WM_NCDESTROY) Log.push_back(Seen{h, m, w, l});
  return DefWindowProcA(h, m, w, l);
}

TEST_F(Routing, DestroyingAgainInsideWmDestroyIsRefused) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ReentrantProc;
  wc.lpszClassName = "Reentrant";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "Reentrant", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Log.clear();
  DestroyWindow(h);
  EXPECT_EQ(Messages(h), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Routing, SendIsSynchronousAndPostIsQueuedInOrder) {
  HWND h = Make();
  Log.clear();
  EXPECT_EQ(SendMessageA(h, WM_USER + 7, 5, 6), 1234);
  // No Drain was needed: the procedure ran inside SendMessageA, before it returned.
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].WParam, 5u);
  Log.clear();
  PostMessageA(h, WM_USER + 1, 1, 0);
  PostMessageA(h, WM_USER + 2, 2, 0);
  EXPECT_TRUE(Log.empty());
  Drain();
  EXPECT_EQ(Messages(h), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  // Posting to a handle that is no window is refused at once, not dropped later.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

TEST_F(Routing, PeekMessageFiltersByWindowAndRange) {
  HWND a = Make(), b = Make(400, 100);
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(b, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 3, 0, 0);
  MSG m;
  // The message for the first window is older but does not match the filter, so it is passed over
  // and stays queued.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  // Equal minimum and maximum select a single message number; 0 and 0, as elsewhere, mean no
  // limit.
  ASSERT_TRUE(PeekMessageA(&m, a, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1)); // NOREMOVE left it queued
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  PostMessageA(nullptr, WM_USER + 9, 0, 0); // a thread message
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  // A window filter of -1 matches messages posted without a window, which the filter for the first
  // window above did not.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
}

TEST_F(Routing, QuitComesAfterPostedMessagesAndGetMessageReturnsZero) {
  HWND h = Make();
  // Posted first but delivered last: quitting waits until the posted messages are gone. The exit
  // code 3 comes back in wParam.
  PostQuitMessage(3);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // A quit is read once.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Routing, GetMessageWithNothingToComeFailsLoudly) {
  Make();
  MSG m;
  // A real GetMessageA would wait here for good. With no hook and nothing pending, the display
  // throws, so the test fails and does not hang.
  EXPECT_THROW(GetMessageA(&m, nullptr, 0, 0), hl::Starved);
  // A hook that returns false says it has nothing to bring, which ends the wait in the same way.
  hl::SetIdleHook([] { return false; });
  EXPECT_THROW(GetMessageA(&m, nullptr, 0, 0), hl::Starved);
  // A filter on an invalid window is an error, reported as -1. That is non-zero, so a loop testing
  // just for zero would go on.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x4321), 0, 0), -1);
}

TEST_F(Routing, TimersFireOnlyAsTheVirtualClockPasses) {
  HWND h = Make();
  EXPECT_EQ(SetTimer(h, 1, 50, nullptr), 1u);
  Log.clear();
  hl::AdvanceTime(49);
  EXPECT_EQ(Drain(), 0);
  hl::AdvanceTime(1);
  EXPECT_EQ(Drain(), 1);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(Log[0].WParam, 1u);
  // However long the wait, one message per timer; then a full period again.
  hl::AdvanceTime(500);
  EXPECT_EQ(Drain(), 1);
  hl::AdvanceTime(49);
  EXPECT_EQ(Drain(), 0);
  hl::AdvanceTime(1);
  EXPECT_EQ(Drain(), 1);
  EXPECT_TRUE(KillTimer(h, 1));
  // The timer is gone after the first call, so a second kill reports failure.
  EXPECT_FALSE(KillTimer(h, 1));
  hl::AdvanceTime(1000);
  EXPECT_EQ(Drain(), 0);
}

TEST_F(Routing, GetMessageBlocksUntilTheIdleHookMovesTheClock) {
  HWND h = Make();
  SetTimer(h, 1, 50, nullptr);
  int hooks = 0;
  // GetMessageA calls the hook each time it finds nothing to deliver. Five calls of 10 ms reach
  // the 50 ms period, so hooks ends at 5 and the clock, which began at 0, at 50.
  hl::SetIdleHook([&] {
    hooks++;
    hl::AdvanceTime(10);
    return true;
  });
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(hooks, 5);
  EXPECT_EQ(GetTickCount(), 50u);
  EXPECT_EQ(m.time, 50u);
}

TEST_F(Routing, SleepMovesTheVirtualClock) {
  DWORD t = GetTickCount();
  Sleep(1500);
  EXPECT_EQ(GetTickCount() - t, 1500u);
}

TEST_F(Routing, TimerCallbacksAreCalledByDispatch) {
  // Static because a timer callback is a plain function pointer and its lambda cannot capture. It
  // is set to 0 again below for runs that repeat the test in one process.
  static int calls = 0;
  calls = 0;
  // Without a window the id passed in is not used; the returned one must be kept for KillTimer.
  UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT m, UINT_PTR, DWORD) {
    EXPECT_EQ(m, static_cast<UINT>(WM_TIMER));
    calls++;
  });
  EXPECT_NE(id, 0u);
  hl::AdvanceTime(20);
  // DispatchMessageA calls the callback itself, so no window procedure takes part.
  Drain();
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

// The WM_ACTIVATE messages of both windows in one list, so that a test can check who was told
// first.
std::vector<Seen> Activations(HWND a, HWND b) {
  std::vector<Seen> r;
  for (const Seen &s : Log)
    if ((s.Window == a || s.Window == b) && s.Message == WM_ACTIVATE) r.push_back(s);
  return r;
}

TEST_F(Routing, ActivationTellsTheLoserBeforeTheWinner) {
  HWND a = Make(), b = Make(400, 100);
  ShowWindow(a, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), a);
  Log.clear();
  ShowWindow(b, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), b);
  std::vector<Seen> acts = Activations(a, b);
  // The first window gets WA_INACTIVE with the winner's handle in LParam, then the second gets
  // WA_ACTIVE.
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].Window, a);
  EXPECT_EQ(LOWORD(acts[0].WParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(acts[0].LParam), b);
  EXPECT_EQ(acts[1].Window, b);
  EXPECT_EQ(LOWORD(acts[1].WParam), WA_ACTIVE);

  Log.clear();
  // Returns the window that was active before the call.
  EXPECT_EQ(SetActiveWindow(a), b);
  acts = Activations(a, b);
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].Window, b);
  EXPECT_EQ(LOWORD(acts[0].WParam), WA_INACTIVE);
  Log.clear();
  SetForegroundWindow(a); // already active: nothing to say
  EXPECT_TRUE(Activations(a, b).empty());
}

TEST_F(Routing, AClickActivatesAndAClickElsewhereDeactivates) {
  HWND a = Make(100, 100), b = Make(400, 100);
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  Log.clear();
  // Inside the first window, which covers 100 to 299 by 100 to 249. The second window was active
  // until now.
  hl::PostButton(0, true, 110, 110);
  hl::PostButton(0, false, 110, 110);
  Drain();
  EXPECT_EQ(GetActiveWindow(), a);
  std::vector<Seen> acts = Activations(a, b);
  ASSERT_EQ(acts.size(), 2u);
  // The winner is told that a mouse click activated it, which WA_ACTIVE from the calls above does
  // not say.
  EXPECT_EQ(LOWORD(acts[1].WParam), WA_CLICKACTIVE);
  Log.clear();
  hl::PostButton(0, true, 1000, 900); // the desktop: another application
  Drain();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  acts = Activations(a, b);
  // One message and not two: no window of ours gains what the first one loses.
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].Window, a);
  EXPECT_EQ(LOWORD(acts[0].WParam), WA_INACTIVE);
  // Makes the window active again, so that the deactivation below has something to take away.
  ShowWindow(a, SW_SHOW);
  hl::PostAppDeactivate();
  Drain();
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Routing, MinimisingGivesUpActivationAndRestoringRepaints) {
  HWND a = Make(), b = Make(400, 100);
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  Drain();
  // ShowWindow returns whether the window was visible before, not whether the call worked.
  EXPECT_TRUE(ShowWindow(b, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(b));
  // Minimised and hidden are separate states: the window keeps its visible flag while it is
  // iconic.
  EXPECT_TRUE(IsWindowVisible(b));
  // Activation passes to the remaining window when the active one is minimised, and again when it
  // is hidden below.
  EXPECT_EQ(GetActiveWindow(), a);
  RECT r;
  // Even an explicit invalidation brings no paint in this state. Restoring then leaves the window
  // with an area to repaint.
  InvalidateRect(b, nullptr, FALSE);
  Log.clear();
  Drain();
  EXPECT_TRUE(Messages(b).empty()); // no paint while minimised
  ShowWindow(b, SW_RESTORE);
  EXPECT_FALSE(IsIconic(b));
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_TRUE(GetUpdateRect(b, &r, FALSE));
  ShowWindow(b, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(b));
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(Routing, SystemCloseCommandDestroysThroughTheDefaultProcedure) {
  HWND h = Make();
  ShowWindow(h, SW_SHOW);
  hl::PostCloseRequest(h);
  // The request is only queued so far, so clearing here loses nothing of the close sequence.
  Log.clear();
  Drain();
  EXPECT_FALSE(IsWindow(h));
  std::vector<UINT> seen;
  for (const Seen &s : Log) seen.push_back(s.Message);
  ASSERT_GE(seen.size(), 3u);
  // RecordingProc handles none of these itself. DefWindowProcA turns the system command into
  // WM_CLOSE, and WM_CLOSE into the destruction.
  EXPECT_EQ(seen[0], static_cast<UINT>(WM_SYSCOMMAND));
  EXPECT_EQ(seen[1], static_cast<UINT>(WM_CLOSE));
}

TEST_F(Routing, SetParentReturnsThePreviousParent) {
  HWND a = Make(), b = Make();
  EXPECT_EQ(SetParent(b, a), nullptr);
  EXPECT_EQ(SetParent(b, nullptr), a);
  // A window cannot become its own parent, so null here means failure. In the first call it means
  // that there was no parent before.
  EXPECT_EQ(SetParent(b, b), nullptr);
}

TEST_F(Routing, ScreenMetricsFollowTheVirtualScreen) {
  // Enabling again replaces the 1280 by 1024 screen from SetUp.
  hl::Enable(864, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 864);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

} // namespace

namespace {

TEST(Cursors, SystemCursorsAreStableHandlesAndSetCursorReturnsThePrevious) {
  hl::Enable();
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), hand = LoadCursorA(nullptr, IDC_HAND);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(arrow, hand);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  // 1 is not the id of a system cursor, so the result is null and not some default.
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(hl::CurrentCursor(), hand);
  // A cursor resource the program lacks stands in as the system hand.
  EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), "HANDPOINT"), hand);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
}

TEST(FatalMessage, GoesToTheDisplayOrStderr) {
  hl::Enable();
  // Nobody is there to press a button, so the call returns IDOK at once. The text is kept for the
  // test to read, without the caption.
  EXPECT_EQ(MessageBoxA(nullptr, "range error: page 7", "Quorlin", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(hl::LastMessageBox(), "range error: page 7");
}

} // namespace
