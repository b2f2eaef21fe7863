// The SDL2 display's wait on a real X server (Xvfb): asleep until an event or
// the next timer (counted in context switches, not timed), and SDL's wake-up
// message meeting a window destroyed meanwhile does not end the program.
#include "platform/win32.h"
#include "testsupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

HWND NewWindow(const char *title, bool show) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "SdlWait";
  RegisterClassA(&wc); // again for every window: fails harmlessly
  HWND h = CreateWindowExA(0, "SdlWait", title, WS_SYSMENU, 100, 100, 200, 150, nullptr, nullptr, nullptr, nullptr);
  if (show) ShowWindow(h, SW_SHOW);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return h;
}

// Voluntary context switches of the whole process: each time it slept.
long Sleeps() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_nvcsw;
}

TEST(SdlWaitChild, SleepsUntilTheTimer) {
  if (!std::getenv("QUORLIN_SDL_CHILD")) GTEST_SKIP() << "runs only under xvfb-run, started by SdlWait below";
  HWND w = NewWindow("idle", true);
  struct Case {
    UINT Interval;
    int Ticks;
  } cases[] = {{50, 40}, {1000, 2}}; // two seconds each: the reader's timer, then a slow one
  for (const Case &c : cases) {
    SetTimer(w, 1, c.Interval, nullptr);
    const long before = Sleeps();
    int ticks = 0;
    MSG m;
    while (ticks < c.Ticks && GetMessageA(&m, nullptr, 0, 0) > 0) {
      if (m.message == WM_TIMER) ++ticks;
      DispatchMessageA(&m);
    }
    const long slept = Sleeps() - before;
    KillTimer(w, 1);
    // One sleep a tick, some slack for the X server's own traffic; a wait
    // polling in 5 ms steps sleeps 400 times in these two seconds.
    EXPECT_LE(slept, c.Ticks * 2 + 10) << "a " << c.Interval << " ms timer, " << c.Ticks << " ticks";
  }
  DestroyWindow(w);
}

TEST(SdlWaitChild, WindowsDestroyedWhileWakeUpsAreSent) {
  if (!std::getenv("QUORLIN_SDL_CHILD")) GTEST_SKIP() << "runs only under xvfb-run, started by SdlWait below";
  // Another thread adds an event now and then, so that SDL sends its wake-up
  // message to the window the wait is on just as the wait ends for its timer
  // and the window is destroyed.
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    unsigned step = 1;
    while (!stop) {
      SDL_PushEvent(&e);
      step = step * 1103515245u + 12345u;
      std::this_thread::sleep_for(std::chrono::microseconds(500 + (step >> 16) % 1500));
    }
  });
  // Without the handler for the BadWindow this meets, the first hundred
  // rounds end the process (on one processor, as the test runs it).
  const int rounds = 1000;
  int done = 0;
  for (; done < rounds; ++done) {
    // SDL's wake-up goes to its newest window, shown or not.
    HWND w = NewWindow("wake", false);
    SetTimer(w, 1, 1, nullptr);
    MSG m;
    if (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(w);
  }
  stop = true;
  pusher.join();
  EXPECT_EQ(done, rounds);
}

TEST(SdlWait, OnXvfb) {
  if (testsupport::RunCommand("command -v xvfb-run") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  testsupport::TempDir dir;
  std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
  std::string out, err;
  // On one processor the threads take turns at any point: the race comes soon.
  const std::string one = testsupport::RunCommand("command -v taskset") == 0 ? "taskset -c 0 " : "";
  int rc = testsupport::RunCommand("xvfb-run -a -s '-screen 0 1024x768x24' env QUORLIN_SDL_CHILD=1 QUORLIN_DISPLAY=sdl "
                                   "LSAN_OPTIONS=suppressions='" + dir.File("lsan.supp") + "' " + one + "'" + self +
                                       "' --gtest_filter='SdlWaitChild.*' --gtest_color=no",
                                   &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out << err;
}

} // namespace
