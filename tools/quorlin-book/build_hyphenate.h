// Hyphenation by Liang's patterns, from the system's hyphenation
// dictionaries (hyph_<language>.dic, Debian's hyphen-* packages).
#pragma once

#include <string>
#include <vector>

class THyphenator {
public:
  // Loads the patterns of a language ("en_US"); a missing dictionary is a
  // BuildError saying which package provides it.
  THyphenator(const std::string &language, int codepage);
  // Builds from pattern text as the dictionaries hold it (for tests).
  THyphenator(const std::string &patterns, int codepage, bool fromText);

  // For each byte of the word, whether it may be broken after it.
  std::vector<bool> Points(const std::string &word) const;
  // The word with "-" at every point (for tests and messages).
  std::string Show(const std::string &word) const;

private:
  void Parse(const std::string &text, int codepage);
  int Codepage = 1252;
  std::vector<std::pair<std::string, std::vector<unsigned char>>> Patterns;
  std::vector<std::vector<int>> ByFirst; // pattern indices by first byte
  int LeftMin = 2, RightMin = 3;
};

// The bytes of the book's code page that are letters of words.
bool IsWordLetter(unsigned char c, int codepage);
