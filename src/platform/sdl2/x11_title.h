// Window titles on X in UTF-8, whatever the C library's locale, and the
// pointer as the X server has it.
#pragma once

#include <SDL.h>

#include <string>

namespace qplat {

// Sets the window's title from UTF-8. SDL converts through the locale, and
// in the "C" locale a title with any non-ASCII letter leaves _NET_WM_NAME,
// which task bars show, at its old value.
void SetWindowTitleUtf8(SDL_Window *window, const std::string &utf8);

// The pointer's screen position as the X server has it, through the
// connection of `window`: right after a warp too, which SDL's global mouse
// state misses (it refreshes only on raw input). False off X.
bool X11PointerPosition(SDL_Window *window, int &x, int &y);

} // namespace qplat
