// Window classes and windows: creation and destruction, window longs,
// showing, geometry, titles and activation.
#include "platform/emulation/user_internal.h"
#include "base/environment.h"
#include "platform/emulation/dc_internal.h"
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qplat {

namespace {

// Null until CurrentDisplay first needs it; DisplayIfCreated looks at it without creating one.
std::unique_ptr<Display> TheDisplay;

// Window classes are found whatever the case of their names.
std::string ClassKey(const char *name) { return AsciiLower(name ? name : ""); }

// Built on first use, so back ends can also be registered from static initialisers, whatever order
// those run in.
std::vector<DisplayBackEnd> &BackEnds() {
  static std::vector<DisplayBackEnd> backEnds;
  return backEnds;
}

// The back end of that name made into a display, or null with the reason.
std::unique_ptr<Display> Make(const char *name, std::string *error) {
  const DisplayBackEnd *b = FindDisplayBackEnd(name);
  if (!b) {
    *error = std::string("this program has no ") + (std::strcmp(name, "sdl") == 0 ? "SDL" : name) + " display";
    return nullptr;
  }
  // The Available test is optional: a back end without one goes straight to Create, which reports
  // its own failure through error.
  if (b->Available && !b->Available()) {
    *error = std::string("the ") + name + " display cannot run here";
    return nullptr;
  }
  return b->Create(error);
}

// The last resort, so it never returns null: without a headless back end the process ends with
// status 1.
std::unique_ptr<Display> Headless() {
  std::string error;
  if (auto d = Make("headless", &error)) return d;
  std::fprintf(stderr, "quorlin: %s\n", error.c_str());
  std::exit(1);
}

// "headless", "sdl" (the default) or "auto" (SDL, else headless with a note).
std::unique_ptr<Display> ChooseDisplay() {
  const TDisplayChoice choice = DisplayChoice();
  if (choice == TDisplayChoice::Headless) return Headless();
  std::string error;
  if (auto sdl = Make("sdl", &error)) return sdl;
  // Reached only after SDL has failed. The reason from Make goes into the note, and a choice other
  // than Auto ends the process below.
  if (choice == TDisplayChoice::Auto) {
    std::fprintf(stderr, "quorlin: no display (%s); running on the headless display\n", error.c_str());
    return Headless();
  }
  std::fprintf(stderr, "quorlin: cannot open a display: %s\n"
                       "quorlin: set QUORLIN_DISPLAY=auto to fall back to the headless display\n",
               error.c_str());
  std::exit(1);
}

} // namespace

void RegisterDisplayBackEnd(const DisplayBackEnd &backEnd) { BackEnds().push_back(backEnd); }

// The first back end registered under a name wins. The pointer leads into the vector, so a later
// registration can invalidate it.
const DisplayBackEnd *FindDisplayBackEnd(const std::string &name) {
  for (const DisplayBackEnd &b : BackEnds())
    if (name == b.Name) return &b;
  return nullptr;
}

// The first call also publishes the screen size and DPI, so code that reads those has to come
// through here beforehand, as GetDC does.
Display &CurrentDisplay() {
  if (!TheDisplay) {
    TheDisplay = ChooseDisplay();
    int w = 0, h = 0;
    TheDisplay->ScreenSize(w, h);
    SetScreenSize(w, h);
    SetScreenDpi(TheDisplay->Dpi());
  }
  return *TheDisplay;
}

Display *DisplayIfCreated() { return TheDisplay.get(); }

// The previous display is destroyed by the assignment. Passing null keeps the last screen size and
// DPI, and the next CurrentDisplay call chooses a display afresh.
void ReplaceDisplay(std::unique_ptr<Display> display) {
  TheDisplay = std::move(display);
  if (TheDisplay) {
    int w = 0, h = 0;
    TheDisplay->ScreenSize(w, h);
    SetScreenSize(w, h);
    SetScreenDpi(TheDisplay->Dpi());
  }
}

UserState &User() {
  static UserState state;
  return state;
}

std::vector<WindowRec *> AllWindows() {
  std::vector<WindowRec *> all;
  for (auto &[h, w] : User().Windows) all.push_back(w.get());
  return all;
}

HWND ActiveWindow() { return User().Active; }

HWND CaptureWindow() { return User().Capture; }

// A captured pointer counts as held even with no button down.
bool PointerHeld() {
  const UserState &u = User();
  return u.Capture || u.ButtonDown[0] || u.ButtonDown[1] || u.ButtonDown[2];
}

POINT LastPointerPos() { return User().Cursor; }

HCURSOR CurrentCursorHandle() { return User().CurrentCursor; }

void QueueInput(const InputEvent &event) { User().Input.push_back(event); }

// Counts raw input and posted messages; timers and pending update regions don't make it true.
bool InputWaiting() { return !User().Input.empty() || !User().Posted.empty(); }

// Drops the windows without sending them any message. The display is told while the records still
// exist, and is not created just for this.
void ResetUser() {
  UserState &u = User();
  if (TheDisplay)
    for (auto &[h, w] : u.Windows) TheDisplay->WindowDestroyed(*w);
  uintptr_t next = u.NextHandle;
  u.Windows.clear();
  u.Classes.clear();
  u.Posted.clear();
  u.Input.clear();
  u.InputMessages.clear();
  u.Timers.clear();
  u.QuitPosted = false;
  u.QuitCode = 0;
  u.Active = u.Capture = nullptr;
  u.Cursor = POINT{0, 0};
  u.CurrentCursor = nullptr;
  std::memset(u.KeyDown, 0, sizeof u.KeyDown);
  std::memset(u.ButtonDown, 0, sizeof u.ButtonDown);
  u.LastClickWindow = nullptr;
  u.LastClickButton = -1;
  u.LastWasDouble = false;
  // Raised, not zeroed, so that a screen DC still holding a composed picture sees that it is out
  // of date.
  u.ScreenGeneration++;
  u.NextHandle = next; // handles are never reused, not even across resets
}

// The record belongs to the window map and is freed when DestroyWindow erases it. Any SendMessageA
// can lead there, so callers look the handle up again after sending instead of keeping the
// pointer. During WM_DESTROY and WM_NCDESTROY the record can still be found.
WindowRec *FindWindowRec(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto &ws = User().Windows;
  auto it = ws.find(hwnd);
  return it == ws.end() ? nullptr : it->second.get();
}

// Lowest first: painting runs forward through the list, while hit tests and the choice of the next
// active window run backward from the topmost.
std::vector<WindowRec *> WindowsByZ() {
  std::vector<WindowRec *> list;
  for (auto &[h, w] : User().Windows) list.push_back(w.get());
  std::sort(list.begin(), list.end(), [](WindowRec *a, WindowRec *b) { return a->Z < b->Z; });
  return list;
}

static bool Shows(const WindowRec &w) { return w.Visible && !w.Minimized && !w.Destroying; }

WindowRec *WindowAt(int x, int y) {
  std::vector<WindowRec *> list = WindowsByZ();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    WindowRec *w = *it;
    // Right and bottom edges are outside: a window from 100 to 740 is hit at x 739 but not at 740.
    if (Shows(*w) && x >= w->Rect.left && x < w->Rect.right && y >= w->Rect.top && y < w->Rect.bottom) return w;
  }
  return nullptr;
}

