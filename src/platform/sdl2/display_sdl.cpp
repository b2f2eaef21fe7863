// The SDL2 display: one SDL window per top-level window (X11 or Wayland),
// borderless when the style has no caption, tool windows kept off the task
// bar, position and size kept in step both ways, the window's front buffer
// copied to the window surface, and SDL input fed to the message queue.
#include "platform/emulation/display.h"
#include "platform/sdl2/x11_desktop.h"
#include "platform/sdl2/x11_errors.h"
#include "platform/sdl2/x11_title.h"
#include "platform/freetype/codepage.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <time.h>

namespace qplat {

std::unique_ptr<Display> MakeSdlDisplay(std::string *error);
bool ShowSdlMessageBox(const std::string &text, const std::string &caption);

namespace {

// The characters of UTF-8 text; a malformed sequence gives nothing.
std::u32string DecodeUtf8(const char *text) {
  std::u32string out;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    unsigned char b = *p;
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return out;
    char32_t c = more == 0 ? b : b & (0x3F >> more);
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return out;
      c = (c << 6) | (*p & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}

DWORD MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

UINT VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
  switch (k) {
  case SDLK_KP_0: return VK_NUMPAD0;
  case SDLK_RETURN:
  case SDLK_KP_ENTER: return VK_RETURN;
  case SDLK_ESCAPE: return VK_ESCAPE;
  case SDLK_SPACE: return VK_SPACE;
  case SDLK_BACKSPACE: return VK_BACK;
  case SDLK_TAB: return VK_TAB;
  case SDLK_LEFT: return VK_LEFT;
  case SDLK_RIGHT: return VK_RIGHT;
  case SDLK_UP: return VK_UP;
  case SDLK_DOWN: return VK_DOWN;
  case SDLK_HOME: return VK_HOME;
  case SDLK_END: return VK_END;
  case SDLK_PAGEUP: return VK_PRIOR;
  case SDLK_PAGEDOWN: return VK_NEXT;
  case SDLK_INSERT: return VK_INSERT;
  case SDLK_DELETE: return VK_DELETE;
  case SDLK_LSHIFT:
  case SDLK_RSHIFT: return VK_SHIFT;
  case SDLK_LCTRL:
  case SDLK_RCTRL: return VK_CONTROL;
  case SDLK_LALT:
  case SDLK_RALT: return VK_MENU;
  case SDLK_CAPSLOCK: return VK_CAPITAL;
  case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
  case SDLK_KP_PLUS: return VK_ADD;
  case SDLK_KP_MINUS: return VK_SUBTRACT;
  case SDLK_KP_PERIOD: return VK_DECIMAL;
  case SDLK_KP_DIVIDE: return VK_DIVIDE;
  case SDLK_SEMICOLON: return 0xBA;
  case SDLK_EQUALS: return 0xBB;
  case SDLK_COMMA: return 0xBC;
  case SDLK_MINUS: return 0xBD;
  case SDLK_PERIOD: return 0xBE;
  case SDLK_SLASH: return 0xBF;
  case SDLK_BACKQUOTE: return 0xC0;
  case SDLK_LEFTBRACKET: return 0xDB;
  case SDLK_BACKSLASH: return 0xDC;
  case SDLK_RIGHTBRACKET: return 0xDD;
  case SDLK_QUOTE: return 0xDE;
  }
  return 0;
}

struct Native {
  SDL_Window *Window = nullptr;
  bool ToolWindow = false;
  bool Shown = false;
  bool PendingShow = false; // shown for the program, mapped with its first picture
  // The last position the program asked for, and when.
  int AskedX = 0, AskedY = 0;
  DWORD AskedAt = 0;
};

SDL_Surface *SurfaceOf(const IconImage &img) {
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, img.Width, img.Height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  for (int y = 0; y < img.Height; y++)
    std::memcpy(static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                &img.Argb[static_cast<size_t>(y) * img.Width], static_cast<size_t>(img.Width) * 4u);
  return s;
}

class SdlDisplay : public Display {
public:
  ~SdlDisplay() override {
    for (auto &[h, c] : Cursors) SDL_FreeCursor(c);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool IsHeadless() const override { return false; }
  bool DeliversText() const override { return true; }

  void ScreenSize(int &w, int &h) override {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0) {
      w = r.w;
      h = r.h;
    } else {
      w = 1024;
      h = 768;
    }
  }

