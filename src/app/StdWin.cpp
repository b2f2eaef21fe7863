#include "app/StdWin.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

HICON ClassIcon = nullptr;

namespace {
double ChosenScale = 0; // 0: the screen's
} // namespace

double ScaleForDpi(int dpi) {
  if (dpi <= 96) return 1.0;
  return std::min(4.0, dpi / 96.0);
}

double InterfaceScale() {
  if (ChosenScale > 0) return ChosenScale;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return ScaleForDpi(dpi);
}

void SetInterfaceScale(double scale) { ChosenScale = scale > 0 ? std::clamp(scale, 1.0, 4.0) : 0; }

int32_t ScaledLength(int32_t length, double scale) {
  if (scale == 1.0) return length;
  const double v = std::round(length * scale);
  if (!(v >= INT32_MIN && v <= INT32_MAX)) throw EOverflowError("length " + std::to_string(length) + " at a scale");
  return static_cast<int32_t>(v);
}

namespace {

LOGFONTA MakeInterfaceLogFont() {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = -13;
  lf.lfWeight = 400;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

const LOGFONTA UiLogFont = MakeInterfaceLogFont();
HFONT UiFont = nullptr;

// An error raised inside a handler waits here while the system's dispatch
// returns (exceptions must not cross its frames) and travels on from there.
std::exception_ptr PendingError;

void RethrowPending() {
  if (PendingError) std::rethrow_exception(std::exchange(PendingError, nullptr));
}

TWin *MainWin = nullptr;
bool MainWinTaken = false; // later windows never become the main window

} // namespace

const LOGFONTA &InterfaceLogFont() { return UiLogFont; }

void CreateInterfaceFont() {
  if (!UiFont) UiFont = CreateFontIndirectA(&UiLogFont);
}

HFONT InterfaceFont() {
  CreateInterfaceFont();
  return UiFont;
}

TWin *MainWindow() { return MainWin; }

void TWin::Create() {
  BeforeCreate();
  WndProc = QuorlinWindowProc;
  RegisterWindowClass(WindowClassName);
  Handle = CreateWindowExA(0, WindowClassName, DefaultWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 150, 150,
                           200, 170, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  Control.ControlKind = ControlWindow;
  Control.Owner = this;
  // Filled for completeness; the window procedure calls HandleMessage itself.
  Control.OnCommand.Object = this;
  Control.OnCommand.Code = [](void *object, TMessage &m) {
    bool callDefault = true;
    static_cast<TWin *>(object)->HandleMessage(m.Msg, m.WParam, m.LParam, callDefault);
  };
  SetWindowLongPtrA(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Control));
  SetWindowLongA(Handle, GWL_EXSTYLE, WS_EX_CONTROLPARENT);
  WindowDc = GetDC(Handle);
  SelectObject(WindowDc, InterfaceFont());
  if (!MainWinTaken) {
    MainWin = this;
    MainWinTaken = true;
  }
  if (TAccSource *tree = Accessible()) AccessibleAttach(Handle, tree);
  AfterCreate();
}

TWin::~TWin() {
  // Reached through Destroy or the system's WM_DESTROY; both release the
  // window first. An object freed any other way still gives its handles back.
  ReleaseWindow(true);
  Forget();
}

void TWin::ReleaseWindow(bool destroyWindow) {
  HWND window = Handle;
  Handle = nullptr;
  if (!window) return;
  // Messages sent while the window goes away find no object any more.
  Control.ControlKind = ControlDetached;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  AccessibleDetach(window);
  if (WindowDc) ReleaseDC(window, WindowDc);
  WindowDc = nullptr;
  if (destroyWindow) DestroyWindow(window);
}

void TWin::Destroy() { Release(true); }

void TWin::Release(bool destroyWindow) {
  if (DispatchDepth > 0) {
    ReleasePending = true;
    PendingDestroyWindow = PendingDestroyWindow || destroyWindow;
    return;
  }
  BeforeDestroy();
  ReleaseWindow(destroyWindow);
  delete this;
}

void TWin::Forget() {
  *Alive = false;
  if (MainWin == this) MainWin = nullptr;
}

void TWin::RegisterWindowClass(const char *name) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = ClassIcon;
  wc.lpszClassName = name;
  RegisterClassA(&wc); // a second registration fails harmlessly
}

