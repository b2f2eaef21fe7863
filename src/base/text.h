// ASCII text helpers for every layer: case folding and trimming. A letter is
// one of A-Z, a-z whatever the code page; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// The blanks of CSS, HTML and most text formats.
inline constexpr std::string_view kBlanks = " \t\r\n\f";
// text without the bytes of blanks at either end.
std::string TrimBlanks(std::string_view text, std::string_view blanks = kBlanks);
