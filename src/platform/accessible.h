// Screen readers reach a window through the platform's accessibility: on
// Windows the window answers WM_GETOBJECT with an MSAA IAccessible
// (platform/msaa), on Linux an AT-SPI bridge serves the same tree
// (platform/atspi). The window only attaches its tree and reports changes.
#pragma once

#include "base/acctree.h"

#ifndef WM_GETOBJECT
#define WM_GETOBJECT 0x003D
#endif

// The window offers its tree until it detaches; source must outlive that.
void AccessibleAttach(HWND window, TAccSource *source);
void AccessibleDetach(HWND window);
// Answers WM_GETOBJECT and runs the actions a screen reader asked for (posted
// back to the window); false: not such a message, it goes on as usual.
bool AccessibleAnswer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result);
// A node changed (node 0 is the window itself).
void AccessibleNotify(HWND window, TAccEvent event, int32_t node);
// True while a screen reader (or any accessibility client) may be listening.
bool AccessibleActive();
