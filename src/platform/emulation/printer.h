// The contract of a printing back end (platform/gtkprint) with the graphics
// half: a printer DC is a device DC (device.h) over hooks the back end owns;
// PrintDlgA and the print calls of a printer DC come back to those hooks.
#pragma once

#include "platform/emulation/device.h"

namespace qplat {

// The hooks of a printer DC; null for any other handle.
DeviceHooks *PrinterHooksOf(HDC hdc);

} // namespace qplat
