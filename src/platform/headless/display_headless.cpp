// The headless display: a screen in memory, a clock that moves only when
// told, input only from the test. See headless.h.
#include "platform/headless/headless.h"
#include "platform/emulation/display.h"
#include "base/environment.h"

#include <cstdio>

namespace qplat {

namespace {

// Stands in for a desktop with plain members: a screen size, a millisecond counter, an idle hook
// and records of what the program asked to show or open. The functions in qplat::headless reach
// the current instance through Require, which throws when another display or none is in use. Input
// built by the Post functions is stamped with the virtual clock and handed to QueueInput, the same
// entry the SDL display uses. Time moves only through Sleep and AdvanceTime, so a program waiting
// for a timer depends on the idle hook to move it. Enable swaps in a new instance, which is how
// the clock, hook and records return to their defaults.
class HeadlessDisplay : public Display {
public:
  HeadlessDisplay(int w, int h) : ScreenW(w), ScreenH(h) {}

  // Current relies on this answer before its static_cast, so no other Display class may return
  // true here.
  bool IsHeadless() const override { return true; }
  bool DeliversText() const override { return TextDelivered; }
  bool TextDelivered = false;
  void ScreenSize(int &w, int &h) override { w = ScreenW, h = ScreenH; }
  DWORD Ticks() override { return Clock; }
  // Returns at once; the program sees the full delay as elapsed on its next Ticks.
  void Sleep(DWORD ms) override { Clock += ms; }

  void WindowCreated(WindowRec &) override {}
  void WindowDestroyed(WindowRec &) override {}
  void StyleChanged(WindowRec &) override {}
  void VisibilityChanged(WindowRec &) override {}
  void RectChanged(WindowRec &) override {}
  void TitleChanged(WindowRec &) override {}
  void IconChanged(WindowRec &) override {}
  void Raised(WindowRec &) override {}
  void Present(WindowRec &, const RECT &) override {}

  void Pump() override {}
  bool Minimize(WindowRec &) override { return true; }

  // The timeout is ignored, since real time plays no part. Without a hook nothing could ever
  // arrive, so the answer is false straight away; otherwise the hook decides.
  bool Wait(DWORD) override {
    if (!Idle) return false;
    return Idle();
  }

  // A program polling an empty queue while the clock stands still would spin
  // forever; after a generous number of such polls the test fails instead.
  void PollIdle() override {
    // The hook runs before the check, so time it advances or input it posts in this very poll
    // already counts as progress. Its result is not used here.
    if (Idle) Idle();
    if (Clock != PollClock || InputWaiting()) {
      PollClock = Clock;
      Polls = 0;
      return;
    }
    // Counts consecutive fruitless polls at one clock value: the 5,000,001st throws, while a
    // single clock step or waiting input starts again from 0.
    if (++Polls > 5000000)
      throw headless::Starved("PeekMessageA keeps finding nothing while the virtual clock stands still "
                              "(set an idle hook that advances time)");
  }

  void SetCursor(HCURSOR) override {}
  POINT CursorPos() override { return LastPointerPos(); }
  void SetCursorPos(int, int) override {}
  bool ShowMessage(const std::string &text, const std::string &caption) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // A refused box is still printed to stderr but leaves LastMessage as it was.
    if (RefuseBoxes) return false;
    LastMessage = text;
    return true;
  }
  bool OpenTarget(const std::string &target) override {
    Opened.push_back(target);
    return true;
  }

  int ScreenW, ScreenH;
  DWORD Clock = 0;
  DWORD PollClock = 0;
  long Polls = 0;
  std::function<bool()> Idle;
  std::vector<std::string> Opened;
  std::string LastMessage;
  bool RefuseBoxes = false;
};

// Looks only at a display that already exists and never creates one; null also means that a
// different back end is in use.
HeadlessDisplay *Current() {
  Display *d = DisplayIfCreated();
  return d && d->IsHeadless() ? static_cast<HeadlessDisplay *>(d) : nullptr;
}

HeadlessDisplay &Require() {
  HeadlessDisplay *d = Current();
  if (!d) throw std::logic_error("the headless display is not enabled (call qplat::headless::Enable first)");
  return *d;
}

void Post(InputEvent e) {
  // Require comes before QueueInput, so without a headless display this throws and nothing is
  // queued.
  e.Time = Require().Clock;
  QueueInput(e);
}

// Data must hold w pixels per row without padding, because Pixels::At computes y * Width + x
// unchecked: at width 1280, the point (5, 2) is element 2565.
headless::Pixels Copy(const std::vector<uint32_t> &data, int w, int h) {
  headless::Pixels p;
  p.Width = w;
  p.Height = h;
  p.Data = data;
  return p;
}

} // namespace

