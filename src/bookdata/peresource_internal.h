// Bounded little-endian access to a program file's bytes and the order of
// resource names, shared by the reading and the writing of resources.
#pragma once

#include "bookdata/peresource.h"

#include <cstdint>
#include <string>

namespace pebytes {

// Bounded little-endian access to the file's bytes.
inline uint16_t Get16(const std::string &b, uint64_t off, const char *what) {
  if (off + 2 > b.size()) throw EPeError(std::string(what) + " lies past the end of the file");
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1]) << 8);
}

inline uint32_t Get32(const std::string &b, uint64_t off, const char *what) {
  if (off + 4 > b.size()) throw EPeError(std::string(what) + " lies past the end of the file");
  return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) | static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 3])) << 24;
}

inline void Put16(std::string &b, uint64_t off, uint16_t v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string &b, uint64_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void Append16(std::string &b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}

inline void Append32(std::string &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

inline bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

inline uint32_t To32(uint64_t v, const char *what) {
  if (v > 0xFFFFFFFFu) throw EPeError(std::string(what) + " does not fit a 32-bit field");
  return static_cast<uint32_t>(v);
}

// Upper case as the resource loader folds names: ASCII and Latin-1 letters.
inline char16_t FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

inline std::u16string Folded(const std::u16string &s) {
  std::u16string r = s;
  for (auto &c : r) c = FoldUnit(c);
  return r;
}

// Order of entries inside one resource directory: names first, sorted the
// way the loader's binary search expects, then ids ascending.
inline bool IdLess(const TResId &a, const TResId &b) {
  if (a.Named != b.Named) return a.Named;
  if (!a.Named) return a.Id < b.Id;
  std::u16string fa = Folded(a.Name), fb = Folded(b.Name);
  if (fa != fb) return fa < fb;
  return a.Name < b.Name;
}

constexpr uint32_t SectionHeaderSize = 40;

} // namespace pebytes
