// The commands that draw or measure pages start the font system while the
// book opens; on Windows GDI needs no start.
#pragma once

// On Linux fontconfig reads its configuration on a thread of its own, which
// is most of a short command's time; no Win32 call stands for that, so this
// is the tool's one reach past platform/win32.h (src/layers.txt allows it).
void StartFontsEarly();
