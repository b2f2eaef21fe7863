// kernel32: the millisecond tick count, sleeping, and the program's module.
#include "platform/emulation/user_internal.h"
#include "base/environment.h"
#include "platform/freetype/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qplat {

static DWORD MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Our module handle: the program itself. No library of ours has one.
static HMODULE const SelfModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));

std::string SelfPath() {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

bool IsSelfModule(HMODULE module) { return !module || module == SelfModule; }

} // namespace qplat

using namespace qplat;

// Monotonic milliseconds, wrapping after 49.7 days as on Windows; the virtual
// clock on the headless display.
DWORD GetTickCount() {
  if (Display *d = DisplayIfCreated()) return d->Ticks();
  if (HeadlessChosen()) return CurrentDisplay().Ticks();
  return MonotonicMs();
}

// On the headless display sleeping moves the virtual clock instead of waiting.
void Sleep(DWORD ms) {
  if (Display *d = DisplayIfCreated(); d || HeadlessChosen()) {
    CurrentDisplay().Sleep(ms);
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return SelfModule;
  std::string self = SelfPath();
  std::string base = self.substr(self.find_last_of('/') + 1);
  std::string want = name;
  want = want.substr(want.find_last_of("/\\") + 1);
  if (!base.empty() && (want == base || want == base + ".exe")) return SelfModule;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// As on Windows since Vista: a name that does not fit is cut, still ends in a
// NUL, and the result is the buffer size with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (!IsSelfModule(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path = SelfPath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(name, path.data(), size - 1);
    name[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(name, path.c_str(), path.size() + 1);
  SetLastError(0);
  return static_cast<DWORD>(path.size());
}

// Global memory blocks; only the ones made here are ours to free.
namespace {
std::mutex GlobalBlocksLock;
std::unordered_map<void *, std::unique_ptr<unsigned char[]>> GlobalBlocks;
std::unordered_map<void *, size_t> GlobalSizes;
} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT) std::memset(block.get(), 0, bytes == 0 ? 1 : bytes);
  void *handle = block.get();
  std::lock_guard<std::mutex> hold(GlobalBlocksLock);
  GlobalBlocks.emplace(handle, std::move(block));
  GlobalSizes[handle] = bytes;
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  std::lock_guard<std::mutex> hold(GlobalBlocksLock);
  if (GlobalBlocks.count(mem) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return mem;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  // Never locked more than once at a time here: the count is back at zero.
  SetLastError(0);
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  std::lock_guard<std::mutex> hold(GlobalBlocksLock);
  if (GlobalBlocks.erase(mem) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  GlobalSizes.erase(mem);
  return nullptr;
}

UINT GetACP(void) { return static_cast<UINT>(qplat::ProcessCodePage()); }

SIZE_T GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> hold(GlobalBlocksLock);
  auto it = GlobalSizes.find(mem);
  if (it == GlobalSizes.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}
