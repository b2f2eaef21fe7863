// The window framework on the headless display: message routing to the
// virtual operations, the Closing rule, the loops, and a window the system
// destroys while its loop runs.
#include "app/StdWin.h"
#include "base/errors.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hl = qplat::headless;

namespace {

// One recorded virtual call with its arguments in order; unused arguments stay 0, so an expected
// value can be as short as {"Paint"}.
struct TCall {
  std::string What;
  int A = 0, B = 0, C = 0, D = 0;
  // Value of Modifiers at the moment of the call. It has to be copied then, because the window
  // changes its own field right after Key returns.
  uint8_t ModifiersThen = 0;
  // ModifiersThen is left out on purpose of the comparison: expected calls need not state it, and
  // a test that cares checks it separately.
  bool operator==(const TCall &o) const {
    return What == o.What && A == o.A && B == o.B && C == o.C && D == o.D;
  }
};

// Lets the test library print a failed comparison as, for example, MouseMove(65533,10,0,0) instead
// of raw bytes.
std::ostream &operator<<(std::ostream &os, const TCall &c) {
  return os << c.What << "(" << c.A << "," << c.B << "," << c.C << "," << c.D << ")";
}

// These two counters live outside the object because tests read them after the object has been
// freed. SetUp puts them back to 0.
int Destroyed = 0;       // destructor runs of TProbeWin
int BeforeDestroyed = 0; // BeforeDestroy runs of TProbeWin

// Records each routed message as a TCall. Its destructor is protected, so a test cannot put one on
// the stack or delete it directly; the tests hold it through TWinPtr.
class TProbeWin : public TWin {
public:
  // Create runs in this body, not in a base constructor, so the virtual hooks it calls reach the
  // overrides below. The counters and Calls are already initialised by then, although they are
  // declared further down.
  explicit TProbeWin(std::function<void(TProbeWin &)> onUser = nullptr) : OnUser(std::move(onUser)) { Create(); }

  std::vector<TCall> Calls;
  std::function<void(TProbeWin &)> OnUser;
  int BeforeDestroyCalls = 0;
  int AfterCreateCalls = 0;
  int BeforeCreateCalls = 0;

  // Filters by name and keeps the order. Tests that show a window or run a loop use it, since
  // other calls such as Paint may be recorded in between.
  std::vector<TCall> Only(const std::string &what) const {
    std::vector<TCall> out;
    for (const TCall &c : Calls)
      if (c.What == what) out.push_back(c);
    return out;
  }

protected:
  ~TProbeWin() override { ++Destroyed; }
  void BeforeCreate() override { ++BeforeCreateCalls; }
  void AfterCreate() override { ++AfterCreateCalls; }
  void BeforeDestroy() override {
    ++BeforeDestroyCalls;
    ++BeforeDestroyed;
  }
  void Paint() override { Calls.push_back({"Paint", 0, 0, 0, 0, Modifiers}); }
  void MouseMove(int x, int y) override { Calls.push_back({"MouseMove", x, y, 0, 0, Modifiers}); }
  // The call is recorded before OnUser runs, so a callback can count its own message. Nothing may
  // touch the object after the callback, which may have closed or destroyed the window.
  void UserMessage(int a, int b) override {
    Calls.push_back({"UserMessage", a, b, 0, 0, Modifiers});
    if (OnUser) OnUser(*this);
  }
  void MouseButton(bool down, int button, int x, int y) override {
    // The bool is stored as 1 or 0 in A, which is why the expected calls spell a press as 1 and a
    // release as 0.
    Calls.push_back({"MouseButton", down, button, x, y, Modifiers});
  }
  void Key(bool down, uint32_t vk) override { Calls.push_back({"Key", down, int(vk), 0, 0, Modifiers}); }
  void Char(uint8_t code) override { Calls.push_back({"Char", code, 0, 0, 0, Modifiers}); }
  void Timer(uint32_t id) override { Calls.push_back({"Timer", int(id), 0, 0, 0, Modifiers}); }
};

class StdWinTest : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    Destroyed = 0;
    BeforeDestroyed = 0;
  }
  // The hooks capture locals of the test body by reference, and those are gone by now. A hook left
  // in place would be called with dangling references by the next loop.
  void TearDown() override { hl::SetIdleHook(nullptr); }
};

