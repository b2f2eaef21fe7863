// The message queue: posting and sending, GetMessage/PeekMessage with the
// Windows order of retrieval (posted, input, quit, paint, timers), key
// translation, dispatching, timers and mouse capture.
#include "platform/emulation/user_internal.h"
#include "platform/emulation/starved.h"
#include "platform/emulation/loopguest.h"

#include <algorithm>
#include <climits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>

namespace qplat {

// Runs the program's message loop on top of the display. GetMessageA and PeekMessageA both draw on
// Retrieve, which looks through the sources once; when it finds nothing they flush the windows,
// serve the loop guest and look again, and GetMessageA then sleeps until input or the next timer.
// DispatchMessageA hands the result to a timer's callback or, through SendMessageA, to the window
// procedure. The queues, timers, capture and quit flag live in the shared UserState, while quit,
// paint and timer messages are made up only when asked for.
bool MessageMatches(const MSG &m, HWND filter, UINT first, UINT last) {
  // A filter of -1 asks for messages that belong to no window; a null filter accepts them all.
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  // Both bounds zero means no range at all, not message 0 alone.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

static void Stamp(MSG &m) {
  m.time = CurrentDisplay().Ticks();
  m.pt = User().Cursor;
}

// One pass over everything that could be retrieved now.
static bool Retrieve(MSG &out, HWND filter, UINT first, UINT last, bool remove) {
  UserState &u = User();
  Display &display = CurrentDisplay();
  display.Pump();

  // Oldest first; a message the filter rejects keeps its place for a later read.
  for (auto it = u.Posted.begin(); it != u.Posted.end(); ++it)
    if (MessageMatches(*it, filter, first, last)) {
      out = *it;
      if (remove) u.Posted.erase(it);
      return true;
    }

  // Converting input can send WM_MOUSEACTIVATE, so window procedures may run inside this call and
  // post messages or change windows. Hold no iterator into the shared state across it.
  if (NextInputMessage(out, filter, first, last, remove)) return true;

  // Quit ignores the filter and the range, so even a narrow read can end the loop. It comes only
  // once no posted or input message matches, and a peek without removal leaves the flag set.
  if (u.QuitPosted) {
    out = MSG{};
    out.message = WM_QUIT;
    out.wParam = static_cast<WPARAM>(u.QuitCode);
    Stamp(out);
    if (remove) u.QuitPosted = false;
    return true;
  }

  if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
    std::vector<WindowRec *> list = WindowsByZ();
    // The list runs from the bottom up, so going backwards paints the topmost window first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      WindowRec *w = *it;
      if (!w->HasUpdate || w->PaintSuppressed || !w->Visible || w->Minimized || w->Destroying) continue;
      MSG m{};
      m.hwnd = w->Handle;
      m.message = WM_PAINT;
      if (!MessageMatches(m, filter, first, last)) continue;
      Stamp(m);
      out = m; // stays until the window is validated
      return true;
    }
  }

  DWORD now = display.Ticks();
  Timer *best = nullptr;
  for (Timer &t : u.Timers) {
    // The signed difference keeps working when the tick count wraps: now 0x10 and Due 0xFFFFFFF0
    // differ by 32, so the timer is due. This needs intervals below 2^31, which SetTimer sees to.
    if (static_cast<int32_t>(now - t.Due) < 0) continue;
    MSG m{};
    m.hwnd = t.Window;
    m.message = WM_TIMER;
    if (!MessageMatches(m, filter, first, last)) continue;
    // The timer overdue longest goes first, so a fast one cannot starve the others.
    if (!best || static_cast<int32_t>(t.Due - best->Due) < 0) best = &t;
  }
  if (best) {
    out = MSG{};
    out.hwnd = best->Window;
    out.message = WM_TIMER;
    out.wParam = best->Id;
    // DispatchMessageA finds the callback here; zero sends the message to the window instead.
    out.lParam = reinterpret_cast<LPARAM>(best->Proc);
    Stamp(out);
    // One message however many periods passed; the next one is a full period away.
    if (remove) best->Due = now + best->Interval;
    return true;
  }
  return false;
}

namespace {
void (*GuestServe)() = nullptr;
// All bits set means the guest puts no limit on the wait.
DWORD GuestWait = 0xFFFFFFFF;
} // namespace

