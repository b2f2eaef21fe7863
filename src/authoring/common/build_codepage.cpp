/*
 * Turns UTF-8 source text into the bytes of a single-byte Windows code page, and such bytes back
 * into characters. ToCodePage decodes and checks one character at a time and asks ToByte for its
 * byte; ToByte searches a reverse table built from FromCodePage. Nothing is replaced or dropped
 * silently except a leading byte-order mark: whatever cannot be stored ends the conversion with a
 * BuildError.
 */
#include "authoring/common/build_codepage.h"

#include "authoring/common/build_common.h"

#include "base/codepages.h"

#include <cstdio>
#include <map>
#include <unordered_map>

bool KnownCodePage(int codepage) { return IsWindowsCodePage(codepage); }

// The 0 for an unassigned byte is what makes ToByte leave that byte out of its table.
uint32_t FromCodePage(uint8_t b, int codepage) {
  return CodePageDefines(codepage, b) ? CodePageChar(codepage, b) : 0;
}

// Gives -1 when the code page lacks the character. The table of a code page is filled on its first
// use and kept for later calls; in 1252, U+20AC gives 0x80.
static int ToByte(uint32_t cp, int codepage) {
  if (cp < 0x80) return static_cast<int>(cp);
  static std::map<int, std::unordered_map<uint32_t, uint8_t>> reverse;
  auto &table = reverse[codepage];
  if (table.empty())
    for (int b = 0x80; b <= 0xFF; ++b)
      if (uint32_t c = FromCodePage(static_cast<uint8_t>(b), codepage)) table.emplace(c, static_cast<uint8_t>(b));
  auto it = table.find(cp);
  return it == table.end() ? -1 : it->second;
}

std::string ToCodePage(const std::string &utf8, int codepage, const std::string &file, int firstLine) {
  std::string out;
  // A character takes at least one byte in UTF-8 and one here, so the result never outgrows the
  // input.
  out.reserve(utf8.size());
  int line = firstLine;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    // Runs of plain ASCII are the same bytes in every code page: copied whole.
    size_t run = i;
    while (run < n && static_cast<uint8_t>(utf8[run]) < 0x80) {
      if (utf8[run] == '\n') ++line;
      ++run;
    }
    if (run > i) {
      out.append(utf8, i, run - i);
      i = run;
      continue;
    }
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
    // Checked before the loop below reads the following bytes, which could lie past the end.
    if (i + len > n) throw BuildError(file, line, "the text is not UTF-8 (cut-off character)");
    for (int k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) throw BuildError(file, line, "the text is not UTF-8");
      // Six bits a byte: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      throw BuildError(file, line, "the text is not UTF-8");
    i += len;
    if (cp == '\n') ++line;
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