TEST_F(StdWinTest, CreateSetsUpTheWindowAndCallsTheHooksOnce) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  ASSERT_TRUE(w);
  EXPECT_TRUE(IsWindow(w->Handle));
  EXPECT_NE(w->WindowDc, nullptr);
  EXPECT_EQ(w->WndProc, &QuorlinWindowProc);
  EXPECT_FALSE(w->Closing);
  EXPECT_EQ(w->BeforeCreateCalls, 1);
  EXPECT_EQ(w->AfterCreateCalls, 1);
  EXPECT_EQ(w->Left(), 150);
  EXPECT_EQ(w->Top(), 150);
  EXPECT_EQ(w->Width(), 200);
  EXPECT_EQ(w->Height(), 170);
  char title[32] = {};
  GetWindowTextA(w->Handle, title, sizeof title);
  EXPECT_STREQ(title, "default");
  // Compared as a whole, so an additional extended style bit would fail here too.
  EXPECT_EQ(GetWindowLongA(w->Handle, GWL_EXSTYLE), LONG(WS_EX_CONTROLPARENT));
  EXPECT_FALSE(IsWindowVisible(w->Handle)) << "created hidden";
  // The window's user data holds a TControl, and its Owner leads back to the object. The child
  // control test further down builds the same link by hand.
  auto *control = reinterpret_cast<TControl *>(GetWindowLongPtrA(w->Handle, GWLP_USERDATA));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->ControlKind, ControlWindow);
  EXPECT_EQ(control->Owner, w.get());
}

TEST_F(StdWinTest, SecondWindowReusesTheClassAndDoesNotBecomeMain) {
  TWinPtr<TProbeWin> first(new TProbeWin);
  TWinPtr<TProbeWin> second(new TProbeWin);
  EXPECT_TRUE(IsWindow(second->Handle));
  EXPECT_NE(first->Handle, second->Handle);
  // Both windows route through the one class's procedure.
  SendMessageA(second->Handle, WM_CHAR, 'q', 0);
  EXPECT_EQ(second->Only("Char").size(), 1u);
  EXPECT_TRUE(first->Only("Char").empty());
  // A main window may or may not exist at this point, so only the second window is ruled out.
  if (MainWindow()) {
    EXPECT_NE(MainWindow(), second.get());
  }
}

TEST_F(StdWinTest, MouseMessagesMapToButtonsWithUnsignedCoordinates) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  // Button 0 is left, 1 is right and 3 is the wheel. A double click counts as another press. The
  // wheel's direction is the sign of the high word: -120 (towards the user) gives down = 1, and
  // 120 gives down = 0.
  struct TCase {
    UINT Msg;
    WPARAM WParam;
    TCall Expected;
  } cases[] = {
      {WM_LBUTTONDOWN, 0, {"MouseButton", 1, 0, 5, 7}},
      {WM_LBUTTONUP, 0, {"MouseButton", 0, 0, 5, 7}},
      {WM_LBUTTONDBLCLK, 0, {"MouseButton", 1, 0, 5, 7}},
      {WM_RBUTTONDOWN, 0, {"MouseButton", 1, 1, 5, 7}},
      {WM_RBUTTONUP, 0, {"MouseButton", 0, 1, 5, 7}},
      {WM_MOUSEWHEEL, WPARAM(uint32_t(MAKELONG(0, -120))), {"MouseButton", 1, 3, 5, 7}},
      {WM_MOUSEWHEEL, WPARAM(uint32_t(MAKELONG(0, 120))), {"MouseButton", 0, 3, 5, 7}},
      {WM_MOUSEMOVE, 0, {"MouseMove", 5, 7}},
  };
  for (const TCase &c : cases) {
    // Cleared for each case, so the size check proves that one message makes exactly one call.
    w->Calls.clear();
    SendMessageA(w->Handle, c.Msg, c.WParam, MAKELONG(5, 7));
    ASSERT_EQ(w->Calls.size(), 1u) << "message 0x" << std::hex << c.Msg;
    EXPECT_EQ(w->Calls[0], c.Expected) << "message 0x" << std::hex << c.Msg;
  }
  // The middle button is not routed.
  w->Calls.clear();
  SendMessageA(w->Handle, WM_MBUTTONDOWN, 0, MAKELONG(5, 7));
  SendMessageA(w->Handle, WM_MBUTTONUP, 0, MAKELONG(5, 7));
  EXPECT_TRUE(w->Calls.empty());
  // Left of and above the window: 65536 minus the distance.
  w->Calls.clear();
  // MAKELONG keeps the low 16 bits of each part: -3 becomes 0xFFFD = 65533 and -1 becomes 0xFFFF =
  // 65535.
  SendMessageA(w->Handle, WM_MOUSEMOVE, 0, MAKELONG(-3, -1));
  ASSERT_EQ(w->Calls.size(), 1u);
  EXPECT_EQ(w->Calls[0], (TCall{"MouseMove", 65533, 65535}));
}

