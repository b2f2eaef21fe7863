#include "programfile.h"

#include "base/errors.h"
#include "base/regularfile.h"

#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

std::string ReadWholeFile(const std::string &path) { return ReadRegularFile(path); }

void WriteWholeFile(const std::string &path, const std::string &bytes, bool executable) {
  WriteWholeFile(path, bytes.data(), bytes.size(), executable);
}

void WriteWholeFile(const std::string &path, const void *data, size_t length, bool executable) {
  namespace fs = std::filesystem;
  const char *bytes = static_cast<const char *>(data);
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (std::fwrite(bytes, 1, length, stdout) != length || std::fflush(stdout) != 0)
      throw EIOError("cannot write to standard output", errno ? errno : EIO);
    return;
  }
  std::string temp = path + ".part";
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw EIOError("cannot write " + temp, errno ? errno : EACCES);
    out.write(bytes, static_cast<std::streamsize>(length));
    out.close();
    if (!out) {
      int code = errno ? errno : EIO;
      std::remove(temp.c_str());
      throw EIOError("cannot write " + temp, code);
    }
  }
  std::error_code ec;
  if (executable) {
    fs::permissions(temp, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  fs::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw EIOError("cannot replace " + path + ": " + ec.message(), ec.value());
  }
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
