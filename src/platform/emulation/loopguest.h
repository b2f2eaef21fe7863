// A guest of the message loops: a back end that has its own events to serve
// (the AT-SPI bridge's D-Bus requests) is called on every round of
// GetMessageA and PeekMessageA, and GetMessageA then waits at most
// maxWaitMs for the display before calling it again.
#pragma once

#include "platform/win32.h"

namespace qplat {
void SetLoopGuest(void (*serve)(), DWORD maxWaitMs);
void ServeLoopGuest();
DWORD LoopGuestWait(DWORD wait);
} // namespace qplat
