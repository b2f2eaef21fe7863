// Temporary names that carry their process, and their leftovers cleared.
#include "base/tempnames.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Both the naming and the clearing below build on this marker, so a change here leaves temporaries
// made under the old one uncollected.
constexpr const char *Marker = ".tmp-quorlin-";

#ifdef _WIN32
unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }
#else
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// Six letters or digits, different on every call and in every process.
std::string UniqueSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Each thread seeds its own generator once, so no lock is needed. Clock, process number and a
  // stack address are mixed in, so that the seeds still differ where random_device yields the same
  // values on each run.
  thread_local std::mt19937_64 random([] {
    std::random_device device;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    int local = 0;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                       static_cast<unsigned>(ProcessId()),
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(&local))};
    return std::mt19937_64(seed);
  }());
  std::string s(6, 'x');
  // The size of letters counts its closing NUL, so one is taken off to leave the 62 real
  // characters.
  for (char &c : s) c = letters[random() % (sizeof letters - 1)];
  return s;
}

} // namespace

std::string TemporaryNameFor(const std::string &path) {
  return path + Marker + std::to_string(ProcessId()) + "-" + UniqueSuffix();
}

void RemoveStaleTemporaries(const std::string &path) {
#ifndef _WIN32
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + Marker;
  // A bare file name has an empty parent path, which could not be listed, so the current directory
  // stands in.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The process number, then "-" and the six letters.
    size_t at = prefix.size();
    // Digits are taken only while pid is below 100000000, so it never exceeds 999999999 and fits
    // pid_t. A digit left over fails the test for "-" and the entry is skipped.
    unsigned long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000) pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 6) continue;
    // With 0, kill would address the caller's whole process group, and names with our own number
    // may still be in use.
    if (pid == 0 || pid == ProcessId()) continue;
    // Signal 0 delivers nothing and only checks that the process exists.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue; // still running, or not ours to ask
    struct stat st;
    // lstat judges a symbolic link itself and not its target; being neither folder nor regular
    // file, a link is left alone.
    if (lstat(it->path().c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    std::error_code gone;
    if (S_ISDIR(st.st_mode)) fs::remove_all(it->path(), gone);
    else if (S_ISREG(st.st_mode)) fs::remove(it->path(), gone);
  }
#else
  (void)path;
#endif
}
