// What `build` and `import` share for an EPUB source: reading it with the
// --settings file, and printing its warnings.
#pragma once

#include "build_diagnostics.h"
#include "epub_source.h"

#include <string>

// Reads the EPUB file (and the settings file, if named); each warning goes
// into problems as "BOOK.epub: warning: ...". What leaves no book is a
// BuildError naming the EPUB.
TSourceFolder LoadEpubSource(const std::string &epub, const std::string &settingsFile, TDiagnostics &problems);
