// Helpers shared by the test programs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Paths of the source tree, the test data folder and build/bin.
std::string SourceDir();
std::string DataDir();
std::string BinDir();

// A fresh, empty temporary folder removed when the object goes away.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &Path() const { return PathName; }
  std::string File(const std::string &name) const { return PathName + "/" + name; }

private:
  std::string PathName;
};

std::vector<uint8_t> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// Changes four bytes in the middle of the packed payload of page `page` of a
// book container, found through its page table; false when the container has
// no such page.
bool DamagePageRecord(std::vector<uint8_t> &book, int page);

// Sets an environment variable (or clears it, given nullptr) for the life of
// the object and then puts back what was there: the one way the tests change
// the environment of their own process (src/base/environment.h lists the
// QUORLIN_* variables).
class TScopedEnv {
public:
  TScopedEnv(const char *name, const char *value);
  TScopedEnv(const char *name, const std::string &value) : TScopedEnv(name, value.c_str()) {}
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv &) = delete;
  TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
  std::string Name, Saved;
  bool Had = false;
};

// A text as one single-quoted shell word.
std::string ShellQuote(const std::string &s);

// Writes DIR/fonts.conf: the system's font directories without
// fonts-liberation2, so that Wine's GDI resolves the stand-in faces to the
// same 1.x files as our own text layer. Returns its path.
std::string WineFontConfig(const std::string &dir);

// One private Wine prefix per test program, made on first use (never the
// user's ~/.wine, which a fresh machine does not have and parallel tests
// would race to create). Null when wine is not installed or will not start.
class WinePrefix {
public:
  static WinePrefix *Get();
  ~WinePrefix();
  // Runs "wine ARGS" (ARGS already quoted); stdout without carriage returns.
  int Run(const std::string &args, std::string *out = nullptr, std::string *err = nullptr);
  // Environment assignments to put before a wine command line.
  const std::string &Env() const { return Assignments; }

private:
  WinePrefix();
  TempDir Dir;
  std::string Assignments;
  bool Ready = false;
};

// The start of a command line that runs the rest on a fresh X server of the
// given screen size. The server never resets: by default Xvfb resets when its
// last client leaves, and a program that connects during the reset (the next
// one a test starts) finds no display.
std::string XvfbRun(int width, int height);

// Reads a FIFO on a thread of its own from before a writer comes until the
// writer has gone, so a writer never waits; it does not hang when no writer
// ever comes (a program that replaced the FIFO instead of writing to it).
class TFifoReader {
public:
  explicit TFifoReader(const std::string &path);
  ~TFifoReader();
  TFifoReader(const TFifoReader &) = delete;
  TFifoReader &operator=(const TFifoReader &) = delete;
  bool Open() const { return Fd >= 0; }
  // Everything read; call once the writer has finished.
  std::string Finish();

private:
  void Run();
  int Fd;
  std::atomic<bool> Done{false};
  std::string Bytes;
  std::thread Reader;
};

// Runs a command line (through /bin/sh, for tests only) and returns its exit
// status; stdout and stderr are captured into the given strings when non-null.
int RunCommand(const std::string &command, std::string *out = nullptr, std::string *err = nullptr);

} // namespace testsupport
