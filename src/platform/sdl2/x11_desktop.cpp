// The desktop's scale as X clients learn it: Xft.dpi in the server's
// resources (set by the desktop's scaling setting or by xrdb).
#include "platform/sdl2/x11_desktop.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace qplat {

double XftDpi(const char *resources) {
  if (resources == nullptr) return 0;
  for (const char *line = resources; *line != '\0';) {
    const char *end = std::strchr(line, '\n');
    if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
      char *stop = nullptr;
      const double dpi = std::strtod(line + 8, &stop);
      return stop != line + 8 && dpi >= 24 && dpi <= 960 ? dpi : 0;
    }
    if (end == nullptr) break;
    line = end + 1;
  }
  return 0;
}

double DesktopXftDpi() {
  ::Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const double dpi = XftDpi(XResourceManagerString(display));
  XCloseDisplay(display);
  return dpi;
}

} // namespace qplat
