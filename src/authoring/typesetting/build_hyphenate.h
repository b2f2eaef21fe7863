// Hyphenation through libhyphen, with the system's hyphenation dictionaries
// (hyph_<language>.dic, Debian's hyphen-* packages) in whatever character
// set each declares on its first line.
#pragma once

#include <memory>
#include <string>
#include <vector>

class THyphenator {
public:
  // Loads the patterns of a language ("en_US", or "de": hyph_de.dic, else
  // hyph_de_DE.dic); a missing dictionary is a BuildError saying which
  // package provides it.
  THyphenator(const std::string &language, int codepage);
  // Builds from a dictionary's text as the files hold it (for tests).
  THyphenator(const std::string &dictionary, int codepage, bool fromText);
  ~THyphenator();
  THyphenator(const THyphenator &) = delete;
  THyphenator &operator=(const THyphenator &) = delete;

  // For each byte of the word (in the book's code page), whether it may be
  // broken after it. Breaks that would change letters are left out.
  std::vector<bool> Points(const std::string &word) const;
  // The word with "-" at every point (for tests and messages).
  std::string Show(const std::string &word) const;

  struct TDict; // the loaded dictionary

private:
  std::unique_ptr<TDict> Dict;
  int Codepage = 1252;
};

// The bytes of the book's code page that are letters of words.
bool IsWordLetter(unsigned char c, int codepage);

// The Debian package that carries libhyphen's patterns for a language
// ("de_AT": hyphen-de), "" when Debian has none.
std::string HyphenationPackage(const std::string &language);

// TeX's hyphenation patterns of a language where a system has them, "" when
// it has none.
std::string TexPatternsPath(const std::string &language);
// TeX's patterns as the text of a libhyphen dictionary (UTF-8), each pattern
// filled with the numbers of the patterns inside it.
std::string TexPatternsToDictionary(const std::string &patterns, int leftMin = 2, int rightMin = 2);