TEST_F(StdWinTest, CapturedMouseLeftOfTheWindowArrivesAsLargeX) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  // Without a border or caption the client area starts at the window's corner, so the screen point
  // Top() + 10 arrives as y = 10.
  w->SetStyle(WS_SYSMENU); // borderless, as the reader window
  w->Show();
  // Without the capture, a move outside the window would not be delivered to it.
  SetCapture(w->Handle);
  hl::PostMouseMove(w->Left() - 3, w->Top() + 10);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ReleaseCapture();
  // Showing the window may cause moves of its own, so only the last one is compared.
  auto moves = w->Only("MouseMove");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().A, 65533);
  EXPECT_EQ(moves.back().B, 10);
}

TEST_F(StdWinTest, KeySeesModifiersFromBeforeTheEvent) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  struct TCase {
    uint32_t Vk;
    uint8_t Bit;
  } cases[] = {{VK_SHIFT, ModShift}, {VK_CONTROL, ModCtrl}, {VK_MENU, ModAlt}};
  for (const TCase &c : cases) {
    w->Calls.clear();
    SendMessageA(w->Handle, WM_KEYDOWN, c.Vk, 0);
    ASSERT_EQ(w->Calls.size(), 1u);
    EXPECT_EQ(w->Calls[0], (TCall{"Key", 1, int(c.Vk)}));
    EXPECT_EQ(w->Calls[0].ModifiersThen, 0) << "bit set only after Key";
    EXPECT_EQ(w->Modifiers, c.Bit);
    // An ordinary key in between shows that the bit stays set until the modifier itself is
    // released.
    SendMessageA(w->Handle, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(w->Calls.back().ModifiersThen, c.Bit);
    SendMessageA(w->Handle, WM_KEYUP, c.Vk, 0);
    EXPECT_EQ(w->Calls.back(), (TCall{"Key", 0, int(c.Vk)}));
    EXPECT_EQ(w->Calls.back().ModifiersThen, c.Bit) << "cleared only after Key";
    EXPECT_EQ(w->Modifiers, 0);
  }
  // Held together the bits add up, and release one by one.
  SendMessageA(w->Handle, WM_KEYDOWN, VK_SHIFT, 0);
  SendMessageA(w->Handle, WM_KEYDOWN, VK_CONTROL, 0);
  EXPECT_EQ(w->Modifiers, ModShift | ModCtrl);
  SendMessageA(w->Handle, WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(w->Modifiers, ModCtrl);
}

TEST_F(StdWinTest, CharTimerAndUserMessageTakeTheirParts) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  // Each value carries extra high bits to show what is cut off: 0x1E9 is reduced to its low byte
  // 0xE9, and the user message passes on only the low words 3 and 4, dropping 99 and 98.
  SendMessageA(w->Handle, WM_CHAR, 0x1E9, 0);
  SendMessageA(w->Handle, WM_TIMER, 7, 0);
  SendMessageA(w->Handle, WM_USER + 1, MAKELONG(3, 99), MAKELONG(4, 98));
  SendMessageA(w->Handle, WM_PAINT, 0, 0);
  std::vector<TCall> expected = {{"Char", 0xE9}, {"Timer", 7}, {"UserMessage", 3, 4}, {"Paint"}};
  EXPECT_EQ(w->Calls, expected);
}