  // The desktop's setting (Xft.dpi) first; else the screen's own density,
  // taken in steps of a quarter so that a screen a little off 96 dpi stays at 1 x.
  int Dpi() override {
    const double xft = DesktopXftDpi();
    if (xft > 0) return static_cast<int>(std::lround(xft));
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0 || !(horizontal > 0)) return 96;
    return std::max(96, static_cast<int>(std::lround(horizontal / 24)) * 24);
  }

  DWORD Ticks() override { return MonotonicMs(); }

  void Sleep(DWORD ms) override {
    FlushAll();
    SDL_Delay(ms);
  }

  void WindowCreated(WindowRec &w) override {
    auto *n = new Native;
    w.Native = n;
    Create(w, *n);
  }

  void WindowDestroyed(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n) return;
    if (n->Window) {
      ById.erase(SDL_GetWindowID(n->Window));
      SDL_DestroyWindow(n->Window);
    }
    delete n;
    w.Native = nullptr;
  }

  void StyleChanged(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window) return;
    bool tool = (w.ExStyle & WS_EX_TOOLWINDOW) != 0;
    if (tool != n->ToolWindow) {
      // Staying off the task bar can only be asked for when a window is made.
      ById.erase(SDL_GetWindowID(n->Window));
      SDL_DestroyWindow(n->Window);
      n->Window = nullptr;
      Create(w, *n);
      if (n->Shown) {
        n->Shown = false;
        VisibilityChanged(w);
      }
      return;
    }
    SDL_SetWindowBordered(n->Window, (w.Style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  }

  void VisibilityChanged(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window) return;
    if (!w.Visible) {
      if (!n->PendingShow) SDL_HideWindow(n->Window);
      n->Shown = n->PendingShow = false;
      return;
    }
    if (!n->Shown) {
      // Mapped when its first picture is presented (or the program next
      // reads its queue), so it never flashes up empty.
      n->Shown = true;
      n->PendingShow = true;
    }
    if (w.Minimized) {
      if (n->PendingShow) MapNow(w, *n);
      SDL_MinimizeWindow(n->Window);
    } else if (!n->PendingShow) {
      if (SDL_GetWindowFlags(n->Window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(n->Window);
      Present(w, RECT{0, 0, w.BufW, w.BufH});
    }
  }

  void RectChanged(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window) return;
    SDL_SetWindowPosition(n->Window, w.Rect.left, w.Rect.top);
    n->AskedX = w.Rect.left;
    n->AskedY = w.Rect.top;
    n->AskedAt = MonotonicMs();
    int cw = 0, ch = 0;
    SDL_GetWindowSize(n->Window, &cw, &ch);
    if (cw != std::max(1, w.Width()) || ch != std::max(1, w.Height()))
      SDL_SetWindowSize(n->Window, std::max(1, w.Width()), std::max(1, w.Height()));
  }

  void TitleChanged(WindowRec &w) override {
    if (auto *n = static_cast<Native *>(w.Native); n && n->Window) SetWindowTitleUtf8(n->Window, AnsiToUtf8(w.Title));
  }

  void IconChanged(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    const IconImage *img = IconImageOf(w.Icon);
    if (!n || !n->Window || !img) return;
    if (SDL_Surface *s = SurfaceOf(*img)) {
      SDL_SetWindowIcon(n->Window, s);
      SDL_FreeSurface(s);
    }
  }

  void Raised(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window || !w.Visible || w.Minimized || n->PendingShow) return;
    SDL_RaiseWindow(n->Window);
    // Keys go to the active window; without a window manager nobody else
    // moves the keyboard focus there.
    SDL_SetWindowInputFocus(n->Window);
    RaisedWindow = w.Handle;
    RaisedAt = MonotonicMs();
  }

