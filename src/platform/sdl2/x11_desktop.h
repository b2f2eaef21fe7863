// What the X desktop says about itself, for the SDL2 display.
#pragma once

namespace qplat {

// The Xft.dpi value of an X resource string; 0 when it has none.
double XftDpi(const char *resources);
// Xft.dpi of the X server in DISPLAY; 0 when there is no server or no value.
double DesktopXftDpi();

} // namespace qplat
