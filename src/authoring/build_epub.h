// Books from an EPUB for `build`, `import` and `check`: the EPUB read with
// the --settings file, its warnings among the problems, and the folder
// builder run on the source folder it gives.
#pragma once

#include "authoring/build_container.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/sources/epub_source.h"

#include <string>

// Reads the EPUB file (and the settings file, if named); each warning goes
// into problems as "BOOK.epub: warning: ...". What leaves no book is a
// BuildError naming the EPUB.
TSourceFolder LoadEpubSource(const std::string &epub, const std::string &settingsFile, TDiagnostics &problems);

// Lays the EPUB out as BuildBook does a folder. The source folder is written
// to a working folder named workPrefix + ".src-XXXXXX" and removed again;
// problems name the EPUB and the Markdown file ("BOOK.epub: 003-ch1.md:4: ...").
std::string BuildEpubBook(const std::string &epub, const std::string &settingsFile, const std::string &workPrefix,
                          TDiagnostics &problems, TBuildSummary *summary, bool pack);
