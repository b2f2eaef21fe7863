// kernel32 resources: the program's own resources are the archive appended to
// its file (base/appendres.h), read from /proc/self/exe, which is mapped
// read-only once and kept for the life of the process.
#include "base/appendres.h"
#include "base/errors.h"
#include "platform/win32.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qplat {

// Answers the resource calls and the module query from one shared Archive, which Self fills on
// first use and nothing changes afterwards. FindResourceA returns the address of a directory entry
// disguised as an HRSRC, and LoadResource and SizeofResource cast it back, so they must be given
// only handles that came from FindResourceA. Those handles stay valid because the directory lives
// in a static object.
bool IsSelfModule(HMODULE module);

namespace {

struct Archive {
  bool Loaded = false;
  const uint8_t *Base = nullptr;
  size_t Size = 0;
  appendres::Directory Dir;
  bool Damaged = false; // an archive is there but cannot be read
};

Archive &Self() {
  static Archive a;
  if (a.Loaded) return a;
  a.Loaded = true;
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return a;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    void *p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      a.Base = static_cast<const uint8_t *>(p);
      a.Size = static_cast<size_t>(st.st_size);
      try {
        if (!appendres::ReadDirectory(a.Base, a.Size, a.Dir)) a.Dir = appendres::Directory{};
      } catch (const EQuorlin &) {
        a.Dir = appendres::Directory{}; // a damaged archive: no resources, and FindResourceA says why
        a.Damaged = true;
      }
    }
  }
  close(fd);
  return a;
}

appendres::ResName NameOf(LPCSTR s) {
  // The pointer itself holds the number here and must not be read as a string.
  if (IS_INTRESOURCE(s)) return appendres::ResName::Num(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(s)));
  return appendres::ResName::Parse(s);
}

} // namespace

} // namespace qplat

using namespace qplat;

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!IsSelfModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || !type) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Archive &a = Self();
  const appendres::Entry *e = a.Dir.Find(NameOf(type), NameOf(name));
  if (!e) {
    SetLastError(a.Damaged ? ERROR_INVALID_DATA : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<appendres::Entry *>(e));
}

HGLOBAL LoadResource(HMODULE module, HRSRC res) {
  if (!res || !IsSelfModule(module)) return nullptr;
  const auto *e = reinterpret_cast<const appendres::Entry *>(res);
  return const_cast<uint8_t *>(Self().Base + e->Offset);
}

// The data stays mapped until the process ends, as on Windows.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC res) {
  if (!res || !IsSelfModule(module)) return 0;
  const auto *e = reinterpret_cast<const appendres::Entry *>(res);
  // Sizes that do not fit a DWORD are capped, not wrapped to a small number.
  return e->Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(e->Size);
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetModuleInformation(HANDLE process, HMODULE module, LPMODULEINFO info, DWORD size) {
  if (process != GetCurrentProcess() || !IsSelfModule(module) || !info || size < sizeof(MODULEINFO)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Archive &a = Self();
  if (!a.Base) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  info->lpBaseOfDll = const_cast<uint8_t *>(a.Base);
  info->SizeOfImage = a.Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(a.Size);
  info->EntryPoint = nullptr;
  return TRUE;
}
