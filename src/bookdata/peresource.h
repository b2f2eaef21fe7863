// Resources of Windows program files (PE32 and PE32+): reading the resource
// tree and finding the book (writing is authoring/pewrite.h). Portable: works
// on the bytes of the file, never through the OS.
#pragma once

#include "base/errors.h"

#include <cstdint>
#include <string>
#include <vector>

// A file that is not a Windows program, or one whose headers or resource tree
// point outside the file or contradict each other.
class EPeError : public EQuorlin {
public:
  explicit EPeError(const std::string &what) : EQuorlin("bad Windows program: " + what) {}
};

// Resource type numbers the program deals with.
constexpr uint16_t ResTypeCursor = 1;
constexpr uint16_t ResTypeIcon = 3;
constexpr uint16_t ResTypeRcData = 10;
constexpr uint16_t ResTypeGroupCursor = 12;
constexpr uint16_t ResTypeGroupIcon = 14;

// The resource the reader carries its book in: RCDATA "QUORLIN".
extern const char *const BookResourceName;

// A resource type or name: an integer id, or a UTF-16 name.
struct TResId {
  bool Named = false;
  uint16_t Id = 0;
  std::u16string Name;

  static TResId FromId(uint16_t id);
  static TResId FromName(const std::string &ascii);
  // "#10", "QUORLIN" or the name with non-ASCII units as \uXXXX.
  std::string Text() const;
};

// Windows compares resource names without regard to case.
bool SameResId(const TResId &a, const TResId &b);

struct TPeResource {
  TResId Type;
  TResId Name;
  uint16_t Language = 0;
  uint32_t CodePage = 0;
  std::string Data;
};

struct TPeSection {
  std::string Name; // up to 8 bytes, trailing NULs removed
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t RawSize = 0;
  uint32_t RawPointer = 0;
  uint32_t Characteristics = 0;
  uint32_t HeaderOffset = 0; // where its 40-byte header stands in the file
};

struct TDataDirectory {
  uint32_t Address = 0; // an RVA, except for the certificate table (a file offset)
  uint32_t Size = 0;
};

constexpr int DirResources = 2;
constexpr int DirCertificates = 4;
constexpr int DirDebug = 6;

// The headers of a program file, checked against the file's size.
struct TPeFile {
  std::string Bytes;
  bool Plus = false; // PE32+ (64-bit optional header)
  uint16_t Machine = 0;
  uint32_t CoffOffset = 0;     // the COFF file header, right after "PE\0\0"
  uint32_t OptionalOffset = 0; // the optional header
  uint32_t DirectoryOffset = 0;
  uint32_t SectionTableOffset = 0;
  uint32_t SectionAlignment = 0;
  uint32_t FileAlignment = 0;
  uint32_t SizeOfImage = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t CheckSum = 0;
  std::vector<TDataDirectory> Directories; // as many as the header declares (at most 16)
  std::vector<TPeSection> Sections;

  uint32_t CheckSumOffset() const { return OptionalOffset + 64; }
  // The file offset of `size` bytes at `rva`, all inside one section's file
  // data (or inside the headers); raises EPeError otherwise.
  uint32_t OffsetOfRva(uint32_t rva, uint32_t size, const char *what) const;
  // End of the last byte of file data that belongs to the headers or a section.
  uint32_t RawEnd() const;
};

// True when the bytes begin like a Windows program ("MZ" and a "PE\0\0"
// signature where the DOS header points); no further checks.
bool LooksLikePe(const std::string &bytes);

// Parses and checks the headers and the section table.
TPeFile ParsePe(std::string bytes);

// Every resource of the file, in tree order (type, name, language).
// A file without a resource directory has none.
std::vector<TPeResource> ReadResources(const TPeFile &pe);

// The first resource of the given type and name (any language), or null.
const TPeResource *FindPeResource(const std::vector<TPeResource> &resources, const TResId &type,
                                  const TResId &name);

// The book a program carries as RCDATA "QUORLIN". False when it has none.
bool FindBookResource(const std::string &program, std::string &book);

// True when the bytes begin like a Linux (ELF) program.
bool LooksLikeElf(const std::string &bytes);

// A program file (a Windows program, or a reader with appended resources)
// given where a book is expected: true with the book it carries. False when
// `file` is not a program at all (it may be a book container); a program
// without a book raises EPeError.
bool BookFromProgram(const std::string &file, std::string &book);
