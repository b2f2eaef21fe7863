// Text styles: what kind of item a style number stands for, the font of
// character items and the link of an item. One process-wide table; positions
// 0-4 hold presets that exist before any book is loaded.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFile;

// Style kinds.
enum : uint8_t {
  skNone = 0,      // not drawn, zero width: control items and markers
  skCharacter = 1, // a single-byte character in the style's font
  skImage = 2,     // a picture of the image table, drawn opaque
  skJustify = 3,   // no behaviour in the reader
  skImgChar = 4,   // a picture drawn with the surface's key colour and blend level
};

// Font flags.
enum : uint8_t { ffBold = 1, ffItalic = 2, ffUnderline = 4, ffStrikeOut = 8 };

// Preset positions with a role of their own.
enum : int32_t { PresetControl = 0, PresetImage = 1, PresetImgChar = 2, PresetNumberField = 4, PresetCount = 5 };

class TStyleFont {
public:
  const std::string &Name() const { return FaceName; }
  // Stores the name and recomputes NameSum (an overflowing sum is an error).
  void SetName(const std::string &name);
  // Stores name and sum as a stored record has them, without recomputing.
  void SetStored(const std::string &name, int32_t nameSum);
  // Same face sum, flags, size and colour; the names themselves are not compared.
  bool Equals(const TStyleFont &other) const;

  uint8_t Flags = 0;
  int32_t Size = 0;
  uint32_t Color = 0;
  int32_t NameSum = 0;

private:
  std::string FaceName;
};

class TStyle {
public:
  explicit TStyle(uint8_t kind = skNone) : Kind(kind) {}
  TStyle(const TStyle &source) { Assign(source); }
  TStyle &operator=(const TStyle &source) {
    Assign(source);
    return *this;
  }

  // Copies link, kind and metrics; the font gets the name through the setter.
  void Assign(const TStyle &source);
  // Reads one stored style record; Ascent and Descent are left as they are.
  void ReadFrom(TFile &stream);
  // Ascent and descent of the style's font, measured on the active surface
  // the first time they are asked for and cached from then on (defined with
  // the surface, in surfaces.cpp).
  int32_t MeasuredAscent() {
    if (Ascent < 0) Measure();
    return Ascent;
  }
  int32_t MeasuredDescent() {
    if (Ascent < 0) Measure();
    return Descent;
  }
  bool Equals(const TStyle &other) const;

  uint8_t Kind = skNone;
  TStyleFont Font;
  std::string Link;
  int32_t Ascent = -1;
  int32_t Descent = -1;

private:
  void Measure();
};

// The style table. Every drawn item looks its style up several times, so
// the lookup is inline.
std::vector<std::unique_ptr<TStyle>> PresetStyles();
inline std::vector<std::unique_ptr<TStyle>> &StyleTable() {
  static std::vector<std::unique_ptr<TStyle>> table = PresetStyles();
  return table;
}
// Raises the range error of a position outside the table.
[[noreturn]] void StylePositionError(int32_t position);
inline TStyle &StyleAt(int32_t position) {
  auto &table = StyleTable();
  if (position < 0 || static_cast<size_t>(position) >= table.size()) StylePositionError(position);
  return *table[static_cast<size_t>(position)];
}
inline uint8_t StyleKind(int32_t position) { return StyleAt(position).Kind; }
int32_t StyleCount();
// The first style of the table equal to style, or -1; through an index of
// the table, so a style in the table is not changed in place.
int32_t FindStyle(const TStyle &style);
int32_t AddStyle(const TStyle &style);
int32_t FindOrAddStyle(const TStyle &style);
// Frees every style from position 5 on; the presets become unmeasured again.
void ResetStyles();
// Reads a style block (u32 count, then the records) into the table.
void LoadStyles(TFile &stream);

// The character set every book font is created with: 1 (the system's
// default) unless the open book names its code page.
void SetFontCharset(uint8_t charset);
uint8_t FontCharset();

// The system font of a style font: height -(Size * 96) div 72, weight 400 or
// 700, italic/underline/strike-out from the flags, the font character set
// above, the face name cut to the 31 bytes the record holds (faceCut tells
// whether it was).
LOGFONTA LogicalFont(const TStyleFont &font, bool *faceCut = nullptr);
