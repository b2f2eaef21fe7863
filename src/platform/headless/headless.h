// The headless display: windows without a screen, for tests.
//
// Windows, messages, painting and timers behave as with a real display, but
// the screen is a block of memory, input comes only from the Post* calls below
// and the clock behind GetTickCount moves only when the test (or the program's
// own Sleep) advances it. Nothing here waits on wall-clock time.
#pragma once

#include "platform/emulation/starved.h"
#include "platform/win32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qplat::headless {

// A copy of pixels, 0x00RRGGBB, row 0 at the top.
struct Pixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Data;
  uint32_t At(int x, int y) const { return Data[static_cast<size_t>(y) * Width + x]; }
};

// Switches the process to the headless display with a virtual screen of the
// given size and resets everything: windows and classes are dropped without
// messages, queues, timers, capture, activation, the cursor (0, 0), the clock
// (0), the idle hook and the opened targets. Call it at the start of a test.
void Enable(int width = 1280, int height = 1024);
// Enable with the current screen size.
void Reset();
bool Enabled();

// The virtual clock (what GetTickCount returns) and moving it forward; timers
// whose due time is passed fire (one WM_TIMER per timer, as on Windows).
DWORD Now();
void AdvanceTime(DWORD ms);

// Input, in screen coordinates. It is queued like hardware input and turned
// into window messages when the program reads its queue: mouse messages go to
// the capturing window or else the topmost visible window under the point; a
// press on an inactive window activates it; keys go to the active window.
// Buttons: 0 left, 1 right, 2 middle.
void PostKey(UINT virtualKey, bool down);
// Typed text as a desktop's keyboard layout reports it, one event per
// character. With SetTextInput(true) the display behaves like one that does
// (keys then translate only to control characters); off by default, where
// keys translate through a US layout.
void SetTextInput(bool on);
void PostText(const std::u32string &text);
void PostMouseMove(int screenX, int screenY);
void PostButton(int button, bool down, int screenX, int screenY);
void PostWheel(int delta, int screenX, int screenY);
// The user switches to another application: the active window is deactivated.
void PostAppDeactivate();
// The user closes the window from outside (a window-manager close button):
// WM_SYSCOMMAND SC_CLOSE is posted to it.
void PostCloseRequest(HWND hwnd);

// Exactly what a window shows (its presented pixels), and the whole screen as
// composed from the visible windows in their stacking order (black elsewhere).
Pixels WindowPixels(HWND hwnd);
Pixels ScreenPixels();

// Runs whenever the program finds its queue empty: GetMessageA about to block
// and PeekMessageA finding nothing. The hook posts input or advances the clock.
// Returning false means nothing will ever come; GetMessageA then throws
// Starved (PeekMessageA just reports no message).
void SetIdleHook(std::function<bool()> hook);

// What ShellExecuteA was asked to open, in order (nothing is run headless).
std::vector<std::string> OpenedTargets();

// The cursor last set with SetCursor, and the text of the last MessageBoxA.
HCURSOR CurrentCursor();
std::string LastMessageBox();
// The clipboard's text as the desktop would hold it (UTF-8), and a text put
// there as another program would.
std::string ClipboardText();
void SetClipboardText(const std::string &utf8);
// From now on MessageBoxA fails (returns 0) as where no system box can be
// shown, until the next Enable.
void RefuseMessageBoxes(bool refuse);

} // namespace qplat::headless
