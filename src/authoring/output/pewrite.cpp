/*
 * Puts a book into a reader program by rebuilding the program's resources. WithBookResource parses
 * the program, reads its resources into a flat list, swaps the book in and hands the list to
 * WriteResources. That function picks the address of the resource section, has
 * BuildResourceSection lay out the whole section for that address, and splices it between the old
 * sections and the data behind them. Headers and file pointers are then patched in the output
 * string, and the checksum is written last because it covers them all. WithBookAppended leaves the
 * work to appendres instead.
 */
#include "authoring/output/pewrite.h"

#include "base/appendres.h"
#include "bookdata/peresource_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

using namespace pebytes;

// Adds the file up as little-endian 16-bit words with the carry folded back in, then adds the file
// length. The field at checksumOffset is skipped, so it may hold an old value while this runs.
uint32_t PeChecksum(const std::string &bytes, uint32_t checksumOffset) {
  const size_t n = bytes.size();
  // Widened to 64 bits so that adding 4 cannot wrap for an offset near the top of the 32-bit
  // range.
  const uint64_t skipFrom = checksumOffset, skipTo = static_cast<uint64_t>(checksumOffset) + 4;
  // The checksum field itself counts as zero.
  auto byteAt = [&](size_t i) -> uint32_t {
    return (i >= skipFrom && i < skipTo) ? 0u : static_cast<uint8_t>(bytes[i]);
  };
  uint64_t sum = 0;
  for (size_t i = 0; i < n; i += 2) {
    uint32_t word = byteAt(i);
    // With an odd length the last byte stands alone as the low half of its word.
    if (i + 1 < n) word |= byteAt(i + 1) << 8;
    sum += word;
    // Folding at every step keeps sum within 16 bits: 0xFFFF + 0x0002 gives 0x10001, which folds
    // to 0x0001 + 1 = 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + n);
}

// Sorts the flat list into a three-level tree, computes every offset from the tree's sizes, then
// writes the regions in that same order. The sizing pass and the writing passes must agree byte
// for byte, since entries point forward to regions not yet written. Addresses in the result hold
// only for a section loaded at rva.
std::string BuildResourceSection(const std::vector<TPeResource> &resources, uint32_t rva) {
  // type -> name -> language -> resource
  struct Less {
    bool operator()(const TResId &a, const TResId &b) const { return IdLess(a, b); }
  };
  // The map order becomes the order of the directory entries, which the PE format wants sorted,
  // with names before numbers. The leaves point into resources, so that vector must stay unchanged
  // until the section is built.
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
      // Only neighbours are compared, so this relies on IdLess placing names that SameResId treats
      // as equal next to each other.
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
    // A directory is a 16-byte header plus 8 bytes per entry. One type with one name in one
    // language takes three directories of 24 bytes, 72 in all; its data entry ends at 88, a
    // four-letter name takes 2 + 8 bytes up to 98, and the data starts at 104.
    dirBytes += 16 + 8ull * byName.size();
    for (auto &[name, byLang] : byName) {
      if (name.Named) names.push_back(&name);
      dirBytes += 16 + 8ull * byLang.size();
      leafCount += byLang.size();
    }
  }
  uint64_t leafStart = dirBytes;
  uint64_t nameStart = leafStart + 16 * leafCount;
  // Keyed by the address of the tree's own key, not by its text. Lookups must pass the reference
  // taken from the tree; a copy of the same id would make at() throw. A name used under two types
  // is stored twice.
  std::map<const TResId *, uint64_t> nameOffset;
  uint64_t pos = nameStart;
  for (const TResId *n : names) {
    if (n->Name.size() > 0xFFFF) throw EPeError("resource name too long");
    nameOffset[n] = pos;
    pos += 2 + 2 * n->Name.size();
  }
  uint64_t dataStart = AlignUp(pos, 8);
  // Offsets inside the directory have 31 bits, because the top bit of an entry is a flag.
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
    // The top bit says that the rest is the offset of a name string; without it the value is the
    // number itself.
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
    // Here the top bit marks an offset to another directory. After this loop next stands behind
    // the last type directory, which is where the loop below starts handing out name directories.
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
        // No top bit: a language entry leads to a data entry, not to a further directory.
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
        // Unlike the offsets above, which count from the start of the section, a data entry holds
        // an address relative to the image, hence rva.
        Append32(out, To32(rva + data, "resource address"));
        Append32(out, To32(res->Data.size(), "resource size"));
        Append32(out, res->CodePage);
        Append32(out, 0);
        // Must advance exactly as the padding in the last loop does, or the later addresses miss
        // their data.
        data = AlignUp(data + res->Data.size(), 8);
      }
    }
  }
  for (const TResId *n : names) {
    Append16(out, static_cast<uint16_t>(n->Name.size()));
    for (char16_t c : n->Name) Append16(out, static_cast<uint16_t>(c));
  }
  // Fills the gap between the names and the aligned start of the data.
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