static void Raise(WindowRec &w) {
  // A window that took the latest Z is already on top. With NextZ at 8, a window at 7 stays as it
  // is, while one at 5 gets 8 and NextZ becomes 9.
  if (w.Z + 1 == User().NextZ) return;
  w.Z = User().NextZ++;
  User().ScreenGeneration++;
}

static void ActivateAs(HWND hwnd, WORD how) {
  UserState &u = User();
  if (hwnd == u.Active) return;
  HWND old = u.Active;
  // Set before any message goes out, so handlers that ask for the active window see the new one.
  // The old window hears first, then the new one is raised and told. A null hwnd just deactivates
  // the old window.
  u.Active = hwnd;
  if (WindowRec *o = FindWindowRec(old))
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->Minimized ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
  if (u.Active != hwnd) return; // the handler moved activation on
  if (WindowRec *n = FindWindowRec(hwnd)) {
    Raise(*n);
    CurrentDisplay().Raised(*n);
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, n->Minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
}

void Activate(HWND hwnd) { ActivateAs(hwnd, WA_ACTIVE); }
void ActivateByClick(HWND hwnd) { ActivateAs(hwnd, WA_CLICKACTIVE); }

// The window that takes over when the active one goes away: the topmost other
// window still showing, or none.
static HWND NextToActivate(HWND leaving) {
  std::vector<WindowRec *> list = WindowsByZ();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->Handle != leaving && Shows(**it)) return (*it)->Handle;
  return nullptr;
}

