// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <string>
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

// Runs a command line (through /bin/sh, for tests only) and returns its exit
// status; stdout and stderr are captured into the given strings when non-null.
int RunCommand(const std::string &command, std::string *out = nullptr, std::string *err = nullptr);

} // namespace testsupport