// Registers a function for the message loop to call when it runs out of messages, and the longest
// sleep allowed between calls. A null function removes the guest and its limit.
void SetLoopGuest(void (*serve)(), DWORD maxWaitMs) {
  GuestServe = serve;
  GuestWait = serve ? maxWaitMs : 0xFFFFFFFF;
}

void ServeLoopGuest() {
  if (GuestServe) GuestServe();
}

DWORD LoopGuestWait(DWORD wait) { return std::min(wait, GuestWait); }

// Milliseconds until the next timer the window filter lets through: 0 if one is already due,
// 0xFFFFFFFF if there is none.
static DWORD NextTimerWait(HWND filter) {
  DWORD now = CurrentDisplay().Ticks();
  DWORD best = 0xFFFFFFFF;
  for (const Timer &t : User().Timers) {
    MSG m{};
    m.hwnd = t.Window;
    m.message = WM_TIMER;
    if (!MessageMatches(m, filter, 0, 0)) continue;
    int32_t left = static_cast<int32_t>(t.Due - now);
    DWORD wait = left <= 0 ? 0 : static_cast<DWORD>(left);
    best = std::min(best, wait);
  }
  return best;
}

static bool FilterValid(HWND filter) {
  return !filter || filter == reinterpret_cast<HWND>(-1) || FindWindowRec(filter);
}

} // namespace qplat

