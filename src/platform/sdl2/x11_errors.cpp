// SDL's blocking wait is woken by a message it sends to one of our windows
// over a second X connection; when that window was destroyed a moment before
// (a box closing), the server answers BadWindow, and Xlib's default handler
// ends the process. Such a reply only means the waiter was awake already.
#include "platform/sdl2/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace qplat {

namespace {

XErrorHandler Previous = nullptr;

int Handle(::Display *display, XErrorEvent *error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return Previous != nullptr ? Previous(display, error) : 0;
}

} // namespace

void IgnoreLostWakeUps() {
  static const bool installed = [] {
    Previous = XSetErrorHandler(Handle);
    return true;
  }();
  (void)installed;
}

} // namespace qplat
