/*
 * Converts UTF-8 text into the one-byte code pages 1252 and 1251, and single bytes back into
 * Unicode. FromCodePage holds the mapping, and ToByte searches it backwards, so the two directions
 * agree without a second table. ToCodePage decodes and checks one UTF-8 character at a time, looks
 * up its byte, and stops with a BuildError naming file and line at the first one it cannot
 * convert.
 */
#include "build_codepage.h"

#include "build_common.h"

#include <cstdio>

// Code page 1252, bytes 0x80-0x9F (0 = unassigned); the rest is Latin-1.
static const uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code page 1251, bytes 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F.
static const uint16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

bool KnownCodePage(int codepage) { return codepage == 1252 || codepage == 1251; }

// Any number but 1251 is treated as 1252. An unassigned byte gives 0, such as 0x81 in 1252. Byte
// 0xE0 in 1251 gives 0x0410 + 0x20 = U+0430.
uint32_t FromCodePage(uint8_t b, int codepage) {
  if (b < 0x80) return b;
  if (codepage == 1251) {
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    return Cp1251High[b - 0x80];
  }
  if (b < 0xA0) return Cp1252High[b - 0x80];
  return b;
}

// Returns -1 when the page has no such character. ASCII is answered before the search, so U+0000
// never matches an unassigned entry, which is also 0.
static int ToByte(uint32_t cp, int codepage) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int b = 0x80; b <= 0xFF; ++b)
    if (FromCodePage(static_cast<uint8_t>(b), codepage) == cp) return b;
  return -1;
}

std::string ToCodePage(const std::string &utf8, int codepage, const std::string &file, int firstLine) {
  std::string out;
  out.reserve(utf8.size());
  int line = firstLine;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      throw BuildError(file, line, std::string("the text is not UTF-8 (byte ") + hex + ")");
    }
    // Must come before the loop below, which reads len - 1 bytes past the lead byte.
    if (i + len > n) throw BuildError(file, line, "the text is not UTF-8 (cut-off character)");
    for (int k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) throw BuildError(file, line, "the text is not UTF-8");
      // Each following byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      throw BuildError(file, line, "the text is not UTF-8");
    i += len;
    if (cp == '\n') ++line;
    // Dropped only while nothing has been written; a later U+FEFF is in neither code page and ends
    // in the error below.
    if (cp == 0xFEFF && out.empty()) continue; // byte-order mark
    int b = ToByte(cp, codepage);
    if (b < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      throw BuildError(file, line,
                       std::string("character ") + name + " (\"" + utf8.substr(i - len, len) +
                           "\") is not in code page " + std::to_string(codepage));
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}
