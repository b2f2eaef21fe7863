// An EPUB as a book source folder in memory: book.txt with the settings the
// package gives, one Markdown file per spine document, a contents page from
// the navigation, and the pictures as PNG files. `import` writes it out;
// `build` lays it out as it would the written folder.
#pragma once

#include "authoring/sources/epub_archive.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct TSourceFolder {
  std::vector<std::pair<std::string, std::string>> Files; // relative name, bytes; book.txt first
  std::vector<std::string> Warnings;
  std::map<std::string, std::vector<TLineOrigin>> Origins; // by Markdown file, in line order
};

// Settings that change how the EPUB is read rather than the book; they may
// stand in the --settings file and are not written to book.txt.
//   contents = true|false   the contents page from the navigation (default true)

// Reads an EPUB. settingsText/settingsFile: a book.txt whose settings win
// over the EPUB's (empty for none); files it names are taken from its
// folder. Faults that leave no book are EpubErrors (or BuildErrors naming
// the settings file); the rest are warnings in the result.
TSourceFolder ReadEpub(const std::string &bytes, const std::string &settingsText = "",
                       const std::string &settingsFile = "");

// Writes the folder into dir, which must not exist or be empty: into a new
// folder beside it ("DIR.tmp-quorlin-PID-XXXXXX"), renamed to dir at the end.
void WriteSourceFolder(const TSourceFolder &folder, const std::string &dir);
// The files written into dir, an empty folder of the caller's.
void WriteSourceFiles(const TSourceFolder &folder, const std::string &dir);

// Whether a source argument names an EPUB: a file named *.epub, or a zip.
bool IsEpubPath(const std::string &path);
