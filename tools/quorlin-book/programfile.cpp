#include "programfile.h"

#include "base/outputfile.h"
#include "base/regularfile.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

std::string ReadWholeFile(const std::string &path) { return ReadRegularFile(path); }

void WriteWholeFile(const std::string &path, const std::string &bytes, bool executable) {
  WriteWholeFile(path, bytes.data(), bytes.size(), executable);
}

void WriteWholeFile(const std::string &path, const void *data, size_t length, bool executable) {
  WriteOutputFile(path, data, length, executable);
}

std::string ToolDirectory() {
  namespace fs = std::filesystem;
#ifdef _WIN32
  char name[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return ".";
  return fs::path(name).parent_path().string();
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return self.parent_path().string();
#endif
}
