// The window layer's own records, shared by the user_*.cpp files: window
// classes, timers, the window manager's state and the message queue's
// helpers. Display back ends see only display.h.
#pragma once

#include "platform/emulation/display.h"

#include <deque>
#include <functional>
#include <map>

namespace qplat {

struct Timer {
  HWND Window = nullptr;
  UINT_PTR Id = 0;
  UINT Interval = 0;
  DWORD Due = 0;
  TIMERPROC Proc = nullptr;
};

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

// Top-level windows, bottom of the stack first.
std::vector<WindowRec *> WindowsByZ();
// Topmost visible, not minimised window containing the screen point.
WindowRec *WindowAt(int x, int y);

// Painting: marks a window's back-buffer area for the next flush.
void MarkDirty(WindowRec &w, const RECT &area);
// After a resize: the buffers follow the rectangle, old pixels kept top-left.
void ResizeBuffers(WindowRec &w);
void InvalidateAll(WindowRec &w);

void ActivateByClick(HWND hwnd);

// Turns queued input into messages; used by the queue readers.
bool NextInputMessage(MSG &out, HWND filter, UINT first, UINT last, bool remove);
bool MessageMatches(const MSG &m, HWND filter, UINT first, UINT last);

// The program's own file, and whether a module handle names it.
std::string SelfPath();
bool IsSelfModule(HMODULE module);

// Picks the largest image of an .ico or .cur file; false for a file it cannot read.
bool DecodeIconFile(const uint8_t *data, size_t size, IconImage &out, std::string *error);

} // namespace qplat
