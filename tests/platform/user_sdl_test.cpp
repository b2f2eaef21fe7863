// The SDL2 display on a real X server (Xvfb): windows show their pixels at
// their positions, moves reach the screen, and X input arrives as messages.
#include "platform/emulation/user_internal.h"
#include "platform/win32.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Screenshot {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  uint32_t At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * Width + x) * 3;
    return static_cast<uint32_t>(Rgb[i]) << 16 | Rgb[i + 1] << 8 | Rgb[i + 2];
  }
};

// The whole X screen as ImageMagick's import sees it, read from a binary PPM.
bool Grab(Screenshot &shot, const std::string &path) {
  if (testsupport::RunCommand("import -window root -depth 8 '" + path + "'") != 0) return false;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> shot.Width >> shot.Height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || shot.Width <= 0) return false;
  shot.Rgb.resize(static_cast<size_t>(shot.Width) * shot.Height * 3);
  in.read(reinterpret_cast<char *>(shot.Rgb.data()), static_cast<std::streamsize>(shot.Rgb.size()));
  return static_cast<bool>(in);
}

std::vector<UINT> Seen;
std::vector<LPARAM> SeenAt;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_KEYDOWN || m == WM_MOUSEMOVE) {
    Seen.push_back(m);
    SeenAt.push_back(m == WM_KEYDOWN ? static_cast<LPARAM>(w) : l);
  }
  if (m == WM_LBUTTONDOWN) SetCapture(h);
  if (m == WM_LBUTTONUP) ReleaseCapture();

  return DefWindowProcA(h, m, w, l);
}

void Fill(HWND h, uint32_t colour) {
  RECT r;
  GetClientRect(h, &r);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = r.right;
  bi.bmiHeader.biHeight = -r.bottom;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (int i = 0; i < r.right * r.bottom; i++) static_cast<uint32_t *>(bits)[i] = colour;
  HDC dc = GetDC(h);
  BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
  ReleaseDC(h, dc);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// Lets the X server and SDL settle while the queue is served.
void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  while (static_cast<int32_t>(GetTickCount() - end) < 0) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  }
}

TEST(SdlChild, WindowsShowTheirPixelsOnTheXScreen) {
  if (!std::getenv("QUORLIN_SDL_CHILD")) GTEST_SKIP() << "runs only under xvfb-run, started by the test below";
  testsupport::TempDir dir;
  ASSERT_FALSE(qplat::CurrentDisplay().IsHeadless());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);

  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "SdlTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND reader = CreateWindowExA(0, "SdlTest", "default", WS_OVERLAPPEDWINDOW, 150, 150, 200, 170, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(reader, nullptr);
  SetWindowLongA(reader, GWL_STYLE, WS_SYSMENU); // borderless, as the reader makes itself
  SetWindowPos(reader, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  MoveWindow(reader, 40, 30, 300, 200, TRUE);
  ShowWindow(reader, SW_SHOW);
  SetForegroundWindow(reader);
  Fill(reader, 0x00FF0000);

  HWND tool = CreateWindowExA(0, "SdlTest", "info", WS_SYSMENU, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongA(tool, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  MoveWindow(tool, 600, 400, 100, 80, TRUE);
  ShowWindow(tool, SW_SHOW);
  Fill(tool, 0x0000FF00);
  Pump(600);

  Screenshot shot;
  ASSERT_TRUE(Grab(shot, dir.File("one.ppm")));
  if (const char *keep = std::getenv("QUORLIN_SDL_SHOT")) testsupport::RunCommand("cp '" + dir.File("one.ppm") + "' '" + keep + "'");
  EXPECT_EQ(shot.At(40, 30), 0xFF0000u);
  EXPECT_EQ(shot.At(339, 229), 0xFF0000u);
  EXPECT_EQ(shot.At(190, 130), 0xFF0000u);
  EXPECT_NE(shot.At(341, 231), 0xFF0000u);
  EXPECT_EQ(shot.At(650, 440), 0x00FF00u);
  RECT r;
  GetWindowRect(reader, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);

  // A move reaches the screen.
  MoveWindow(reader, 500, 100, 300, 200, TRUE);
  Fill(reader, 0x000000FF);
  Pump(400);
  ASSERT_TRUE(Grab(shot, dir.File("two.ppm")));
  EXPECT_EQ(shot.At(510, 110), 0x0000FFu);
  EXPECT_NE(shot.At(60, 50), 0xFF0000u);

  // The screen DC reads what the windows show.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 650, 440), RGB(0, 255, 0));
  ReleaseDC(nullptr, screen);

  // Pointer input from the X server arrives as mouse messages.
  Seen.clear();
  SeenAt.clear();
  testsupport::RunCommand("xdotool mousemove 520 130 click 1");
  Pump(400);
  bool pressed = false;
  for (size_t i = 0; i < Seen.size(); i++)
    if (Seen[i] == WM_LBUTTONDOWN) {
      pressed = true;
      EXPECT_EQ(LOWORD(SeenAt[i]), 20);
      EXPECT_EQ(HIWORD(SeenAt[i]), 30);
    }
  EXPECT_TRUE(pressed);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 520);
  EXPECT_EQ(p.y, 130);

  // Dragging out of the window under capture: left of and above it the
  // positions arrive as 65536 minus the distance.
  Seen.clear();
  SeenAt.clear();
  testsupport::RunCommand("xdotool mousemove 520 130 mousedown 1 sleep 0.2 mousemove 480 90 sleep 0.2 mouseup 1");
  Pump(600);
  bool outside = false;
  for (size_t i = 0; i < Seen.size(); i++)
    if (Seen[i] == WM_MOUSEMOVE && LOWORD(SeenAt[i]) == 65516 && HIWORD(SeenAt[i]) == 65526) outside = true;
  EXPECT_TRUE(outside);
  EXPECT_EQ(GetCapture(), nullptr);

  // Titles are "A" text in the code page; the task bar gets them as UTF-8.
  SetWindowTextA(reader, "B\xFC""cher \x97 Teil 1");
  Pump(300);
  std::string name;
  testsupport::RunCommand("xprop -id \"$(xdotool search --name 'Teil 1$' | head -1)\" _NET_WM_NAME WM_NAME", &name);
  EXPECT_EQ(name, "_NET_WM_NAME(UTF8_STRING) = \"B\u00FCcher \u2014 Teil 1\"\n"
                  "WM_NAME(STRING) = \"B\u00FCcher ? Teil 1\"\n"); // Latin-1, shown by xprop as UTF-8

  DestroyWindow(tool);
  DestroyWindow(reader);
}

TEST(Sdl, ARealWindowShowsPixelsUnderXvfb) {
  if (testsupport::RunCommand("command -v xvfb-run && command -v import && command -v xdotool") != 0)
    GTEST_SKIP() << "xvfb-run, import or xdotool is not installed";
  std::string self = qplat::SelfPath();
  // Under the leak checker: the session bus library SDL loads keeps a buffer.
  testsupport::TempDir dir;
  std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
  std::string out, err;
  int rc = testsupport::RunCommand(testsupport::XvfbRun(1024, 768) + "env QUORLIN_SDL_CHILD=1 QUORLIN_DISPLAY=sdl "
                                   "LSAN_OPTIONS=suppressions='" + dir.File("lsan.supp") + "' '" +
                                       self + "' --gtest_filter=SdlChild.* --gtest_color=no",
                                   &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
