// Mouse and keyboard input on the headless display: targets, capture and
// unsigned coordinates, the wheel, double clicks, keys and characters.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include "message_log.h"
#include "platform/freetype/codepage.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hl = qplat::headless;

namespace {

using platformtest::Seen;

// Shared by both window classes, so it also shows the order of messages across windows. Tests tell
// the windows apart by Seen::Window.
std::vector<Seen> Log;
// When set, Proc takes the capture on a left press and gives it up on release, as a program does
// while dragging.
bool CaptureOnPress = false;

// Records the input messages and then hands every message to DefWindowProcA. That last step
// matters for Alt+F4, where the default handling produces WM_SYSCOMMAND and the close.
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MOUSEWHEEL:
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP:
  case WM_CHAR:
  case WM_CAPTURECHANGED:
  case WM_SYSCOMMAND:
    Log.push_back(Seen{h, m, w, l});
  }
  // This runs after the logging above, so a WM_CAPTURECHANGED caused by ReleaseCapture stands
  // behind the button-up in the log.
  if (m == WM_LBUTTONDOWN && CaptureOnPress) SetCapture(h);
  if (m == WM_LBUTTONUP && CaptureOnPress) ReleaseCapture();
  return DefWindowProcA(h, m, w, l);
}

class Input : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    Log.clear();
    CaptureOnPress = false;
    for (const char *name : {"Dbl", "Plain"}) {
      WNDCLASSA wc{};
      // Both classes share Proc and differ in this style alone, so any difference in double clicks
      // comes from CS_DBLCLKS. The name is compared as a string because comparing the char
      // pointers would compare addresses.
      wc.style = std::string(name) == "Dbl" ? CS_DBLCLKS : 0;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    }
    // A covers x 100 to 399 and B x 600 to 899, both y 200 to 399. They do not overlap, so a point
    // belongs to one window at most.
    A = CreateWindowExA(0, "Dbl", "", WS_SYSMENU, 100, 200, 300, 200, nullptr, nullptr, nullptr, nullptr);
    B = CreateWindowExA(0, "Plain", "", WS_SYSMENU, 600, 200, 300, 200, nullptr, nullptr, nullptr, nullptr);
    // A is shown last and so ends up active; the keyboard tests count on that.
    ShowWindow(B, SW_SHOW);
    ShowWindow(A, SW_SHOW);
    // Showing the windows may queue messages. They are pumped and forgotten here so that each test
    // starts with an empty log.
    Drain();
    Log.clear();
  }

  // Pumps until the queue is empty. TranslateMessage has to come before the dispatch, since it is
  // what turns key-downs into WM_CHAR.
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  std::vector<Seen> Of(UINT message) {
    std::vector<Seen> r;
    for (const Seen &s : Log)
      if (s.Message == message) r.push_back(s);
    return r;
  }

  HWND A = nullptr, B = nullptr;
};

TEST_F(Input, MouseMovesGoToTheWindowUnderThePointInClientCoordinates) {
  // Each read before the next comes: moves waiting together merge (below).
  hl::PostMouseMove(110, 215);
  Drain();
  hl::PostMouseMove(650, 390);
  Drain();
  hl::PostMouseMove(1200, 1000); // over no window: nothing
  Drain();
  std::vector<Seen> moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].Window, A);
  // Screen (110, 215) less A's corner (100, 200) gives (10, 15). The window has no frame here, so
  // its corner is also the client origin.
  EXPECT_EQ(LOWORD(moves[0].LParam), 10);
  EXPECT_EQ(HIWORD(moves[0].LParam), 15);
  EXPECT_EQ(moves[1].Window, B);
  // For B the corner is (600, 200): 650 - 600 = 50 and 390 - 200 = 190.
  EXPECT_EQ(LOWORD(moves[1].LParam), 50);
  EXPECT_EQ(HIWORD(moves[1].LParam), 190);
  POINT p;
  GetCursorPos(&p);
  // The pointer position follows even a move that no window received.
  EXPECT_EQ(p.x, 1200);
  EXPECT_EQ(p.y, 1000);
}

