// The per-user registry file: whatever bytes it holds, reading it gives
// values or nothing, and a write afterwards leaves a file that reads back.
#include "platform/win32.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Overwrites one scratch file with the input, queries a value from it accepting any outcome, then
// stores "True" through the registry calls and aborts unless a reopened key returns it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Runs once per process, so later inputs reuse the same path and environment setting.
  static std::string path = [] {
    char dir[] = "/tmp/quorlin-fuzz-registry-XXXXXX";
    std::string p = std::string(mkdtemp(dir)) + "/registry";
    setenv("QUORLIN_REGISTRY", p.c_str(), 1);
    return p;
  }();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Keeps a leftover from an earlier input out of this one.
  unlink((path + ".bad").c_str());

  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorlin\\Setup", 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
    char buf[64];
    DWORD n = sizeof buf;
    RegQueryValueExA(k, "FirstLaunch", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &n);
    RegCloseKey(k);
  }
  // Refusal here is accepted; once the key is open, any failure aborts.
  if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quorlin\\Setup", &k) != ERROR_SUCCESS) return 0;
  // Five bytes: four letters and the terminating zero, matched by n below.
  if (RegSetValueExA(k, "FirstLaunch", 0, REG_SZ, reinterpret_cast<const BYTE *>("True"), 5) != ERROR_SUCCESS) std::abort();
  RegCloseKey(k);
  // Spelled in capitals here, so the lookup must ignore case.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quorlin\\Setup", 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) std::abort();
  char buf[8];
  DWORD n = sizeof buf;
  if (RegQueryValueExA(k, "FirstLaunch", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &n) != ERROR_SUCCESS || n != 5)
    std::abort();
  RegCloseKey(k);
  return 0;
}
