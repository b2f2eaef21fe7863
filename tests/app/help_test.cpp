// The message and information window on the headless display: button
// layout, captions, keys bound through the "WasPresses" texts, clicks,
// closing on deactivation, and the one-box-at-a-time rule.
#include "app/help.h"
#include "authoring/output/bookwriter.h"
#include "base/errors.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"
#include "platform/headless/headless.h"
#include "render/surfaces.h"

#include "idle_steps.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace hl = qplat::headless;

namespace {

// Drives the message window in two ways: by sending window messages straight to a THelpWin the
// test owns, and by running the blocking ShowMessageBox with scripted input. For the second way a
// test queues its steps first, because the call returns only once the box has closed; the idle
// hook then runs one step each time the message queue is empty. Button positions are pixels inside
// the 390 by 158 box, and Click adds BoxLeft and BoxTop to get screen positions. Loaded texts, the
// message surface and the idle hook are shared beyond a single window, so SetUp loads the texts
// anew and TearDown removes the hook.
constexpr int ScreenW = 1280, ScreenH = 1024;
constexpr int BoxLeft = ScreenW / 2 - 390 / 2; // 445
constexpr int BoxTop = ScreenH / 2 - 60;       // 452

// Keys and texts pair up by position. A load replaces what was loaded before, so empty lists leave
// no key bound.
void UseTexts(const strings &keys, const strings &texts) { LoadTexts(EncodeLocale(keys, texts)); }

// A plain window standing in for the reader window.
class TPlainWin : public TWin {
public:
  TPlainWin() { Create(); }

protected:
  // Protected, so a test cannot put the window on the stack or delete it directly; the tests hold
  // it in a TWinPtr.
  ~TPlainWin() override = default;
};


class HelpTest : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(ScreenW, ScreenH);
    LoadUiImages();
    UseTexts({"WasPresses_y", "WasPresses_n"}, {"YES:", "NO:"});
  }
  // The hook refers to Steps, a member of this fixture, so it has to go before the fixture is
  // destroyed.
  void TearDown() override { hl::SetIdleHook(nullptr); }

  // Steps run one by one whenever the modal loop finds its queue empty.
  void Script(std::vector<std::function<void()>> steps) { readertest::RunWhenIdle(Steps, std::move(steps)); }
  // Takes a position inside the box and only posts the press and release; they act when the modal
  // loop fetches them. Click(250, 135) posts at screen position (695, 587).
  static void Click(int x, int y) {
    hl::PostButton(0, true, BoxLeft + x, BoxTop + y);
    hl::PostButton(0, false, BoxLeft + x, BoxTop + y);
  }
  static void Press(UINT vk) { readertest::PressKey(vk); }
  // Holds the steps still to run. Each is taken off before it runs, so a step that opens another
  // box cannot start itself again.
  std::deque<std::function<void()>> Steps;
};

// Button i spans columns 298 - 86 * i to 378 - 86 * i, so the third starts at 298 - 172 = 126.
// Both edges belong to the button, which leaves a gap of five columns, such as 293 to 297.
TEST_F(HelpTest, ButtonsAreLaidOutRightToLeft) {
  struct TCase {
    std::vector<std::string> Captions;
    std::vector<std::pair<int, int>> Columns;
  } cases[] = {
      {{"Ok"}, {{298, 378}}},
      {{"Yes", "No"}, {{298, 378}, {212, 292}}},
      {{"A", "B", "C"}, {{298, 378}, {212, 292}, {126, 206}}},
  };
  for (const TCase &c : cases) {
    // The second argument is the index of the last button, not the number of buttons: three
    // captions go with 2.
    TWinPtr<THelpWin> w(new THelpWin("text", int32_t(c.Captions.size()) - 1, c.Captions, "caption"));
    ASSERT_EQ(w->Buttons.size(), c.Columns.size());
    for (size_t i = 0; i < c.Columns.size(); ++i) {
      EXPECT_EQ(w->Buttons[i].BoxLeft, c.Columns[i].first);
      EXPECT_EQ(w->Buttons[i].BoxRight, c.Columns[i].second);
      EXPECT_EQ(w->Buttons[i].BoxTop, 124);
      EXPECT_EQ(w->Buttons[i].BoxBottom, 146);
      EXPECT_EQ(w->Buttons[i].Caption, c.Captions[i]);
    }
  }
}