// Takes over a change that came from the display, which is why RectChanged isn't called back. An
// unchanged rectangle ends here, so repeated reports send no further messages.
void WindowRectFromDisplay(HWND hwnd, const RECT &r) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) return;
  bool moved = r.left != w->Rect.left || r.top != w->Rect.top;
  bool sized = r.right - r.left != w->Width() || r.bottom - r.top != w->Height();
  if (!moved && !sized) return;
  w->Rect = r;
  User().ScreenGeneration++;
  if (sized) {
    // Buffers and update region are brought up to date before WM_SIZE, so the handler can draw at
    // the new size at once. Going from 100,100,740,580 to 120,100,760,580 is a pure move and skips
    // this.
    ResizeBuffers(*w);
    InvalidateAll(*w);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
  }
  if (moved && FindWindowRec(hwnd)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
}

void MinimizedFromDisplay(HWND hwnd, bool minimized) {
  WindowRec *w = FindWindowRec(hwnd);
  // Reporting the same state twice does nothing, so it doesn't matter if both the display and
  // ShowWindow announce one change.
  if (!w || w->Minimized == minimized) return;
  w->Minimized = minimized;
  User().ScreenGeneration++;
  if (!minimized) InvalidateAll(*w);
  SendMessageA(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
               minimized ? 0 : MAKELPARAM(w->Width(), w->Height()));
  // Minimizing the active window hands activation to the topmost other one still showing, or to
  // none.
  if (minimized && User().Active == hwnd) Activate(NextToActivate(hwnd));
}

} // namespace qplat

using namespace qplat;

ATOM RegisterClassA(const WNDCLASSA *wc) {
  // The class needs a real, non-empty name; an integer atom in its place is refused, here as well
  // as in CreateWindowExA.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = ClassKey(wc->lpszClassName);
  auto &classes = User().Classes;
  if (classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass c;
  c.Name = wc->lpszClassName;
  c.Style = wc->style;
  c.Proc = wc->lpfnWndProc;
  c.Icon = wc->hIcon;
  c.Cursor = wc->hCursor;
  classes[key] = c;
  // Non-zero to signal success: the first class gives 0xC001. Windows are created by class name,
  // not by this number.
  return static_cast<ATOM>(0xC000 + (classes.size() & 0x3FFF));
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) return FALSE;
  std::string key = ClassKey(className);
  // Windows carry their own copy of the class, so use is found by comparing folded names across
  // all windows.
  for (auto &[h, w] : User().Windows)
    if (ClassKey(w->Class.Name.c_str()) == key) return FALSE; // still in use
  return User().Classes.erase(key) ? TRUE : FALSE;
}

