/*
 * Measures view items and lines, and turns stored page records into lines of items. Item widths
 * come from the image table for pictures and from the active surface for text, so that table must
 * be filled, and a surface active, before such items are measured or added to a line. LoadPage
 * fetches a record and hands it to DecodeRecord, which takes the line metrics as stored and
 * measures nothing.
 */
#include "render/paraclasses.h"

#include "base/errors.h"
#include "bookdata/container.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/surfaces.h"

int32_t TViewItem::MeasureItemWidth() {
  const uint8_t kind = StyleKind(Style);
  int32_t width = 0;
  // Returned without caching: picture widths can exceed 127, the most WidthCache holds.
  if (kind == skImage || kind == skImgChar) return ImageAt(Code).PictureWidth();
  if (kind == skCharacter) {
    if (Code == CodeInvisible) return 0;
    TSurface &surface = RequireActiveSurface();
    surface.SelectStyle(Style);
    char c = Code == CodeGap ? ' ' : static_cast<char>(Code & 0xFF);
    width = surface.TextWidth(std::string(1, c));
  } else if (Style == PresetNumberField) {
    width = RequireActiveSurface().TextWidth("0000");
  }
  // The cache is an int8_t with -1 for not measured, so a text width must fit in 127.
  WidthCache = CheckedCast<int8_t>(width, "item width");
  return width;
}

int32_t TViewItem::ItemHeight() {
  const uint8_t kind = StyleKind(Style);
  if (kind == skImage || kind == skImgChar) return ImageAt(Code).PictureHeight();
  if (kind == skCharacter || Style == PresetNumberField) {
    TSurface &surface = RequireActiveSurface();
    surface.SelectStyle(Style);
    return surface.TextHeight(std::string(1, static_cast<char>(Code & 0xFF)));
  }
  return 0;
}

int32_t TViewItem::ItemAscent() {
  const uint8_t kind = StyleKind(Style);
  if (kind == skImage || kind == skImgChar) return ImageAt(Code).ImageAscent;
  if (kind == skCharacter || Style == PresetNumberField) return StyleAt(Style).MeasuredAscent();
  return 0;
}

void TLine::AddItem(std::unique_ptr<TViewItem> item) {
  // Alignment marks set the line's alignment and are still appended below. Only ControlEnd returns
  // early, and the item is then destroyed with its pointer.
  if (item->Style == PresetControl) {
    switch (item->Code) {
    case ControlLeft: Alignment = AlignLeft; break;
    case ControlRight: Alignment = AlignRight; break;
    case ControlCentre: Alignment = AlignCentre; break;
    case ControlJustify: Alignment = AlignJustify; break;
    case ControlEnd: return;
    default: break;
    }
  }
  // Taken before the move, which leaves item null; the object itself stays where it is.
  TViewItem &added = *item;
  Items.push_back(std::move(item));
  Width = CheckedAdd(Width, added.ItemWidth());
}

void TLine::MeasureWidth() {
  int32_t width = 0;
  for (auto &item : Items) width = CheckedAdd(width, item->ItemWidth());
  // Only one trailing space is taken off: widths 10, 6, 4 with a space last give 16. AddItem
  // counts that space, so Width can shrink here.
  if (!Items.empty()) {
    TViewItem &last = *Items.back();
    if (last.Code == CodeSpace && StyleKind(last.Style) == skCharacter) width = CheckedSub(width, last.ItemWidth());
  }
  Width = width;
}

int32_t TLine::FullWidth() const { return CheckedAdd(CheckedAdd(Width, LeftIndent), RightIndent); }

namespace {
// Every field must be there: a record that ends early is damaged.
void NeedBytes(TFile &record, int64_t count, const char *what) {
  int32_t remaining = record.Remaining();
  if (remaining >= 0 && count > remaining)
    throw ERangeError(std::string(what) + " needs " + std::to_string(count) + " bytes, the page record has " +
                      std::to_string(remaining) + " left");
}
} // namespace

// A record is 6 bytes of header, then 29 per line (six integers, alignment byte, item count) and 4
// per item. One line of two items takes 6 + 29 + 8 = 43 bytes.
void TPage::DecodeRecord(TFile &record) {
  Lines.clear();
  NeedBytes(record, 6, "page record header");
  Background = static_cast<int16_t>(record.ReadWord());
  uint32_t lineCount = static_cast<uint32_t>(record.ReadInt());
  // Checked before reserve, so a damaged count cannot ask for huge memory. The product is 64-bit
  // and cannot wrap.
  NeedBytes(record, int64_t(lineCount) * 29, "line count");
  Lines.reserve(lineCount);
  for (uint32_t i = 0; i < lineCount; i++) {
    // Needed again for each line, because the items of earlier lines have used up bytes the first
    // check counted.
    NeedBytes(record, 29, "line record");
    auto line = std::make_unique<TLine>();
    line->Width = record.ReadInt();
    line->Height = record.ReadInt();
    line->Ascent = record.ReadInt();
    line->Descent = record.ReadInt();
    line->LeftIndent = record.ReadInt();
    line->RightIndent = record.ReadInt();
    line->Alignment = record.ReadByte();
    uint32_t itemCount = static_cast<uint32_t>(record.ReadInt());
    NeedBytes(record, int64_t(itemCount) * 4, "item count");
    line->Items.reserve(itemCount);
    for (uint32_t k = 0; k < itemCount; k++) {
      auto item = std::make_unique<TViewItem>();
      item->Code = record.ReadWord();
      item->Style = record.ReadWord();
      line->Items.push_back(std::move(item));
    }
    Lines.push_back(std::move(line));
  }
}

void TPage::LoadPage(TFile &bookStream) {
  Unloaded = 0;
  Lines.clear();
  TMemFile record;
  ReadPageRecord(bookStream, CheckedCast<int32_t>(Offset, "page offset"), record);
  DecodeRecord(record);
}

void TPage::UnloadPage() {
  // With Offset 0 there is no stored record to decode the lines from again, so they are kept.
  if (Offset == 0 || Unloaded) return;
  Unloaded = 1;
  Lines.clear();
}
