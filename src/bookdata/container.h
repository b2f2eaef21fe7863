// The book container's stored form: its 1603-byte header, the entry table,
// compressed blocks and page records.
#pragma once

#include "base/bzblock.h"
#include "bookdata/myclasses.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct TBookHeader {
  uint8_t Title[256]; // short texts: a length byte, then the characters
  uint8_t Author[256];
  uint8_t Publisher[256];
  uint8_t Edition[256];
  int32_t Reserved400; // a two-page book holds half its ViewWidth here; unused
  int32_t ViewWidth;
  int32_t ViewHeight;
  int32_t LeftMargin;
  int32_t TopMargin;
  int32_t RightOffset;
  int32_t BottomBand;
  int32_t CoverImage;      // -1 = none
  int32_t BackgroundImage; // -1 = plain white; low 16 bits used
  int32_t DigitBase;
  int32_t Reserved428;
  int32_t Reserved42C;
  uint8_t ImageLevel;  // 255 not drawn, 0 solid, 1..254 mixed
  uint8_t KeyColor[4]; // blue, green, red, unused
  uint8_t Reserved435[256];
  uint8_t Reserved535[256];
  uint8_t PrintButton;
  int32_t FirstSpreadPage;
  uint8_t DividerLine;
  uint32_t DividerColour; // a pixel word as stored
  int32_t HideInformation;

  std::string TitleText() const { return ShortText(Title); }
  std::string AuthorText() const { return ShortText(Author); }
  std::string PublisherText() const { return ShortText(Publisher); }
  std::string EditionText() const { return ShortText(Edition); }
  static void SetShortText(uint8_t (&field)[256], const std::string &text);
  static std::string ShortText(const uint8_t (&field)[256]);

  // The key colour as a pixel word 0x00RRGGBB.
  uint32_t KeyColorPixel() const {
    return static_cast<uint32_t>(KeyColor[0]) | (static_cast<uint32_t>(KeyColor[1]) << 8) |
           (static_cast<uint32_t>(KeyColor[2]) << 16);
  }
  // ViewWidth - (LeftMargin + RightOffset), overflow-checked.
  int32_t ColumnWidth() const;
  // Facing pages when twice the column width is below ViewWidth (strict).
  bool IsTwoPage() const;
};
#pragma pack(pop)

static_assert(sizeof(TBookHeader) == 1603);
static_assert(offsetof(TBookHeader, Author) == 0x100);
static_assert(offsetof(TBookHeader, Publisher) == 0x200);
static_assert(offsetof(TBookHeader, Edition) == 0x300);
static_assert(offsetof(TBookHeader, Reserved400) == 0x400);
static_assert(offsetof(TBookHeader, ViewWidth) == 0x404);
static_assert(offsetof(TBookHeader, ViewHeight) == 0x408);
static_assert(offsetof(TBookHeader, LeftMargin) == 0x40C);
static_assert(offsetof(TBookHeader, TopMargin) == 0x410);
static_assert(offsetof(TBookHeader, RightOffset) == 0x414);
static_assert(offsetof(TBookHeader, BottomBand) == 0x418);
static_assert(offsetof(TBookHeader, CoverImage) == 0x41C);
static_assert(offsetof(TBookHeader, BackgroundImage) == 0x420);
static_assert(offsetof(TBookHeader, DigitBase) == 0x424);
static_assert(offsetof(TBookHeader, Reserved428) == 0x428);
static_assert(offsetof(TBookHeader, Reserved42C) == 0x42C);
static_assert(offsetof(TBookHeader, ImageLevel) == 0x430);
static_assert(offsetof(TBookHeader, KeyColor) == 0x431);
static_assert(offsetof(TBookHeader, Reserved435) == 0x435);
static_assert(offsetof(TBookHeader, Reserved535) == 0x535);
static_assert(offsetof(TBookHeader, PrintButton) == 0x635);
static_assert(offsetof(TBookHeader, FirstSpreadPage) == 0x636);
static_assert(offsetof(TBookHeader, DividerLine) == 0x63A);
static_assert(offsetof(TBookHeader, DividerColour) == 0x63B);
static_assert(offsetof(TBookHeader, HideInformation) == 0x63F);

// A compressed block: int32 length c (c >= 1), then c bytes of one bzip2
// stream. The target is emptied, receives the unpacked bytes and is put at 0.
void UnpackBlock(TFile &from, TMemFile &into, size_t limit = kMaxUnpackedSize,
                 const std::string &what = "compressed block");

// Page record at offset: a reserved flag byte, an int32 payload length, the
// payload (one compressed block). The target receives the page's stored form.
void ReadPageRecord(TFile &source, int32_t offset, TMemFile &into);

// The header: one read of 1603 bytes; a shorter container is a range error.
void ReadHeader(TFile &source, TBookHeader &header);
// The entry table: a string holding a stored ttable; the cursor is reset.
void ReadEntryTable(TFile &source, ttable &entries);
