/*
 * Works byte by byte without the locale, each function returning a new string.
 */
#include "base/text.h"

std::string AsciiLower(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string AsciiUpper(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string TrimBlanks(std::string_view text, std::string_view blanks) {
  const size_t a = text.find_first_not_of(blanks);
  // Empty or all-blank text ends here, since substr from npos would throw; past this point b
  // exists too.
  if (a == std::string_view::npos) return "";
  const size_t b = text.find_last_not_of(blanks);
  return std::string(text.substr(a, b - a + 1));
}
