// Writing output files so that a failed write never leaves half a file: a
// regular target is written under a unique temporary name beside it and
// renamed over it at the end; a device or FIFO is written in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// One output file from opening to Commit. "-" is standard output. A symbolic
// link is followed to the file it names, which is replaced (the link stays);
// a link to nothing, a directory and a folder that cannot be written are
// EIOErrors naming the path. A file replaced keeps its permission bits.
// Destroyed without Commit, the temporary file is removed and the target
// stays as it was.
class TOutputFile {
public:
  // `executable` gives the new file execute bits (as far as the umask allows).
  explicit TOutputFile(const std::string &path, bool executable = false);
  ~TOutputFile();
  TOutputFile(const TOutputFile &) = delete;
  TOutputFile &operator=(const TOutputFile &) = delete;

  // The stream to write to (for libraries that take a FILE *).
  std::FILE *Stream() const { return File; }
  void Write(const void *bytes, size_t length);
  // Flushes and closes; a regular target is then replaced by what was written.
  // Any write error met on the way is raised here.
  void Commit();

private:
  [[noreturn]] void Fail(int code);
  void Discard();

  std::string Path;   // as given, for messages
  std::string Target; // the file written: Path with its links followed
  std::string Temp;   // empty when written in place
  std::FILE *File = nullptr;
  bool ToStdout = false;
};

// The whole of an output file in one step.
void WriteOutputFile(const std::string &path, const void *bytes, size_t length, bool executable = false);
