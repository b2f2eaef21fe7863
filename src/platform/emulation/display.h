// The contract between the Linux window layer and its displays: what a
// display back end implements (Display), how it registers itself (as SDL's
// video bootstraps: a name, whether it can run, how to make one), and the
// few calls it makes into the window layer. Everything else of the window
// layer is its own (user_internal.h).
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qplat {

// A window class as RegisterClassA gave it.
struct WindowClass {
  std::string Name;
  UINT Style = 0;
  WNDPROC Proc = nullptr;
  HICON Icon = nullptr;
  HCURSOR Cursor = nullptr;
};

// One window. Its rectangle is in screen coordinates and is also its client
// area: our windows draw no frame of their own.
struct WindowRec {
  HWND Handle = nullptr;
  WindowClass Class;
  WNDPROC Proc = nullptr;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  LONG_PTR UserData = 0;
  HWND Parent = nullptr;
  std::string Title;
  RECT Rect{};
  bool Visible = false;
  bool Minimized = false;
  bool Destroying = false;
  uint64_t Z = 0; // stacking order: larger is nearer the viewer
  HICON Icon = nullptr;

  // Drawing goes to Back; Front is what the display shows. Both top-down,
  // Width() x Height() pixels 0x00RRGGBB.
  std::vector<uint32_t> Back, Front;
  int BufW = 0, BufH = 0;
  bool Dirty = false;
  RECT DirtyRect{};

  bool HasUpdate = false;
  RECT Update{};
  bool Erase = false;
  bool PaintSuppressed = false; // its paint handler left the region; wait for a new invalidation

  void *Native = nullptr; // backend's window

  int Width() const { return Rect.right - Rect.left; }
  int Height() const { return Rect.bottom - Rect.top; }
};

// Input as it comes from the display, in screen coordinates. It becomes a
// window message when the program reads its queue.
struct InputEvent {
  enum Kind { MouseMove, Button, Wheel, Key, Text, AppDeactivate, Activate, CloseRequest } Type = MouseMove;
  int X = 0, Y = 0;
  int ButtonIndex = 0; // 0 left, 1 right, 2 middle
  bool Down = false;
  int Delta = 0;
  UINT VirtualKey = 0;
  char32_t Char = 0; // Text: one typed character, as the keyboard layout made it
  HWND Window = nullptr; // the window the display reported the event for, if any
  DWORD Time = 0;
};

class Display {
public:
  virtual ~Display() = default;
  virtual bool IsHeadless() const = 0;
  virtual void ScreenSize(int &width, int &height) = 0;
  // The desktop's pixels per inch (96 at 100 %).
  virtual int Dpi() { return 96; }
  // True when the display reports typed characters itself (Text events, from
  // the desktop's keyboard layout); key translation then adds only control
  // characters, so a printable key never types twice.
  virtual bool DeliversText() const { return false; }
  virtual DWORD Ticks() = 0;
  virtual void Sleep(DWORD ms) = 0;

  virtual void WindowCreated(WindowRec &w) = 0;
  virtual void WindowDestroyed(WindowRec &w) = 0;
  virtual void StyleChanged(WindowRec &w) = 0;
  virtual void VisibilityChanged(WindowRec &w) = 0;
  virtual void RectChanged(WindowRec &w) = 0;
  virtual void TitleChanged(WindowRec &w) = 0;
  virtual void IconChanged(WindowRec &w) = 0;
  virtual void Raised(WindowRec &w) = 0;
  // Front of w was updated inside area (window coordinates, right/bottom exclusive).
  virtual void Present(WindowRec &w, const RECT &area) = 0;

  // Moves what the display has into the input queue; never blocks.
  virtual void Pump() = 0;
  // Blocks until input may have arrived or timeoutMs passed (INFINITE-like
  // 0xFFFFFFFF for no timeout). Returns false when nothing will ever come.
  virtual bool Wait(DWORD timeoutMs) = 0;
  // Called by PeekMessageA when it finds nothing.
  virtual void PollIdle() = 0;

  // The program asks for a shown window to be minimised. True when the
  // display did it at once; false when the system decides (a window manager)
  // and reports it through MinimizedFromDisplay if and when it does.
  virtual bool Minimize(WindowRec &w) = 0;
  // The program holds the mouse capture (SetCapture) or gave it up.
  virtual void MouseCapture(bool captured) {}
  virtual void SetCursor(HCURSOR cursor) = 0;
  virtual POINT CursorPos() = 0;
  virtual void SetCursorPos(int x, int y) = 0;
  // A system message box; false when none could be shown.
  virtual bool ShowMessage(const std::string &text, const std::string &caption) = 0;
  // Hands a link target to the desktop; returns false on failure.
  virtual bool OpenTarget(const std::string &target) = 0;
  // The desktop's clipboard as UTF-8 text. A display without one keeps the
  // text for the program itself.
  virtual void SetClipboardText(const std::string &utf8) { KeptClipboard = utf8; }
  virtual std::string ClipboardText() { return KeptClipboard; }

private:
  std::string KeptClipboard;
};

// A display back end. Each is a library of its own (platform/sdl2,
// platform/headless) that registers itself when a program linking it starts;
// a program without any (the book tool) opens no window.
struct DisplayBackEnd {
  const char *Name; // as QUORLIN_DISPLAY names it: "sdl", "headless"
  // Whether it can run here at all; Create still may fail.
  bool (*Available)();
  // A display, or null with the reason in error.
  std::unique_ptr<Display> (*Create)(std::string *error);
  // A message box without a window of ours; null when the back end has none.
  bool (*MessageBox)(const std::string &text, const std::string &caption) = nullptr;
};
void RegisterDisplayBackEnd(const DisplayBackEnd &backEnd);
// The back end of that name, null when the program has none.
const DisplayBackEnd *FindDisplayBackEnd(const std::string &name);

// The display chosen at first use (QUORLIN_DISPLAY) or by headless::Enable.
Display &CurrentDisplay();
Display *DisplayIfCreated();
void ReplaceDisplay(std::unique_ptr<Display> display);

// What a back end asks of the window layer.
WindowRec *FindWindowRec(HWND hwnd);
// Every window, in the order they were made.
std::vector<WindowRec *> AllWindows();
HWND ActiveWindow();
// The window holding the mouse capture (SetCapture), if any.
HWND CaptureWindow();
// The pointer is held: captured (SetCapture) or a button down.
bool PointerHeld();
// Where the window layer last saw the pointer.
POINT LastPointerPos();
// The cursor the program set last.
HCURSOR CurrentCursorHandle();
// Input for the program's queue, and whether any input or posted message waits.
void QueueInput(const InputEvent &event);
bool InputWaiting();
// Drops every window, class, message and timer without calling anything.
void ResetUser();

// The screen as our windows show it (black where none), top-down.
void ComposeScreen(std::vector<uint32_t> &pixels, int width, int height);
// Pushes a window's (every window's) dirty back-buffer area to its front and the display.
void FlushWindow(WindowRec &w);
void FlushAll();
// Activation, shared by ShowWindow, DestroyWindow, clicks and the display.
void Activate(HWND hwnd);
// The display moved, resized, minimised or restored a window on its own (the
// user, through the window manager).
void WindowRectFromDisplay(HWND hwnd, const RECT &rect);
void MinimizedFromDisplay(HWND hwnd, bool minimized);

// Starts the desktop's opener on one target, detached; false if it could not run.
bool LaunchOpener(const std::string &target);

// Pictures of cursors and icons decoded from .cur/.ico resources.
struct IconImage {
  int Width = 0, Height = 0;
  int HotX = 0, HotY = 0;
  std::vector<uint32_t> Argb; // top-down, 0xAARRGGBB
};
// The picture behind a cursor or icon handle; nullptr for system cursors.
const IconImage *IconImageOf(void *handle);
// For system cursors: 0 arrow, 1 hand, 2 I-beam, 3 wait, 4 cross, 5 move; -1 otherwise.
int SystemCursorOf(void *handle);

} // namespace qplat
