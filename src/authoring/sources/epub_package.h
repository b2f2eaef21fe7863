// The package of an EPUB: META-INF/container.xml to the package document,
// its metadata, manifest and spine, the cover picture, and the contents from
// the EPUB 3 navigation document or the EPUB 2 NCX.
#pragma once

#include "authoring/sources/epub_archive.h"

#include <map>
#include <string>
#include <vector>

struct TManifestItem {
  std::string Id;
  std::string Path; // member name in the zip
  std::string MediaType;
  std::string Properties;
};

struct TNavEntry {
  std::string Title; // UTF-8, spaces collapsed
  std::string Path;  // member the entry points to
  std::string Fragment;
  int Level = 1;     // 1 for the top level
};

struct TEpubPackage {
  std::string PackagePath;
  std::string Title, Publisher, Language, Identifier;
  std::vector<std::string> Creators;
  std::map<std::string, TManifestItem> Manifest; // by id
  std::vector<std::string> Spine;                // member names in reading order, non-linear ones last
  std::string CoverPath;                         // member name of the cover picture, or empty
  std::string NavPath;                           // the navigation document (EPUB 3), or empty
  std::string ContentsTitle;                     // the navigation's own heading, if any
  std::vector<TNavEntry> Contents;
};

// Reads the package. A missing or wrong mimetype, container or package
// document that leaves no way to the content is an EpubError; what the book
// can do without (a missing spine item, a broken NCX) is a warning.
TEpubPackage ReadPackage(TEpubArchive &zip, TEpubLog &log);

// Whether an EPUB "type" attribute (space-separated words) holds the word.
bool HasWord(const std::string &words, const std::string &word);