TEST_F(Input, UnderCaptureOutsidePositionsArriveAsUnsignedWords) {
  CaptureOnPress = true;
  hl::PostButton(0, true, 150, 250);
  hl::PostMouseMove(97, 190); // 3 left of and 10 above the window
  Drain();
  // The Drain above keeps this move apart from the first one; waiting together they would merge
  // and two moves would be seen instead of three.
  hl::PostMouseMove(650, 250); // over B, but A holds the capture
  hl::PostButton(0, false, 650, 250);
  hl::PostMouseMove(650, 251);
  Drain();
  std::vector<Seen> moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].Window, A);
  // 97 - 100 = -3 is stored in 16 bits as 65536 - 3 = 65533, and 190 - 200 = -10 as 65526. LOWORD
  // and HIWORD do not restore the sign; a handler that wants it must cast to short.
  EXPECT_EQ(LOWORD(moves[0].LParam), 65533);
  EXPECT_EQ(HIWORD(moves[0].LParam), 65526);
  EXPECT_EQ(moves[1].Window, A);
  EXPECT_EQ(LOWORD(moves[1].LParam), 550);
  EXPECT_EQ(moves[0].WParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  std::vector<Seen> ups = Of(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].Window, A);
  EXPECT_EQ(moves[2].Window, B); // capture released
  std::vector<Seen> lost = Of(WM_CAPTURECHANGED);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].Window, A);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, TakingTheCaptureAwayTellsThePreviousHolder) {
  SetCapture(A);
  // Drops anything the first SetCapture logged. No Drain follows the second call, because the
  // loser is told synchronously, during SetCapture itself.
  Log.clear();
  EXPECT_EQ(SetCapture(B), A);
  std::vector<Seen> lost = Of(WM_CAPTURECHANGED);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].Window, A);
  // The message to the old holder names the new one in its LParam.
  EXPECT_EQ(reinterpret_cast<HWND>(lost[0].LParam), B);
}

TEST_F(Input, WheelCarriesTheDeltaInTheHighWordAndScreenCoordinates) {
  hl::PostWheel(-120, 150, 250);
  hl::PostWheel(240, 150, 250);
  Drain();
  std::vector<Seen> wheels = Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_EQ(wheels[0].Window, A);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].WParam), -120);
  // -120 is 0xFF88 as a 16-bit word, so in the high half it sets bit 31. A WParam wider than 32
  // bits must still carry it there.
  EXPECT_TRUE(wheels[0].WParam & 0x80000000u);
  // Client coordinates in A would be (50, 50). The wheel message keeps the screen position, unlike
  // moves and buttons.
  EXPECT_EQ(LOWORD(wheels[0].LParam), 150);
  EXPECT_EQ(HIWORD(wheels[0].LParam), 250);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].WParam), 240);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskAndWithinTimeAndDistance) {
  struct Case {
    HWND Window;
    int X2;
    DWORD Gap;
    bool Double;
  };
  const Case cases[] = {
      {nullptr, 150, 100, true},  // A, same place, quick
      {nullptr, 160, 100, false}, // too far
      {nullptr, 150, 600, false}, // too slow
  };
  for (const Case &c : cases) {
    Log.clear();
    // Puts enough time between the cases that the first press of one cannot pair with the last
    // press of the one before.
    hl::AdvanceTime(2000);
    hl::PostButton(0, true, 150, 250);
    hl::PostButton(0, false, 150, 250);
    Drain();
    hl::AdvanceTime(c.Gap);
    hl::PostButton(0, true, c.X2, 250);
    hl::PostButton(0, false, c.X2, 250);
    Drain();
    EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), c.Double ? 1u : 0u) << c.X2 << " " << c.Gap;
    // The double click replaces the second press: a pair gives one WM_LBUTTONDOWN and one
    // WM_LBUTTONDBLCLK, two separate clicks give two WM_LBUTTONDOWN.
    EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), c.Double ? 1u : 2u);
  }
  // A third quick click is a plain press again.
  Log.clear();
  hl::AdvanceTime(2000);
  // The clock stands still here, so time alone would let each click pair with the one before. The
  // sequence is press, double, press, hence one double click and two presses.
  for (int i = 0; i < 3; i++) {
    hl::PostButton(0, true, 150, 250);
    hl::PostButton(0, false, 150, 250);
  }
  Drain();
  EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 2u);
  // The class without CS_DBLCLKS gets presses only.
  Log.clear();
  hl::PostButton(0, true, 650, 250);
  hl::PostButton(0, false, 650, 250);
  hl::PostButton(0, true, 650, 250);
  hl::PostButton(0, false, 650, 250);
  Drain();
  EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), 0u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 2u);
}

