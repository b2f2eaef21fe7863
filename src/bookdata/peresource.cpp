#include "bookdata/peresource.h"

#include "base/appendres.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

const char *const BookResourceName = "QUORLIN";

namespace {

// Bounded little-endian access to the file's bytes.
uint16_t Get16(const std::string &b, uint64_t off, const char *what) {
  if (off + 2 > b.size()) throw EPeError(std::string(what) + " lies past the end of the file");
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1]) << 8);
}

uint32_t Get32(const std::string &b, uint64_t off, const char *what) {
  if (off + 4 > b.size()) throw EPeError(std::string(what) + " lies past the end of the file");
  return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) | static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 3])) << 24;
}

void Put16(std::string &b, uint64_t off, uint16_t v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string &b, uint64_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Append16(std::string &b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}

void Append32(std::string &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t To32(uint64_t v, const char *what) {
  if (v > 0xFFFFFFFFu) throw EPeError(std::string(what) + " does not fit a 32-bit field");
  return static_cast<uint32_t>(v);
}

// Upper case as the resource loader folds names: ASCII and Latin-1 letters.
char16_t FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string Folded(const std::u16string &s) {
  std::u16string r = s;
  for (auto &c : r) c = FoldUnit(c);
  return r;
}

// Order of entries inside one resource directory: names first, sorted the
// way the loader's binary search expects, then ids ascending.
bool IdLess(const TResId &a, const TResId &b) {
  if (a.Named != b.Named) return a.Named;
  if (!a.Named) return a.Id < b.Id;
  std::u16string fa = Folded(a.Name), fb = Folded(b.Name);
  if (fa != fb) return fa < fb;
  return a.Name < b.Name;
}

constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t MaxResourceDepth = 3;

} // namespace

TResId TResId::FromId(uint16_t id) {
  TResId r;
  r.Id = id;
  return r;
}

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
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

bool SameResId(const TResId &a, const TResId &b) {
  if (a.Named != b.Named) return false;
  if (!a.Named) return a.Id == b.Id;
  return Folded(a.Name) == Folded(b.Name);
}

bool LooksLikePe(const std::string &bytes) {
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t pe = Get32(bytes, 0x3C, "DOS header");
  return static_cast<uint64_t>(pe) + 4 <= bytes.size() && std::memcmp(bytes.data() + pe, "PE\0\0", 4) == 0;
}

uint32_t TPeFile::OffsetOfRva(uint32_t rva, uint32_t size, const char *what) const {
  uint64_t end = static_cast<uint64_t>(rva) + size;
  if (end <= SizeOfHeaders && end <= Bytes.size()) return rva;
  for (const auto &s : Sections) {
    if (rva < s.VirtualAddress) continue;
    uint64_t within = rva - s.VirtualAddress;
    uint64_t span = std::max(s.VirtualSize, s.RawSize);
    if (within >= span) continue;
    if (within + size > s.RawSize) throw EPeError(std::string(what) + " runs past the file data of section " + s.Name);
    uint64_t off = s.RawPointer + within;
    if (off + size > Bytes.size()) throw EPeError(std::string(what) + " lies past the end of the file");
    return static_cast<uint32_t>(off);
  }
  throw EPeError(std::string(what) + " is not inside any section");
}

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
  const uint32_t o = pe.OptionalOffset;
  pe.SectionAlignment = Get32(b, o + 32, "optional header");
  pe.FileAlignment = Get32(b, o + 36, "optional header");
  pe.SizeOfImage = Get32(b, o + 56, "optional header");
  pe.SizeOfHeaders = Get32(b, o + 60, "optional header");
  pe.CheckSum = Get32(b, o + 64, "optional header");
  uint32_t dirCount = Get32(b, o + (pe.Plus ? 108 : 92), "optional header");
  pe.DirectoryOffset = o + fixedSize;
  uint32_t fits = (optionalSize - fixedSize) / 8;
  dirCount = std::min({dirCount, fits, 16u});
  for (uint32_t i = 0; i < dirCount; i++) {
    TDataDirectory d;
    d.Address = Get32(b, pe.DirectoryOffset + 8ull * i, "data directory");
    d.Size = Get32(b, pe.DirectoryOffset + 8ull * i + 4, "data directory");
    pe.Directories.push_back(d);
  }
  pe.SectionTableOffset = pe.OptionalOffset + optionalSize;
  if (static_cast<uint64_t>(pe.SectionTableOffset) + static_cast<uint64_t>(sectionCount) * SectionHeaderSize > b.size())
    throw EPeError("section table lies past the end of the file");
  for (uint32_t i = 0; i < sectionCount; i++) {
    uint32_t h = pe.SectionTableOffset + i * SectionHeaderSize;
    TPeSection s;
    s.Name.assign(b.data() + h, 8);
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
  const TPeFile &Pe;
  uint32_t Base = 0;      // file offset of the resource section's start
  uint32_t Limit = 0;     // bytes from Base to the end of that section's file data
  uint32_t BaseRva = 0;
  uint64_t DataTotal = 0;
  std::set<uint32_t> Visited;
  std::vector<TPeResource> Out;

  explicit TTreeReader(const TPeFile &pe) : Pe(pe) {}

  void Need(uint64_t off, uint64_t size, const char *what) const {
    if (off + size > Limit) throw EPeError(std::string(what) + " lies outside the resource section");
  }

  TResId EntryId(uint32_t field) const {
    TResId id;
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

  void Directory(uint32_t off, uint32_t depth, TPeResource path) {
    if (!Visited.insert(off).second) throw EPeError("resource directory is reached twice");
    Need(off, 16, "resource directory");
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

  void Leaf(uint32_t off, TPeResource res) {
    Need(off, 16, "resource data entry");
    uint32_t rva = Get32(Pe.Bytes, Base + off, "resource data entry");
    uint32_t size = Get32(Pe.Bytes, Base + off + 4, "resource data entry");
    res.CodePage = Get32(Pe.Bytes, Base + off + 8, "resource data entry");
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
  if (dir.Address == 0 && dir.Size == 0) return {};
  TTreeReader reader(pe);
  reader.BaseRva = dir.Address;
  reader.Base = pe.OffsetOfRva(dir.Address, 16, "resource directory");
  // The tree may use the whole rest of the section's file data, whatever
  // the directory size says.
  uint64_t limit = 0;
  for (const auto &s : pe.Sections) {
    if (dir.Address >= s.VirtualAddress && dir.Address - s.VirtualAddress < s.RawSize) {
      limit = std::min<uint64_t>(static_cast<uint64_t>(s.RawPointer) + s.RawSize, pe.Bytes.size()) - reader.Base;
      break;
    }
  }
  if (limit == 0) limit = std::min<uint64_t>(pe.SizeOfHeaders, pe.Bytes.size()) - reader.Base;
  reader.Limit = static_cast<uint32_t>(limit);
  reader.Directory(0, 0, TPeResource{});
  return std::move(reader.Out);
}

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
  book = r->Data;
  return true;
}

uint32_t PeChecksum(const std::string &bytes, uint32_t checksumOffset) {
  const size_t n = bytes.size();
  const uint64_t skipFrom = checksumOffset, skipTo = static_cast<uint64_t>(checksumOffset) + 4;
  // The checksum field itself counts as zero.
  auto byteAt = [&](size_t i) -> uint32_t {
    return (i >= skipFrom && i < skipTo) ? 0u : static_cast<uint8_t>(bytes[i]);
  };
  uint64_t sum = 0;
  for (size_t i = 0; i < n; i += 2) {
    uint32_t word = byteAt(i);
    if (i + 1 < n) word |= byteAt(i + 1) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + n);
}

std::string BuildResourceSection(const std::vector<TPeResource> &resources, uint32_t rva) {
  // type -> name -> language -> resource
  struct Less {
    bool operator()(const TResId &a, const TResId &b) const { return IdLess(a, b); }
  };
  std::map<TResId, std::map<TResId, std::map<uint16_t, const TPeResource *>, Less>, Less> tree;
  for (const auto &r : resources) {
    auto &byLang = tree[r.Type][r.Name];
    if (byLang.count(r.Language)) throw EPeError("resource " + r.Type.Text() + "/" + r.Name.Text() + " given twice");
    byLang[r.Language] = &r;
  }
  // Names that differ only in case would make the loader's search ambiguous.
  auto checkUnique = [](const auto &level, const char *what) {
    const TResId *prev = nullptr;
    for (auto &kv : level) {
      if (prev && SameResId(*prev, kv.first)) throw EPeError(std::string(what) + " " + kv.first.Text() + " given twice");
      prev = &kv.first;
    }
  };
  checkUnique(tree, "resource type");
  for (auto &[type, byName] : tree) checkUnique(byName, ("resource " + type.Text() + "/").c_str());

  // Sizes of the four regions: directories, data entries, names, data.
  uint64_t dirBytes = 16 + 8ull * tree.size();
  uint64_t leafCount = 0;
  std::vector<const TResId *> names;
  for (auto &[type, byName] : tree) {
    if (type.Named) names.push_back(&type);
    dirBytes += 16 + 8ull * byName.size();
    for (auto &[name, byLang] : byName) {
      if (name.Named) names.push_back(&name);
      dirBytes += 16 + 8ull * byLang.size();
      leafCount += byLang.size();
    }
  }
  uint64_t leafStart = dirBytes;
  uint64_t nameStart = leafStart + 16 * leafCount;
  std::map<const TResId *, uint64_t> nameOffset;
  uint64_t pos = nameStart;
  for (const TResId *n : names) {
    if (n->Name.size() > 0xFFFF) throw EPeError("resource name too long");
    nameOffset[n] = pos;
    pos += 2 + 2 * n->Name.size();
  }
  uint64_t dataStart = AlignUp(pos, 8);
  if (dataStart > 0x7FFFFFFF) throw EPeError("resource directory too large");

  std::string out;
  out.reserve(static_cast<size_t>(dataStart));
  auto dirHeader = [&](size_t namedCount, size_t idCount) {
    Append32(out, 0); // characteristics
    Append32(out, 0); // time stamp
    Append32(out, 0); // version
    Append16(out, static_cast<uint16_t>(namedCount));
    Append16(out, static_cast<uint16_t>(idCount));
  };
  auto entryName = [&](const TResId &id) -> uint32_t {
    return id.Named ? 0x80000000u | static_cast<uint32_t>(nameOffset.at(&id)) : id.Id;
  };
  auto countNamed = [](const auto &m) {
    size_t n = 0;
    for (auto &kv : m) n += kv.first.Named;
    return n;
  };

  // Root, then every type directory, then every name directory, in order.
  uint64_t next = 16 + 8ull * tree.size();
  dirHeader(countNamed(tree), tree.size() - countNamed(tree));
  for (auto &[type, byName] : tree) {
    if (byName.size() > 0xFFFF) throw EPeError("too many resources of one type");
    Append32(out, entryName(type));
    Append32(out, 0x80000000u | static_cast<uint32_t>(next));
    next += 16 + 8ull * byName.size();
  }
  for (auto &[type, byName] : tree) {
    dirHeader(countNamed(byName), byName.size() - countNamed(byName));
    for (auto &[name, byLang] : byName) {
      Append32(out, entryName(name));
      Append32(out, 0x80000000u | static_cast<uint32_t>(next));
      next += 16 + 8ull * byLang.size();
    }
  }
  uint64_t leaf = leafStart;
  for (auto &[type, byName] : tree) {
    for (auto &[name, byLang] : byName) {
      dirHeader(0, byLang.size());
      for (auto &[lang, res] : byLang) {
        Append32(out, lang);
        Append32(out, static_cast<uint32_t>(leaf));
        leaf += 16;
      }
    }
  }
  // Data entries; the data itself follows the names, each 8-byte aligned.
  uint64_t data = dataStart;
  for (auto &[type, byName] : tree) {
    for (auto &[name, byLang] : byName) {
      for (auto &[lang, res] : byLang) {
        Append32(out, To32(rva + data, "resource address"));
        Append32(out, To32(res->Data.size(), "resource size"));
        Append32(out, res->CodePage);
        Append32(out, 0);
        data = AlignUp(data + res->Data.size(), 8);
      }
    }
  }
  for (const TResId *n : names) {
    Append16(out, static_cast<uint16_t>(n->Name.size()));
    for (char16_t c : n->Name) Append16(out, static_cast<uint16_t>(c));
  }
  out.resize(static_cast<size_t>(dataStart), '\0');
  for (auto &[type, byName] : tree) {
    for (auto &[name, byLang] : byName) {
      for (auto &[lang, res] : byLang) {
        out += res->Data;
        out.resize(static_cast<size_t>(AlignUp(out.size(), 8)), '\0');
      }
    }
  }
  To32(static_cast<uint64_t>(rva) + out.size(), "end of the resource section");
  return out;
}

void SetResource(std::vector<TPeResource> &resources, const TResId &type, const TResId &name,
                 const std::string &data) {
  uint16_t language = 0;
  bool found = false;
  std::vector<TPeResource> kept;
  for (auto &r : resources) {
    if (SameResId(r.Type, type) && SameResId(r.Name, name)) {
      if (!found) language = r.Language;
      found = true;
      continue;
    }
    kept.push_back(std::move(r));
  }
  TPeResource r;
  r.Type = type;
  r.Name = name;
  r.Language = language;
  r.Data = data;
  kept.push_back(std::move(r));
  resources = std::move(kept);
}

std::string WriteResources(const TPeFile &pe, const std::vector<TPeResource> &resources,
                           std::vector<std::string> *notes) {
  const std::string &old = pe.Bytes;
  if (pe.Directories.size() <= DirResources) throw EPeError("the header has no entry for resources");
  if (!IsPowerOfTwo(pe.FileAlignment) || pe.FileAlignment < 16 || pe.FileAlignment > 0x10000)
    throw EPeError("file alignment " + std::to_string(pe.FileAlignment) + " is not usable");
  if (!IsPowerOfTwo(pe.SectionAlignment) || pe.SectionAlignment < pe.FileAlignment)
    throw EPeError("section alignment " + std::to_string(pe.SectionAlignment) + " is not usable");
  if (pe.SizeOfHeaders > old.size()) throw EPeError("headers run past the end of the file");
  for (const auto &s : pe.Sections)
    if (s.RawSize > 0 && static_cast<uint64_t>(s.RawPointer) + s.RawSize > old.size())
      throw EPeError("section " + s.Name + " runs past the end of the file");
  if (pe.Sections.empty()) throw EPeError("the program has no sections");
  // The loader maps sections in ascending order after the headers; a file
  // that breaks this is not one we can add to without guessing.
  uint64_t mapped = AlignUp(std::max<uint32_t>(pe.SizeOfHeaders, 1), pe.SectionAlignment);
  for (const auto &s : pe.Sections) {
    if (s.VirtualAddress < mapped) throw EPeError("section " + s.Name + " overlaps the headers or the section before it");
    mapped = AlignUp(static_cast<uint64_t>(s.VirtualAddress) + std::max<uint32_t>(std::max(s.VirtualSize, s.RawSize), 1),
                     pe.SectionAlignment);
  }

  const uint64_t rawEnd = pe.RawEnd();
  uint64_t overlayEnd = old.size();

  // A signature covers the file as it was; it is dropped, not kept broken.
  bool dropSignature = false;
  if (pe.Directories.size() > DirCertificates && pe.Directories[DirCertificates].Size != 0) {
    const TDataDirectory &cert = pe.Directories[DirCertificates];
    uint64_t certEnd = static_cast<uint64_t>(cert.Address) + cert.Size;
    if (cert.Address < rawEnd || certEnd > old.size() || AlignUp(certEnd, 8) < old.size())
      throw EPeError("the signature is not at the end of the file");
    overlayEnd = cert.Address;
    dropSignature = true;
  }

  // Replace the resource section in place when it is the last one (in the
  // table, in memory and in the file); otherwise add a new last section.
  const TDataDirectory &resDir = pe.Directories[DirResources];
  const TPeSection &last = pe.Sections.back();
  bool inPlace = resDir.Address != 0 && resDir.Address == last.VirtualAddress && last.RawSize > 0 &&
                 static_cast<uint64_t>(last.RawPointer) + last.RawSize == rawEnd;
  for (const auto &s : pe.Sections)
    if (&s != &last && s.VirtualAddress >= last.VirtualAddress) inPlace = false;

  std::string out;
  uint64_t sectionRva, sectionRaw;
  uint32_t headerOffset;
  if (inPlace) {
    sectionRva = last.VirtualAddress;
    sectionRaw = last.RawPointer;
    headerOffset = last.HeaderOffset;
  } else {
    sectionRva = mapped;
    sectionRaw = AlignUp(rawEnd, pe.FileAlignment);
    headerOffset = pe.SectionTableOffset + static_cast<uint32_t>(pe.Sections.size()) * SectionHeaderSize;
    uint64_t firstRaw = pe.SizeOfHeaders;
    for (const auto &s : pe.Sections)
      if (s.RawSize > 0) firstRaw = std::min<uint64_t>(firstRaw, s.RawPointer);
    if (headerOffset + SectionHeaderSize > firstRaw)
      throw EPeError("no room in the headers for another section");
    for (uint32_t i = 0; i < SectionHeaderSize; i++)
      if (old[headerOffset + i] != '\0') throw EPeError("no room in the headers for another section");
    if (pe.Sections.size() >= 0xFFFF) throw EPeError("too many sections");
  }
  To32(sectionRva, "resource section address");
  std::string rsrc = BuildResourceSection(resources, static_cast<uint32_t>(sectionRva));
  uint64_t rsrcRaw = AlignUp(rsrc.size(), pe.FileAlignment);
  uint64_t newRawEnd = sectionRaw + rsrcRaw;
  // Every file pointer at or after the old end of the sections moves by this.
  int64_t shift = static_cast<int64_t>(newRawEnd) - static_cast<int64_t>(rawEnd);

  out.assign(old, 0, static_cast<size_t>(std::min<uint64_t>(sectionRaw, rawEnd)));
  out.resize(static_cast<size_t>(sectionRaw), '\0');
  out += rsrc;
  out.resize(static_cast<size_t>(newRawEnd), '\0');
  out.append(old, static_cast<size_t>(rawEnd), static_cast<size_t>(overlayEnd - rawEnd));
  To32(out.size(), "size of the new program");

  // Section header.
  if (!inPlace) {
    std::memcpy(&out[headerOffset], ".rsrc\0\0\0", 8);
    Put16(out, pe.CoffOffset + 2, static_cast<uint16_t>(pe.Sections.size() + 1));
    // Tools that look for the resources by section name must find the new one.
    for (const auto &s : pe.Sections)
      if (s.Name == ".rsrc") std::memcpy(&out[s.HeaderOffset], ".oldrsrc", 8);
  }
  Put32(out, headerOffset + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(out, headerOffset + 12, static_cast<uint32_t>(sectionRva));
  Put32(out, headerOffset + 16, static_cast<uint32_t>(rsrcRaw));
  Put32(out, headerOffset + 20, static_cast<uint32_t>(sectionRaw));
  Put32(out, headerOffset + 24, 0);
  Put32(out, headerOffset + 28, 0);
  Put16(out, headerOffset + 32, 0);
  Put16(out, headerOffset + 34, 0);
  Put32(out, headerOffset + 36, 0x40000040u); // initialised data, readable

  // Optional header: initialised data, image size, resource directory.
  const uint32_t o = pe.OptionalOffset;
  int64_t initData = Get32(out, o + 8, "optional header");
  initData += static_cast<int64_t>(rsrcRaw) - (inPlace && (last.Characteristics & 0x40) ? last.RawSize : 0);
  Put32(out, o + 8, static_cast<uint32_t>(std::clamp<int64_t>(initData, 0, 0xFFFFFFFF)));
  Put32(out, o + 56, To32(AlignUp(sectionRva + rsrc.size(), pe.SectionAlignment), "size of image"));
  Put32(out, pe.DirectoryOffset + 8 * DirResources, static_cast<uint32_t>(sectionRva));
  Put32(out, pe.DirectoryOffset + 8 * DirResources + 4, static_cast<uint32_t>(rsrc.size()));
  if (dropSignature) {
    Put32(out, pe.DirectoryOffset + 8 * DirCertificates, 0);
    Put32(out, pe.DirectoryOffset + 8 * DirCertificates + 4, 0);
    if (notes) notes->push_back("the reader program was signed; the signature was removed (sign the new program again)");
  }

  // File pointers into the overlay: the COFF symbol table and debug data.
  auto moved = [&](uint32_t p) -> uint32_t {
    if (p == 0 || p < rawEnd) return p;
    return To32(static_cast<int64_t>(p) + shift, "moved file pointer");
  };
  Put32(out, pe.CoffOffset + 8, moved(Get32(out, pe.CoffOffset + 8, "COFF header")));
  if (pe.Directories.size() > DirDebug && pe.Directories[DirDebug].Size != 0) {
    const TDataDirectory &dbg = pe.Directories[DirDebug];
    uint32_t count = dbg.Size / 28;
    uint32_t at = pe.OffsetOfRva(dbg.Address, count * 28, "debug directory");
    if (at + static_cast<uint64_t>(count) * 28 > std::min<uint64_t>(sectionRaw, rawEnd))
      throw EPeError("debug directory overlaps the resources");
    for (uint32_t i = 0; i < count; i++) {
      uint32_t field = at + 28 * i + 24;
      Put32(out, field, moved(Get32(out, field, "debug directory")));
    }
  }

  Put32(out, pe.CheckSumOffset(), PeChecksum(out, pe.CheckSumOffset()));
  return out;
}

std::string WithBookResource(const std::string &program, const std::string &book, std::vector<std::string> *notes) {
  TPeFile pe = ParsePe(program);
  std::vector<TPeResource> all = ReadResources(pe);
  SetResource(all, TResId::FromId(ResTypeRcData), TResId::FromName(BookResourceName), book);
  return WriteResources(pe, all, notes);
}

bool LooksLikeElf(const std::string &bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "\x7F" "ELF") == 0; }

bool BookFromProgram(const std::string &file, std::string &book) {
  if (LooksLikeElf(file)) {
    if (!appendres::Extract(file, appendres::ResName::Num(ResTypeRcData), appendres::ResName::Parse(BookResourceName), book))
      throw EPeError("the Linux reader carries no book (no appended \"QUORLIN\" resource)");
    return true;
  }
  if (!LooksLikePe(file)) return false;
  if (!FindBookResource(file, book)) throw EPeError("the program carries no book (no RCDATA \"QUORLIN\" resource)");
  return true;
}

std::string WithBookAppended(const std::string &program, const std::string &book) {
  return appendres::Append(program, {{appendres::ResName::Num(ResTypeRcData), appendres::ResName::Parse(BookResourceName), book}});
}