// Replaces the resource in every language by a single one, which takes the language of the first
// match, or 0 when there was none. The new entry goes to the end of the list; its place does not
// matter, as BuildResourceSection sorts.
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

// Returns a new program and leaves pe untouched. The layout is checked first, since later steps
// index the old bytes with offsets from the headers; anything unexpected raises EPeError. The list
// replaces all resources, so a caller must pass the ones to be kept as well.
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
    // After the loop mapped is the first free address, used for a new section. With an alignment
    // of 0x1000, a section at 0x1000 of size 0x2345 ends at 0x3345 and moves it to 0x4000. An
    // empty section still takes one unit.
    mapped = AlignUp(static_cast<uint64_t>(s.VirtualAddress) + std::max<uint32_t>(std::max(s.VirtualSize, s.RawSize), 1),
                     pe.SectionAlignment);
  }

  const uint64_t rawEnd = pe.RawEnd();
  uint64_t overlayEnd = old.size();

  // A signature covers the file as it was; it is dropped, not kept broken.
  bool dropSignature = false;
  if (pe.Directories.size() > DirCertificates && pe.Directories[DirCertificates].Size != 0) {
    const TDataDirectory &cert = pe.Directories[DirCertificates];
    // The certificate entry holds a file offset, not an address in the image as the other
    // directories do. At most the padding to a multiple of 8 may follow it.
    uint64_t certEnd = static_cast<uint64_t>(cert.Address) + cert.Size;
    if (cert.Address < rawEnd || certEnd > old.size() || AlignUp(certEnd, 8) < old.size())
      throw EPeError("the signature is not at the end of the file");
    overlayEnd = cert.Address;
    dropSignature = true;
  }

  // Debug entries are rewritten below where they stand; inside the headers
  // they could stand where the new section's header goes, and the rewrite
  // would break it.
  if (pe.Directories.size() > DirDebug && pe.Directories[DirDebug].Size != 0 &&
      pe.Directories[DirDebug].Address < pe.SizeOfHeaders)
    throw EPeError("the debug directory lies inside the headers (address " + std::to_string(pe.Directories[DirDebug].Address) +
                   ", headers of " + std::to_string(pe.SizeOfHeaders) + " bytes), where the new resource section's header "
                   "would be written");

  // Replace the resource section in place when it is the last one (in the
  // table, in memory and in the file); otherwise add a new last section.
  const TDataDirectory &resDir = pe.Directories[DirResources];
  const TPeSection &last = pe.Sections.back();
  // The section is recognised by the resource directory starting at its first byte, not by its
  // name. Its raw data must also end the sections, so that only the overlay behind it has to move.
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
    // The new header goes right behind the section table, so that slot must end before the first
    // section's data and, as checked next, be all zero; otherwise something else in use would be
    // overwritten.
    if (headerOffset + SectionHeaderSize > firstRaw)
      throw EPeError("no room in the headers for another section");
    for (uint32_t i = 0; i < SectionHeaderSize; i++)
      if (old[headerOffset + i] != '\0') throw EPeError("no room in the headers for another section");
    if (pe.Sections.size() >= 0xFFFF) throw EPeError("too many sections");
  }
  To32(sectionRva, "resource section address");
  std::string rsrc = BuildResourceSection(resources, static_cast<uint32_t>(sectionRva));
  uint64_t rsrcRaw = AlignUp(rsrc.size(), pe.FileAlignment);
  // The move can go either way, hence the signed type below. If the sections ended at 0x5000 and a
  // section at 0x4800 now takes 0xA00 bytes, the new end is 0x5200 and the shift 0x200; a smaller
  // book gives a negative one.
  uint64_t newRawEnd = sectionRaw + rsrcRaw;
  // Every file pointer at or after the old end of the sections moves by this.
  int64_t shift = static_cast<int64_t>(newRawEnd) - static_cast<int64_t>(rawEnd);

  // In place this cuts off the old resource section; otherwise it copies all sections, and the
  // resize pads up to the aligned start of the new one.
  out.assign(old, 0, static_cast<size_t>(std::min<uint64_t>(sectionRaw, rawEnd)));
  out.resize(static_cast<size_t>(sectionRaw), '\0');
  out += rsrc;
  out.resize(static_cast<size_t>(newRawEnd), '\0');
  // The overlay follows unchanged, without the signature if there was one.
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
  // The size in memory is the exact one, while the size in the file below is padded to the file
  // alignment.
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
  // The old section is taken off only if its flags counted it as initialised data: 0x600 bytes
  // replaced by 0xA00 add 0x400.
  initData += static_cast<int64_t>(rsrcRaw) - (inPlace && (last.Characteristics & 0x40) ? last.RawSize : 0);
  Put32(out, o + 8, static_cast<uint32_t>(std::clamp<int64_t>(initData, 0, 0xFFFFFFFF)));
  // The resource section is the last in memory on both paths, so its end is the end of the image.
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
    // Zero means that there is no such data and must stay zero. Pointers before rawEnd refer to
    // bytes that kept their place.
    if (p == 0 || p < rawEnd) return p;
    return To32(static_cast<int64_t>(p) + shift, "moved file pointer");
  };
  Put32(out, pe.CoffOffset + 8, moved(Get32(out, pe.CoffOffset + 8, "COFF header")));
  if (pe.Directories.size() > DirDebug && pe.Directories[DirDebug].Size != 0) {
    const TDataDirectory &dbg = pe.Directories[DirDebug];
    uint32_t count = dbg.Size / 28;
    uint32_t at = pe.OffsetOfRva(dbg.Address, count * 28, "debug directory");
    // The offset was found in the old file and is used on the new one, which holds only while the
    // entries lie in the part copied unchanged.
    if (at + static_cast<uint64_t>(count) * 28 > std::min<uint64_t>(sectionRaw, rawEnd))
      throw EPeError("debug directory overlaps the resources");
    for (uint32_t i = 0; i < count; i++) {
      // An entry has 28 bytes, and its last field, at 24, is the file pointer to the debug data.
      uint32_t field = at + 28 * i + 24;
      Put32(out, field, moved(Get32(out, field, "debug directory")));
    }
  }

  // Has to stay the last change to out, since any later one would make the checksum stale.
  Put32(out, pe.CheckSumOffset(), PeChecksum(out, pe.CheckSumOffset()));
  return out;
}

// The section is rebuilt as a whole, so the program's other resources are read first and written
// back along with the book.
std::string WithBookResource(const std::string &program, const std::string &book, std::vector<std::string> *notes) {
  TPeFile pe = ParsePe(program);
  std::vector<TPeResource> all = ReadResources(pe);
  SetResource(all, TResId::FromId(ResTypeRcData), TResId::FromName(BookResourceName), book);
  return WriteResources(pe, all, notes);
}

// Stores the book under the same type and name as WithBookResource, but without parsing the
// program or rebuilding its sections here.
std::string WithBookAppended(const std::string &program, const std::string &book) {
  return appendres::Append(program, {{appendres::ResName::Num(ResTypeRcData), appendres::ResName::Parse(BookResourceName), book}});
}