// A caption that starts with a colon gives an empty label, yet the button still exists.
TEST_F(HelpTest, CaptionsAreCutAtTheirFirstColon) {
  TWinPtr<THelpWin> w(new THelpWin("", 3, {"Yes:Y", "No", "a:b:c", ":x"}, ""));
  EXPECT_EQ(w->Buttons[0].Caption, "Yes");
  EXPECT_EQ(w->Buttons[1].Caption, "No");
  EXPECT_EQ(w->Buttons[2].Caption, "a");
  EXPECT_EQ(w->Buttons[3].Caption, "");
}

TEST_F(HelpTest, TooFewCaptionsIsARangeError) {
  // A last index of 1 asks for two captions. The constructor throws on the missing one, so there
  // is no window for the TWinPtr to hold.
  EXPECT_THROW(TWinPtr<THelpWin>(new THelpWin("", 1, {"only one"}, "")), ERangeError);
}

TEST_F(HelpTest, WindowIsBorderlessCentredAndTitled) {
  TWinPtr<THelpWin> w(new THelpWin("Hello", 0, {"Ok"}, "Information"));
  // The constructor has already shown the window, so the visible bit is masked out; no border or
  // title bar bit may remain.
  EXPECT_EQ(GetWindowLongA(w->Handle, GWL_STYLE) & ~LONG(WS_VISIBLE), 0);
  EXPECT_EQ(GetWindowLongA(w->Handle, GWL_EXSTYLE), LONG(WS_EX_TOOLWINDOW));
  EXPECT_EQ(w->Width(), 390);
  EXPECT_EQ(w->Height(), 158);
  EXPECT_EQ(w->Left(), BoxLeft);
  EXPECT_EQ(w->Top(), BoxTop);
  EXPECT_TRUE(IsWindowVisible(w->Handle));
  char title[32] = {};
  GetWindowTextA(w->Handle, title, sizeof title);
  EXPECT_STREQ(title, "Information");
  // Result starts at 0, the same value as choosing the first button; HotButton uses -1 for no
  // button.
  EXPECT_EQ(w->Result, 0);
  EXPECT_EQ(w->HotButton, -1);
}

TEST_F(HelpTest, DrawsTextAndButtonsIntoTheMessageSurfaceAndShowsIt) {
  TWinPtr<THelpWin> w(new THelpWin("Hello world\r\nSecond line", 1, {"Yes", "No"}, ""));
  TSurface &s = MessageSurface();
  // Taken outside the buttons as the reference colour: an unlit button face must match it, while
  // the row between the buttons is white.
  const uint32_t bg = s.PixelAt(12, 12);
  EXPECT_NE(bg, 0x00FFFFFFu) << "buttons must stand out from the white row";
  // Counts dark pixels in a rectangle whose four edges are all included. Testing the low colour
  // byte is enough to tell dark text from the light background.
  auto darkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if ((s.PixelAt(x, y) & 0xFF) < 0x80) ++n;
    return n;
  };
  EXPECT_GT(darkIn(20, 65, 120, 79), 20) << "first line";
  EXPECT_GT(darkIn(20, 80, 120, 94), 20) << "second line, one text height lower";
  // The rows stop at 123 because the buttons begin at 124, and their captions would otherwise be
  // counted.
  EXPECT_EQ(darkIn(200, 65, 378, 123), 0) << "nothing beyond the text";
  EXPECT_EQ(s.PixelAt(299, 125), bg);
  EXPECT_EQ(s.PixelAt(213, 145), bg);
  EXPECT_GT(darkIn(298, 124, 378, 146), 5) << "caption of the first button";
  EXPECT_EQ(s.PixelAt(295, 130), 0x00FFFFFFu) << "white between the buttons";
  // The window shows exactly the surface.
  hl::Pixels shown = hl::WindowPixels(w->Handle);
  ASSERT_EQ(shown.Width, 390);
  ASSERT_EQ(shown.Height, 158);
  // A grid of 23 rows by 78 columns is compared, which is 1794 pixels instead of all 61620.
  for (int y = 0; y < 158; y += 7)
    for (int x = 0; x < 390; x += 5) ASSERT_EQ(shown.At(x, y), s.PixelAt(x, y)) << x << "," << y;
}

