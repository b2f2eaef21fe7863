// accprobe: reads a running reader window the way a screen reader does,
// through MSAA (AccessibleObjectFromWindow on the client), and prints what
// it found, one fact a line in UTF-8: the document's role, name and value,
// each child's role, name, value, default action and child count, the
// links under each page. Then it presses the next-page button through its
// default action and prints the document's value once it has changed.
//
//   accprobe [--window "TITLE PART"] [--press "Next page"] [--wait-ms N]
//
// The window is the first visible one of the reader's class whose title
// holds the part (" - quorlin", the reader window, unless given).
//
// Exit code 0 when the window was found and read, 2 when no reader window
// appeared, 3 when its accessible object could not be taken.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t *w, int n = -1) {
  if (!w) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  if (n < 0 && !out.empty()) out.pop_back();
  return out;
}

// One line of text: line breaks written as \n, backslashes doubled.
std::string Line(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

VARIANT Self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

std::string Text(IAccessible *a, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *)) {
  BSTR b = nullptr;
  const HRESULT hr = (a->*get)(Self(), &b);
  if (FAILED(hr)) return "<error " + std::to_string(static_cast<long>(hr)) + ">";
  std::string s = b ? Utf8(b, static_cast<int>(SysStringLen(b))) : "";
  SysFreeString(b);
  return s;
}

long Role(IAccessible *a) {
  VARIANT r;
  VariantInit(&r);
  if (FAILED(a->get_accRole(Self(), &r)) || r.vt != VT_I4) return -1;
  return r.lVal;
}

long State(IAccessible *a) {
  VARIANT r;
  VariantInit(&r);
  if (FAILED(a->get_accState(Self(), &r)) || r.vt != VT_I4) return -1;
  return r.lVal;
}

IAccessible *Child(IAccessible *a, long i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  IDispatch *d = nullptr;
  if (a->get_accChild(v, &d) != S_OK || !d) return nullptr;
  IAccessible *c = nullptr;
  d->QueryInterface(IID_IAccessible, reinterpret_cast<void **>(&c));
  d->Release();
  return c;
}

long Count(IAccessible *a) {
  long n = 0;
  return SUCCEEDED(a->get_accChildCount(&n)) ? n : -1;
}

void Describe(IAccessible *a, const std::string &path) {
  long left = 0, top = 0, width = 0, height = 0;
  a->accLocation(&left, &top, &width, &height, Self());
  std::printf("%s role=%ld state=0x%lx bounds=%ld,%ld,%ld,%ld children=%ld\n", path.c_str(), Role(a), State(a), left,
              top, width, height, Count(a));
  std::printf("%s name=%s\n", path.c_str(), Line(Text(a, &IAccessible::get_accName)).c_str());
  std::printf("%s value=%s\n", path.c_str(), Line(Text(a, &IAccessible::get_accValue)).c_str());
  std::printf("%s action=%s\n", path.c_str(), Line(Text(a, &IAccessible::get_accDefaultAction)).c_str());
}

// Events of the reader's process while the probe waits, as a screen reader
// hears them (out of context: delivered through this thread's messages).
HWND Watched = nullptr;
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND w, LONG object, LONG child, DWORD, DWORD) {
  if (w != Watched) return;
  std::printf("event=0x%04lx object=%ld child=%ld\n", static_cast<unsigned long>(event), static_cast<long>(object),
              static_cast<long>(child));
}

// Sleeps ms, serving the event hook meanwhile.
void Wait(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  MSG m;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(10);
  }
}

HWND FindReader(DWORD waitMs, const std::string &titled) {
  for (DWORD waited = 0;; waited += 100) {
    HWND w = FindWindowA("WCQuorlin", nullptr);
    // The reader's own window, not a message box of the same class.
    while (w) {
      char title[256] = {};
      GetWindowTextA(w, title, sizeof title);
      if (std::strstr(title, titled.c_str()) && IsWindowVisible(w)) return w;
      w = FindWindowExA(nullptr, w, "WCQuorlin", nullptr);
    }
    if (waited >= waitMs) return nullptr;
    Sleep(100);
  }
}

} // namespace

int main(int argc, char **argv) {
  std::string press = "Next page";
  std::string titled = " - quorlin";
  DWORD waitMs = 20000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--press") == 0) press = argv[i + 1];
    else if (std::strcmp(argv[i], "--window") == 0) titled = argv[i + 1];
    else if (std::strcmp(argv[i], "--wait-ms") == 0) waitMs = static_cast<DWORD>(std::atol(argv[i + 1]));
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND w = FindReader(waitMs, titled);
  if (!w) {
    std::printf("no reader window\n");
    return 2;
  }
  IAccessible *doc = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                reinterpret_cast<void **>(&doc));
  if (FAILED(hr) || !doc) {
    std::printf("AccessibleObjectFromWindow failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 3;
  }
  Describe(doc, "doc");
  IAccessible *pressed = nullptr;
  const long n = Count(doc);
  for (long i = 1; i <= n; i++) {
    IAccessible *c = Child(doc, i);
    if (!c) {
      std::printf("child%ld missing\n", i);
      continue;
    }
    const std::string path = "child" + std::to_string(i);
    Describe(c, path);
    for (long k = 1; k <= Count(c); k++)
      if (IAccessible *g = Child(c, k)) {
        Describe(g, path + ".child" + std::to_string(k));
        g->Release();
      }
    if (!pressed && Text(c, &IAccessible::get_accName) == press) pressed = c;
    else c->Release();
  }
  std::fflush(stdout);
  if (pressed) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    Watched = w;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    const std::string before = Text(doc, &IAccessible::get_accValue);
    const HRESULT done = pressed->accDoDefaultAction(Self());
    std::printf("pressed=%s hr=0x%08lx\n", press.c_str(), static_cast<unsigned long>(done));
    std::string after = before;
    for (int i = 0; i < 100 && after == before && Role(doc) == ROLE_SYSTEM_DOCUMENT; i++) {
      Wait(100);
      after = Text(doc, &IAccessible::get_accValue);
    }
    Wait(500); // the events that follow the change
    if (hook) UnhookWinEvent(hook);
    std::printf("after value=%s\n", Line(after).c_str());
    IAccessible *page = Child(doc, 1);
    if (page) {
      std::printf("after child1 name=%s\n", Line(Text(page, &IAccessible::get_accName)).c_str());
      page->Release();
    }
    pressed->Release();
  }
  doc->Release();
  std::fflush(stdout);
  return 0;
}
