/*
 * Turns the bytes of a Windows program into checked headers, then into a flat list of resources,
 * and picks the entry that holds the book. ParsePe comes first, because ReadResources relies on
 * the directories and sections it collected. The tree walk keeps its offsets relative to the
 * resource section, while the data addresses it finds go through OffsetOfRva to become file
 * offsets. Structural damage raises EPeError instead of giving a partial list. BookFromProgram
 * chooses the route by file signature and hands ELF files to appendres.
 */
#include "bookdata/peresource.h"

#include "base/appendres.h"
#include "bookdata/peresource_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

const char *const BookResourceName = "QUORLIN";

using namespace pebytes;

namespace {

// Depths 0, 1 and 2 stand for type, name and language, so the recursion never goes deeper than
// three directories.
constexpr uint32_t MaxResourceDepth = 3;

} // namespace

TResId TResId::FromId(uint16_t id) {
  TResId r;
  r.Id = id;
  return r;
}

// Goes through unsigned char so that a high byte is not sign-extended: 0xE9 becomes 0x00E9, not
// 0xFFE9.
TResId TResId::FromName(const std::string &ascii) {
  TResId r;
  r.Named = true;
  for (unsigned char c : ascii) r.Name.push_back(static_cast<char16_t>(c));
  return r;
}