TEST_F(StdWinTest, AfterCloseEveryMessageIsSwallowed) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  w->Close();
  EXPECT_TRUE(w->Closing);
  EXPECT_TRUE(IsWindow(w->Handle)) << "the window stays until Destroy";
  EXPECT_EQ(SendMessageA(w->Handle, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(w->Handle, WM_CLOSE, 0, 0), 0);
  // A Shift press would normally set ModShift; Modifiers staying 0 below shows that the key
  // bookkeeping is skipped as well, not just the virtual call.
  EXPECT_EQ(SendMessageA(w->Handle, WM_KEYDOWN, VK_SHIFT, 0), 0);
  EXPECT_EQ(SendMessageA(w->Handle, WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_TRUE(w->Calls.empty());
  EXPECT_EQ(w->Modifiers, 0);
}

TEST_F(StdWinTest, ShowPaintsAndMakesTheWindowVisible) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  w->Show();
  EXPECT_TRUE(IsWindowVisible(w->Handle));
  EXPECT_FALSE(w->Only("Paint").empty());
}

TEST_F(StdWinTest, GeometryStyleAndTitle) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  w->SetStyle(WS_SYSMENU);
  // WS_VISIBLE is masked out because it tracks whether the window is shown, not the style that was
  // set.
  EXPECT_EQ(GetWindowLongA(w->Handle, GWL_STYLE) & ~LONG(WS_VISIBLE), LONG(WS_SYSMENU));
  w->SetExStyle(WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongA(w->Handle, GWL_EXSTYLE), LONG(WS_EX_TOOLWINDOW));
  w->Resize(390, 158);
  EXPECT_EQ(w->Left(), 150) << "Resize keeps the position";
  EXPECT_EQ(w->Width(), 390);
  EXPECT_EQ(w->Height(), 158);
  w->MoveTo(10, 20);
  EXPECT_EQ(w->Left(), 10);
  EXPECT_EQ(w->Top(), 20);
  EXPECT_EQ(w->Width(), 390) << "MoveTo keeps the size";
  EXPECT_EQ(w->Height(), 158);
  w->SetTitle("Tom's Diary - quorlin");
  char title[64] = {};
  GetWindowTextA(w->Handle, title, sizeof title);
  EXPECT_STREQ(title, "Tom's Diary - quorlin");
}

TEST_F(StdWinTest, RunIgnoresQuitAndEndsOnClose) {
  TWinPtr<TProbeWin> w(new TProbeWin([](TProbeWin &self) { self.Close(); }));
  // Queued before the loop starts, so Run has to get past it before anything else can happen.
  PostQuitMessage(0);
  int idle = 0;
  hl::SetIdleHook([&] {
    // Only once the quit message is gone does the close request arrive.
    if (++idle == 1) return PostMessageA(w->Handle, WM_USER + 1, 1, 2) != 0;
    return false;
  });
  EXPECT_TRUE(w->Run());
  EXPECT_TRUE(w->Closing);
  EXPECT_EQ(w->Only("UserMessage").size(), 1u);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the quit message was taken";
}

