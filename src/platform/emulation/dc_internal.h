// Contract between the Linux layer's halves: the graphics half (memory DCs,
// fonts, text, blits) owns the HDC object; the window half and the print path
// create device DCs whose pixels live elsewhere (a window's back buffer, the
// screen, a printer page) through these hooks.
#pragma once

#include "platform/win32/wintypes.h"

#include <cstdint>
#include <memory>

namespace qplat {

// 32-bit pixels 0x00RRGGBB; row y (0 = top) starts at pixels + y * stride.
// stride is in pixels and may be negative (bottom-up storage).
struct PixelTarget {
  uint32_t *pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  uint32_t *Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

enum class DcKind { Memory, Window, Screen, Printer };

class DeviceHooks {
public:
  virtual ~DeviceHooks() = default;
  // Where drawing goes now (may change between calls, e.g. after a resize).
  virtual PixelTarget Target() = 0;
  // Called after drawing touched the rectangle (right/bottom exclusive).
  virtual void Changed(const RECT &area) {}
  // GetDeviceCaps for this device (HORZRES, VERTRES, LOGPIXELSX, ...); -1 = use defaults.
  virtual int Caps(int index) { return -1; }
  // Print jobs (printer DCs only).
  virtual int DocStart(const char *name) { return 1; }
  virtual int PageStart() { return 1; }
  virtual int PageEnd() { return 1; }
  virtual int DocEnd() { return 1; }
};

// Creates a device context drawing through the hooks (GetDC of a window or of
// the screen, a printer DC). Release with DeleteDC or DestroyDeviceDc.
HDC CreateDeviceDc(DcKind kind, std::shared_ptr<DeviceHooks> hooks);
void DestroyDeviceDc(HDC hdc);
DcKind KindOfDc(HDC hdc);

// Screen size used by GetDeviceCaps(HORZRES/VERTRES) of non-printer DCs and
// by GetSystemMetrics; the window half keeps it current.
void SetScreenSize(int width, int height);
int ScreenWidth();
int ScreenHeight();
// GetDeviceCaps(LOGPIXELSX/Y) of non-printer DCs: QUORLIN_SCALE (1 to 4,
// e.g. 1.5) times 96 when set, else what the window half set from the display.
void SetScreenDpi(int dpi);
int ScreenDpi();
// The dpi that QUORLIN_SCALE asks for; 0 when unset or not a scale of 1 to 4.
int DpiFromScaleText(const char *text);

} // namespace qplat