TEST_F(HelpTest, MouseOverAButtonHighlightsIt) {
  TWinPtr<THelpWin> w(new THelpWin("", 1, {"Yes", "No"}, ""));
  TSurface &s = MessageSurface();
  const uint32_t bg = s.PixelAt(12, 12);
  // SendMessageA returns after the handler has run, so the surface can be checked on the next line
  // without pumping messages.
  SendMessageA(w->Handle, WM_MOUSEMOVE, 0, MAKELONG(212, 146)); // corner of the second button
  EXPECT_EQ(w->HotButton, 1);
  EXPECT_EQ(s.PixelAt(213, 125), 0x00E0E0E0u);
  EXPECT_EQ(s.PixelAt(299, 125), bg);
  // The highlight must reach the window as well as the surface it is drawn into.
  EXPECT_EQ(hl::WindowPixels(w->Handle).At(213, 125), 0x00E0E0E0u);
  SendMessageA(w->Handle, WM_MOUSEMOVE, 0, MAKELONG(295, 130)); // the gap
  EXPECT_EQ(w->HotButton, -1);
  EXPECT_EQ(s.PixelAt(213, 125), bg);
}

TEST_F(HelpTest, ReleaseOnAButtonChoosesIt) {
  struct TCase {
    int X, Y;
    int Result;
    bool Closed;
  } cases[] = {
      {298, 124, 0, true}, {378, 146, 0, true}, {340, 135, 0, true}, {292, 130, 1, true},
      {297, 130, 0, false}, {340, 123, 0, false}, {340, 147, 0, false}, {100, 135, 0, false},
  };
  // A miss leaves Result at 0, just like a hit on the first button, so Closed is what tells them
  // apart. The misses at 297, 123 and 147 lie one pixel outside a button. Each case needs a new
  // window, since a hit leaves Closing set.
  for (const TCase &c : cases) {
    TWinPtr<THelpWin> w(new THelpWin("", 1, {"Yes", "No"}, ""));
    SendMessageA(w->Handle, WM_LBUTTONDOWN, 0, MAKELONG(c.X, c.Y));
    EXPECT_FALSE(w->Closing) << "a press alone does nothing";
    SendMessageA(w->Handle, WM_LBUTTONUP, 0, MAKELONG(c.X, c.Y));
    EXPECT_EQ(w->Result, c.Result) << c.X << "," << c.Y;
    EXPECT_EQ(w->Closing, c.Closed) << c.X << "," << c.Y;
  }
}

