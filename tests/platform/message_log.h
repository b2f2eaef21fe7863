// One message as a test window procedure saw it, for the checks that
// record what arrives at which window and in what order.
#pragma once

#include "platform/win32.h"

namespace platformtest {

struct Seen {
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

} // namespace platformtest