  void Present(WindowRec &w, const RECT &area) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window || !w.Visible || w.Minimized || w.BufW <= 0 || w.BufH <= 0) return;
    if (n->PendingShow) {
      MapNow(w, *n);
      return; // MapNow presented everything
    }
    SDL_Surface *target = SDL_GetWindowSurface(n->Window);
    if (!target) return;
    SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(w.Front.data(), w.BufW, w.BufH, 32, w.BufW * 4,
                                                          SDL_PIXELFORMAT_RGB888);
    if (!src) return;
    SDL_Rect r{area.left, area.top, area.right - area.left, area.bottom - area.top};
    SDL_Rect d = r;
    SDL_BlitSurface(src, &r, target, &d);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurfaceRects(n->Window, &d, 1);
  }

  void Pump() override {
    for (WindowRec *w : AllWindows())
      if (auto *n = static_cast<Native *>(w->Native); n && n->PendingShow && w->Visible) MapNow(*w, *n);
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
    FollowHeldPointer();
  }

  bool Wait(DWORD timeoutMs) override {
    // Asleep in the system until an event comes or the next timer is due:
    // an idle reader wakes only for its timer (the BadWindow a wake-up can
    // meet is handled, see x11_errors.cpp). While a button is held the
    // pointer is followed in short steps (see FollowHeldPointer).
    if (PointerMovedWhileHeld()) return true;
    if (Held()) timeoutMs = std::min<DWORD>(timeoutMs, 10);
    SDL_Event e;
    const int got = timeoutMs == 0xFFFFFFFF ? SDL_WaitEvent(&e)
                                            : SDL_WaitEventTimeout(&e, static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    if (got == 1) Translate(e);
    return true;
  }

  void PollIdle() override {}

  bool Minimize(WindowRec &w) override {
    auto *n = static_cast<Native *>(w.Native);
    if (!n || !n->Window) return false;
    if (n->PendingShow) MapNow(w, *n);
    SDL_MinimizeWindow(n->Window);
    return false;
  }

  // Moves outside the window keep coming while the program holds the capture.
  void MouseCapture(bool captured) override { SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE); }

  void SetCursor(HCURSOR cursor) override {
    if (!cursor) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Cursor *c = CursorFor(cursor);
    if (c) SDL_SetCursor(c);
  }

  // While the pointer is over one of our windows, or a drag goes on, the last
  // position SDL reported is the freshest; SDL's global state can lag behind
  // motion it did not see as raw input.
  POINT CursorPos() override {
    if (HaveTracked && (SDL_GetMouseFocus() || PointerHeld()))
      return Tracked;
    return GlobalPointer();
  }

  void SetCursorPos(int x, int y) override { SDL_WarpMouseGlobal(x, y); }

  bool ShowMessage(const std::string &text, const std::string &caption) override {
    if (ShowSdlMessageBox(text, caption)) return true;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return false;
  }

  bool OpenTarget(const std::string &target) override { return LaunchOpener(target); }

  // The desktop's clipboard; SDL answers other programs' requests for it
  // while it pumps events.
  void SetClipboardText(const std::string &utf8) override { SDL_SetClipboardText(utf8.c_str()); }
  std::string ClipboardText() override {
    char *text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }

