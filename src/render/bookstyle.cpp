/*
 * Keeps the process-wide style table: finding, adding, loading and resetting styles, and turning a
 * style's font into a GDI font record. LoadStyles reads each record into one scratch style and
 * passes it to FindOrAddStyle, which appends a copy when FindStyle has no match. FindStyle answers
 * from a hash index that catches up with the table at the next search, so the index relies on
 * entries being appended and not edited in place.
 */
#include "render/bookstyle.h"

#include "base/errors.h"
#include "bookdata/myclasses.h"

#include <cstring>
#include <unordered_map>
#include <vector>

std::vector<std::unique_ptr<TStyle>> PresetStyles() {
  std::vector<std::unique_ptr<TStyle>> presets;
  // Order gives the positions of the Preset constants. Positions 0, 3 and 4 compare equal, so a
  // search for a plain skNone style yields 0.
  for (uint8_t kind : {skNone, skImage, skImgChar, skNone, skNone}) presets.push_back(std::make_unique<TStyle>(kind));
  return presets;
}

void StylePositionError(int32_t position) {
  CheckedAt(StyleTable(), position, "style table");
  throw ERangeError("style table position " + std::to_string(position));
}

namespace {
std::vector<std::unique_ptr<TStyle>> &Styles() { return StyleTable(); }
} // namespace

void TStyleFont::SetName(const std::string &name) {
  int32_t sum = 0;
  // Bytes count as 0 to 255, so "AB" gives 65 + 66 = 131. Summing comes first, so an overflow
  // error leaves the old name and sum in place.
  for (unsigned char c : name) sum = CheckedAdd(sum, c);
  FaceName = name;
  NameSum = sum;
}

void TStyleFont::SetStored(const std::string &name, int32_t nameSum) {
  FaceName = name;
  NameSum = nameSum;
}

bool TStyleFont::Equals(const TStyleFont &other) const {
  return NameSum == other.NameSum && Flags == other.Flags && Size == other.Size && Color == other.Color;
}

void TStyle::Assign(const TStyle &source) {
  // Without this test, resetting Font below would wipe the name before it is copied.
  if (this == &source) return;
  Link = source.Link;
  Kind = source.Kind;
  Ascent = source.Ascent;
  Descent = source.Descent;
  Font = TStyleFont();
  // The sum is worked out anew from the name; one set through SetStored is not carried over.
  Font.SetName(source.Font.Name());
  Font.Flags = source.Font.Flags;
  Font.Size = source.Font.Size;
  Font.Color = source.Font.Color;
}

void TStyle::ReadFrom(TFile &stream) {
  std::string name = stream.ReadString();
  Font.Flags = stream.ReadByte();
  Font.Size = stream.ReadInt();
  Font.Color = static_cast<uint32_t>(stream.ReadInt());
  int32_t sum = stream.ReadInt();
  Font.SetStored(name, sum);
  Kind = stream.ReadByte();
  Link = stream.ReadString();
}

bool TStyle::Equals(const TStyle &other) const {
  if (Link != other.Link || Kind != other.Kind) return false;
  // A picture has no use for a font, so font differences don't separate two image styles. KeyOf
  // must leave out the same fields.
  if (Kind == skImage) return true;
  return Font.Equals(other.Font);
}

int32_t StyleCount() { return static_cast<int32_t>(Styles().size()); }

namespace {

// The table's positions by what makes two styles equal (TStyle::Equals), the
// first of equal ones kept: a book of many link targets has tens of
// thousands of styles, and walking the table for each made loading and
// building them quadratic.
struct TStyleIndex {
  std::unordered_map<std::string, int32_t> First;
  size_t Upto = 0; // positions below are in First
};

TStyleIndex &Index() {
  static TStyleIndex index;
  return index;
}

std::string KeyOf(const TStyle &style) {
  std::string key = style.Link;
  key.push_back('\0');
  key.push_back(static_cast<char>(style.Kind));
  if (style.Kind == skImage) return key;
  const int32_t fields[] = {style.Font.NameSum, style.Font.Flags, style.Font.Size, static_cast<int32_t>(style.Font.Color)};
  key.append(reinterpret_cast<const char *>(fields), sizeof fields);
  return key;
}

} // namespace

