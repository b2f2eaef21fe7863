// Cursors and icons (system ones and the program's own .cur/.ico resources),
// the cursor position, screen metrics and the one fatal-error message box.
#include "platform/emulation/user_internal.h"
#include "base/environment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace qplat {

namespace {

struct Picture {
  int System = -1; // system cursor number, or -1 for a picture of our own
  IconImage Image;
};

std::map<void *, std::unique_ptr<Picture>> &Pictures() {
  static std::map<void *, std::unique_ptr<Picture>> m;
  return m;
}

// Cached by what was asked for, so repeated loads give the same handle.
std::map<std::string, void *> &Loaded() {
  static std::map<std::string, void *> m;
  return m;
}

uintptr_t NextPicture = 0x60000;

void *NewPicture(std::unique_ptr<Picture> p) {
  NextPicture += 4;
  void *h = reinterpret_cast<void *>(NextPicture);
  Pictures()[h] = std::move(p);
  return h;
}

void *SystemCursor(int which) {
  std::string key = "system:" + std::to_string(which);
  auto it = Loaded().find(key);
  if (it != Loaded().end()) return it->second;
  auto p = std::make_unique<Picture>();
  p->System = which;
  void *h = NewPicture(std::move(p));
  Loaded()[key] = h;
  return h;
}

std::string NameKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) {
    std::string id(1, '#');
    id += std::to_string(reinterpret_cast<uintptr_t>(name));
    return id;
  }
  std::string s = name;
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A picture from the program's own resources, or nullptr.
void *ResourcePicture(HINSTANCE instance, LPCSTR name, LPCSTR type, const char *kind) {
  std::string key = std::string(kind) + ":" + NameKey(name);
  auto it = Loaded().find(key);
  if (it != Loaded().end()) return it->second;
  HRSRC res = FindResourceA(instance, name, type);
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(instance, res);
  DWORD size = SizeofResource(instance, res);
  const void *bytes = LockResource(data);
  if (!bytes) return nullptr;
  auto p = std::make_unique<Picture>();
  if (!DecodeIconFile(static_cast<const uint8_t *>(bytes), size, p->Image, nullptr)) return nullptr;
  void *h = NewPicture(std::move(p));
  Loaded()[key] = h;
  return h;
}

int SystemCursorNumber(uintptr_t id) {
  switch (id) {
  case 32512: return 0; // arrow
  case 32649: return 1; // hand
  case 32513: return 2; // I-beam
  case 32514: return 3; // wait
  case 32515: return 4; // cross
  case 32646: return 5; // move
  }
  return -1;
}

} // namespace

const IconImage *IconImageOf(void *handle) {
  auto it = Pictures().find(handle);
  if (it == Pictures().end() || it->second->System >= 0) return nullptr;
  return &it->second->Image;
}

int SystemCursorOf(void *handle) {
  auto it = Pictures().find(handle);
  return it == Pictures().end() ? -1 : it->second->System;
}

} // namespace qplat

using namespace qplat;

// A program's own cursor resource (a .cur file stored under type RT_CURSOR)
// that is missing or unreadable gives the system hand, the cursor such
// resources stand for in this program.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  if (!instance && IS_INTRESOURCE(name)) {
    int n = SystemCursorNumber(reinterpret_cast<uintptr_t>(name));
    if (n < 0) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return static_cast<HCURSOR>(SystemCursor(n));
  }
  if (void *h = ResourcePicture(instance, name, RT_CURSOR, "cursor")) return static_cast<HCURSOR>(h);
  return static_cast<HCURSOR>(SystemCursor(1));
}

HCURSOR SetCursor(HCURSOR cursor) {
  UserState &u = User();
  HCURSOR old = u.CurrentCursor;
  if (cursor == old) return old;
  u.CurrentCursor = cursor;
  CurrentDisplay().SetCursor(cursor);
  return old;
}

// Icons are .ico files stored under type RT_ICON; the system icon has no picture.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  if (!instance && IS_INTRESOURCE(name)) {
    std::string key = "icon:system:" + NameKey(name);
    auto it = Loaded().find(key);
    if (it != Loaded().end()) return static_cast<HICON>(it->second);
    auto p = std::make_unique<Picture>();
    p->System = 100;
    void *h = NewPicture(std::move(p));
    Loaded()[key] = h;
    return static_cast<HICON>(h);
  }
  void *h = ResourcePicture(instance, name, RT_ICON, "icon");
  if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return static_cast<HICON>(h);
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  Display &d = CurrentDisplay();
  if (d.IsHeadless()) *point = User().Cursor;
  else *point = d.CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  User().Cursor = POINT{x, y};
  CurrentDisplay().SetCursorPos(x, y);
  return TRUE;
}

int GetSystemMetrics(int index) {
  int w = 0, h = 0;
  switch (index) {
  case SM_CXSCREEN:
    CurrentDisplay().ScreenSize(w, h);
    return w;
  case SM_CYSCREEN:
    CurrentDisplay().ScreenSize(w, h);
    return h;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
    return 4;
  }
  return 0;
}

// Used for a fatal error only, possibly before any window exists: it must
// not itself fail for want of a display, so it never opens one just for this.
// Returns 0, as Windows does, when no box could be shown (the text then went
// to stderr), so that the caller can show it another way.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  std::string t = text ? text : "", c = caption ? caption : "Error";
  if (Display *d = DisplayIfCreated()) return d->ShowMessage(t, c) ? IDOK : 0;
  const bool headless = HeadlessChosen();
  if (const DisplayBackEnd *sdl = FindDisplayBackEnd("sdl"); !headless && sdl && sdl->MessageBox && sdl->MessageBox(t, c))
    return IDOK;
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  return headless ? IDOK : 0;
}
