// Full screen for the reader window: entering and leaving, where the view
// sits on the screen, the margin around it, and the page's margins that a
// double click toggles on.
#include "app/fullscreen.h"

#include "app/ReaderClass.h"
#include "bookdata/features.h"

#include <algorithm>
#include <cmath>

double FullScreenScale(int32_t viewWidth, int32_t viewHeight, int32_t screenWidth, int32_t screenHeight) {
  if (viewWidth <= 0 || viewHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return 1.0;
  const double fit = std::min(double(screenWidth) / viewWidth, double(screenHeight) / viewHeight);
  // Hundredths, rounded down, so that the rounded view never passes the edge.
  return std::clamp(std::floor(fit * 100 + 1e-9) / 100, 1.0, 4.0);
}

namespace {

// The monitor the window is on (Windows); the screen elsewhere.
RECT MonitorOf(HWND window) {
#ifdef _WIN32
  MONITORINFO info;
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return info.rcMonitor;
#else
  (void)window;
#endif
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

} // namespace

void TQuorlin::ToggleFullScreen() {
  if (FullScreen) LeaveFullScreen();
  else EnterFullScreen();
}

void TQuorlin::EnterFullScreen() {
  if (FullScreen || !Frame) return;
  const RECT m = MonitorOf(Handle);
  SavedLeft = Left();
  SavedTop = Top();
  SavedScale = Scale;
  SavedSpread = Book->IsSpreadPage(Book->Current);
  Monitor = m;
  FullScreen = true;
  Dragging = false;
  // The spread's size decides, so a single page and a spread share one scale.
  const double scale = FullScreenScale(Book->Header.ViewWidth, Book->Header.ViewHeight, m.right - m.left,
                                       m.bottom - m.top);
  if (scale != Scale) {
    ChangeScale(scale);
  } else {
    RemakeSurfaces();
    RenderCurrentView();
    Recompose = true;
  }
  Paint();
}

void TQuorlin::LeaveFullScreen() {
  if (!FullScreen) return;
  FullScreen = false;
  OffsetX = OffsetY = 0;
  Margin.reset();
  if (SavedScale != Scale) {
    ChangeScale(SavedScale);
  } else {
    RemakeSurfaces();
    RenderCurrentView();
    Recompose = true;
  }
  // Back where it was; a view of the other width sits shifted by a page,
  // as ShowCurrentPage would have moved it.
  int32_t left = SavedLeft;
  const bool spread = Book->IsSpreadPage(Book->Current);
  if (SavedSpread && !spread) left += OnScreen(ModeShift);
  if (!SavedSpread && spread) left -= OnScreen(ModeShift);
  MoveTo(left, SavedTop);
  Paint();
}

void TQuorlin::PlaceInFullScreen() {
  const int32_t w = Monitor.right - Monitor.left, h = Monitor.bottom - Monitor.top;
  MoveTo(Monitor.left, Monitor.top);
  Resize(w, h);
  OffsetX = (w - Frame->Width) / 2;
  OffsetY = (h - Frame->Height) / 2;
  const TBookHeader &hd = Book->Header;
  const uint32_t colour = hd.DividerLine != 0 ? static_cast<uint32_t>(hd.DividerColour) & 0x00FFFFFF : 0;
  // One strip wide enough for the widest margin and tall enough for the
  // tallest, painted four times.
  const int32_t across = std::max({OffsetX, w - OffsetX - Frame->Width, 1});
  const int32_t down = std::max({OffsetY, h - OffsetY - Frame->Height, 1});
  Margin = std::make_unique<TXif>(std::max(across, w), std::max(down, 1), true);
  Margin->FillAll(colour);
  MarginSide = std::make_unique<TXif>(across, std::max(Frame->Height, 1), true);
  MarginSide->FillAll(colour);
  InvalidateRect(Handle, nullptr, FALSE);
}

void TQuorlin::PaintMargins() {
  if (!FullScreen || !Margin || !MarginSide) return;
  Margin->PaintTo(WindowDc, 0, OffsetY - Margin->Height);
  Margin->PaintTo(WindowDc, 0, OffsetY + Frame->Height);
  MarginSide->PaintTo(WindowDc, OffsetX - MarginSide->Width, OffsetY);
  MarginSide->PaintTo(WindowDc, OffsetX + Frame->Width, OffsetY);
}

bool TQuorlin::OnPageMargin(int x, int y) const {
  // x, y in window pixels. Around the view in full screen, and the parts of
  // the view outside its text columns.
  if (FullScreen) {
    x -= OffsetX;
    y -= OffsetY;
    if (x < 0 || y < 0 || x >= Frame->Width || y >= Frame->Height) return true;
  }
  if (Scale != 1.0) {
    x = static_cast<int>(std::floor(x / Scale));
    y = static_cast<int>(std::floor(y / Scale));
  }
  const TBookHeader &h = Book->Header;
  if (y < h.TopMargin || y >= h.ViewHeight - h.BottomBand) return true;
  const int32_t column = Book->ColumnWidth();
  const bool left = x >= h.LeftMargin && x < h.LeftMargin + column;
  const bool right = Book->IsSpreadPage(Book->Current) && x >= h.RightOffset && x < h.RightOffset + column;
  return !left && !right;
}
