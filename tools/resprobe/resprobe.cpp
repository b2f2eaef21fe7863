// resprobe: what the Windows loader itself finds in a program file. Tests run
// it under Wine to check the programs that "quorlin-book pack" writes.
//
//   resprobe                  resources of this program (after packing it)
//   resprobe FILE             resources of FILE, loaded as a data file
//   resprobe checksum FILE    header and computed checksum (imagehlp)
#include <windows.h>
#include <imagehlp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

static uint32_t Fnv1a(const unsigned char *p, DWORD n) {
  uint32_t h = 2166136261u;
  for (DWORD i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

static void Report(HMODULE module, const char *name, LPCSTR type, bool hash) {
  HRSRC res = FindResourceA(module, name, type);
  if (!res) {
    std::printf("%s missing\n", name);
    return;
  }
  DWORD size = SizeofResource(module, res);
  HGLOBAL handle = LoadResource(module, res);
  const unsigned char *data = handle ? static_cast<const unsigned char *>(LockResource(handle)) : nullptr;
  if (!data) {
    std::printf("%s unreadable\n", name);
    return;
  }
  if (hash) std::printf("%s size=%lu fnv1a=%08x\n", name, static_cast<unsigned long>(size), Fnv1a(data, size));
  else std::printf("%s size=%lu\n", name, static_cast<unsigned long>(size));
}

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "checksum") == 0) {
    DWORD header = 0, computed = 0;
    DWORD rc = MapFileAndCheckSumA(argv[2], &header, &computed);
    if (rc != CHECKSUM_SUCCESS) {
      std::printf("checksum failed %lu\n", static_cast<unsigned long>(rc));
      return 1;
    }
    std::printf("checksum header=%08lx computed=%08lx\n", static_cast<unsigned long>(header),
                static_cast<unsigned long>(computed));
    return 0;
  }
  HMODULE module = nullptr;
  bool own = argc < 2;
  if (!own) {
    module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
      std::printf("cannot load %s: error %lu\n", argv[1], static_cast<unsigned long>(GetLastError()));
      return 1;
    }
  }
  Report(module, "QUORLIN", RT_RCDATA, true);
  Report(module, "MAINICON", RT_GROUP_ICON, false);
  Report(module, "HANDPOINT", RT_GROUP_CURSOR, false);
  if (own) {
    // What the reader does with them at start-up.
    std::printf("LoadIconA %s\n", LoadIconA(GetModuleHandleA(nullptr), "MAINICON") ? "ok" : "failed");
    std::printf("LoadCursorA %s\n", LoadCursorA(GetModuleHandleA(nullptr), "HANDPOINT") ? "ok" : "failed");
  }
  return 0;
}
