// Window titles on X in UTF-8, whatever the C library's locale.
#pragma once

#include <SDL.h>

#include <string>

namespace qplat {

// Sets the window's title from UTF-8. SDL converts through the locale, and
// in the "C" locale a title with any non-ASCII letter leaves _NET_WM_NAME,
// which task bars show, at its old value.
void SetWindowTitleUtf8(SDL_Window *window, const std::string &utf8);

} // namespace qplat
