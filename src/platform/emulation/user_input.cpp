// Input from the display becomes window messages here, one event at a time
// and only when the program reads its queue, so that a capture or an
// activation made while handling one event applies to the next.
#include "platform/emulation/user_internal.h"
#include "platform/freetype/codepage.h"

#include <cstdlib>

namespace qplat {

static WPARAM MouseKeys() {
  const UserState &u = User();
  WPARAM k = 0;
  if (u.ButtonDown[0]) k |= MK_LBUTTON;
  if (u.ButtonDown[1]) k |= MK_RBUTTON;
  if (u.ButtonDown[2]) k |= MK_MBUTTON;
  if (u.KeyDown[VK_SHIFT]) k |= MK_SHIFT;
  if (u.KeyDown[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

// Client coordinates as two unsigned 16-bit words: a position left of or
// above the window arrives as 65536 minus the distance.
static LPARAM ClientPoint(const WindowRec &w, int x, int y) {
  int cx = x - w.Rect.left, cy = y - w.Rect.top;
  return MAKELPARAM(static_cast<WORD>(cx & 0xFFFF), static_cast<WORD>(cy & 0xFFFF));
}

// Where mouse input goes: the capturing window, else the window the display
// named, else the topmost window under the point.
static WindowRec *MouseTarget(const InputEvent &e) {
  UserState &u = User();
  if (WindowRec *c = FindWindowRec(u.Capture)) return c;
  if (WindowRec *w = WindowAt(e.X, e.Y)) return w;
  if (WindowRec *named = FindWindowRec(e.Window); named && named->Visible && !named->Minimized) {
    // The display reported it for this window although our rectangles say
    // otherwise (the window manager knows better); trust it when inside.
    if (e.X >= named->Rect.left && e.X < named->Rect.right && e.Y >= named->Rect.top && e.Y < named->Rect.bottom)
      return named;
  }
  return nullptr;
}

static void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  m.pt = User().Cursor;
  User().InputMessages.push_back(m);
}

static const UINT DownMessages[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
static const UINT UpMessages[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
static const UINT DoubleMessages[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
static const DWORD DoubleClickTime = 500;

static void Convert(const InputEvent &e) {
  UserState &u = User();
  switch (e.Type) {
  case InputEvent::MouseMove: {
    u.Cursor = POINT{e.X, e.Y};
    if (WindowRec *w = MouseTarget(e)) Queue(w->Handle, WM_MOUSEMOVE, MouseKeys(), ClientPoint(*w, e.X, e.Y), e.Time);
    break;
  }
  case InputEvent::Button: {
    if (e.ButtonIndex < 0 || e.ButtonIndex > 2) break;
    u.Cursor = POINT{e.X, e.Y};
    u.ButtonDown[e.ButtonIndex] = e.Down;
    WindowRec *w = MouseTarget(e);
    if (!w) {
      // A press outside all our windows goes to another application.
      if (e.Down) {
        Activate(nullptr);
        u.LastClickWindow = nullptr;
      }
      break;
    }
    HWND hwnd = w->Handle;
    if (e.Down && u.Active != hwnd && !u.Capture) {
      // The window says whether the click activates it, and whether the
      // click itself is swallowed.
      LRESULT ma = SendMessageA(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                                MAKELPARAM(HTCLIENT, DownMessages[e.ButtonIndex]));
      if (!FindWindowRec(hwnd)) break;
      if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT) ActivateByClick(hwnd);
      if (!(w = FindWindowRec(hwnd))) break;
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) {
        u.LastClickWindow = nullptr;
        break;
      }
    }
    UINT message = e.Down ? DownMessages[e.ButtonIndex] : UpMessages[e.ButtonIndex];
    if (e.Down) {
      bool dbl = (w->Class.Style & CS_DBLCLKS) && u.LastClickWindow == hwnd && u.LastClickButton == e.ButtonIndex &&
                 !u.LastWasDouble && e.Time - u.LastClickTime <= DoubleClickTime &&
                 std::abs(e.X - u.LastClickPos.x) <= 2 && std::abs(e.Y - u.LastClickPos.y) <= 2;
      if (dbl) message = DoubleMessages[e.ButtonIndex];
      u.LastWasDouble = dbl;
      u.LastClickWindow = hwnd;
      u.LastClickButton = e.ButtonIndex;
      u.LastClickTime = e.Time;
      u.LastClickPos = POINT{e.X, e.Y};
    }
    Queue(hwnd, message, MouseKeys(), ClientPoint(*w, e.X, e.Y), e.Time);
    break;
  }
  case InputEvent::Wheel: {
    u.Cursor = POINT{e.X, e.Y};
    WindowRec *w = FindWindowRec(u.Capture);
    if (!w) w = WindowAt(e.X, e.Y);
    if (!w) w = FindWindowRec(u.Active);
    if (!w) break;
    WPARAM wp = MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(static_cast<int16_t>(e.Delta)));
    Queue(w->Handle, WM_MOUSEWHEEL, wp, MAKELPARAM(static_cast<WORD>(e.X), static_cast<WORD>(e.Y)), e.Time);
    break;
  }
  case InputEvent::Key: {
    UINT vk = e.VirtualKey & 0xFF;
    bool wasDown = u.KeyDown[vk] != 0;
    u.KeyDown[vk] = e.Down ? 1 : 0;
    bool alt = u.KeyDown[VK_MENU] != 0 || vk == VK_MENU;
    WindowRec *w = FindWindowRec(u.Active);
    // The display only sends a window keys it has the keyboard focus of: if
    // a focus report went missing (a late loss after the gain), it is the
    // active one all the same.
    if (!w && e.Down)
      if (WindowRec *named = FindWindowRec(e.Window); named && named->Visible && !named->Minimized) {
        Activate(named->Handle);
        w = FindWindowRec(u.Active);
      }
    if (!w) break;
    UINT message;
    if (alt && !u.KeyDown[VK_CONTROL]) message = e.Down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    else if (vk == VK_F10) message = e.Down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    else message = e.Down ? WM_KEYDOWN : WM_KEYUP;
    LPARAM lp = 1;
    if (alt) lp |= 1 << 29;
    if (wasDown) lp |= 1 << 30;
    if (!e.Down) lp |= static_cast<LPARAM>(3u << 30);
    Queue(w->Handle, message, vk, static_cast<LPARAM>(static_cast<LONG>(lp)), e.Time);
    break;
  }
  case InputEvent::Text: {
    // An ANSI window gets its characters as single bytes: one the process
    // code page has, else nothing (as Windows drops what it cannot convert).
    WindowRec *w = FindWindowRec(u.Active);
    if (!w || e.Char < 0x20 || e.Char == 0x7F) break;
    int byte = CodePageByteOf(ProcessCodePage(), e.Char);
    if (byte > 0) Queue(w->Handle, WM_CHAR, static_cast<WPARAM>(byte), 1, e.Time);
    break;
  }
  case InputEvent::AppDeactivate:
    // Focus moving to another window of ours comes as a loss and a gain;
    // the gain decides.
    if (!u.Input.empty() && u.Input.front().Type == InputEvent::Activate && FindWindowRec(u.Input.front().Window))
      break;
    if (!e.Window || u.Active == e.Window) Activate(nullptr);
    break;
  case InputEvent::Activate: {
    // The window manager gave the focus to one of our windows. Asked as a
    // click would ask it (as Wine does): a window that refuses keeps the
    // activation where it is, and the focus goes back there.
    if (!FindWindowRec(e.Window) || u.Active == e.Window) break;
    LRESULT ma = SendMessageA(e.Window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(e.Window),
                              MAKELPARAM(HTMENU, WM_LBUTTONDOWN));
    if (ma == MA_NOACTIVATE || ma == MA_NOACTIVATEANDEAT) {
      if (WindowRec *active = FindWindowRec(u.Active)) CurrentDisplay().Raised(*active);
      break;
    }
    if (FindWindowRec(e.Window)) Activate(e.Window);
    break;
  }
  case InputEvent::CloseRequest:
    if (FindWindowRec(e.Window)) Queue(e.Window, WM_SYSCOMMAND, SC_CLOSE, 0, e.Time);
    break;
  }
}

bool NextInputMessage(MSG &out, HWND filter, UINT first, UINT last, bool remove) {
  UserState &u = User();
  for (;;) {
    for (auto it = u.InputMessages.begin(); it != u.InputMessages.end(); ++it)
      if (MessageMatches(*it, filter, first, last)) {
        out = *it;
        if (remove) u.InputMessages.erase(it);
        return true;
      }
    if (u.Input.empty()) return false;
    InputEvent e = u.Input.front();
    u.Input.pop_front();
    // Windows makes one move message from the pointer's latest position, however
    // far it went: consecutive moves merge, or a fast drag replays every step.
    if (e.Type == InputEvent::MouseMove)
      while (!u.Input.empty() && u.Input.front().Type == InputEvent::MouseMove) {
        e = u.Input.front();
        u.Input.pop_front();
      }
    Convert(e);
  }
}

} // namespace qplat

using namespace qplat;

// The state of the input read so far: a release still waiting in the
// display's events counts once the program has read up to it.
SHORT GetAsyncKeyState(int vk) {
  const UserState &u = User();
  bool down = false;
  switch (vk) {
  case VK_LBUTTON: down = u.ButtonDown[0]; break;
  case VK_RBUTTON: down = u.ButtonDown[1]; break;
  case VK_MBUTTON: down = u.ButtonDown[2]; break;
  default: down = vk > 0 && vk < 256 && u.KeyDown[vk] != 0; break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}