private:
  void MapNow(WindowRec &w, Native &n) {
    n.PendingShow = false;
    SDL_ShowWindow(n.Window);
    SDL_SetWindowPosition(n.Window, w.Rect.left, w.Rect.top);
    if (ActiveWindow() == w.Handle) Raised(w);
    if (!w.Minimized) Present(w, RECT{0, 0, w.BufW, w.BufH});
  }

  void Create(WindowRec &w, Native &n) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((w.Style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    n.ToolWindow = (w.ExStyle & WS_EX_TOOLWINDOW) != 0;
    if (n.ToolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
    n.Window = SDL_CreateWindow(w.Title.c_str(), w.Rect.left, w.Rect.top, std::max(1, w.Width()),
                                std::max(1, w.Height()), flags);
    if (!n.Window) {
      std::fprintf(stderr, "quorlin: cannot create a window: %s\n", SDL_GetError());
      return;
    }
    ById[SDL_GetWindowID(n.Window)] = w.Handle;
    SetWindowTitleUtf8(n.Window, AnsiToUtf8(w.Title));
    if (w.Icon) IconChanged(w);
  }

  SDL_Cursor *CursorFor(HCURSOR h) {
    auto it = Cursors.find(h);
    if (it != Cursors.end()) return it->second;
    SDL_Cursor *c = nullptr;
    if (const IconImage *img = IconImageOf(h)) {
      if (SDL_Surface *s = SurfaceOf(*img)) {
        c = SDL_CreateColorCursor(s, img->HotX, img->HotY);
        SDL_FreeSurface(s);
      }
    } else {
      static const SDL_SystemCursor kinds[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                               SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_WAIT,
                                               SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZEALL};
      int k = SystemCursorOf(h);
      c = SDL_CreateSystemCursor(k >= 0 && k < 6 ? kinds[k] : SDL_SYSTEM_CURSOR_ARROW);
    }
    Cursors[h] = c;
    return c;
  }

  // Asked of the X server through any of our windows: SDL's global state
  // misses a pointer moved by a warp (automation, remote desktops).
  POINT GlobalPointer() {
    int x = 0, y = 0;
    for (const auto &[id, hwnd] : ById)
      if (X11PointerPosition(SDL_GetWindowFromID(id), x, y)) return POINT{x, y};
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
  }

  HWND WindowOf(Uint32 id) {
    auto it = ById.find(id);
    return it == ById.end() ? nullptr : it->second;
  }

  void Queue(InputEvent e) {
    e.Time = MonotonicMs();
    QueueInput(e);
  }

  // Mouse positions arrive relative to the SDL window; ours are screen positions.
  void Mouse(InputEvent e, Uint32 windowId, int x, int y, bool held = false) {
    e.Window = WindowOf(windowId);
    WindowRec *w = FindWindowRec(e.Window);
    if (!w) {
      POINT p = GlobalPointer();
      e.X = p.x;
      e.Y = p.y;
      Queue(e);
      return;
    }
    e.X = w->Rect.left + x;
    e.Y = w->Rect.top + y;
    // While a button is held the window may be moving under the pointer (a
    // window drag): a position inside it is stale by then, and outside it
    // SDL pins motion to the edges without its own capture. The pointer's
    // screen position is the one to follow.
    if (e.Type == InputEvent::MouseMove && (held || Held())) {
      POINT p = GlobalPointer();
      e.X = p.x;
      e.Y = p.y;
    }
    Tracked = POINT{e.X, e.Y};
    HaveTracked = true;
    Queue(e);
  }

  bool Held() const { return PointerHeld(); }

  bool PointerMovedWhileHeld() {
    if (!Held()) return false;
    POINT p = GlobalPointer();
    return !HaveTracked || p.x != Tracked.x || p.y != Tracked.y;
  }

  // SDL reports no motion whose position inside the window equals the last
  // one, which is what a window dragged along with the pointer gives; while
  // a button is held the pointer's screen position is asked for instead.
  void FollowHeldPointer() {
    if (!Held()) return;
    POINT p = GlobalPointer();
    if (HaveTracked && p.x == Tracked.x && p.y == Tracked.y) return;
    InputEvent in;
    in.Type = InputEvent::MouseMove;
    in.X = p.x;
    in.Y = p.y;
    in.Window = CaptureWindow();
    Tracked = p;
    HaveTracked = true;
    Queue(in);
  }

  // Focus reported by the window manager can trail behind an activation the
  // program made itself; such stale reports are not followed.
  bool Stale(HWND hwnd) { return MonotonicMs() - RaisedAt < 300 && hwnd != RaisedWindow; }

  void Translate(const SDL_Event &e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: {
      InputEvent in;
      in.Type = InputEvent::MouseMove;
      Mouse(in, e.motion.windowID, e.motion.x, e.motion.y, e.motion.state != 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      InputEvent in;
      in.Type = InputEvent::Button;
      in.Down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT) in.ButtonIndex = 0;
      else if (e.button.button == SDL_BUTTON_RIGHT) in.ButtonIndex = 1;
      else if (e.button.button == SDL_BUTTON_MIDDLE) in.ButtonIndex = 2;
      else break;
      Mouse(in, e.button.windowID, e.button.x, e.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (steps == 0) break;
      InputEvent in;
      in.Type = InputEvent::Wheel;
      in.Delta = std::clamp(steps, -273, 273) * WHEEL_DELTA;
      POINT p = CursorPos();
      in.X = p.x;
      in.Y = p.y;
      in.Window = WindowOf(e.wheel.windowID);
      Queue(in);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      UINT vk = VirtualKeyOf(e.key.keysym.sym);
      if (!vk) break;
      InputEvent in;
      in.Type = InputEvent::Key;
      in.VirtualKey = vk;
      in.Down = e.type == SDL_KEYDOWN;
      in.Window = WindowOf(e.key.windowID);
      Queue(in);
      break;
    }
    case SDL_TEXTINPUT: {
      // UTF-8 from the desktop's keyboard layout (dead keys and compose done).
      const HWND window = WindowOf(e.text.windowID);
      for (char32_t c : DecodeUtf8(e.text.text)) {
        InputEvent in;
        in.Type = InputEvent::Text;
        in.Char = c;
        in.Window = window;
        Queue(in);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      WindowEvent(e.window);
      break;
    }
  }

  void WindowEvent(const SDL_WindowEvent &e) {
    HWND hwnd = WindowOf(e.windowID);
    WindowRec *w = FindWindowRec(hwnd);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_MOVED: {
      // While the program drags a window, reports of the places it passed
      // arrive late; only the one it asked for last counts for a moment.
      auto *n = static_cast<Native *>(w->Native);
      if (n && MonotonicMs() - n->AskedAt < 250 && (e.data1 != n->AskedX || e.data2 != n->AskedY)) break;
      RECT r{e.data1, e.data2, e.data1 + w->Width(), e.data2 + w->Height()};
      WindowRectFromDisplay(hwnd, r);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if (e.data1 == std::max(1, w->Width()) && e.data2 == std::max(1, w->Height())) break;
      RECT r{w->Rect.left, w->Rect.top, w->Rect.left + e.data1, w->Rect.top + e.data2};
      WindowRectFromDisplay(hwnd, r);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      Present(*w, RECT{0, 0, w->BufW, w->BufH});
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      MinimizedFromDisplay(hwnd, true);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      MinimizedFromDisplay(hwnd, false);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (ActiveWindow() != hwnd && !Stale(hwnd)) {
        InputEvent in;
        in.Type = InputEvent::Activate;
        in.Window = hwnd;
        Queue(in);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (ActiveWindow() == hwnd && !(MonotonicMs() - RaisedAt < 300 && hwnd == RaisedWindow)) {
        InputEvent in;
        in.Type = InputEvent::AppDeactivate;
        in.Window = hwnd;
        Queue(in);
      }
      break;
    case SDL_WINDOWEVENT_CLOSE: {
      InputEvent in;
      in.Type = InputEvent::CloseRequest;
      in.Window = hwnd;
      Queue(in);
      break;
    }
    }
  }

  std::map<Uint32, HWND> ById;
  std::map<HCURSOR, SDL_Cursor *> Cursors;
  POINT Tracked{};
  bool HaveTracked = false;
  HWND RaisedWindow = nullptr;
  DWORD RaisedAt = 0;
};

} // namespace

bool ShowSdlMessageBox(const std::string &text, const std::string &caption) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0;
}

std::unique_ptr<Display> MakeSdlDisplay(std::string *error) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A window surface through a renderer makes SDL recreate the window at its
  // first position; the plain framebuffer keeps the window where it is.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The reader places its windows on the screen and paints the page turn
  // there; Wayland clients cannot, so X11 (XWayland) comes first unless the
  // user chose a driver.
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // Before SDL starts: its own X error handler hands errors on to the one it
  // found and puts that one back when it quits, which is when the last
  // wake-up's error is read.
  IgnoreLostWakeUps();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SdlDisplay>();
}

namespace {
// SDL tells whether it can open a display only by trying: Create is the test.
[[maybe_unused]] const bool Registered = [] {
  RegisterDisplayBackEnd({"sdl", [] { return true; }, MakeSdlDisplay, ShowSdlMessageBox});
  return true;
}();
} // namespace

} // namespace qplat