using namespace qplat;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed: the message is queued for the thread and found with a null or -1
  // filter.
  if (hwnd && !FindWindowRec(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  Stamp(m);
  User().Posted.push_back(m);
  return TRUE;
}

void PostQuitMessage(int code) {
  // Only a flag is set, so quitting waits behind messages already posted. A second call before the
  // quit is read replaces the code.
  User().QuitPosted = true;
  User().QuitCode = code;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The procedure may destroy its own window, so the record is not used after the call.
  WNDPROC proc = w->Proc;
  if (!proc) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

// Before the thread sleeps for input, at most once a second: heap memory the
// program has freed (the buffers of loading a book, of a render, of a turn)
// goes back to the system, as Windows' heap decommits it, instead of
// staying in the resident size of a reader that is only being looked at.
static void ReturnFreedMemory() {
#if defined(__GLIBC__)
  static DWORD last = 0;
  const DWORD now = GetTickCount();
  if (last != 0 && now - last < 1000) return;
  last = now;
  // Trimming is worth its cost only once at least 1 MiB lies free in the heap.
  if (mallinfo2().fordblks >= (size_t(1) << 20)) malloc_trim(0);
#endif
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg || !FilterValid(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // The error value is not zero, so a caller that tests only for zero would take it for a
    // message.
    return -1;
  }
  Display &display = CurrentDisplay();
  long idleRounds = 0;
  for (;;) {
    if (Retrieve(*msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    FlushAll();
    // Flushing and the guest may bring in new messages, so the queue is read once more before
    // sleeping.
    ServeLoopGuest();
    if (Retrieve(*msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    ReturnFreedMemory();
    // Sleeps no longer than the nearer of the next timer and the guest's limit.
    bool more = display.Wait(LoopGuestWait(NextTimerWait(hwnd)));
    if (!more) {
      // Wait may have left something behind before it gave up, so there is one last look before
      // throwing.
      if (Retrieve(*msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
      throw headless::Starved("GetMessageA would wait forever: the queue is empty and the idle hook " +
                              std::string(display.IsHeadless() ? "gave nothing (or none is set)" : "failed"));
    }
    // The counter starts afresh with each call, so it counts only rounds in a row that brought no
    // message.
    if (display.IsHeadless() && ++idleRounds > 10000000)
      throw headless::Starved("GetMessageA: the idle hook keeps returning true but nothing arrives");
  }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg || !FilterValid(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool take = (remove & PM_REMOVE) != 0;
  // Flushing, the guest and idle work wait until nothing is pending, so a busy queue is drained
  // first.
  if (Retrieve(*msg, hwnd, first, last, take)) return TRUE;
  FlushAll();
  ServeLoopGuest();
  CurrentDisplay().PollIdle();
  return Retrieve(*msg, hwnd, first, last, take) ? TRUE : FALSE;
}

// The character a key gives on a US layout with the current Shift and Ctrl;
// only the control characters when the display reports typed text itself.
static int CharOfKey(UINT vk) {
  const UserState &u = User();
  bool shift = u.KeyDown[VK_SHIFT] != 0;
  bool ctrl = u.KeyDown[VK_CONTROL] != 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+C gives 67 - 65 + 1 = 3.
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    // Such a display sends the letter as a text event of its own; giving it here too would type it
    // twice.
    if (CurrentDisplay().DeliversText()) return 0;
    return shift ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (CurrentDisplay().DeliversText()) {
    switch (vk) {
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    }
    return 0;
  }
  // The string is indexed by the digit, so Shift+2 picks '@'.
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<int>('0' + vk - VK_NUMPAD0);
  switch (vk) {
  case VK_SPACE: return ' ';
  case VK_RETURN: return '\r';
  case VK_BACK: return 8;
  case VK_TAB: return 9;
  case VK_ESCAPE: return 27;
  case VK_MULTIPLY: return '*';
  case VK_ADD: return '+';
  case VK_SUBTRACT: return '-';
  case VK_DECIMAL: return '.';
  case VK_DIVIDE: return '/';
  case 0xBA: return shift ? ':' : ';';
  case 0xBB: return shift ? '+' : '=';
  case 0xBC: return shift ? '<' : ',';
  case 0xBD: return shift ? '_' : '-';
  case 0xBE: return shift ? '>' : '.';
  case 0xBF: return shift ? '?' : '/';
  case 0xC0: return shift ? '~' : '`';
  case 0xDB: return shift ? '{' : '[';
  case 0xDC: return shift ? '|' : '\\';
  case 0xDD: return shift ? '}' : ']';
  case 0xDE: return shift ? '"' : '\'';
  }
  return 0;
}

BOOL TranslateMessage(const MSG *msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int c = CharOfKey(static_cast<UINT>(msg->wParam));
  if (c) {
    MSG m = *msg;
    m.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    m.wParam = static_cast<WPARAM>(c);
    // At the front, the character is read before messages that were posted earlier, right after
    // its key.
    User().Posted.push_front(m); // the next message read
  }
  // TRUE says that this was a key press, even if the key gives no character.
  return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg) return 0;
  // A timer with a callback bypasses the window procedure, and so works without a window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, CurrentDisplay().Ticks());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (!FindWindowRec(msg->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The handler may destroy the window, which is why the record is looked up afresh below.
  LRESULT r = SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // A paint handler that leaves its region is not asked again until the
  // window is invalidated anew, so a loop never spins on it.
  if (msg->message == WM_PAINT)
    if (WindowRec *w = FindWindowRec(msg->hwnd); w && w->HasUpdate) w->PaintSuppressed = true;
  return r;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  UserState &u = User();
  if (hwnd && !FindWindowRec(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The lower bound keeps a zero interval from being due on every pass; the upper one keeps the
  // signed tick comparisons valid.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  DWORD now = CurrentDisplay().Ticks();
  if (!hwnd) {
    // Without a window the given id counts only if it names an existing windowless timer.
    // Otherwise a new one is assigned, the first being 0x7F01.
    auto it = std::find_if(u.Timers.begin(), u.Timers.end(), [&](const Timer &t) { return !t.Window && t.Id == id; });
    if (it == u.Timers.end()) id = ++u.NextTimerId;
  }
  // Setting a timer that exists changes it in place and starts its period again.
  for (Timer &t : u.Timers)
    if (t.Window == hwnd && t.Id == id) {
      t.Interval = elapse;
      t.Due = now + elapse;
      t.Proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  Timer t;
  t.Window = hwnd;
  t.Id = id;
  t.Interval = elapse;
  t.Due = now + elapse;
  t.Proc = proc;
  u.Timers.push_back(t);
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto &timers = User().Timers;
  // Window and id must both match. Due timers are not queued, so removing the record is enough to
  // stop its messages.
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer &t) { return t.Window == hwnd && t.Id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  UserState &u = User();
  HWND old = u.Capture;
  // An unknown window leaves the capture where it is.
  if (!FindWindowRec(hwnd)) return old;
  u.Capture = hwnd;
  CurrentDisplay().MouseCapture(true);
  // Sent after the change, so a handler that asks GetCapture sees the new owner. Capturing again
  // for the same window sends nothing.
  if (old && old != hwnd && FindWindowRec(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  UserState &u = User();
  HWND old = u.Capture;
  // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
  // nothing to release and does not recurse.
  u.Capture = nullptr;
  if (old) CurrentDisplay().MouseCapture(false);
  if (old && FindWindowRec(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return User().Capture; }
