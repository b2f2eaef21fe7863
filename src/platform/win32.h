// The one header through which portable code reaches the operating system.
// On Windows it is the real API; on Linux it declares our own implementation
// of the same subset (types, constants and signatures as documented for Win32).
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <psapi.h>
// Names the program uses for its own operations.
#undef LoadImage
#undef DrawText
#undef GetObject
#undef Yield
#undef CreateFont
#undef FindResource
#else
#include "platform/win32/wintypes.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/win32/winkernel.h"
#endif

#include "platform/accessible.h"
