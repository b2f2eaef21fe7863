// Small hand-made Windows program files for the PE resource tests: headers,
// sections, an optional resource section, overlay bytes and a signature.
#pragma once

#include "authoring/output/pewrite.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pefixture {

struct TSection {
  std::string Name;
  std::string Data;            // file data (padded to the file alignment)
  uint32_t VirtualSize = 0;    // 0: the data's size
  uint32_t Characteristics = 0x60000020; // code, execute, read
  bool Resources = false;      // filled from TPeLayout::Resources
};

struct TPeLayout {
  std::vector<TSection> Sections;
  std::vector<TPeResource> Resources;
  std::string Overlay;     // bytes after the last section
  std::string Certificate; // after the overlay, named by the certificate directory
  bool Plus = false;       // PE32+
  uint32_t HeaderSize = 0x400;
  uint32_t FileAlignment = 0x200;
  uint32_t SectionAlignment = 0x1000;
  uint32_t SymbolTable = 0; // COFF symbol table pointer; ~0u: the start of the overlay
  bool DebugDirectory = false; // a debug entry in the first section pointing into the overlay
};

inline void Put16(std::string &b, size_t off, uint16_t v) {
  b[off] = static_cast<char>(v);
  b[off + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string &b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = static_cast<char>(v >> (8 * i));
}
inline uint32_t Get32(const std::string &b, size_t off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[off + i])) << (8 * i);
  return v;
}
inline uint16_t Get16(const std::string &b, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1]) << 8);
}

inline uint32_t Align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

constexpr uint32_t PeOffset = 0x80;
constexpr uint32_t DebugEntryOffset = 0x40; // inside the first section

// Offsets of header fields in a fixture.
inline uint32_t OptionalOffset() { return PeOffset + 24; }
inline uint32_t DirectoryOffset(bool plus) { return OptionalOffset() + (plus ? 112 : 96); }
inline uint32_t SectionTableOffset(bool plus) { return OptionalOffset() + (plus ? 240 : 224); }

inline std::string Build(const TPeLayout &layout) {
  const bool plus = layout.Plus;
  std::string f(layout.HeaderSize, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 0x3C, PeOffset);
  std::memcpy(&f[PeOffset], "PE\0\0", 4);
  const uint32_t coff = PeOffset + 4;
  Put16(f, coff, plus ? 0x8664 : 0x14C);
  Put16(f, coff + 2, static_cast<uint16_t>(layout.Sections.size()));
  Put16(f, coff + 16, plus ? 240 : 224);
  Put16(f, coff + 18, 0x0102);
  const uint32_t o = OptionalOffset();
  Put16(f, o, plus ? 0x20B : 0x10B);
  Put32(f, o + 32, layout.SectionAlignment);
  Put32(f, o + 36, layout.FileAlignment);
  Put32(f, o + 60, layout.HeaderSize);
  Put16(f, o + 68, 2); // GUI
  Put32(f, o + (plus ? 108 : 92), 16);
  const uint32_t dirs = DirectoryOffset(plus);

  uint32_t va = layout.SectionAlignment, raw = layout.HeaderSize, initData = 0;
  std::string body;
  for (size_t i = 0; i < layout.Sections.size(); i++) {
    const TSection &s = layout.Sections[i];
    std::string data = s.Resources ? BuildResourceSection(layout.Resources, va) : s.Data;
    uint32_t vsize = s.VirtualSize ? s.VirtualSize : static_cast<uint32_t>(data.size());
    uint32_t rawSize = Align(static_cast<uint32_t>(data.size()), layout.FileAlignment);
    uint32_t h = SectionTableOffset(plus) + 40 * static_cast<uint32_t>(i);
    std::memcpy(&f[h], s.Name.data(), std::min<size_t>(8, s.Name.size()));
    Put32(f, h + 8, vsize);
    Put32(f, h + 12, va);
    Put32(f, h + 16, rawSize);
    Put32(f, h + 20, rawSize ? raw : 0);
    uint32_t ch = s.Resources ? 0x40000040u : s.Characteristics;
    Put32(f, h + 36, ch);
    if (ch & 0x40) initData += rawSize;
    if (s.Resources) {
      Put32(f, dirs + 8 * 2, va);
      Put32(f, dirs + 8 * 2 + 4, static_cast<uint32_t>(data.size()));
    }
    data.resize(rawSize, '\0');
    body += data;
    raw += rawSize;
    va += Align(std::max(vsize, 1u), layout.SectionAlignment);
  }
  Put32(f, o + 8, initData);
  Put32(f, o + 56, va);
  f += body;
  const uint32_t overlayStart = static_cast<uint32_t>(f.size());
  if (layout.SymbolTable == ~0u) Put32(f, coff + 8, overlayStart);
  else Put32(f, coff + 8, layout.SymbolTable);
  if (layout.DebugDirectory) {
    // One 28-byte entry at the start of section 0; its data in the overlay.
    uint32_t at = layout.HeaderSize + DebugEntryOffset;
    Put32(f, at + 12, 2);               // type: CodeView
    Put32(f, at + 16, 16);              // size
    Put32(f, at + 24, overlayStart);    // file pointer
    Put32(f, dirs + 8 * 6, layout.SectionAlignment + DebugEntryOffset);
    Put32(f, dirs + 8 * 6 + 4, 28);
  }
  f += layout.Overlay;
  if (!layout.Certificate.empty()) {
    while (f.size() % 8) f.push_back('\0');
    Put32(f, dirs + 8 * 4, static_cast<uint32_t>(f.size()));
    Put32(f, dirs + 8 * 4 + 4, static_cast<uint32_t>(layout.Certificate.size()));
    f += layout.Certificate;
  }
  Put32(f, o + 64, PeChecksum(f, o + 64));
  return f;
}

