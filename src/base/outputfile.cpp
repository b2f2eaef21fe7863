// Output files written whole or not at all, through a unique temporary name.
#include "base/outputfile.h"

#include "base/errors.h"
#include "base/tempnames.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <filesystem>
#include <io.h>
#include <process.h>
#include <system_error>
#else
#include <unistd.h>
#endif

namespace {

[[noreturn]] void Refuse(const std::string &path, const std::string &why, int code) {
  throw EIOError("cannot write " + path + ": " + why, code);
}

#ifdef _WIN32
using TStat = struct _stat64;
int StatPath(const std::string &path, TStat &st) { return _stat64(path.c_str(), &st); }
int StatFd(int fd, TStat &st) { return _fstat64(fd, &st); }
constexpr int WriteInPlace = O_WRONLY | O_BINARY;
constexpr int CreateNew = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
#else
using TStat = struct stat;
int StatPath(const std::string &path, TStat &st) { return lstat(path.c_str(), &st); }
int StatFd(int fd, TStat &st) { return fstat(fd, &st); }
constexpr int WriteInPlace = O_WRONLY | O_NOCTTY | O_CLOEXEC;
constexpr int CreateNew = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif

// The file `path` names with its symbolic links followed (as many as the
// system itself would), and that file's status; `exists` false when there is
// none yet.
std::string FollowLinks(const std::string &path, TStat &st, bool &exists) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    if (StatPath(at, st) != 0) {
      const int code = errno;
      if (code != ENOENT) Refuse(path, std::strerror(code), code);
      // Like cp: a link to nothing is not written through, or a link planted
      // in a shared folder would make us create a file wherever it points.
      if (hops > 0) Refuse(path, "it is a symbolic link to " + at + ", which does not exist", ENOENT);
      exists = false;
      return at;
    }
#ifndef _WIN32
    if (S_ISLNK(st.st_mode)) {
      if (hops >= 40) Refuse(path, std::strerror(ELOOP), ELOOP);
      const size_t slash = at.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
      // Following links ourselves must keep the system's rule for shared
      // sticky folders such as /tmp: another user's link there is not
      // followed (or anyone could aim our output at any file of ours).
      TStat dir;
      if (stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
          st.st_uid != geteuid() && st.st_uid != dir.st_uid)
        Refuse(path, "it is a symbolic link of another user in a shared folder", EACCES);
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = readlink(at.c_str(), link.data(), link.size());
      if (n < 0) Refuse(path, std::strerror(errno), errno);
      if (static_cast<size_t>(n) >= link.size()) Refuse(path, "its symbolic link changed while being read", EAGAIN);
      link.resize(static_cast<size_t>(n));
      // A relative link is relative to the folder it sits in.
      at = (!link.empty() && link[0] == '/') || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
      continue;
    }
#endif
    exists = true;
    return at;
  }
}

} // namespace

TOutputFile::TOutputFile(const std::string &path, bool executable) : Path(path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    File = stdout;
    ToStdout = true;
    return;
  }
  if (path.empty()) throw EIOError("cannot write a file without a name", ENOENT);
  TStat st;
  bool exists = false;
  Target = FollowLinks(path, st, exists);
  if (exists && S_ISDIR(st.st_mode)) Refuse(path, "it is a directory", EISDIR);
  int fd = -1;
#ifdef _WIN32
  // A device name such as NUL has no status of its own; the open file's
  // tells a device (written in place) from a file (the safe way).
  if (!exists || !S_ISREG(st.st_mode)) fd = open(Target.c_str(), WriteInPlace);
  if (fd >= 0) {
    TStat now;
    if (StatFd(fd, now) != 0 || S_ISREG(now.st_mode)) {
      close(fd);
      fd = -1;
    }
  }
#else
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO: written in place, as any program writes to one.
    // Replacing it would turn /dev/null into a file. Opening a FIFO waits
    // for its reader.
    fd = open(Target.c_str(), WriteInPlace);
    if (fd < 0) Refuse(path, std::strerror(errno), errno);
    TStat now;
    if (StatFd(fd, now) != 0 || S_ISREG(now.st_mode)) {
      // Replaced by a regular file since: that one goes the safe way.
      close(fd);
      fd = -1;
    }
  }
#endif
  if (fd < 0) {
    // Beside the target, so the rename stays within one file system; the
    // umask gives the mode, as for any new file.
    const int mode = executable ? 0777 : 0666;
    // What a killed run left beside this target goes first.
    RemoveStaleTemporaries(Target);
    for (int attempt = 0; fd < 0; ++attempt) {
      Temp = TemporaryNameFor(Target);
      fd = open(Temp.c_str(), CreateNew, mode);
      if (fd < 0) {
        const int code = errno;
        Temp.clear();
        if (code != EEXIST || attempt >= 100) Refuse(path, std::strerror(code), code);
      }
    }
#ifndef _WIN32
    // A file written over keeps its permissions, as one written in place
    // would: a book kept private stays private. (Set-id bits are not carried
    // over to what we wrote.)
    if (exists && S_ISREG(st.st_mode)) (void)fchmod(fd, st.st_mode & 0777);
#endif
  }
  File = fdopen(fd, "wb");
  if (!File) {
    const int code = errno;
    close(fd);
    Fail(code);
  }
}

TOutputFile::~TOutputFile() {
  if (!ToStdout) Discard();
}

void TOutputFile::Discard() {
  if (File) std::fclose(File);
  File = nullptr;
  if (!Temp.empty()) std::remove(Temp.c_str());
  Temp.clear();
}

void TOutputFile::Fail(int code) {
  if (ToStdout) throw EIOError("cannot write to standard output: " + std::string(std::strerror(code)), code);
  Discard();
  Refuse(Path, std::strerror(code), code);
}

void TOutputFile::Write(const void *bytes, size_t length) {
  if (!File) throw EIOError("cannot write " + Path + ": the file is closed", EBADF);
  errno = 0;
  if (length > 0 && std::fwrite(bytes, 1, length, File) != length) Fail(errno ? errno : EIO);
}

void TOutputFile::Commit() {
  if (!File) throw EIOError("cannot write " + Path + ": the file is closed", EBADF);
  errno = 0;
  if (std::fflush(File) != 0 || std::ferror(File)) Fail(errno ? errno : EIO);
  if (ToStdout) {
    File = nullptr;
    return;
  }
  std::FILE *f = File;
  File = nullptr;
  errno = 0;
  if (std::fclose(f) != 0) Fail(errno ? errno : EIO);
  if (Temp.empty()) return;
#ifdef _WIN32
  // rename() does not replace an existing file on Windows.
  std::error_code ec;
  std::filesystem::rename(Temp, Target, ec);
  if (ec) {
    Discard();
    Refuse(Path, ec.message(), EIO);
  }
#else
  if (std::rename(Temp.c_str(), Target.c_str()) != 0) Fail(errno);
#endif
  Temp.clear();
}

void WriteOutputFile(const std::string &path, const void *bytes, size_t length, bool executable) {
  TOutputFile out(path, executable);
  out.Write(bytes, length);
  out.Commit();
}
