// Painting: window and screen device contexts, update regions, WM_PAINT,
// and presenting a window's back buffer on the display.
//
// A window DC draws into the window's back buffer; what was drawn reaches the
// display when the DC is released, at EndPaint, when the program next reads its
// queue, or (on a real display) at most every few milliseconds while drawing
// goes on. The screen DC covers the whole screen: it reads what our windows
// show (black where there is none) and what is drawn on it lands in the
// windows that cover that part of the screen; outside them it is discarded.
#include "platform/emulation/dc_internal.h"
#include "platform/emulation/user_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <time.h>

namespace qplat {

// Edges are half-open, so rectangles that merely touch don't overlap: 0..10 and 10..20 give left
// 10 and right 10, which becomes the all-zero rectangle.
static RECT Intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

static bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// The result is a bounding box and may take in pixels of neither input. Empty inputs are skipped,
// since an all-zero rectangle would otherwise stretch the result to the origin.
static RECT Union(const RECT &a, const RECT &b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// a minus b as up to four rectangles.
static void Subtract(const RECT &a, const RECT &b, std::vector<RECT> &out) {
  RECT i = Intersect(a, b);
  if (Empty(i)) {
    out.push_back(a);
    return;
  }
  // The top and bottom strips take the full width of a, the side strips just the rows of i, so the
  // pieces never overlap. For 0,0,100,100 minus 20,30,60,70 they are 0,0,100,30, then
  // 0,70,100,100, then 0,30,20,70 and 60,30,100,70.
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

// The cast lets the count wrap; MarkDirty compares times by unsigned subtraction, which stays
// right across a wrap.
static DWORD WallMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Takes the new size from Rect, so Rect must be set first. The shared top left part is kept and
// new pixels are zero. Rows are copied one by one because the row length changes. Pointers into
// the old buffers are invalid afterwards.
void ResizeBuffers(WindowRec &w) {
  int nw = std::max(0, w.Width()), nh = std::max(0, w.Height());
  if (nw == w.BufW && nh == w.BufH) return;
  std::vector<uint32_t> back(static_cast<size_t>(nw) * nh, 0), front(static_cast<size_t>(nw) * nh, 0);
  int cw = std::min(nw, w.BufW), ch = std::min(nh, w.BufH);
  for (int y = 0; y < ch; y++) {
    std::memcpy(&back[static_cast<size_t>(y) * nw], &w.Back[static_cast<size_t>(y) * w.BufW], cw * 4u);
    std::memcpy(&front[static_cast<size_t>(y) * nw], &w.Front[static_cast<size_t>(y) * w.BufW], cw * 4u);
  }
  w.Back.swap(back);
  w.Front.swap(front);
  w.BufW = nw;
  w.BufH = nh;
  w.DirtyRect = Intersect(w.DirtyRect, RECT{0, 0, nw, nh});
  w.Dirty = !Empty(w.DirtyRect);
  if (w.HasUpdate) w.Update = Intersect(w.Update, RECT{0, 0, nw, nh});
}

// The region comes from the buffer size, so after a size change ResizeBuffers has to run before
// this.
void InvalidateAll(WindowRec &w) {
  w.HasUpdate = true;
  w.Update = RECT{0, 0, w.BufW, w.BufH};
  w.Erase = true;
  w.PaintSuppressed = false;
}

// Back is what drawing writes, Front is what the screen shows. The generation goes up after the
// copy so that a screen DC composes its picture again from the new Front.
void FlushWindow(WindowRec &w) {
  if (!w.Dirty) return;
  RECT r = Intersect(w.DirtyRect, RECT{0, 0, w.BufW, w.BufH});
  w.Dirty = false;
  w.DirtyRect = RECT{0, 0, 0, 0};
  if (Empty(r)) return;
  for (int y = r.top; y < r.bottom; y++) {
    size_t at = static_cast<size_t>(y) * w.BufW + r.left;
    std::memcpy(&w.Front[at], &w.Back[at], static_cast<size_t>(r.right - r.left) * 4u);
  }
  User().ScreenGeneration++;
  CurrentDisplay().Present(w, r);
}

void FlushAll() {
  for (auto &[h, w] : User().Windows) FlushWindow(*w);
}

// Shared by all windows: a flush of one can hold back another, whose area then stays dirty until a
// later flush.
static DWORD LastAutoFlush = 0;

void MarkDirty(WindowRec &w, const RECT &area) {
  RECT r = Intersect(area, RECT{0, 0, w.BufW, w.BufH});
  if (Empty(r)) return;
  w.DirtyRect = w.Dirty ? Union(w.DirtyRect, r) : r;
  w.Dirty = true;
  // Drawing that goes on without a return to the queue (a page turn) still shows.
  Display &d = CurrentDisplay();
  if (d.IsHeadless()) {
    FlushWindow(w);
  } else {
    DWORD now = WallMs();
    // With a flush at 100 ms, drawing at 105 just widens the dirty area, and drawing at 112 sends
    // the whole of it.
    if (now - LastAutoFlush >= 12) {
      LastAutoFlush = now;
      FlushWindow(w);
    }
  }
}

void ComposeScreen(std::vector<uint32_t> &pixels, int width, int height) {
  pixels.assign(static_cast<size_t>(std::max(0, width)) * std::max(0, height), 0);
  RECT screen{0, 0, width, height};
  // The list runs from bottom to top, so higher windows overwrite lower ones. Reading Front means
  // that drawing not yet flushed stays out of the picture.
  for (WindowRec *w : WindowsByZ()) {
    if (!w->Visible || w->Minimized || w->Destroying) continue;
    RECT r = Intersect(w->Rect, screen);
    if (Empty(r)) continue;
    for (int y = r.top; y < r.bottom; y++) {
      // Screen rows and columns become window ones by taking off the window's corner: with
      // Rect.left at -20, screen column 0 reads column 20 of Front. The limits from BufW and BufH
      // keep the copy inside the buffer.
      int wy = y - w->Rect.top;
      if (wy >= w->BufH) break;
      int x0 = r.left, x1 = std::min(r.right, w->Rect.left + w->BufW);
      if (x1 <= x0) continue;
      std::memcpy(&pixels[static_cast<size_t>(y) * width + x0],
                  &w->Front[static_cast<size_t>(wy) * w->BufW + (x0 - w->Rect.left)], static_cast<size_t>(x1 - x0) * 4u);
    }
  }
}

namespace {

uint32_t Dummy = 0;

// Keeps the handle and looks the record up on each call, so a DC that outlives its window gets an
// empty target instead of a dangling pointer.
class WindowHooks : public DeviceHooks {
public:
  explicit WindowHooks(HWND hwnd) : Window(hwnd) {}
  PixelTarget Target() override {
    WindowRec *w = FindWindowRec(Window);
    if (!w || w->BufW == 0 || w->BufH == 0) return PixelTarget{&Dummy, 0, 0, 0};
    return PixelTarget{w->Back.data(), w->BufW, w->BufH, w->BufW};
  }
  void Changed(const RECT &area) override {
    if (WindowRec *w = FindWindowRec(Window)) MarkDirty(*w, area);
  }
  HWND Window;
};

class ScreenHooks : public DeviceHooks {
public:
  PixelTarget Target() override {
    // Flushing comes first: it fills Front, which ComposeScreen reads, and raises the generation
    // tested below.
    FlushAll();
    UserState &u = User();
    int sw = ScreenWidth(), sh = ScreenHeight();
    if (sw <= 0 || sh <= 0) return PixelTarget{&Dummy, 0, 0, 0};
    if (Composed != u.ScreenGeneration || Width != sw || Height != sh) {
      Width = sw;
      Height = sh;
      ComposeScreen(Pixels, sw, sh);
      Composed = u.ScreenGeneration;
    }
    return PixelTarget{Pixels.data(), Width, Height, Width};
  }

  // What was drawn goes into the windows covering the area, topmost first.
  void Changed(const RECT &area) override {
    RECT a = Intersect(area, RECT{0, 0, Width, Height});
    if (Empty(a) || Pixels.empty()) return;
    // Holds the parts no window has claimed yet. If the topmost window covers columns 0..60 of an
    // area 0..100 wide, just 60..100 goes on to the windows beneath.
    std::vector<RECT> left{a};
    std::vector<WindowRec *> list = WindowsByZ();
    for (auto it = list.rbegin(); it != list.rend() && !left.empty(); ++it) {
      WindowRec *w = *it;
      if (!w->Visible || w->Minimized || w->Destroying) continue;
      RECT wr{w->Rect.left, w->Rect.top, w->Rect.left + w->BufW, w->Rect.top + w->BufH};
      std::vector<RECT> rest;
      RECT touched{0, 0, 0, 0};
      for (const RECT &piece : left) {
        RECT i = Intersect(piece, wr);
        if (!Empty(i)) {
          for (int y = i.top; y < i.bottom; y++)
            std::memcpy(&w->Back[static_cast<size_t>(y - wr.top) * w->BufW + (i.left - wr.left)],
                        &Pixels[static_cast<size_t>(y) * Width + i.left], static_cast<size_t>(i.right - i.left) * 4u);
          touched = Union(touched, i);
        }
        Subtract(piece, wr, rest);
      }
      left.swap(rest);
      if (!Empty(touched)) {
        RECT local{touched.left - wr.left, touched.top - wr.top, touched.right - wr.left, touched.bottom - wr.top};
        w->DirtyRect = w->Dirty ? Union(w->DirtyRect, local) : local;
        w->Dirty = true;
        FlushWindow(*w);
      }
    }
    // Nothing of ours is there: the screen keeps showing black.
    for (const RECT &piece : left)
      for (int y = piece.top; y < piece.bottom; y++)
        std::memset(&Pixels[static_cast<size_t>(y) * Width + piece.left], 0, static_cast<size_t>(piece.right - piece.left) * 4u);
    // The flushes above raised the generation. Pixels already holds what was drawn, so taking over
    // the new number spares the next Target call a needless composition.
    Composed = User().ScreenGeneration;
  }

  std::vector<uint32_t> Pixels;
  int Width = 0, Height = 0;
  uint64_t Composed = 0;
};

// The handle GetDC was called with, null for the screen; ReleaseDC insists on the same one.
struct IssuedDc {
  HWND Window;
};
std::map<HDC, IssuedDc> &Issued() {
  static std::map<HDC, IssuedDc> m;
  return m;
}

} // namespace

} // namespace qplat

using namespace qplat;

HDC GetDC(HWND hwnd) {
  // Called for its side effect: the first call creates the display and sets the screen size that
  // ScreenHooks relies on.
  CurrentDisplay();
  HDC dc;
  if (!hwnd) {
    dc = CreateDeviceDc(DcKind::Screen, std::make_shared<ScreenHooks>());
  } else {
    if (!FindWindowRec(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    dc = CreateDeviceDc(DcKind::Window, std::make_shared<WindowHooks>(hwnd));
  }
  if (dc) Issued()[dc] = IssuedDc{hwnd};
  return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto it = Issued().find(hdc);
  if (it == Issued().end() || it->second.Window != hwnd) return 0;
  Issued().erase(it);
  // A null handle finds no record, so a screen DC skips this; its drawing was flushed in Changed.
  // The DC is destroyed even if its window is already gone.
  if (WindowRec *w = FindWindowRec(hwnd)) FlushWindow(*w);
  DestroyDeviceDc(hdc);
  return 1;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w || !ps) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  ps->rcPaint = w->HasUpdate ? w->Update : RECT{0, 0, 0, 0};
  bool erase = w->Erase;
  // Cleared before WM_ERASEBKGND is sent, so that an InvalidateRect made by that handler starts a
  // new region and isn't wiped out here.
  w->HasUpdate = false;
  w->Erase = false;
  w->PaintSuppressed = false;
  ps->hdc = GetDC(hwnd);
  ps->fErase = erase ? TRUE : FALSE;
  // A non-zero answer means the handler erased the background. DefWindowProcA answers 0, which
  // leaves fErase TRUE and the erasing to the caller.
  if (erase && ps->hdc && SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0)) ps->fErase = FALSE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *ps) {
  if (!ps) return FALSE;
  if (ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

// Only reports: the region stays pending until BeginPaint, and the third argument is ignored.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  bool has = w->HasUpdate && !Empty(w->Update);
  if (rect) *rect = has ? w->Update : RECT{0, 0, 0, 0};
  return has ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase) {
  auto one = [&](WindowRec &w) {
    RECT client{0, 0, w.BufW, w.BufH};
    RECT r = rect ? Intersect(*rect, client) : client;
    if (Empty(r)) return;
    w.Update = w.HasUpdate ? Union(w.Update, r) : r;
    w.HasUpdate = true;
    // Once asked for, erasing stays due until BeginPaint, even if later calls pass FALSE. A
    // rectangle wholly outside the window returns above and changes nothing.
    w.Erase = w.Erase || erase;
    w.PaintSuppressed = false;
  };
  if (!hwnd) {
    for (auto &[h, w] : User().Windows) one(*w);
    return TRUE;
  }
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  one(*w);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) return FALSE;
  if (w->HasUpdate && w->Visible && !w->Minimized) {
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    // The handler may have destroyed the window, hence the new lookup. A region still pending
    // means it didn't call BeginPaint; the mark stays until BeginPaint or a new invalidation
    // clears it.
    if ((w = FindWindowRec(hwnd)) && w->HasUpdate) w->PaintSuppressed = true;
  }
  return TRUE;
}
