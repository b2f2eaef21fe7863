// Opening regular files only, without waiting on FIFOs or reading devices.
#include "base/regularfile.h"

#include "base/errors.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

struct TCloseFile {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

[[noreturn]] void Refuse(const std::string &path, const std::string &what, int code) {
  throw EIOError(path + " " + what, code);
}

// 64-bit sizes on 32-bit Windows too.
#ifdef _WIN32
using TStat = struct _stat64;
int StatOf(int fd, TStat &st) { return _fstat64(fd, &st); }
#else
using TStat = struct stat;
int StatOf(int fd, TStat &st) { return fstat(fd, &st); }
#endif

// The status of an open file: a regular file of at most MaxReadFileSize bytes.
void CheckStatus(const std::string &path, const TStat &st) {
  if (S_ISDIR(st.st_mode)) Refuse(path, "is a directory", EISDIR);
  if (!S_ISREG(st.st_mode)) Refuse(path, "is not a regular file", EINVAL);
  if (st.st_size > MaxReadFileSize) Refuse(path, "is larger than 2 GiB", EFBIG);
}

} // namespace

std::FILE *OpenRegularFile(const std::string &path, const char *mode) {
  const std::string m = mode;
  const bool update = m.find('+') != std::string::npos;
  int flags = m[0] == 'r' ? (update ? O_RDWR : O_RDONLY) : (O_RDWR | O_CREAT | O_TRUNC);
#ifdef _WIN32
  flags |= O_BINARY;
  // Windows has no FIFOs to wait on; directories and devices are refused
  // from the path's status before opening.
  TStat before;
  if (_stat64(path.c_str(), &before) == 0) CheckStatus(path, before);
  errno = 0;
  int fd = open(path.c_str(), flags, 0666);
#else
  // Not blocking: opening a FIFO returns at once, and its status refuses it.
  errno = 0;
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    const int code = errno ? errno : ENOENT;
    if (code == EISDIR) Refuse(path, "is a directory", code);
    throw EIOError("cannot open " + path + ": " + std::strerror(code), code);
  }
  TStat st;
  if (StatOf(fd, st) != 0) {
    const int code = errno;
    close(fd);
    throw EIOError("cannot open " + path + ": " + std::strerror(code), code);
  }
  try {
    CheckStatus(path, st);
  } catch (...) {
    close(fd);
    throw;
  }
#ifndef _WIN32
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
  std::FILE *f = fdopen(fd, mode);
  if (!f) {
    const int code = errno;
    close(fd);
    throw EIOError("cannot open " + path + ": " + std::strerror(code), code);
  }
  return f;
}

namespace {

// Opened to read, its size from the status; errors name the path.
std::unique_ptr<std::FILE, TCloseFile> OpenToRead(const std::string &path, int64_t &size) {
  std::unique_ptr<std::FILE, TCloseFile> f;
  try {
    f.reset(OpenRegularFile(path, "rb"));
  } catch (const EIOError &e) {
    if (e.Code == EISDIR || e.Code == EINVAL || e.Code == EFBIG) throw;
    throw EIOError("cannot read " + path + ": " + std::strerror(e.Code), e.Code);
  }
  TStat st;
  if (StatOf(fileno(f.get()), st) != 0) throw EIOError("cannot read " + path, errno);
  size = static_cast<int64_t>(st.st_size);
  return f;
}

std::string SizeLimitText(int64_t bytes) {
  if (bytes >= MaxReadFileSize) return "2 GiB";
  if (bytes >= (int64_t(1) << 20) && bytes % (int64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

} // namespace

std::string ReadRegularFileHead(const std::string &path, size_t n) {
  int64_t size = 0;
  auto f = OpenToRead(path, size);
  std::string bytes(std::min<uint64_t>(n, static_cast<uint64_t>(size)), '\0');
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) throw EIOError("cannot read " + path, errno ? errno : EIO);
  bytes.resize(got);
  return bytes;
}

std::string ReadRegularFile(const std::string &path, int64_t maxBytes) {
  int64_t size = 0;
  auto f = OpenToRead(path, size);
  if (maxBytes < MaxReadFileSize && size > maxBytes) Refuse(path, "is larger than " + SizeLimitText(maxBytes), EFBIG);
  // The size the status gave bounds the read, even if the file grows meanwhile.
  std::string bytes(static_cast<size_t>(size), '\0');
  errno = 0;
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) throw EIOError("cannot read " + path, errno ? errno : EIO);
  bytes.resize(got);
  return bytes;
}
