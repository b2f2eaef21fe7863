// Window titles on X: _NET_WM_NAME in UTF-8, WM_NAME in Latin-1 for window
// managers that read only that, both written directly.
#include "platform/sdl2/x11_title.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qplat {

namespace {

// UTF-8 to Latin-1; what Latin-1 lacks becomes '?'.
std::string Latin1Of(const std::string &utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the number of bytes that follow and its own payload bits. For C3 A9,
    // extra is 1 and u starts at 3, then 3 << 6 | 0x29 gives 0xE9, one Latin-1 byte. E2 82 AC
    // gives 0x20AC, above 0xFF, so one '?' stands for all three bytes.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t u = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    size_t j = i + 1;
    // The size test comes first, so a sequence cut short by the end of the string is not read past
    // it.
    for (; j < utf8.size() && j <= i + static_cast<size_t>(extra); ++j) u = (u << 6) | (utf8[j] & 0x3F);
    i = j;
    out.push_back(u <= 0xFF ? static_cast<char>(u) : '?');
  }
  return out;
}

} // namespace

void SetWindowTitleUtf8(SDL_Window *window, const std::string &utf8) {
  // SDL goes first, because it writes the title properties itself and would otherwise replace the
  // ones set below.
  SDL_SetWindowTitle(window, utf8.c_str());
  SDL_SysWMinfo info;
  // SDL reads the version from the struct before filling it, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ::Display *d = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, w, netName, utf8String, 8, PropModeReplace, reinterpret_cast<const unsigned char *>(utf8.data()),
                  static_cast<int>(utf8.size()));
  const std::string latin1 = Latin1Of(utf8);
  XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(latin1.data()), static_cast<int>(latin1.size()));
  // Xlib only buffers the property requests; without the flush the new title could wait for later
  // X traffic.
  XFlush(d);
}

bool X11PointerPosition(SDL_Window *window, int &x, int &y) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display *d = info.info.x11.display;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // False when the pointer is on another X screen than this root; x and y then keep the caller's
  // values.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  x = rootX;
  y = rootY;
  return true;
}

} // namespace qplat
