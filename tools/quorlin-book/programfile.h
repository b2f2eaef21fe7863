// Whole-file reads and writes for the commands that handle program files.
#pragma once

#include <cstddef>
#include <string>

// The file's bytes; an EIOError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string &path);
// Writes as WriteOutputFile does (base/outputfile.h), so a failed write never
// leaves half a program; "-" is standard output. `executable` gives a new
// file execute bits (Linux programs).
void WriteWholeFile(const std::string &path, const std::string &bytes, bool executable);
void WriteWholeFile(const std::string &path, const void *bytes, size_t length, bool executable);
// The folder of the running tool.
std::string ToolDirectory();