int32_t FindStyle(const TStyle &style) {
  auto &table = Styles();
  TStyleIndex &index = Index();
  if (index.Upto > table.size()) index = TStyleIndex(); // the table was cut back
  // Only entries appended since the last search are indexed; emplace keeps the earlier position
  // when keys are equal.
  for (; index.Upto < table.size(); ++index.Upto)
    index.First.emplace(KeyOf(*table[index.Upto]), static_cast<int32_t>(index.Upto));
  auto it = index.First.find(KeyOf(style));
  if (it != index.First.end() && table[static_cast<size_t>(it->second)]->Equals(style)) return it->second;
  if (it == index.First.end()) return -1;
  // An entry changed in place since it was indexed: the table is walked and indexed afresh.
  index = TStyleIndex();
  for (size_t i = 0; i < table.size(); i++)
    if (table[i]->Equals(style)) return static_cast<int32_t>(i);
  return -1;
}

int32_t AddStyle(const TStyle &style) {
  auto &table = Styles();
  // Positions are 16-bit style numbers in page items.
  if (table.size() > 0xFFFF) throw ERangeError("style table full");
  // Each entry is its own heap object, so a reference from StyleAt survives growth of the table.
  table.push_back(std::make_unique<TStyle>(style));
  return static_cast<int32_t>(table.size() - 1);
}

int32_t FindOrAddStyle(const TStyle &style) {
  int32_t position = FindStyle(style);
  return position >= 0 ? position : AddStyle(style);
}

void ResetStyles() {
  // The presets forget metrics measured in the fonts of the book cleared.
  auto &table = Styles();
  table.resize(PresetCount);
  for (auto &style : table) style->Ascent = style->Descent = -1;
  // The size test in FindStyle would miss a table that was cut back and then grew past Upto before
  // the next search.
  Index() = TStyleIndex();
}

void LoadStyles(TFile &stream) {
  uint32_t count = static_cast<uint32_t>(stream.ReadInt());
  // The smallest record: empty name and link, 22 bytes.
  int32_t remaining = stream.Remaining();
  // The product is taken in 64 bits so a huge count cannot wrap. With 100 bytes left, 4 records
  // (88) pass and 5 (110) are refused; a negative remaining skips the test.
  if (remaining >= 0 && uint64_t(count) * 22 > uint64_t(remaining))
    throw ERangeError("style count " + std::to_string(count) + " cannot fit in " + std::to_string(remaining) + " bytes");
  TStyle scratch(skNone);
  for (uint32_t i = 0; i < count; i++) {
    scratch.ReadFrom(stream);
    FindOrAddStyle(scratch);
  }
}

namespace {
uint8_t BookFontCharset = DEFAULT_CHARSET;
} // namespace

void SetFontCharset(uint8_t charset) { BookFontCharset = charset; }
uint8_t FontCharset() { return BookFontCharset; }

LOGFONTA LogicalFont(const TStyleFont &font, bool *faceCut) {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  // A negative height asks GDI for character height, not cell height. Size 10 gives 960 / 72 = 13,
  // hence -13.
  lf.lfHeight = -(CheckedMul(font.Size, 96) / 72);
  lf.lfWeight = (font.Flags & ffBold) ? 700 : 400;
  lf.lfItalic = (font.Flags & ffItalic) ? 1 : 0;
  lf.lfUnderline = (font.Flags & ffUnderline) ? 1 : 0;
  lf.lfStrikeOut = (font.Flags & ffStrikeOut) ? 1 : 0;
  lf.lfCharSet = BookFontCharset;
  const std::string &name = font.Name();
  size_t n = std::min<size_t>(name.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, name.data(), n);
  lf.lfFaceName[n] = 0;
  if (faceCut) *faceCut = name.size() > n;
  return lf;
}
