// The Windows single-byte code pages 1250-1258: which character each byte
// stands for. Shared by the Linux graphics layer (its "A" text calls) and the
// book tools (sources to book bytes and back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for 1250-1258.
bool IsWindowsCodePage(int codepage);
// The Unicode character of a byte; bytes a code page leaves undefined give
// the code point of the same value, as MultiByteToWideChar hands them
// through. Bytes 0-127 are ASCII; an unknown code page reads as 1252.
char32_t CodePageChar(int codepage, uint8_t byte);
// Whether a byte is one the code page defines (every byte below 0x80 is).
bool CodePageDefines(int codepage, uint8_t byte);
// The byte that stands for a Unicode character in a code page (ASCII as
// itself), or -1 when the code page has none for it.
int CodePageByteOf(int codepage, char32_t c);
// The LOGFONT character set of a code page: 238 for 1250, 204 for 1251,
// 0 (ANSI) for 1252, 161 1253, 162 1254, 177 1255, 178 1256, 186 1257,
// 163 1258; 1 (DEFAULT) for any other.
uint8_t CharsetOfWindowsCodePage(int codepage);
// One code point appended as UTF-8; a surrogate or a value past U+10FFFF
// as U+FFFD.
void AppendUtf8(std::string &out, char32_t u);
// Bytes of a code page as UTF-8.
std::string CodePageToUtf8(int codepage, std::string_view bytes);
// A language tag's primary subtag in lower case: what comes before any '-',
// '_', '.' or '@' ("ru-RU", "ru_RU.UTF-8" and "RU" all give "ru").
std::string PrimaryLanguage(std::string_view language);
// Whether the language is written right to left (Arabic, Hebrew, Persian,
// Urdu, Yiddish ...), which books are not laid out in.
bool IsRightToLeftLanguage(std::string_view language);
// The code page of a language, from its primary subtag: 1251 for the
// Cyrillic languages, 1250 Central European, 1253 Greek, 1254 Turkish and
// Azeri, 1257 Baltic; 1252 for every other.
int CodePageOfLanguage(std::string_view language);