TEST_F(StdWinTest, ProcessPendingServesOnlyItsWindowAndNeverWaits) {
  TWinPtr<TProbeWin> a(new TProbeWin);
  TWinPtr<TProbeWin> b(new TProbeWin);
  // The message for b is posted first, so a loop that simply took the queue in order would deliver
  // it while serving a.
  PostMessageA(b->Handle, WM_USER + 1, 1, 1);
  PostMessageA(a->Handle, WM_USER + 1, 2, 2);
  a->ProcessPending();
  EXPECT_EQ(a->Only("UserMessage").size(), 1u);
  EXPECT_TRUE(b->Only("UserMessage").empty());
  a->ProcessPending(); // nothing left for a: returns at once
  EXPECT_EQ(a->Only("UserMessage").size(), 1u);
  b->ProcessPending();
  EXPECT_EQ(b->Only("UserMessage").size(), 1u);
}

TEST_F(StdWinTest, DestroyRunsBeforeDestroyAndReleasesTheWindow) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  // The handle is copied because the object that holds it is gone after reset.
  HWND h = w->Handle;
  w.reset();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(BeforeDestroyed, 1);
  EXPECT_EQ(Destroyed, 1);
  // A message for the dead handle goes nowhere and reaches no object.
  EXPECT_EQ(SendMessageA(h, WM_PAINT, 0, 0), 0);
}

TEST_F(StdWinTest, SystemDestroyWhileRunningReleasesTheObjectOnce) {
  TWinPtr<TProbeWin> w(new TProbeWin([](TProbeWin &self) { DestroyWindow(self.Handle); }));
  HWND h = w->Handle;
  bool posted = false;
  // Posts a single message, using the copied handle because w is empty once the object is
  // released. The handler then destroys the window from inside Run.
  hl::SetIdleHook([&] {
    if (posted) return false;
    posted = true;
    return PostMessageA(h, WM_USER + 1, 0, 0) != 0;
  });
  // Run is entered through a plain pointer because w is emptied while it is still running. After
  // Run returns false, raw dangles and must not be used.
  TProbeWin *raw = w.get();
  EXPECT_FALSE(raw->Run()) << "Run reports that its object is gone";
  EXPECT_EQ(BeforeDestroyed, 1);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_FALSE(w) << "the owner sees the release";
  EXPECT_FALSE(IsWindow(h));
  w.reset(); // must not free it again
  EXPECT_EQ(Destroyed, 1);
  MSG msg;
  // Taking the message out also keeps it from reaching the loop of a later test.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the system destroy posts WM_QUIT";
}

TEST_F(StdWinTest, SystemDestroyInsideAHandlerWaitsForTheHandlerToReturn) {
  // The handler goes on using its object after the window is gone (as the
  // reader does after a modal box); the object is freed only afterwards.
  bool sawGone = false;
  TWinPtr<TProbeWin> w(new TProbeWin([&](TProbeWin &self) {
    DestroyWindow(self.Handle);
    // Both facts have to be noted inside the handler: the handle is already cleared while the
    // destructor has not run yet.
    sawGone = self.Handle == nullptr && Destroyed == 0;
    // This writes into the object itself, so it would hit freed memory if the release came before
    // the handler's return.
    self.Calls.push_back({"AfterDestroy"});
    EXPECT_FALSE(self.Run()) << "a loop on a window that is gone ends at once";
  }));
  HWND h = w->Handle;
  // No loop is running here, so the object must be released by the time this direct send returns.
  SendMessageA(h, WM_USER + 1, 0, 0);
  EXPECT_TRUE(sawGone);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(BeforeDestroyed, 1);
  EXPECT_FALSE(w);
}

TEST_F(StdWinTest, DestroyFromItsOwnHandlerIsSafe) {
  TWinPtr<TProbeWin> w(new TProbeWin([&](TProbeWin &self) {
    self.Destroy();
    // Destroy was asked for by the program this time, yet the handler still uses its object, so
    // the release must wait for its return here too.
    self.Calls.push_back({"StillHere"});
  }));
  HWND h = w->Handle;
  SendMessageA(h, WM_USER + 1, 0, 0);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(w);
}

