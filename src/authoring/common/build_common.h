// Shared pieces of `quorlin-book build`: the error that names a source file
// and line, and the stored-record types the builder assembles.
#pragma once

#include "base/errors.h"
#include "render/paraclasses.h" // alignments, fixed character codes

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A fault in the book's sources. The message reads "file:line: what".
class BuildError : public EQuorlin {
public:
  BuildError(const std::string &file, int line, const std::string &what)
      : EQuorlin(Where(file, line) + what), File(file), Line(line), What(what) {}
  explicit BuildError(const std::string &what) : EQuorlin(what), What(what) {}

  // The parts of the message, for lists of problems sorted by place.
  std::string File;
  int Line = 0;
  std::string What;

private:
  static std::string Where(const std::string &file, int line) {
    if (file.empty()) return "";
    return line > 0 ? file + ":" + std::to_string(line) + ": " : file + ": ";
  }
};

// Where a piece of text came from, for messages.
struct TSourcePos {
  std::string File;
  int Line = 0;
};

// One stored page item (code, style), as the reader decodes it.
struct TBuiltItem {
  uint16_t Code = 0;
  uint16_t Style = 0;
};

// One stored line.
struct TBuiltLine {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t LeftIndent = 0;
  int32_t RightIndent = 0;
  uint8_t Alignment = 1; // 0 justify, 1 left, 2 centre, 3 right
  std::vector<TBuiltItem> Items;
};

struct TBuiltPage {
  int16_t Background = -1;
  std::vector<TBuiltLine> Lines;
};


// Little-endian writers for stored records.
inline void PutU8(std::string &out, uint8_t v) { out.push_back(static_cast<char>(v)); }
inline void PutU16(std::string &out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutI32(std::string &out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
