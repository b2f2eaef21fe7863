// Painting on the headless display: update regions and WM_PAINT, window DCs
// drawing into what the window shows, the composed screen, and the screen DC
// (grabbing what our windows show, drawing into the windows under it).
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hl = qplat::headless;

namespace {

// Counts each WM_PAINT delivered, also those the handler leaves without BeginPaint.
int Paints = 0;
RECT LastPaint{};
// When false, Proc returns from WM_PAINT without BeginPaint, so the window's update region is not
// cleared by the handler.
bool Validate = true;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    Paints++;
    if (!Validate) return 0;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    // Keeps the rectangle that BeginPaint reports. It is set on validated paints and otherwise
    // holds the value from an earlier one.
    LastPaint = ps.rcPaint;
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// A 32-bit top-down memory picture of one colour.
struct MemPicture {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  // The bitmap the DC had at first. The destructor selects it back before deleting, because a
  // bitmap should not be deleted while selected into a DC.
  HGDIOBJ Old = nullptr;
  uint32_t *Bits = nullptr;
  int W, H;
  MemPicture(int w, int h, uint32_t colour) : W(w), H(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The negative height makes row 0 the top row. With 32 bits per pixel the rows have no padding
    // either, so At can index with y * W + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    Dc = CreateCompatibleDC(nullptr);
    // The pixel memory belongs to the bitmap: Bits is valid until DeleteObject in the destructor
    // and must not be freed separately.
    Bitmap = CreateDIBSection(Dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<uint32_t *>(bits);
    Old = SelectObject(Dc, Bitmap);
    for (int i = 0; i < w * h; i++) Bits[i] = colour;
  }
  ~MemPicture() {
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
  // There is no range check; x must be below W and y below H. Colours read as 0x00RRGGBB.
  uint32_t At(int x, int y) const { return Bits[y * W + x]; }
};

class Paint : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(800, 600);
    Paints = 0;
    Validate = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "PaintClass";
    RegisterClassA(&wc);
  }
  HWND Make(int x, int y, int w, int h) {
    // The style lacks WS_VISIBLE, so windows start hidden and each test decides when the first
    // paint is due.
    return CreateWindowExA(0, "PaintClass", "", WS_SYSMENU, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Paints the whole client area in one colour through a window DC, without any WM_PAINT. The
  // client rectangle starts at (0, 0), so right and bottom are its width and height.
  void Fill(HWND h, uint32_t colour) {
    RECT r;
    GetClientRect(h, &r);
    MemPicture p(r.right, r.bottom, colour);
    HDC dc = GetDC(h);
    // A failure here leaves Fill but not the calling test, which goes on with an unfilled window.
    ASSERT_NE(dc, nullptr);
    BitBlt(dc, 0, 0, r.right, r.bottom, p.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
  }
};

TEST_F(Paint, ShowingAWindowAsksForOnePaintOfEverything) {
  HWND h = Make(10, 10, 100, 80);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  Drain();
  EXPECT_EQ(Paints, 0); // hidden windows are not painted
  ShowWindow(h, SW_SHOW);
  // With a null rectangle the call just answers whether anything is waiting to be painted.
  EXPECT_TRUE(GetUpdateRect(h, nullptr, FALSE));
  Drain();
  EXPECT_EQ(Paints, 1);
  EXPECT_EQ(LastPaint.right, 100);
  EXPECT_EQ(LastPaint.bottom, 80);
  // BeginPaint in Proc has validated the region, so the second Drain finds nothing more to paint.
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  Drain();
  EXPECT_EQ(Paints, 1);
}

TEST_F(Paint, InvalidRectanglesJoinAndAreClippedToTheWindow) {
  HWND h = Make(10, 10, 100, 80);
  ShowWindow(h, SW_SHOW);
  Drain();
  // The union runs from (10, 5) to (300, 30). The window is 100 wide, so the right edge is cut
  // back to 100.
  RECT a{10, 10, 20, 20}, b{50, 5, 300, 30};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 30);
  UpdateWindow(h); // paints at once, without the queue
  // The first paint came from showing the window, the second from UpdateWindow.
  EXPECT_EQ(Paints, 2);
  EXPECT_EQ(LastPaint.left, 10);
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
}

TEST_F(Paint, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  HWND h = Make(10, 10, 100, 80);
  ShowWindow(h, SW_SHOW);
  // By the time of the first peek all three are ready: the paint from ShowWindow, the timer after
  // 10 ms, and the message posted last, which still comes out first.
  SetTimer(h, 1, 10, nullptr);
  hl::AdvanceTime(10);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  // Dispatching lets Proc validate the window, so the next peek can move on to the timer.
  DispatchMessageA(&m);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
}

TEST_F(Paint, AHandlerThatNeverValidatesIsNotAskedAgainUntilInvalidated) {
  Validate = false;
  HWND h = Make(10, 10, 100, 80);
  ShowWindow(h, SW_SHOW);
  Drain();
  EXPECT_EQ(Paints, 1);
  // Nothing has validated the region, yet a second pump brings no new WM_PAINT. A pump loop would
  // otherwise spin on such a handler.
  Drain();
  EXPECT_EQ(Paints, 1);
  InvalidateRect(h, nullptr, FALSE);
  Drain();
  EXPECT_EQ(Paints, 2);
}

TEST_F(Paint, WindowDcDrawsWhatTheWindowShows) {
  HWND h = Make(50, 40, 120, 90);
  ShowWindow(h, SW_SHOW);
  Drain();
  Fill(h, 0x00123456);
  hl::Pixels px = hl::WindowPixels(h);
  ASSERT_EQ(px.Width, 120);
  ASSERT_EQ(px.Height, 90);
  EXPECT_EQ(px.At(0, 0), 0x00123456u);
  EXPECT_EQ(px.At(119, 89), 0x00123456u);
  hl::Pixels screen = hl::ScreenPixels();
  EXPECT_EQ(screen.At(50, 40), 0x00123456u);
  // The last pixel is at 50 + 119 = 169 and 40 + 89 = 129. Columns 49 and 170 lie just outside on
  // either side and stay black.
  EXPECT_EQ(screen.At(169, 129), 0x00123456u);
  EXPECT_EQ(screen.At(49, 40), 0u);
  EXPECT_EQ(screen.At(170, 129), 0u);
  // A handle that GetDC did not give out is refused with 0.
  EXPECT_EQ(ReleaseDC(h, reinterpret_cast<HDC>(0x999)), 0);
}

TEST_F(Paint, TheScreenShowsWindowsInStackingOrder) {
  // The windows overlap from 50 to 99 in both directions, so (75, 75) shows whichever is on top.
  // The one shown last starts there.
  HWND a = Make(0, 0, 100, 100), b = Make(50, 50, 100, 100);
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  Fill(a, 0x00FF0000);
  Fill(b, 0x0000FF00);
  EXPECT_EQ(hl::ScreenPixels().At(75, 75), 0x0000FF00u);
  SetForegroundWindow(a);
  EXPECT_EQ(hl::ScreenPixels().At(75, 75), 0x00FF0000u);
  ShowWindow(a, SW_MINIMIZE);
  EXPECT_EQ(hl::ScreenPixels().At(75, 75), 0x0000FF00u);
  // This point was covered by the first window alone, so once that is minimised the black
  // background shows.
  EXPECT_EQ(hl::ScreenPixels().At(10, 10), 0u);
}

TEST_F(Paint, ResizingKeepsPixelsAndAsksForARepaint) {
  HWND h = Make(0, 0, 40, 30);
  ShowWindow(h, SW_SHOW);
  Drain();
  Fill(h, 0x00ABCDEF);
  SetWindowPos(h, nullptr, 0, 0, 60, 50, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  hl::Pixels px = hl::WindowPixels(h);
  ASSERT_EQ(px.Width, 60);
  // (39, 29) is the last pixel of the old 40 by 30 picture. The area gained by growing starts out
  // black.
  EXPECT_EQ(px.At(39, 29), 0x00ABCDEFu);
  EXPECT_EQ(px.At(59, 49), 0u);
  EXPECT_TRUE(GetUpdateRect(h, nullptr, FALSE));
}

TEST_F(Paint, ScreenDcGrabsWhatOurWindowsShowAndBlackElsewhere) {
  HWND h = Make(100, 100, 50, 50);
  ShowWindow(h, SW_SHOW);
  Fill(h, 0x00336699);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // Starts white, so that black pixels afterwards must have been copied from the screen.
  MemPicture grab(80, 80, 0x00FFFFFF);
  BitBlt(grab.Dc, 0, 0, 80, 80, screen, 80, 80, SRCCOPY);
  EXPECT_EQ(grab.At(0, 0), 0u);          // (80, 80): no window
  EXPECT_EQ(grab.At(20, 20), 0x00336699u); // (100, 100): the window
  // The grab starts at screen (80, 80), so the window at 100 to 149 lands at 20 to 69 and index 70
  // is already beyond it.
  EXPECT_EQ(grab.At(69, 69), 0x00336699u);
  EXPECT_EQ(grab.At(70, 70), 0u);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(Paint, DrawingOnTheScreenLandsInTheTopmostWindowThere) {
  HWND low = Make(0, 0, 100, 100), high = Make(50, 0, 100, 100);
  ShowWindow(low, SW_SHOW);
  ShowWindow(high, SW_SHOW);
  Fill(low, 0x00111111);
  Fill(high, 0x00222222);
  HDC screen = GetDC(nullptr);
  // The strip covers screen x 0 to 199 and y 10 to 29. It crosses the lower window at x 0 to 49,
  // the upper one at 50 to 149, and the empty desktop after that.
  MemPicture paint(200, 20, 0x00ABCDEF);
  BitBlt(screen, 0, 10, 200, 20, paint.Dc, 0, 0, SRCCOPY);
  hl::Pixels lo = hl::WindowPixels(low), hi = hl::WindowPixels(high);
  EXPECT_EQ(lo.At(10, 15), 0x00ABCDEFu);
  EXPECT_EQ(lo.At(60, 15), 0x00111111u); // covered by the upper window: untouched
  EXPECT_EQ(lo.At(10, 40), 0x00111111u);
  EXPECT_EQ(hi.At(0, 15), 0x00ABCDEFu);
  // In the upper window this is screen (149, 29), the last column on the last row of the strip.
  // Row 30 below it keeps its old colour.
  EXPECT_EQ(hi.At(99, 29), 0x00ABCDEFu);
  EXPECT_EQ(hi.At(99, 30), 0x00222222u);
  // Outside our windows nothing is kept: reading there gives black again.
  MemPicture back(10, 10, 0x00FFFFFF);
  // Reads from x 160, inside the strip just drawn but right of the upper window's edge at 150.
  BitBlt(back.Dc, 0, 0, 10, 10, screen, 160, 10, SRCCOPY);
  EXPECT_EQ(back.At(5, 5), 0u);
  ReleaseDC(nullptr, screen);
}

TEST_F(Paint, DcOfADestroyedWindowDrawsNowhere) {
  HWND h = Make(0, 0, 30, 30);
  HDC dc = GetDC(h);
  DestroyWindow(h);
  MemPicture p(30, 30, 0x00FF00FF);
  BitBlt(dc, 0, 0, 30, 30, p.Dc, 0, 0, SRCCOPY); // must not crash
  // The DC outlives its window and still has to be released; the release counts as successful.
  EXPECT_EQ(ReleaseDC(h, dc), 1);
}

} // namespace
