// Whole-file reads for the commands that handle program files.
#pragma once

// Writes go through WriteOutputFile.
#include "base/outputfile.h"

#include <cstddef>
#include <string>

// The file's bytes; an EIOError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string &path);
// The folder of the running tool.
std::string ToolDirectory();