// A key with a loaded text puts that text into the window and then looks in it for a button name
// in capitals followed by a colon; "press NO: now" shows that the name may stand anywhere. Y,
// Enter and Esc without a text empty the window's text, and of these only Enter and Esc still
// close it, with -1. A key such as A leaves the message in place, so the message itself is
// searched and can choose a button.
TEST_F(HelpTest, KeysChooseButtonsThroughTheWasPressesTexts) {
  struct TCase {
    const char *Name;
    strings Keys, Texts;
    std::string Message;
    UINT Vk;
    int Result;
    bool Closed;
    std::string TextAfter;
  } cases[] = {
      {"Y bound", {"WasPresses_y"}, {"YES:"}, "msg", 'Y', 0, true, "YES:"},
      {"N bound", {"WasPresses_n"}, {"NO:"}, "msg", 'N', 1, true, "NO:"},
      {"Enter unbound", {"WasPresses_y"}, {"YES:"}, "msg", VK_RETURN, -1, true, ""},
      {"Esc unbound", {}, {}, "msg", VK_ESCAPE, -1, true, ""},
      {"Esc bound", {"WasPresses_esc"}, {"press NO: now"}, "msg", VK_ESCAPE, 1, true, "press NO: now"},
      {"Y without texts", {}, {}, "msg", 'Y', -1, false, ""},
      {"other key", {"WasPresses_y"}, {"YES:"}, "msg", 'A', -1, false, "msg"},
      {"message names a button", {}, {}, "Say NO: or YES:", 'A', 1, true, "Say NO: or YES:"},
      {"lower case is no binding", {"WasPresses_y"}, {"yes:"}, "msg", 'Y', -1, false, "yes:"},
      {"no colon is no binding", {"WasPresses_y"}, {"YES"}, "msg", 'Y', -1, false, "YES"},
  };
  for (const TCase &c : cases) {
    // Replaces the bindings from SetUp, without which the cases with empty lists would still find
    // Y and N bound.
    UseTexts(c.Keys, c.Texts);
    TWinPtr<THelpWin> w(new THelpWin(c.Message, 1, {"Yes", "No"}, ""));
    SendMessageA(w->Handle, WM_KEYDOWN, c.Vk, 0);
    EXPECT_EQ(w->Result, c.Result) << c.Name;
    EXPECT_EQ(w->Closing, c.Closed) << c.Name;
    EXPECT_EQ(w->Text, c.TextAfter) << c.Name;
  }
}

// Press posts a release after each key press, so a release must not count as a second key.
TEST_F(HelpTest, KeyUpDoesNothing) {
  TWinPtr<THelpWin> w(new THelpWin("", 0, {"Ok"}, ""));
  SendMessageA(w->Handle, WM_KEYUP, VK_RETURN, 0);
  EXPECT_FALSE(w->Closing);
  EXPECT_EQ(w->Result, 0);
}

