/*
 * Finds where a word may be broken by matching it against patterns of letters with digits between
 * them. Both constructors go through Parse, which turns the pattern text into bytes of the book's
 * code page and files each pattern under its first byte. Points lays the matching patterns over
 * the lower-cased word, keeps the highest digit at each position and allows a break where that
 * digit is odd.
 */
#include "build_hyphenate.h"

#include "build_codepage.h"
#include "build_common.h"
#include "build_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

bool IsWordLetter(unsigned char c, int codepage) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (codepage == 1251) return c >= 0xC0 || c == 0xA8 || c == 0xB8;
  return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A ||
         c == 0x9C || c == 0x9E || c == 0x9F;
}

// In 1252 the small form of 0x8A is 0x8A + 16 = 0x9A, while that of 0x9F is 0xFF, which neither
// offset reaches.
static unsigned char Lower(unsigned char c, int codepage) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (codepage == 1251) {
    if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
    if (c == 0xA8) return 0xB8;
    return c;
  }
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
  if (c == 0x9F) return 0xFF;
  return c;
}

THyphenator::THyphenator(const std::string &language, int codepage) : Codepage(codepage) {
  // Letters and underscores only, since the name becomes part of a file path.
  for (char c : language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
      throw BuildError("hyphenation language \"" + language + "\" is not a language name like en_US");
  std::string path = "/usr/share/hyphen/hyph_" + language + ".dic";
  std::string text;
  try {
    text = ReadSourceFile(path, path);
  } catch (const BuildError &) {
    std::string pkg = language;
    std::transform(pkg.begin(), pkg.end(), pkg.begin(), [](char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(c)); });
    throw BuildError(path + ": no hyphenation patterns for " + language + " (Debian package hyphen-" + pkg + ")");
  }
  Parse(text, codepage);
}

THyphenator::THyphenator(const std::string &patterns, int codepage, bool) : Codepage(codepage) {
  Parse(patterns, codepage);
}

void THyphenator::Parse(const std::string &text, int codepage) {
  ByFirst.assign(256, {});
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Skipped unread: the text is taken as UTF-8 whatever this line names, and pattern text
    // without such a line would lose its first pattern.
    if (first) { // the dictionary's character set
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '%' || line[0] == '#') continue;
    // Both limits must be read before the test for capitals below, which would drop these lines.
    if (line.rfind("LEFTHYPHENMIN", 0) == 0) {
      LeftMin = std::max(1, std::atoi(line.c_str() + 13));
      continue;
    }
    if (line.rfind("RIGHTHYPHENMIN", 0) == 0) {
      RightMin = std::max(1, std::atoi(line.c_str() + 14));
      continue;
    }
    if (line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ/=_") != std::string::npos) continue; // keywords, exceptions
    std::string bytes;
    try {
      bytes = ToCodePage(line, codepage, "", 0);
    } catch (const BuildError &) {
      continue; // letters the book's code page cannot show (ligatures)
    }
    std::string letters;
    // values[k] is the digit before letter k, and the last value follows the final letter, so
    // there is one more value than letters: "a1b" gives "ab" and 0, 1, 0.
    std::vector<unsigned char> values(1, 0);
    for (unsigned char c : bytes) {
      if (c >= '0' && c <= '9') values.back() = static_cast<unsigned char>(c - '0');
      else {
        letters.push_back(static_cast<char>(c));
        values.push_back(0);
      }
    }
    if (letters.empty()) continue;
    ByFirst[static_cast<unsigned char>(letters[0])].push_back(static_cast<int>(Patterns.size()));
    Patterns.push_back({letters, values});
  }
}

std::vector<bool> THyphenator::Points(const std::string &word) const {
  std::vector<bool> out(word.size(), false);
  const int n = static_cast<int>(word.size());
  // With the limits at 2 and 3, a six-byte word can break only after its second or third byte, and
  // one under five bytes not at all.
  if (n < LeftMin + RightMin) return out;
  // The dots mark the word's ends, so a pattern holding a dot matches only there.
  std::string w = ".";
  for (unsigned char c : word) w.push_back(static_cast<char>(Lower(c, Codepage)));
  w.push_back('.');
  // One longer than w, since a pattern ending on the last dot has a value behind it too.
  std::vector<unsigned char> levels(w.size() + 1, 0);
  for (size_t i = 0; i < w.size(); ++i) {
    for (int p : ByFirst[static_cast<unsigned char>(w[i])]) {
      const auto &pat = Patterns[static_cast<size_t>(p)];
      if (w.compare(i, pat.first.size(), pat.first) != 0) continue;
      for (size_t k = 0; k < pat.second.size(); ++k)
        levels[i + k] = std::max(levels[i + k], pat.second[k]);
    }
  }
  // levels[j] is the value before character j of w; w[0] is the dot, so a
  // break after word byte i sits before w[i + 2].
  for (int i = LeftMin - 1; i < n - RightMin; ++i) out[static_cast<size_t>(i)] = levels[static_cast<size_t>(i) + 2] % 2 == 1;
  return out;
}

std::string THyphenator::Show(const std::string &word) const {
  auto pts = Points(word);
  std::string s;
  for (size_t i = 0; i < word.size(); ++i) {
    s.push_back(word[i]);
    if (pts[i]) s.push_back('-');
  }
  return s;
}
