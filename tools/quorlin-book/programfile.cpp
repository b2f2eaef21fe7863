/*
 * Reads files through ReadRegularFile and finds the tool's folder from the path the system reports
 * for the running executable, or "." when that fails.
 */
#include "programfile.h"

#include "base/regularfile.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

std::string ReadWholeFile(const std::string &path) { return ReadRegularFile(path); }

std::string ToolDirectory() {
  namespace fs = std::filesystem;
#ifdef _WIN32
  char name[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
  // A result of MAX_PATH means a truncated name, whose parent could be wrong.
  if (n == 0 || n >= MAX_PATH) return ".";
  return fs::path(name).parent_path().string();
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return self.parent_path().string();
#endif
}