inline TPeResource Resource(uint16_t type, const std::string &name, uint16_t lang, const std::string &data) {
  TPeResource r;
  r.Type = TResId::FromId(type);
  if (!name.empty() && name[0] == '#') r.Name = TResId::FromId(static_cast<uint16_t>(std::stoi(name.substr(1))));
  else r.Name = TResId::FromName(name);
  r.Language = lang;
  r.Data = data;
  return r;
}

// A program with code and data sections and, when `resources` is set, a
// resource section in the middle (not last) or at the end.
inline TPeLayout Typical(bool withResources, bool resourcesLast) {
  TPeLayout layout;
  layout.Sections.push_back({".text", std::string(0x300, '\xC3'), 0, 0x60000020, false});
  layout.Sections.push_back({".data", std::string(0x80, 'd'), 0, 0xC0000040, false});
  if (withResources && !resourcesLast) layout.Sections.push_back({".rsrc", "", 0, 0, true});
  layout.Sections.push_back({".reloc", std::string(0x20, 'r'), 0, 0x42000040, false});
  if (withResources && resourcesLast) layout.Sections.push_back({".rsrc", "", 0, 0, true});
  if (withResources) {
    layout.Resources.push_back(Resource(ResTypeIcon, "#1", 0x409, std::string(296, 'i')));
    layout.Resources.push_back(Resource(ResTypeGroupIcon, "MAINICON", 0x409, std::string(20, 'g')));
    layout.Resources.push_back(Resource(ResTypeCursor, "#2", 0x409, std::string(300, 'c')));
    layout.Resources.push_back(Resource(ResTypeGroupCursor, "HANDPOINT", 0x409, std::string(20, 'h')));
    layout.Resources.push_back(Resource(24, "#1", 0x409, "<assembly/>"));
    layout.Resources.push_back(Resource(16, "#1", 0x409, std::string(700, 'v')));
    layout.Resources.push_back(Resource(16, "#1", 0x407, std::string(650, 'w')));
  }
  return layout;
}

} // namespace pefixture
