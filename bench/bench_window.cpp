// The window layer's costs on the headless display: a whole-frame paint
// through a window DC (the reader's Paint), a page-turn frame painted onto the
// screen DC, and a posted message through the queue.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <benchmark/benchmark.h>

namespace {

struct Picture {
  HDC Dc;
  HBITMAP Bitmap;
  HGDIOBJ Old;
  Picture(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    Dc = CreateCompatibleDC(nullptr);
    Bitmap = CreateDIBSection(Dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(Dc, Bitmap);
    for (int i = 0; i < w * h; i++) static_cast<uint32_t *>(bits)[i] = 0x00F8F4EC ^ static_cast<uint32_t>(i);
  }
  ~Picture() {
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
};

HWND MakeWindow(int w, int h) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "BenchClass";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "BenchClass", "", WS_SYSMENU, 208, 237, w, h, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// The reader's Paint: the whole 864 x 550 frame onto the window DC, shown.
void BM_WindowFramePaint(benchmark::State &state) {
  qplat::headless::Enable(1280, 1024);
  HWND hwnd = MakeWindow(864, 550);
  Picture frame(864, 550);
  HDC dc = GetDC(hwnd);
  for (auto _ : state) {
    BitBlt(dc, 0, 0, 864, 550, frame.Dc, 0, 0, SRCCOPY);
    PAINTSTRUCT ps;
    EndPaint(hwnd, (BeginPaint(hwnd, &ps), &ps));
  }
  ReleaseDC(hwnd, dc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowFramePaint)->Unit(benchmark::kMicrosecond);

// One page-turn frame (863 x 807, reaching below the window) onto the screen.
void BM_ScreenFramePaint(benchmark::State &state) {
  qplat::headless::Enable(1280, 1024);
  MakeWindow(864, 550);
  Picture frame(863, 807);
  HDC screen = GetDC(nullptr);
  for (auto _ : state) BitBlt(screen, 209, 237, 863, 807, frame.Dc, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenFramePaint)->Unit(benchmark::kMicrosecond);

void BM_PostAndDispatch(benchmark::State &state) {
  qplat::headless::Enable(1280, 1024);
  HWND hwnd = MakeWindow(100, 100);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  for (auto _ : state) {
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    DispatchMessageA(&m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndDispatch);

} // namespace
