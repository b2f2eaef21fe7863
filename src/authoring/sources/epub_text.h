// Text from an EPUB into what a book can hold: the code page that follows
// the book's language, and stand-ins for characters the code page lacks.
#pragma once

#include "authoring/sources/epub_archive.h"

#include "base/codepages.h"

#include <set>
#include <string>

// The hyphenation dictionary name for a language tag ("en-GB" -> "en_GB",
// "de" -> "de_DE") when the system has one, else empty.
std::string HyphenationForLanguage(const std::string &language);

// Keeps UTF-8 text inside one code page: each character the code page
// lacks becomes its stand-in (’ -> ', – -> -, … -> ..., é -> e) or "?",
// with one warning per distinct character. Control characters and
// malformed bytes are dropped.
class TCodePageFilter {
public:
  TCodePageFilter(int codepage, TEpubLog &log) : Codepage(codepage), Log(log) {}
  std::string Filter(const std::string &utf8);
  int CodePage() const { return Codepage; }

private:
  int Codepage;
  TEpubLog &Log;
  std::set<uint32_t> Warned;
};