void TWin::Show() {
  ShowWindow(Handle, SW_SHOW);
  SetForegroundWindow(Handle);
  UpdateWindow(Handle);
  Paint();
}

bool TWin::Run() {
  // The token outlives the object: after a system destroy the loop stops
  // without reading the freed Closing field.
  TLifeToken alive = Alive;
  Closing = false;
  // A window the system destroyed inside one of this object's handlers
  // leaves the object until that handler returns; the loop ends as well.
  while (*alive && Handle && !Closing) ProcessNext();
  return *alive && Handle;
}

void TWin::ProcessNext() {
  MSG msg;
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // 0 is WM_QUIT, -1 an error: neither dispatches nor ends the loop.
  if (got != 0 && got != -1) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    RethrowPending();
  }
}

void TWin::ProcessPending() {
  MSG msg;
  if (PeekMessageA(&msg, Handle, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    RethrowPending();
  }
}

void RethrowHandlerError() { RethrowPending(); }

bool ErrorOnItsWay() { return PendingError || std::uncaught_exceptions() > 0; }

void TWin::Close() {
  Closing = true;
  SendMessageA(Handle, WM_CLOSE, 0, 0);
}

void TWin::MoveTo(int x, int y) { MoveWindow(Handle, x, y, Width(), Height(), TRUE); }

void TWin::Resize(int width, int height) {
  SetWindowPos(Handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

int TWin::Left() const {
  RECT r{};
  GetWindowRect(Handle, &r);
  return r.left;
}

int TWin::Top() const {
  RECT r{};
  GetWindowRect(Handle, &r);
  return r.top;
}

int TWin::Width() const {
  RECT r{};
  GetWindowRect(Handle, &r);
  return r.right - r.left;
}

int TWin::Height() const {
  RECT r{};
  GetWindowRect(Handle, &r);
  return r.bottom - r.top;
}

void TWin::SetStyle(DWORD style) { SetWindowLongA(Handle, GWL_STYLE, static_cast<LONG>(style)); }

void TWin::SetExStyle(DWORD style) { SetWindowLongA(Handle, GWL_EXSTYLE, static_cast<LONG>(style)); }

void TWin::SetTitle(const std::string &text) { SetWindowTextA(Handle, text.c_str()); }

void TWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool &callDefault) {
  callDefault = true;
  TMessage m{msg, wParam, lParam, 0};
  Dispatch(m);
}

void TWin::Dispatch(TMessage &m) {
  if (HandleExtra(m)) return;
  // Mouse positions are unsigned 16-bit: left of or above the window they
  // arrive as 65536 minus the distance.
  const int x = LOWORD(m.LParam);
  const int y = HIWORD(m.LParam);
  switch (m.Msg) {
  case WM_PAINT: Paint(); break;
  case WM_MOUSEMOVE:
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    MouseMove(x, y);
    break;
  case WM_LBUTTONDOWN: MouseButton(true, 0, x, y); break;
  case WM_LBUTTONUP: MouseButton(false, 0, x, y); break;
  case WM_LBUTTONDBLCLK: MouseButton(true, 0, x, y); break; // a second press
  case WM_RBUTTONDOWN: MouseButton(true, 1, x, y); break;
  case WM_RBUTTONUP: MouseButton(false, 1, x, y); break;
  case WM_MOUSEWHEEL: MouseButton((static_cast<uint32_t>(m.WParam) & 0x80000000u) != 0, 3, x, y); break;
  case WM_KEYDOWN: {
    const uint32_t vk = static_cast<uint32_t>(m.WParam);
    Key(true, vk);
    // After Key, so Key sees the state from before this event.
    if (vk == VK_SHIFT) Modifiers |= ModShift;
    else if (vk == VK_CONTROL) Modifiers |= ModCtrl;
    else if (vk == VK_MENU) Modifiers |= ModAlt;
    break;
  }
  case WM_KEYUP: {
    const uint32_t vk = static_cast<uint32_t>(m.WParam);
    Key(false, vk);
    if (vk == VK_SHIFT) Modifiers &= ~ModShift;
    else if (vk == VK_CONTROL) Modifiers &= ~ModCtrl;
    else if (vk == VK_MENU) Modifiers &= ~ModAlt;
    break;
  }
  case WM_CHAR: Char(static_cast<uint8_t>(m.WParam & 0xFF)); break;
  case WM_TIMER: Timer(static_cast<uint32_t>(m.WParam)); break;
  case WM_USER + 1: UserMessage(LOWORD(m.WParam), LOWORD(m.LParam)); break;
  default: break;
  }
}

LRESULT RouteWindowMessage(HWND w, UINT m, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK QuorlinWindowProc(HWND w, UINT m, WPARAM wParam, LPARAM lParam) {
  try {
    return RouteWindowMessage(w, m, wParam, lParam);
  } catch (...) {
    if (!PendingError) PendingError = std::current_exception();
    return 0;
  }
}

LRESULT RouteWindowMessage(HWND w, UINT m, WPARAM wParam, LPARAM lParam) {
  auto *c = reinterpret_cast<TControl *>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (!c) return DefWindowProcA(w, m, wParam, lParam);
  TWin *owner = c->Owner;
  if (owner && owner->Closing) return 0;
  if (c->ControlKind != ControlWindow || !owner) return DefWindowProcA(w, m, wParam, lParam);
  switch (m) {
  case WM_DESTROY:
    // The system destroys the window while its object is in use: release
    // the object. The window is detached at once (the WM_NCDESTROY that
    // follows never reaches the record); the object itself goes when no
    // handler of it is running any more, e.g. after a modal loop that one
    // of its handlers started.
    owner->ReleaseWindow(false);
    PostQuitMessage(0);
    owner->Release(false);
    return 0;
  case WM_NCDESTROY:
    SetWindowLongPtrA(w, GWLP_USERDATA, 0);
    return 0;
  case WM_COMMAND:
    if (HIWORD(wParam) == 0) {
      auto *child = reinterpret_cast<TControl *>(GetWindowLongPtrA(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
      if (child && child->ControlKind == ControlChild && child->OnCommand.Code) {
        TMessage msg{m, wParam, lParam, 0};
        child->OnCommand.Code(child->OnCommand.Object, msg);
      }
    }
    return 0;
  case WM_MOUSEACTIVATE:
    return owner->RefusesActivation() ? MA_NOACTIVATE : DefWindowProcA(w, m, wParam, lParam);
  default: {
    bool callDefault = false;
    struct TDepth {
      TWin *Win;
      explicit TDepth(TWin *w) : Win(w) { ++Win->DispatchDepth; }
      ~TDepth() { --Win->DispatchDepth; }
    };
    // A screen reader's query, or an action it asked for, is answered by
    // the accessibility layer; the action runs as a handler of the object.
    LRESULT answer = 0;
    bool answered = false;
    {
      TDepth depth(owner);
      answered = (m == WM_GETOBJECT || m >= 0x8000) && AccessibleAnswer(w, m, wParam, lParam, answer);
      if (!answered) owner->HandleMessage(m, wParam, lParam, callDefault);
      // A window that becomes active tells screen readers where the focus is.
      if (m == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && !owner->Closing)
        if (TAccSource *tree = owner->Accessible()) AccessibleNotify(w, TAccEvent::Focus, std::max(tree->AccessibleTree().Focus, 0));
    }
    if (owner->DispatchDepth == 0 && owner->ReleasePending) {
      owner->ReleasePending = false;
      owner->Release(owner->PendingDestroyWindow);
      return 0;
    }
    if (answered) return answer;
    return callDefault ? DefWindowProcA(w, m, wParam, lParam) : 0;
  }
  }
}