// The record is complete, in the window map and known to the display before the first message,
// because the window procedure may call back with the new handle. Showing comes last, after
// WM_NCCREATE and WM_CREATE have both accepted the window.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  UserState &u = User();
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto cls = u.Classes.find(ClassKey(className));
  if (cls == u.Classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (parent && !FindWindowRec(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Display &display = CurrentDisplay();
  // A default x overrides y as well: CW_USEDEFAULT with y 5 places the window at 100,100. Width
  // and height work the same way.
  if (x == CW_USEDEFAULT) x = y = 100;
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  // The limit keeps both sizes within the 16-bit halves of the WM_SIZE parameter.
  width = std::clamp(width, 0, 32767);
  height = std::clamp(height, 0, 32767);

  auto rec = std::make_unique<WindowRec>();
  u.NextHandle += 4;
  rec->Handle = reinterpret_cast<HWND>(u.NextHandle);
  // Copied, so the window doesn't depend on the entry in the class map.
  rec->Class = cls->second;
  rec->Proc = cls->second.Proc;
  // These two states live in Visible and Minimized, and ReadLong adds their bits back. ShowWindow
  // sets them at the end of creation.
  rec->Style = style & ~(WS_VISIBLE | WS_MINIMIZE);
  rec->ExStyle = exStyle;
  rec->Parent = parent;
  rec->Title = title ? title : "";
  rec->Rect = RECT{x, y, x + width, y + height};
  rec->Z = u.NextZ++;
  rec->Icon = cls->second.Icon;
  ResizeBuffers(*rec);
  HWND hwnd = rec->Handle;
  // Stays valid after the move below, since moving a unique_ptr doesn't move the record it owns.
  WindowRec &w = *rec;
  u.Windows[hwnd] = std::move(rec);
  display.WindowCreated(w);
  if (w.Icon) display.IconChanged(w);

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  // The handlers get the style as the caller passed it, including the bits stripped from the
  // record.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Creation is refused by 0 from WM_NCCREATE or -1 from WM_CREATE. If the window was destroyed
  // during WM_NCCREATE, the lookup skips WM_CREATE and the test after this block returns null.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      (FindWindowRec(hwnd) && SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!FindWindowRec(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  UserState &u = User();
  WindowRec *w = FindWindowRec(hwnd);
  if (!w || w->Destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Set first, so that a handler calling DestroyWindow again during the messages below fails
  // instead of recursing. It also takes the window out of hit tests and composition.
  w->Destroying = true;
  if (u.Capture == hwnd) ReleaseCapture();
  if ((w = FindWindowRec(hwnd)) && w->Visible) {
    w->Visible = false;
    u.ScreenGeneration++;
    CurrentDisplay().VisibilityChanged(*w);
  }
  // Activation moves on while the record still exists, so the leaving window still receives its
  // WM_ACTIVATE.
  if (u.Active == hwnd) Activate(NextToActivate(hwnd));
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);

  // The clean-up follows the last messages, so it also removes what their handlers posted or
  // started for this window.
  auto forThis = [hwnd](const MSG &m) { return m.hwnd == hwnd; };
  u.Posted.erase(std::remove_if(u.Posted.begin(), u.Posted.end(), forThis), u.Posted.end());
  u.InputMessages.erase(std::remove_if(u.InputMessages.begin(), u.InputMessages.end(), forThis),
                        u.InputMessages.end());
  u.Timers.erase(std::remove_if(u.Timers.begin(), u.Timers.end(), [hwnd](const Timer &t) { return t.Window == hwnd; }),
                 u.Timers.end());
  // Checked again because the handlers could have made this window active or captured the pointer
  // once more.
  if (u.Active == hwnd) u.Active = nullptr;
  if (u.Capture == hwnd) u.Capture = nullptr;
  if (u.LastClickWindow == hwnd) u.LastClickWindow = nullptr;
  // Windows that name this one as parent are not destroyed with it; they merely lose the parent.
  for (auto &[h, other] : u.Windows)
    if (other->Parent == hwnd) other->Parent = nullptr;
  auto it = u.Windows.find(hwnd);
  if (it != u.Windows.end()) {
    // The display gets the record by reference, so it must be told before the erase frees it.
    CurrentDisplay().WindowDestroyed(*it->second);
    u.Windows.erase(it);
  }
  u.ScreenGeneration++;
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindowRec(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  WindowRec *w = FindWindowRec(hwnd);
  return w && w->Visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  WindowRec *w = FindWindowRec(hwnd);
  return w && w->Minimized ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) return 0;
  switch (msg) {
  case WM_NCCREATE:
    return TRUE;
  case WM_MOUSEACTIVATE:
    return MA_ACTIVATE;
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_SYSCOMMAND:
    // The low four bits of a system command are reserved for the system, so they are masked off:
    // 0xF063 is treated as SC_CLOSE, 0xF060.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      break;
    }
    return 0;
  case WM_SYSKEYDOWN:
    // Bit 29 says that Alt is down. Alt+F4 goes through SC_CLOSE and WM_CLOSE, so a window
    // procedure can step in at either before DestroyWindow is reached.
    if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  // Draws nothing, but BeginPaint clears the update region; otherwise the window would stay due
  // for painting.
  case WM_PAINT: {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_ERASEBKGND:
    return 0;
  case WM_SETCURSOR:
    if (w->Class.Cursor) {
      SetCursor(w->Class.Cursor);
      return TRUE;
    }
    return FALSE;
  }
  return 0;
}

static bool ReadLong(WindowRec *w, int index, LONG_PTR &out) {
  switch (index) {
  case GWL_STYLE:
    // Visibility and minimizing are merged in from their flags. The cast to LONG makes a style
    // with the top bit set negative in a wider LONG_PTR.
    out = static_cast<LONG>(w->Style | (w->Visible ? WS_VISIBLE : 0) | (w->Minimized ? WS_MINIMIZE : 0));
    return true;
  case GWL_EXSTYLE:
    out = static_cast<LONG>(w->ExStyle);
    return true;
  case GWLP_USERDATA:
    out = w->UserData;
    return true;
  case GWL_WNDPROC:
    out = reinterpret_cast<LONG_PTR>(w->Proc);
    return true;
  }
  return false;
}

// WS_VISIBLE and WS_MINIMIZE follow ShowWindow; setting them here changes nothing.
static LONG_PTR WriteLong(HWND hwnd, int index, LONG_PTR value) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  // Doubles as the index check: an index ReadLong doesn't know ends here, so the switch below
  // needs no default.
  if (!ReadLong(w, index, old)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // An old value of 0 is a valid result, so the error is cleared to let the caller tell it from a
  // failure.
  SetLastError(0);
  switch (index) {
  case GWL_STYLE:
    w->Style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
    CurrentDisplay().StyleChanged(*w);
    break;
  case GWL_EXSTYLE:
    w->ExStyle = static_cast<DWORD>(value);
    CurrentDisplay().StyleChanged(*w);
    break;
  case GWLP_USERDATA:
    w->UserData = value;
    break;
  case GWL_WNDPROC:
    // Replaces the procedure of this window only; the class and its other windows keep theirs.
    w->Proc = reinterpret_cast<WNDPROC>(value);
    break;
  }
  return old;
}

// The result is cut to the width of LONG; the Ptr forms carry pointers and procedures whole.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return static_cast<LONG>(WriteLong(hwnd, index, value)); }

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return WriteLong(hwnd, index, value); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR v = 0;
  if (!ReadLong(w, index, v)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return v;
}

// Returns whether the window was visible before, not whether the command worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  UserState &u = User();
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = w->Visible ? TRUE : FALSE;
  bool wasMinimized = w->Minimized;
  Display &display = CurrentDisplay();
  switch (cmd) {
  case SW_HIDE:
    if (!w->Visible) return wasVisible;
    w->Visible = false;
    u.ScreenGeneration++;
    display.VisibilityChanged(*w);
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    // Visible is already false here, so the hidden window can't be chosen again as the next active
    // one.
    if (u.Active == hwnd) Activate(NextToActivate(hwnd));
    return wasVisible;
  case SW_MINIMIZE:
  case SW_SHOWMINIMIZED:
  case SW_SHOWMINNOACTIVE:
    if (wasMinimized) return wasVisible;
    // A hidden window is first shown without activation. Its messages may destroy it, hence the
    // lookup that follows.
    if (!wasVisible) ShowWindow(hwnd, SW_SHOWNA);
    // Minimised only once the system says so: where nothing can minimise (no
    // window manager, or one without iconify) the window stays on screen and
    // keeps its focus and input.
    if ((w = FindWindowRec(hwnd)) && display.Minimize(*w)) MinimizedFromDisplay(hwnd, true);
    return wasVisible;
  // Every command not handled above shows the window and ends a minimized state; SW_SHOWNA and
  // SW_SHOWNOACTIVATE leave activation and order alone.
  default: {
    bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
    w->Visible = true;
    w->Minimized = false;
    if (!wasVisible || wasMinimized) InvalidateAll(*w);
    // Needed besides Activate, which returns at once for a window that is already active and so
    // wouldn't raise it.
    if (activate) Raise(*w);
    u.ScreenGeneration++;
    display.VisibilityChanged(*w);
    if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if ((w = FindWindowRec(hwnd)) && wasMinimized)
      SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->Width(), w->Height()));
    if (activate && FindWindowRec(hwnd)) Activate(hwnd);
    return wasVisible;
  }
  }
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r = w->Rect;
  // The move keeps the size, and the resize then measures from the moved corner. From
  // 100,100,740,580, a call with 0,0 and 320 by 200 goes through 0,0,640,480 to 0,0,320,200.
  if (!(flags & SWP_NOMOVE)) {
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::clamp(cx, 0, 32767);
    r.bottom = r.top + std::clamp(cy, 0, 32767);
  }
  bool moved = r.left != w->Rect.left || r.top != w->Rect.top;
  bool sized = r.right - r.left != w->Width() || r.bottom - r.top != w->Height();
  if (moved || sized) {
    // ResizeBuffers reads the size from Rect, so this assignment must come before it.
    w->Rect = r;
    if (sized) ResizeBuffers(*w);
    User().ScreenGeneration++;
    CurrentDisplay().RectChanged(*w);
    // SWP_NOREDRAW skips just this invalidation; the buffers are still resized and WM_SIZE is
    // still sent.
    if (sized && !(flags & SWP_NOREDRAW)) InvalidateAll(*w);
    if (sized) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    if (moved && FindWindowRec(hwnd)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  }
  // The size and move handlers may have destroyed the window. The geometry was applied by then, so
  // the call still succeeds.
  if (!(w = FindWindowRec(hwnd))) return TRUE;
  // HWND_TOP is the null handle, so leaving after null without SWP_NOZORDER raises the window.
  // Other values don't change the order.
  if (!(flags & SWP_NOZORDER) && after == HWND_TOP) {
    Raise(*w);
    CurrentDisplay().Raised(*w);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  else if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  else if (!(flags & SWP_NOACTIVATE) && w->Visible && !w->Minimized) Activate(hwnd);
  return TRUE;
}

// The null insert-after handle has no effect because SWP_NOZORDER is set.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->Rect;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    // The client area is as large as the window itself, with its origin moved to 0,0; no frame is
    // subtracted.
    return FALSE;
  }
  *rect = RECT{0, 0, w->Width(), w->Height()};
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->Title = text ? text : "";
  CurrentDisplay().TitleChanged(*w);
  return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int max) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w || !text || max <= 0) return 0;
  // One byte is kept for the terminator: the title Settings with max 4 yields Set and returns 3.
  size_t n = std::min(w->Title.size(), static_cast<size_t>(max - 1));
  std::memcpy(text, w->Title.data(), n);
  text[n] = 0;
  return static_cast<int>(n);
}

HWND GetActiveWindow() { return User().Active; }

// Null comes back both on failure and when no window was active before. A null hwnd is allowed and
// leaves no window active.
HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !FindWindowRec(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = User().Active;
  Activate(hwnd);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  // Raised here because Activate does nothing for a window that is already active but may lie
  // below others.
  Raise(*w);
  CurrentDisplay().Raised(*w);
  Activate(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return User().Active; }

HWND SetParent(HWND child, HWND parent) {
  WindowRec *w = FindWindowRec(child);
  if (!w || (parent && !FindWindowRec(parent)) || parent == child) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = w->Parent;
  // Only the link is stored: position, order and visibility stay as they are, and DestroyWindow
  // clears it when the parent goes.
  w->Parent = parent;
  return old;
}

// Focus is not tracked separately: the active window is the one with focus.
HWND GetFocus() { return User().Active; }

HWND SetFocus(HWND hwnd) {
  HWND old = User().Active;
  // A null or unknown handle is ignored, so unlike SetActiveWindow this can't clear activation.
  if (hwnd && FindWindowRec(hwnd)) Activate(hwnd);
  return old;
}
