// Resources appended to a Linux program file: the book ("QUORLIN"), the icon
// and the cursor travel inside the reader's own ELF file, after its last byte.
//
// Layout, all integers little-endian:
//   program bytes | entry data ... | directory | trailer (32 bytes)
//   directory: u32 count, then per entry: type name, entry name,
//              u64 offset (from the start of the file), u64 size
//   a name:    u8 0 + u16 number, or u8 1 + u16 length + that many bytes
//   trailer:   "QRLNRES1", u32 directory length, u32 0,
//              u64 archive start (= program size), u64 directory offset
// The ELF loader ignores bytes after the program, so the file still runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace appendres {

constexpr size_t TrailerSize = 32;
extern const char Magic[8];

// A resource type or name: a 16-bit number (written "#123") or a text,
// compared without case as Windows does.
struct ResName {
  bool IsNumber = false;
  uint16_t Number = 0;
  std::string Text;

  static ResName Num(uint16_t n);
  // "#123" gives the number 123; anything else is a text name.
  static ResName Parse(const std::string &s);
  bool operator==(const ResName &o) const;
  std::string ToString() const;
};

struct Entry {
  ResName Type, Name;
  uint64_t Offset = 0; // from the start of the file
  uint64_t Size = 0;
};

struct Directory {
  uint64_t ProgramSize = 0; // where the archive starts
  std::vector<Entry> Entries;
  const Entry *Find(const ResName &type, const ResName &name) const;
};

// Reads the directory at the end of a file. False when the file carries no
// archive; a damaged archive (sizes or offsets outside the file) raises
// EUnpackError.
bool ReadDirectory(const uint8_t *file, size_t size, Directory &out);

struct NewEntry {
  ResName Type, Name;
  std::string Data;
};

// The program with the entries appended. An archive already there is
// replaced; its entries that the new ones do not replace are kept.
std::string Append(const std::string &program, const std::vector<NewEntry> &entries);

// The program without its archive (the bytes the linker wrote).
std::string Strip(const std::string &program);

// The bytes of one entry of a file read whole; false when it is absent.
bool Extract(const std::string &file, const ResName &type, const ResName &name, std::string &out);

} // namespace appendres
