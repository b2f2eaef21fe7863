// Whole-file reads and writes for the commands that handle program files.
#pragma once

#include <cstddef>
#include <string>

// The file's bytes; an EIOError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string &path);
// Writes through a temporary file in the same folder and renames it over
// `path`, so a failed write never leaves half a program. `executable` sets
// the owner/group/other execute bits (Linux programs).
void WriteWholeFile(const std::string &path, const std::string &bytes, bool executable);
void WriteWholeFile(const std::string &path, const void *bytes, size_t length, bool executable);
// The folder of the running tool.
std::string ToolDirectory();