namespace {

std::unique_ptr<Display> MakeHeadlessDisplay(int width, int height) {
  return std::make_unique<HeadlessDisplay>(width, height);
}

// The screen QUORLIN_HEADLESS_SIZE gives ("1280x1024" unless set).
std::unique_ptr<Display> CreateHeadless(std::string *) {
  int w = 1280, h = 1024;
  if (const std::string text = EnvValue(TEnvVar::HeadlessSize); !text.empty()) {
    const char *size = text.c_str();
    int a = 0, b = 0;
    char x = 0, extra = 0;
    // The extra character detects trailing text: "800x600" converts 3 items and is taken,
    // "800x600@2" converts 4 and is refused.
    if (std::sscanf(size, "%d%c%d%c", &a, &x, &b, &extra) == 3 && (x == 'x' || x == 'X') && a > 0 && b > 0 &&
        a <= 16384 && b <= 16384)
      w = a, h = b;
    else
      std::fprintf(stderr, "quorlin: QUORLIN_HEADLESS_SIZE \"%s\" is not WIDTHxHEIGHT; using 1280x1024\n", size);
  }
  return MakeHeadlessDisplay(w, h);
}

// Runs during static initialisation, so the back end is registered as a side effect of this
// constant.
[[maybe_unused]] const bool Registered = [] {
  RegisterDisplayBackEnd({"headless", [] { return true; }, CreateHeadless, nullptr});
  return true;
}();

} // namespace

} // namespace qplat

namespace qplat::headless {

void Enable(int width, int height) {
  // Checked before anything is reset, so a bad size throws and leaves the present state untouched.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    throw std::invalid_argument("headless screen size out of range");
  ResetUser();
  ReplaceDisplay(MakeHeadlessDisplay(width, height));
}

void Reset() {
  int w = 1280, h = 1024;
  // The size is read first because Enable replaces the display d points to.
  if (HeadlessDisplay *d = Current()) w = d->ScreenW, h = d->ScreenH;
  Enable(w, h);
}

bool Enabled() { return Current() != nullptr; }

DWORD Now() { return Require().Clock; }

// Moves the counter only; as an unsigned 32-bit value it wraps to 0 after 4294967295.
void AdvanceTime(DWORD ms) { Require().Clock += ms; }

std::string ClipboardText() { return Require().ClipboardText(); }
void SetClipboardText(const std::string &utf8) { Require().SetClipboardText(utf8); }

void PostKey(UINT virtualKey, bool down) {
  InputEvent e;
  e.Type = InputEvent::Key;
  e.VirtualKey = virtualKey;
  e.Down = down;
  Post(e);
}

void SetTextInput(bool on) { Require().TextDelivered = on; }

void PostText(const std::u32string &text) {
  // The clock stands still during the loop, so all characters carry the same time; empty text
  // posts nothing.
  for (char32_t c : text) {
    InputEvent e;
    e.Type = InputEvent::Text;
    e.Char = c;
    Post(e);
  }
}

void PostMouseMove(int x, int y) {
  InputEvent e;
  e.Type = InputEvent::MouseMove;
  e.X = x;
  e.Y = y;
  Post(e);
}

void PostButton(int button, bool down, int x, int y) {
  InputEvent e;
  e.Type = InputEvent::Button;
  e.ButtonIndex = button;
  e.Down = down;
  e.X = x;
  e.Y = y;
  Post(e);
}

void PostWheel(int delta, int x, int y) {
  InputEvent e;
  e.Type = InputEvent::Wheel;
  e.Delta = delta;
  e.X = x;
  e.Y = y;
  Post(e);
}

void PostAppDeactivate() {
  InputEvent e;
  e.Type = InputEvent::AppDeactivate;
  Post(e);
}

void PostCloseRequest(HWND hwnd) {
  InputEvent e;
  e.Type = InputEvent::CloseRequest;
  e.Window = hwnd;
  Post(e);
}

Pixels WindowPixels(HWND hwnd) {
  Require();
  WindowRec *w = FindWindowRec(hwnd);
  if (!w) throw std::invalid_argument("WindowPixels: no such window");
  // Flushed first so that pending drawing is in the front buffer when it is copied.
  FlushWindow(*w);
  return Copy(w->Front, w->BufW, w->BufH);
}

Pixels ScreenPixels() {
  HeadlessDisplay &d = Require();
  FlushAll();
  std::vector<uint32_t> px;
  ComposeScreen(px, d.ScreenW, d.ScreenH);
  return Copy(px, d.ScreenW, d.ScreenH);
}

// An empty function removes the hook, after which Wait returns false.
void SetIdleHook(std::function<bool()> hook) { Require().Idle = std::move(hook); }

std::vector<std::string> OpenedTargets() { return Require().Opened; }

HCURSOR CurrentCursor() { return CurrentCursorHandle(); }

std::string LastMessageBox() { return Require().LastMessage; }

void RefuseMessageBoxes(bool refuse) { Require().RefuseBoxes = refuse; }

} // namespace qplat::headless
