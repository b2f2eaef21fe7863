// winprobe: a small borderless window that behaves like the reader where the
// Wine harness looks: it pages with Down/Enter/Up, paints each page in its
// own colour, remembers the page under HKCU "Software\Quorlin", closes with
// F4, and with --fail ends with an error message box and exit code 3. With
// --timer it keeps a 50 ms timer as the reader does, and Esc minimises it:
// what an idle Win32 program costs under Wine, for the reader's wake-ups.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *const Key = "Software\\Quorlin\\Probe";
static int Page = 0;

// Page colours the harness looks for on screen (COLORREF: red low byte).
static COLORREF PageColour(int page) {
  static const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200), RGB(200, 200, 40)};
  return colours[page % 4];
}

static void SavePage() {
  HKEY key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, Key, &key) != ERROR_SUCCESS) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", Page);
  RegSetValueExA(key, "LastViewedPage", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), std::strlen(text) + 1);
  RegCloseKey(key);
}

static int LoadPage() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  char text[16] = {};
  DWORD size = sizeof text - 1, type = 0;
  LONG rc = RegQueryValueExA(key, "LastViewedPage", nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::atoi(text) : 0;
}

static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    HBRUSH brush = CreateSolidBrush(PageColour(Page));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    char text[32];
    std::snprintf(text, sizeof text, "page %d", Page);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 10, 10, text, static_cast<int>(std::strlen(text)));
    EndPaint(w, &ps);
    return 0;
  }
  case WM_KEYDOWN:
    if (wp == VK_DOWN || wp == VK_RETURN) Page++;
    else if (wp == VK_UP && Page > 0) Page--;
    else if (wp == VK_F4) DestroyWindow(w);
    else if (wp == VK_ESCAPE) ShowWindow(w, SW_MINIMIZE);
    InvalidateRect(w, nullptr, FALSE);
    return 0;
  case WM_DESTROY:
    SavePage();
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmd, int) {
  if (cmd && std::strstr(cmd, "--fail")) {
    MessageBoxA(nullptr, "The book cannot be opened: probe failure", "winprobe error", MB_OK | MB_ICONERROR);
    return 3;
  }
  Page = LoadPage();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "WCQuorlinProbe";
  RegisterClassA(&wc);
  const int width = 400, height = 300;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND w = CreateWindowExA(0, wc.lpszClassName, "winprobe", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                           nullptr, instance, nullptr);
  SetForegroundWindow(w);
  if (cmd && std::strstr(cmd, "--timer")) SetTimer(w, 1, 50, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
