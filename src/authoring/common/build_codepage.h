// UTF-8 sources to the single-byte code page a book is stored in (1252 by
// default; any of the Windows code pages 1250-1258).
#pragma once

#include <cstdint>
#include <string>

// Converts UTF-8 text to the code page. A byte sequence that is not UTF-8,
// or a character the code page lacks, is a BuildError naming file, line
// (firstLine plus the newlines before the fault) and the character.
std::string ToCodePage(const std::string &utf8, int codepage, const std::string &file, int firstLine);

// Whether the code page is one the builder knows (1250-1258).
bool KnownCodePage(int codepage);

// The Unicode character a code-page byte stands for (0 when unassigned).
uint32_t FromCodePage(uint8_t byte, int codepage);