TEST_F(Input, RightButtonIsRoutedToo) {
  // Button 1 is the right one and button 0 the left.
  hl::PostButton(1, true, 150, 250);
  hl::PostButton(1, false, 150, 250);
  Drain();
  EXPECT_EQ(Of(WM_RBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_RBUTTONUP).size(), 1u);
}

TEST_F(Input, KeysGoToTheActiveWindowAndTranslateToCharacters) {
  hl::PostKey('A', true);
  hl::PostKey('A', false);
  hl::PostKey(VK_SHIFT, true);
  hl::PostKey('A', true);
  hl::PostKey('A', true); // auto-repeat
  hl::PostKey('A', false);
  hl::PostKey(VK_SHIFT, false);
  hl::PostKey(VK_RETURN, true);
  hl::PostKey(VK_DOWN, true);
  Drain();
  std::vector<Seen> downs = Of(WM_KEYDOWN);
  // The six are A, Shift, A, the repeated A, Return and Down. Key-ups are counted separately at
  // the end.
  ASSERT_EQ(downs.size(), 6u);
  for (const Seen &s : downs) EXPECT_EQ(s.Window, A);
  EXPECT_EQ(downs[0].WParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(downs[1].WParam, static_cast<WPARAM>(VK_SHIFT));
  // Bit 30 of LParam holds the previous state of the key: clear on a fresh press, set when the key
  // was already down.
  EXPECT_FALSE(downs[2].LParam & (1 << 30));
  EXPECT_TRUE(downs[3].LParam & (1 << 30)); // was already down
  std::vector<Seen> chars = Of(WM_CHAR);
  // The characters are a, A, A and a carriage return. Shift and the Down arrow make none, and the
  // auto-repeat makes one like any press.
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].WParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].WParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(chars[2].WParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(chars[3].WParam, static_cast<WPARAM>('\r'));
  // WM_CHAR comes straight after its key-down.
  for (size_t i = 0; i + 1 < Log.size(); i++)
    if (Log[i].Message == WM_KEYDOWN && Log[i].WParam == 'A') {
      EXPECT_EQ(Log[i + 1].Message, static_cast<UINT>(WM_CHAR));
    }
  EXPECT_EQ(Of(WM_KEYUP).size(), 3u);
}

// A display that reports typed text: each character arrives as one WM_CHAR
// byte of the process code page, or not at all when that code page lacks it,
// and a printable key adds no second character of its own.
TEST_F(Input, TypedTextArrivesAsBytesOfTheProcessCodePage) {
  struct Case {
    const char *CodePage;
    std::u32string Typed;
    std::vector<WPARAM> Bytes;
  } cases[] = {
      {"1252", U"k\u00E4the", {'k', 0xE4, 't', 'h', 'e'}},
      {"1252", U"\u0436\u20AC", {0x80}},                    // no Cyrillic in 1252; the euro sign is 0x80
      {"1251", U"\u0416\u0451\u00E4!", {0xC6, 0xB8, '!'}}, // no a-umlaut in 1251
      {"1251", U"\u4E2D\u0001", {}},                         // in neither; a control character is not text
  };
  hl::SetTextInput(true);
  for (const Case &c : cases) {
    testsupport::TScopedEnv cp("QUORLIN_CODEPAGE", c.CodePage);
    qplat::ResetProcessCodePage();
    Log.clear();
    hl::PostText(c.Typed);
    Drain();
    std::vector<WPARAM> got;
    for (const Seen &s : Of(WM_CHAR)) {
      EXPECT_EQ(s.Window, A);
      got.push_back(s.WParam);
    }
    EXPECT_EQ(got, c.Bytes) << c.CodePage;
  }
  qplat::ResetProcessCodePage();

  // The key that typed a letter gives only its key messages; control
  // characters still come from the keys.
  Log.clear();
  hl::PostKey('K', true);
  hl::PostText(U"k");
  hl::PostKey('K', false);
  hl::PostKey(VK_SPACE, true);
  hl::PostText(U" ");
  hl::PostKey(0xBA, true); // ';' on a US layout
  hl::PostKey(VK_RETURN, true);
  hl::PostKey(VK_BACK, true);
  hl::PostKey(VK_CONTROL, true);
  hl::PostKey('F', true);
  Drain();
  std::vector<WPARAM> got;
  for (const Seen &s : Of(WM_CHAR)) got.push_back(s.WParam);
  EXPECT_EQ(got, (std::vector<WPARAM>{'k', ' ', '\r', 8, 6}));
  hl::PostKey(VK_CONTROL, false);
  hl::SetTextInput(false);
}