std::string TResId::Text() const {
  if (!Named) return "#" + std::to_string(Id);
  std::string s;
  for (char16_t c : Name) {
    if (c >= 0x20 && c < 0x7F) {
      s.push_back(static_cast<char>(c));
    } else {
      // A backslash, the u, four hex digits and the final NUL take 7 bytes, and a 16-bit unit
      // never needs a fifth digit.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

// An id never matches a name, not even id 10 and the name "10". Folding is applied to both sides,
// so the stored spelling does not matter.
bool SameResId(const TResId &a, const TResId &b) {
  if (a.Named != b.Named) return false;
  if (!a.Named) return a.Id == b.Id;
  return Folded(a.Name) == Folded(b.Name);
}

// The size test must come before Get32, which would otherwise raise on a short file; this function
// answers false instead.
bool LooksLikePe(const std::string &bytes) {
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t pe = Get32(bytes, 0x3C, "DOS header");
  return static_cast<uint64_t>(pe) + 4 <= bytes.size() && std::memcmp(bytes.data() + pe, "PE\0\0", 4) == 0;
}

// Header bytes have the same offset in memory and in the file, so they need no translation.
// Elsewhere the first section that covers rva decides. With VirtualAddress 0x1000, RawPointer
// 0x400 and RawSize 0x200, rva 0x1010 is 0x10 into the section and gives 0x410.
uint32_t TPeFile::OffsetOfRva(uint32_t rva, uint32_t size, const char *what) const {
  uint64_t end = static_cast<uint64_t>(rva) + size;
  if (end <= SizeOfHeaders && end <= Bytes.size()) return rva;
  for (const auto &s : Sections) {
    if (rva < s.VirtualAddress) continue;
    uint64_t within = rva - s.VirtualAddress;
    // Taking the larger size lets a section claim addresses beyond its file data, so those get the
    // more precise error below.
    uint64_t span = std::max(s.VirtualSize, s.RawSize);
    if (within >= span) continue;
    if (within + size > s.RawSize) throw EPeError(std::string(what) + " runs past the file data of section " + s.Name);
    uint64_t off = s.RawPointer + within;
    if (off + size > Bytes.size()) throw EPeError(std::string(what) + " lies past the end of the file");
    return static_cast<uint32_t>(off);
  }
  throw EPeError(std::string(what) + " is not inside any section");
}

// Sections may be stored in any order, hence the maximum over all of them. One without file data
// is skipped because its pointer covers no bytes, and the result is capped at the file size.
uint32_t TPeFile::RawEnd() const {
  uint64_t end = SizeOfHeaders;
  for (const auto &s : Sections)
    if (s.RawSize > 0) end = std::max<uint64_t>(end, static_cast<uint64_t>(s.RawPointer) + s.RawSize);
  return static_cast<uint32_t>(std::min<uint64_t>(end, Bytes.size()));
}

TPeFile ParsePe(std::string bytes) {
  TPeFile pe;
  pe.Bytes = std::move(bytes);
  const std::string &b = pe.Bytes;
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') throw EPeError("no MZ header");
  uint32_t peOff = Get32(b, 0x3C, "DOS header");
  // 24 bytes are the 4-byte signature plus the 20-byte COFF header. The sum is made in 64 bits so
  // that a huge peOff cannot wrap past the test.
  if (static_cast<uint64_t>(peOff) + 24 > b.size()) throw EPeError("PE header lies past the end of the file");
  if (std::memcmp(b.data() + peOff, "PE\0\0", 4) != 0) throw EPeError("no PE signature");
  pe.CoffOffset = peOff + 4;
  pe.Machine = Get16(b, pe.CoffOffset, "COFF header");
  uint16_t sectionCount = Get16(b, pe.CoffOffset + 2, "COFF header");
  uint16_t optionalSize = Get16(b, pe.CoffOffset + 16, "COFF header");
  pe.OptionalOffset = pe.CoffOffset + 20;
  if (static_cast<uint64_t>(pe.OptionalOffset) + optionalSize > b.size())
    throw EPeError("optional header lies past the end of the file");
  if (optionalSize < 2) throw EPeError("no optional header");
  uint16_t magic = Get16(b, pe.OptionalOffset, "optional header");
  if (magic == 0x10B) pe.Plus = false;
  else if (magic == 0x20B) pe.Plus = true;
  else throw EPeError("unknown optional header magic " + std::to_string(magic));
  uint32_t fixedSize = pe.Plus ? 112 : 96;
  if (optionalSize < fixedSize) throw EPeError("optional header too short");
  // The offsets 32 to 64 read below are the same in both formats: the wider image base of PE32+
  // takes the place of a field only PE32 has.
  const uint32_t o = pe.OptionalOffset;
  pe.SectionAlignment = Get32(b, o + 32, "optional header");
  pe.FileAlignment = Get32(b, o + 36, "optional header");
  pe.SizeOfImage = Get32(b, o + 56, "optional header");
  pe.SizeOfHeaders = Get32(b, o + 60, "optional header");
  pe.CheckSum = Get32(b, o + 64, "optional header");
  uint32_t dirCount = Get32(b, o + (pe.Plus ? 108 : 92), "optional header");
  pe.DirectoryOffset = o + fixedSize;
  // The declared directory count is cut to what the optional header has room for: a PE32 header of
  // 224 bytes leaves (224 - 96) / 8 = 16 entries.
  uint32_t fits = (optionalSize - fixedSize) / 8;
  dirCount = std::min({dirCount, fits, 16u});
  for (uint32_t i = 0; i < dirCount; i++) {
    TDataDirectory d;
    d.Address = Get32(b, pe.DirectoryOffset + 8ull * i, "data directory");
    d.Size = Get32(b, pe.DirectoryOffset + 8ull * i + 4, "data directory");
    pe.Directories.push_back(d);
  }
  // The table follows the declared optional header size, not the last directory read.
  pe.SectionTableOffset = pe.OptionalOffset + optionalSize;
  if (static_cast<uint64_t>(pe.SectionTableOffset) + static_cast<uint64_t>(sectionCount) * SectionHeaderSize > b.size())
    throw EPeError("section table lies past the end of the file");
  for (uint32_t i = 0; i < sectionCount; i++) {
    uint32_t h = pe.SectionTableOffset + i * SectionHeaderSize;
    TPeSection s;
    s.Name.assign(b.data() + h, 8);
    // A name of exactly eight characters has no NUL, in which case find returns the end and
    // nothing is erased.
    s.Name.erase(std::find(s.Name.begin(), s.Name.end(), '\0'), s.Name.end());
    s.VirtualSize = Get32(b, h + 8, "section header");
    s.VirtualAddress = Get32(b, h + 12, "section header");
    s.RawSize = Get32(b, h + 16, "section header");
    s.RawPointer = Get32(b, h + 20, "section header");
    s.Characteristics = Get32(b, h + 36, "section header");
    s.HeaderOffset = h;
    pe.Sections.push_back(s);
  }
  return pe;
}

namespace {

// Walks the resource tree. Every directory may be visited once only, so a
// tree that points back into itself cannot make the walk run away.
struct TTreeReader {
  // Only a reference, so the TPeFile must outlive the reader.
  const TPeFile &Pe;
  uint32_t Base = 0;      // file offset of the resource section's start
  uint32_t Limit = 0;     // bytes from Base to the end of that section's file data
  uint32_t BaseRva = 0;
  uint64_t DataTotal = 0;
  // Directory offsets relative to Base, not file offsets.
  std::set<uint32_t> Visited;
  std::vector<TPeResource> Out;

  explicit TTreeReader(const TPeFile &pe) : Pe(pe) {}

  // Get16 and Get32 only guard the end of the file; this holds the tree inside its own section.
  // off is relative to Base.
  void Need(uint64_t off, uint64_t size, const char *what) const {
    if (off + size > Limit) throw EPeError(std::string(what) + " lies outside the resource section");
  }

  TResId EntryId(uint32_t field) const {
    TResId id;
    // A set high bit marks an offset to a length-prefixed UTF-16 name: 0x80000100 means the name
    // at 0x100. Otherwise the low 16 bits are the id.
    if (field & 0x80000000u) {
      uint32_t off = field & 0x7FFFFFFFu;
      Need(off, 2, "resource name");
      uint16_t len = Get16(Pe.Bytes, Base + off, "resource name");
      Need(off + 2, 2ull * len, "resource name");
      id.Named = true;
      for (uint32_t i = 0; i < len; i++) id.Name.push_back(static_cast<char16_t>(Get16(Pe.Bytes, Base + off + 2 + 2 * i, "resource name")));
    } else {
      id.Id = static_cast<uint16_t>(field & 0xFFFF);
    }
    return id;
  }

  // path is passed by value, so a subtree fills in its own levels without changing the caller's
  // copy.
  void Directory(uint32_t off, uint32_t depth, TPeResource path) {
    if (!Visited.insert(off).second) throw EPeError("resource directory is reached twice");
    Need(off, 16, "resource directory");
    // Named entries and id entries are counted separately but stand in one run: 2 named and 3 by
    // id take 40 bytes from off + 16.
    uint32_t count = static_cast<uint32_t>(Get16(Pe.Bytes, Base + off + 12, "resource directory")) +
                     Get16(Pe.Bytes, Base + off + 14, "resource directory");
    Need(off + 16, 8ull * count, "resource directory entries");
    for (uint32_t i = 0; i < count; i++) {
      uint32_t e = Base + off + 16 + 8 * i;
      uint32_t nameField = Get32(Pe.Bytes, e, "resource entry");
      uint32_t target = Get32(Pe.Bytes, e + 4, "resource entry");
      TResId id = EntryId(nameField);
      if (depth == 0) path.Type = id;
      else if (depth == 1) path.Name = id;
      else if (id.Named) throw EPeError("resource language given as a name");
      else path.Language = id.Id;
      bool isDir = (target & 0x80000000u) != 0;
      if (depth + 1 < MaxResourceDepth) {
        if (!isDir) throw EPeError("resource tree ends above the language level");
        Directory(target & 0x7FFFFFFFu, depth + 1, path);
      } else {
        if (isDir) throw EPeError("resource tree is deeper than three levels");
        Leaf(target, path);
      }
    }
  }

  // The tree gives the data's address as an RVA, not relative to Base, so the data may lie in
  // another section.
  void Leaf(uint32_t off, TPeResource res) {
    Need(off, 16, "resource data entry");
    uint32_t rva = Get32(Pe.Bytes, Base + off, "resource data entry");
    uint32_t size = Get32(Pe.Bytes, Base + off + 4, "resource data entry");
    res.CodePage = Get32(Pe.Bytes, Base + off + 8, "resource data entry");
    // Added up before the copy, so the limit acts before memory is taken: in a 1000-byte file,
    // three entries of 700 bytes reach 2100 and the third raises.
    DataTotal += size;
    // Each resource's bytes stand apart in the file; much more than the
    // file's size in total means entries share data to blow up memory.
    if (DataTotal > 2ull * Pe.Bytes.size()) throw EPeError("resource data adds up to more than the file holds");
    uint32_t fileOff = Pe.OffsetOfRva(rva, size, "resource data");
    res.Data.assign(Pe.Bytes.data() + fileOff, size);
    Out.push_back(std::move(res));
  }
};

} // namespace

std::vector<TPeResource> ReadResources(const TPeFile &pe) {
  if (pe.Directories.size() <= DirResources) return {};
  const TDataDirectory &dir = pe.Directories[DirResources];
  // Only an entry with both fields zero counts as absent; a size of 0 with an address is still
  // read.
  if (dir.Address == 0 && dir.Size == 0) return {};
  TTreeReader reader(pe);
  reader.BaseRva = dir.Address;
  reader.Base = pe.OffsetOfRva(dir.Address, 16, "resource directory");
  // The tree may use the whole rest of the section's file data, whatever
  // the directory size says.
  uint64_t limit = 0;
  for (const auto &s : pe.Sections) {
    if (dir.Address >= s.VirtualAddress && dir.Address - s.VirtualAddress < s.RawSize) {
      // For a section stored at 0x400 to 0x600 with the tree at 0x410, the limit is 0x1F0.
      limit = std::min<uint64_t>(static_cast<uint64_t>(s.RawPointer) + s.RawSize, pe.Bytes.size()) - reader.Base;
      break;
    }
  }
  // Still 0 means no section's file data holds the directory, so OffsetOfRva found it in the
  // headers and it ends with them.
  if (limit == 0) limit = std::min<uint64_t>(pe.SizeOfHeaders, pe.Bytes.size()) - reader.Base;
  reader.Limit = static_cast<uint32_t>(limit);
  reader.Directory(0, 0, TPeResource{});
  return std::move(reader.Out);
}

// The pointer refers into the caller's vector and lasts only as long as that vector is unchanged.
const TPeResource *FindPeResource(const std::vector<TPeResource> &resources, const TResId &type,
                                  const TResId &name) {
  for (const auto &r : resources)
    if (SameResId(r.Type, type) && SameResId(r.Name, name)) return &r;
  return nullptr;
}

bool FindBookResource(const std::string &program, std::string &book) {
  TPeFile pe = ParsePe(program);
  std::vector<TPeResource> all = ReadResources(pe);
  const TPeResource *r = FindPeResource(all, TResId::FromId(ResTypeRcData), TResId::FromName(BookResourceName));
  if (!r) return false;
  // Copied out because r points into the local list. When nothing is found, book keeps its old
  // content.
  book = r->Data;
  return true;
}

// The literal is split because E is a hex digit and would otherwise join the \x7F escape.
bool LooksLikeElf(const std::string &bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "\x7F" "ELF") == 0; }

bool BookFromProgram(const std::string &file, std::string &book) {
  if (LooksLikeElf(file)) {
    if (!appendres::Extract(file, appendres::ResName::Num(ResTypeRcData), appendres::ResName::Parse(BookResourceName), book))
      throw EPeError("the Linux reader carries no book (no appended \"QUORLIN\" resource)");
    return true;
  }
  // Tested before ParsePe runs, so that a file of another kind gives false rather than an
  // EPeError.
  if (!LooksLikePe(file)) return false;
  if (!FindBookResource(file, book)) throw EPeError("the program carries no book (no RCDATA \"QUORLIN\" resource)");
  return true;
}
