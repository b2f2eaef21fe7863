/*
 * Starts the font system ahead of its first use; on Windows the call does nothing.
 */
#include "earlyfonts.h"

#ifndef _WIN32
#include "platform/freetype/fontcache.h"
#endif

void StartFontsEarly() {
#ifndef _WIN32
  qplat::fonts::StartFontSystem();
#endif
}
