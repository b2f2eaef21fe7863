// Names for temporary files and folders made beside what they become:
// "NAME.tmp-quorlin-PID-XXXXXX", which say whose they are, and the removal of
// those whose process is gone (killed while writing) by the next run.
#pragma once

#include <string>

// A new name beside path, unique enough to be created exclusively.
std::string TemporaryNameFor(const std::string &path);

// Removes the temporary files and folders of path that belong to this user
// and to a process that no longer runs. Does nothing on Windows.
void RemoveStaleTemporaries(const std::string &path);
