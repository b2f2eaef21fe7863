// Device contexts whose pixels live elsewhere (a window's back buffer, the
// screen, a printer's page): the contract between the graphics half of the
// Linux layer, which owns every HDC, and those who own the pixels: the window
// half and the printing back end (printer.h).
#pragma once

#include "platform/win32/wintypes.h"

#include <cstddef>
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

} // namespace qplat
