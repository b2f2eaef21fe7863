// Opening files to read: only regular files, and none over 2 GiB, judged
// from the file's status before anything is read. A FIFO or a device given
// as a book or a source would otherwise hang the program or fill its memory.
// Every file the reader and the tool read is opened here
// (scripts/check-file-reads.sh keeps it so).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The largest file read: a book container addresses at most 2 GiB.
constexpr int64_t MaxReadFileSize = INT32_MAX;

// fopen with the mode of the caller ("rb", "r+b", "w+b"), refusing with an
// EIOError "PATH is a directory", "PATH is not a regular file" or "PATH is
// larger than 2 GiB" whatever is not a regular file of at most that size.
// Opening never waits for a FIFO's other end.
std::FILE *OpenRegularFile(const std::string &path, const char *mode);

// The whole of a regular file of at most maxBytes (at most MaxReadFileSize);
// a larger one is an EIOError (EFBIG) "PATH is larger than N MiB" (or
// bytes, or 2 GiB), refused from its status before anything is read.
std::string ReadRegularFile(const std::string &path, int64_t maxBytes = MaxReadFileSize);

// At most the first n bytes of a regular file (fewer when it is shorter).
std::string ReadRegularFileHead(const std::string &path, size_t n);