TEST_F(Input, AltGivesSystemKeysAndAltF4Closes) {
  hl::PostKey(VK_MENU, true);
  hl::PostKey(VK_F4, true);
  Drain();
  std::vector<Seen> sys = Of(WM_SYSKEYDOWN);
  // F4 pressed while Alt is held is a system key too, so both presses arrive as WM_SYSKEYDOWN and
  // neither as WM_KEYDOWN.
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[0].WParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_TRUE(Of(WM_KEYDOWN).empty());
  std::vector<Seen> cmd = Of(WM_SYSCOMMAND);
  ASSERT_EQ(cmd.size(), 1u);
  EXPECT_EQ(cmd[0].WParam, static_cast<WPARAM>(SC_CLOSE));
  // The default procedure carries the command through to the end: SC_CLOSE leads to the window's
  // destruction.
  EXPECT_FALSE(IsWindow(A));
}

TEST_F(Input, KeysWithoutAnActiveWindowAreDropped) {
  // Posted before the key, so that no window is active any more when the key is routed.
  hl::PostAppDeactivate();
  hl::PostKey('X', true);
  Drain();
  EXPECT_TRUE(Of(WM_KEYDOWN).empty());
}

TEST_F(Input, InputForAnotherWindowWaitsWhileOneWindowIsPumped) {
  hl::PostMouseMove(650, 250); // for B
  hl::PostKey('X', true);      // for A, the active window
  MSG m;
  // The move for B was posted first, but the window filter passes over it and leaves it queued;
  // the unfiltered call below then finds it.
  ASSERT_TRUE(PeekMessageA(&m, A, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, A);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, B);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEMOVE));
}

TEST_F(Input, WaitingMovesMergeIntoOneAtTheLatestPosition) {
  // As on Windows: one move message from where the pointer is now, so a
  // program busy for a while does not replay every step of a fast drag.
  CaptureOnPress = true;
  hl::PostButton(0, true, 150, 250);
  // The last step, i = 35, is at (185, 330), which in A is (85, 130). That is the position the one
  // merged move must carry.
  for (int i = 0; i < 36; ++i) hl::PostMouseMove(150 + i, 260 + 2 * i);
  hl::PostButton(0, false, 185, 330);
  hl::PostMouseMove(650, 250); // over B
  hl::PostMouseMove(160, 250); // back over A: the two merge, A gets it
  Drain();
  std::vector<Seen> moves = Of(WM_MOUSEMOVE);
  // The button-up between them keeps the two groups of moves apart, so each group gives one
  // message.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].Window, A);
  EXPECT_EQ(LOWORD(moves[0].LParam), 85);
  EXPECT_EQ(HIWORD(moves[0].LParam), 130);
  EXPECT_EQ(moves[0].WParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  // The window is chosen from the latest position, (160, 250), so B hears nothing of the pointer
  // having crossed it.
  EXPECT_EQ(moves[1].Window, A);
  EXPECT_EQ(LOWORD(moves[1].LParam), 60);
  EXPECT_EQ(HIWORD(moves[1].LParam), 50);
  // Merging must not carry a move past a button event. WM_CAPTURECHANGED is left out because
  // releasing the capture adds it to the log.
  std::vector<UINT> order;
  for (const Seen &l : Log)
    if (l.Message != WM_CAPTURECHANGED) order.push_back(l.Message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEMOVE}));
}

} // namespace
