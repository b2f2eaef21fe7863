// Between the Linux layer's halves: the graphics half (memory DCs, fonts,
// text, blits) owns the HDC object; the window half creates device DCs
// through device.h and keeps the screen's size and dpi here.
#pragma once

#include "platform/emulation/device.h"
#include "platform/win32/wintypes.h"

#include <cstdint>
#include <memory>

namespace qplat {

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