TEST_F(StdWinTest, SystemDestroyOfAnotherWindowDuringRunKeepsTheLoopGoing) {
  TWinPtr<TProbeWin> other(new TProbeWin);
  HWND otherHandle = other->Handle;
  TWinPtr<TProbeWin> w(new TProbeWin([&](TProbeWin &self) {
    // The current message is already in Calls: the first one sees a size of 1 and destroys the
    // other window, the second sees 2 and closes this one.
    if (self.Only("UserMessage").size() == 1) DestroyWindow(otherHandle);
    else self.Close();
  }));
  int idle = 0;
  hl::SetIdleHook([&] {
    ++idle;
    // Posts on the first two idle calls only. The second message can arrive only if Run went on
    // after the first one's DestroyWindow.
    if (idle > 2) return false;
    return PostMessageA(w->Handle, WM_USER + 1, 0, 0) != 0;
  });
  EXPECT_TRUE(w->Run());
  // The owning pointer is emptied even though the loop belonged to a different window.
  EXPECT_FALSE(other);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(w->Only("UserMessage").size(), 2u) << "the WM_QUIT of the destroy did not end Run";
}

TEST_F(StdWinTest, AnErrorInAHandlerTravelsOutOfTheLoop) {
  // The error waits while the system's dispatch returns, then leaves Run.
  TWinPtr<TProbeWin> w(new TProbeWin([](TProbeWin &) { throw ERangeError("page 99"); }));
  int idle = 0;
  // The && stops after the first idle call, so the throwing handler is triggered once.
  hl::SetIdleHook([&] { return ++idle == 1 && PostMessageA(w->Handle, WM_USER + 1, 0, 0) != 0; });
  EXPECT_THROW(w->Run(), ERangeError);
  ASSERT_TRUE(w) << "the window is still there";
  // Sent directly, the error is kept for the program's next look.
  EXPECT_EQ(SendMessageA(w->Handle, WM_USER + 1, 0, 0), 0);
  EXPECT_THROW(RethrowHandlerError(), ERangeError);
  EXPECT_NO_THROW(RethrowHandlerError()) << "raised once";
}

TEST_F(StdWinTest, CommandFromAChildControlReachesItsMethod) {
  TWinPtr<TProbeWin> w(new TProbeWin);
  // The child reuses the program's window class and has no parent; the command finds it through
  // the handle in lParam.
  HWND child = CreateWindowExA(0, WindowClassName, "child", 0, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  int clicks = 0;
  TControl control;
  control.ControlKind = ControlChild;
  control.Owner = w.get();
  // Object is handed to Code as its first argument, so the click counter can stand in for a real
  // receiver.
  control.OnCommand.Object = &clicks;
  control.OnCommand.Code = [](void *object, TMessage &) { ++*static_cast<int *>(object); };
  SetWindowLongPtrA(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
  // The low word is the control's id and the high word the notification: 0 is a click, while the
  // second send uses 1 and must be ignored.
  EXPECT_EQ(SendMessageA(w->Handle, WM_COMMAND, MAKELONG(1, 0), reinterpret_cast<LPARAM>(child)), 0);
  EXPECT_EQ(clicks, 1);
  SendMessageA(w->Handle, WM_COMMAND, MAKELONG(1, 1), reinterpret_cast<LPARAM>(child)); // not a click
  EXPECT_EQ(clicks, 1);
  // control is a local, so the link is cut first; otherwise messages sent during DestroyWindow
  // could still lead the window procedure to it.
  SetWindowLongPtrA(child, GWLP_USERDATA, 0);
  DestroyWindow(child);
}

TEST_F(StdWinTest, InterfaceFontRecord) {
  const LOGFONTA &lf = InterfaceLogFont();
  // A negative height asks for characters 13 units high, not counting internal leading; a positive
  // one would mean the whole cell.
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfStrikeOut, 0);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_NE(InterfaceFont(), nullptr);
  EXPECT_EQ(InterfaceFont(), InterfaceFont()) << "created once";
}

} // namespace
