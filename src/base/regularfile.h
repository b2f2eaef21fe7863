// Opening files to read: only regular files, and none over 2 GiB, judged
// from the file's status before anything is read. A FIFO or a device given
// as a book or a source would otherwise hang the program or fill its memory.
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

// The whole of a regular file, at most MaxReadFileSize bytes.
std::string ReadRegularFile(const std::string &path);