// Closing is only a flag that the modal loop or the owner acts on; the window itself lasts until
// its TWinPtr lets go.
TEST_F(HelpTest, DeactivationClosesKeepingTheResult) {
  TWinPtr<THelpWin> w(new THelpWin("", 0, {"Ok"}, ""));
  SendMessageA(w->Handle, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(w->Closing);
  SendMessageA(w->Handle, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(w->Closing);
  EXPECT_EQ(w->Result, 0);
  EXPECT_TRUE(IsWindow(w->Handle)) << "stays on screen until freed";
}

TEST_F(HelpTest, ModalBoxReturnsTheClickedButton) {
  // Column 250 lies in the second button, 212 to 292, hence the result 1.
  Script({[] { Click(250, 135); }});
  EXPECT_EQ(ShowMessageBox("Quit?", "Question", {"Yes", "No"}), 1);
  EXPECT_FALSE(MessageBoxOpen());
}

TEST_F(HelpTest, ModalBoxClickOutsideThenEnter) {
  HWND box = nullptr;
  Script({[&] {
            // The caller of ShowMessageBox never receives the window, so its handle is picked up
            // from inside the loop, while the box is active.
            box = GetActiveWindow();
            Click(100, 100);
          },
          [&] {
            EXPECT_TRUE(IsWindow(box)) << "a click outside the buttons leaves it open";
            Press(VK_RETURN);
          }});
  // Enter has no text among those from SetUp, so it closes the box with -1 rather than choosing
  // Ok.
  EXPECT_EQ(ShowMessageBox("text", "", {"Ok"}), -1);
  EXPECT_FALSE(IsWindow(box)) << "freed after it closed";
}

TEST_F(HelpTest, ModalBoxClosedByAnotherApplicationReturnsZero) {
  HWND box = nullptr;
  // Deactivation is a sent message; the loop notices the close with the next
  // message that arrives (in the reader, its 50 ms timer).
  Script({[&] {
            box = GetActiveWindow();
            hl::PostAppDeactivate();
          },
          [&] { PostMessageA(box, WM_NULL, 0, 0); }});
  // A caller gets the same 0 here as for a click on the first button.
  EXPECT_EQ(ShowMessageBox("text", "", {"Ok", "Cancel"}), 0);
}

TEST_F(HelpTest, ModalBoxEscAfterNothingElse) {
  Script({[] { Press(VK_ESCAPE); }});
  EXPECT_EQ(ShowMessageBox("text", "", {"Ok"}), -1);
}

TEST_F(HelpTest, SecondBoxIsRefusedWhileOneIsOpen) {
  // Starts at a value no box here returns, so the later check proves that the nested call came
  // back.
  int nested = 99;
  bool openDuring = false;
  Script({[&] {
            openDuring = MessageBoxOpen();
            // The refused call returns at once without a loop of its own, so the next step's click
            // goes to the first box.
            nested = ShowMessageBox("second", "", {"Ok"});
          },
          [] { Click(340, 135); }});
  EXPECT_EQ(ShowMessageBox("first", "", {"Ok"}), 0);
  EXPECT_TRUE(openDuring);
  EXPECT_EQ(nested, -1);
  // Closed, the next box opens again.
  Script({[] { Press(VK_RETURN); }});
  EXPECT_EQ(ShowMessageBox("third", "", {"Ok"}), -1);
}

TEST_F(HelpTest, ModalBoxGivesTheActivationBack) {
  TWinPtr<TPlainWin> reader(new TPlainWin);
  reader->Show();
  ASSERT_EQ(GetActiveWindow(), reader->Handle);
  Script({[&] {
    EXPECT_NE(GetActiveWindow(), reader->Handle);
    Press(VK_RETURN);
  }});
  ShowMessageBox("text", "", {"Ok"});
  EXPECT_EQ(GetActiveWindow(), reader->Handle);
}

TEST_F(HelpTest, OtherWindowsKeepGettingMessagesWhileABoxRuns) {
  TWinPtr<TPlainWin> reader(new TPlainWin);
  reader->Show();
  // Counts UserMessage calls. It is declared before the window that holds a reference to it and so
  // outlives that window.
  int paints = 0;
  class TCounting : public TWin {
  public:
    explicit TCounting(int &n) : N(n) { Create(); }
    int &N;

  protected:
    void UserMessage(int, int) override { ++N; }
  };
  TWinPtr<TCounting> other(new TCounting(paints));
  // The second step runs only when the queue is empty again, so the posted message has been
  // delivered before Enter closes the box.
  Script({[&] { PostMessageA(other->Handle, WM_USER + 1, 0, 0); }, [] { Press(VK_RETURN); }});
  ShowMessageBox("text", "", {"Ok"});
  EXPECT_EQ(paints, 1);
}

TEST_F(HelpTest, InfoWindowStaysUntilDeactivatedAndIsFreedByItsOwner) {
  // Unlike ShowMessageBox this returns at once and hands over the window, so the caller has to
  // keep processing its messages and free it.
  TWinPtr<THelpWin> info = ShowInfoWindow("Author\r\nTitle", "Information");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->Buttons.empty());
  EXPECT_TRUE(IsWindowVisible(info->Handle));
  EXPECT_FALSE(info->Closing);
  // Several rounds of pending messages show that the window does not close by itself; the same
  // number follows the deactivation.
  for (int i = 0; i < 5; ++i) info->ProcessPending();
  EXPECT_FALSE(info->Closing);
  hl::PostAppDeactivate();
  for (int i = 0; i < 5; ++i) info->ProcessPending();
  EXPECT_TRUE(info->Closing);
  HWND h = info->Handle;
  EXPECT_TRUE(IsWindow(h));
  info.reset();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(HelpTest, ManyWindowsInARowLeaveTheSurfaceFontAsItWas) {
  // Each window selects its font into the shared surface and gives it back
  // when freed; the measurement of the font selected before stays the same.
  TSurface &s = MessageSurface();
  const SIZE before = s.TextExtent("Measure me");
  // The pointer lives for one pass of the loop, so each window is freed before the next is made.
  for (int i = 0; i < 50; ++i) TWinPtr<THelpWin> w(new THelpWin("x", 0, {"Ok"}, ""));
  const SIZE after = s.TextExtent("Measure me");
  EXPECT_EQ(before.cx, after.cx);
  EXPECT_EQ(before.cy, after.cy);
}

} // namespace
