// Single-byte text to Unicode through the Windows code pages. Every "A"
// text function of the graphics layer maps its bytes through the code page
// that belongs to the selected font's character set.
#pragma once

#include "base/codepages.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qplat {

// The process code page: the one QUORLIN_CODEPAGE names ("1251", "cp1251"
// or "windows-1251"), else that of the locale's language (LC_ALL, LC_CTYPE
// or LANG: ru_RU.UTF-8 gives 1251), else 1252. Read once.
int ProcessCodePage();
// For tests: forget the cached value so the environment is read again.
void ResetProcessCodePage();

// Code page of a LOGFONT character set. DEFAULT_CHARSET follows the process
// code page, as Windows follows the system's ANSI code page; ANSI_CHARSET is
// 1252, as on Windows.
int CodePageOfCharset(uint8_t charset);
// The character set Windows reports (tmCharSet) for a code page.
uint8_t CharsetOfCodePage(int codepage);

// True for the code pages with a table here (1250-1258).
bool IsKnownCodePage(int codepage);

// Unicode code point of one byte; bytes 0-127 are ASCII in every code page,
// an unknown code page is treated as 1252.
char32_t ByteToUnicode(int codepage, uint8_t byte);

// "A" text in the process code page as UTF-8, for what takes UTF-8 beyond
// this layer (window titles, document names): raw bytes there are invalid.
std::string AnsiToUtf8(std::string_view text);
// AppendUtf8 and CodePageToUtf8 are in base/codepages.h.

} // namespace qplat
