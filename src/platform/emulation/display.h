// Inside the window half of the Linux layer: the window records, the message
// queue shared by the user_*.cpp files, and the display backends (SDL2 for
// real windows, headless for tests) behind one interface.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qplat {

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
  enum Kind { MouseMove, Button, Wheel, Key, AppDeactivate, Activate, CloseRequest } Type = MouseMove;
  int X = 0, Y = 0;
  int ButtonIndex = 0; // 0 left, 1 right, 2 middle
  bool Down = false;
  int Delta = 0;
  UINT VirtualKey = 0;
  HWND Window = nullptr; // the window the display reported the event for, if any
  DWORD Time = 0;
};

struct Timer {
  HWND Window = nullptr;
  UINT_PTR Id = 0;
  UINT Interval = 0;
  DWORD Due = 0;
  TIMERPROC Proc = nullptr;
};

class Display {
public:
  virtual ~Display() = default;
  virtual bool IsHeadless() const = 0;
  virtual void ScreenSize(int &width, int &height) = 0;
  // The desktop's pixels per inch (96 at 100 %).
  virtual int Dpi() { return 96; }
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

// The display chosen at first use (QUORLIN_DISPLAY) or by headless::Enable.
Display &CurrentDisplay();
Display *DisplayIfCreated();
void ReplaceDisplay(std::unique_ptr<Display> display);

// The display back ends, each a library of its own (platform/sdl2,
// platform/headless), fill this in when a program that links them starts; a
// program without them (the book tool) opens no window.
struct DisplayBackEnds {
  std::unique_ptr<Display> (*MakeSdl)(std::string *error) = nullptr;
  // An SDL message box without a display of ours; false if none could be shown.
  bool (*SdlMessageBox)(const std::string &text, const std::string &caption) = nullptr;
  std::unique_ptr<Display> (*MakeHeadless)(int width, int height) = nullptr;
};
DisplayBackEnds &BackEnds();

// Defined by the back ends.
std::unique_ptr<Display> MakeSdlDisplay(std::string *error);
bool ShowSdlMessageBox(const std::string &text, const std::string &caption);
std::unique_ptr<Display> MakeHeadlessDisplay(int width, int height);

// State of the window manager, one per process (one GUI thread).
struct UserState {
  std::map<std::string, WindowClass> Classes; // by lower-cased name
  std::map<HWND, std::unique_ptr<WindowRec>> Windows;
  uintptr_t NextHandle = 0x10010;
  uint64_t NextZ = 1;

  std::deque<MSG> Posted;
  std::deque<InputEvent> Input;
  std::deque<MSG> InputMessages; // input already turned into messages, not yet read
  bool QuitPosted = false;
  int QuitCode = 0;
  std::vector<Timer> Timers;
  UINT_PTR NextTimerId = 0x7F00;

  HWND Active = nullptr;
  HWND Capture = nullptr;
  POINT Cursor{};
  HCURSOR CurrentCursor = nullptr;
  uint8_t KeyDown[256] = {};
  bool ButtonDown[3] = {};
  // Double-click detection.
  HWND LastClickWindow = nullptr;
  int LastClickButton = -1;
  DWORD LastClickTime = 0;
  POINT LastClickPos{};
  bool LastWasDouble = false;

  uint64_t ScreenGeneration = 1; // bumped whenever what the screen shows may change
};

UserState &User();
// Drops every window, class, message and timer without calling anything.
void ResetUser();

WindowRec *FindWindowRec(HWND hwnd);
// Top-level windows, bottom of the stack first.
std::vector<WindowRec *> WindowsByZ();
// Topmost visible, not minimised window containing the screen point.
WindowRec *WindowAt(int x, int y);

// The screen as our windows show it (black where none), top-down.
void ComposeScreen(std::vector<uint32_t> &pixels, int width, int height);

// Painting: pushes a window's dirty back-buffer area to its front and the display.
void MarkDirty(WindowRec &w, const RECT &area);
void FlushWindow(WindowRec &w);
void FlushAll();
// After a resize: the buffers follow the rectangle, old pixels kept top-left.
void ResizeBuffers(WindowRec &w);
void InvalidateAll(WindowRec &w);

// Activation, shared by ShowWindow, DestroyWindow, clicks and the display.
void Activate(HWND hwnd);
void ActivateByClick(HWND hwnd);
// The display moved, resized, minimised or restored a window on its own (the
// user, through the window manager).
void WindowRectFromDisplay(HWND hwnd, const RECT &rect);
void MinimizedFromDisplay(HWND hwnd, bool minimized);

// Turns queued input into messages; used by the queue readers.
bool NextInputMessage(MSG &out, HWND filter, UINT first, UINT last, bool remove);
bool MessageMatches(const MSG &m, HWND filter, UINT first, UINT last);

// The program's own file, and whether a module handle names it.
std::string SelfPath();
bool IsSelfModule(HMODULE module);

// Starts the desktop's opener on one target, detached; false if it could not run.
bool LaunchOpener(const std::string &target);

// Pictures of cursors and icons decoded from .cur/.ico resources.
struct IconImage {
  int Width = 0, Height = 0;
  int HotX = 0, HotY = 0;
  std::vector<uint32_t> Argb; // top-down, 0xAARRGGBB
};
// Picks the largest image of an .ico or .cur file; false for a file it cannot read.
bool DecodeIconFile(const uint8_t *data, size_t size, IconImage &out, std::string *error);
// The picture behind a cursor or icon handle; nullptr for system cursors.
const IconImage *IconImageOf(void *handle);
// For system cursors: 0 arrow, 1 hand, 2 I-beam, 3 wait, 4 cross, 5 move; -1 otherwise.
int SystemCursorOf(void *handle);

} // namespace qplat
