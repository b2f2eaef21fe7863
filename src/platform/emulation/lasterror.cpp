// The calling thread's last error code, as GetLastError reports it.
#include "platform/win32.h"

static thread_local DWORD LastErrorCode = 0;

DWORD GetLastError() { return LastErrorCode; }
void SetLastError(DWORD code) { LastErrorCode = code; }
