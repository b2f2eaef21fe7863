// The page model: items (a character, a picture, an image-character, a
// number field or a control mark, each naming a style), lines of items at
// fixed vertical metrics, and pages of lines decoded from their stored record
// when first shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFile;

// Character codes with a fixed meaning in "Character" items.
enum : uint16_t { CodeGap = 31, CodeSpace = 32, CodeInvisible = 150 };
// Codes of control items (style 0) acting on a line being built.
enum : uint16_t { ControlLeft = 1, ControlRight = 2, ControlCentre = 3, ControlJustify = 4, ControlEnd = 13 };
// Line alignments.
enum : uint8_t { AlignJustify = 0, AlignLeft = 1, AlignCentre = 2, AlignRight = 3 };

class TViewItem {
public:
  TViewItem() = default;
  TViewItem(uint16_t code, uint16_t style) : Code(code), Style(style) {}
  // A copy is of the copier's kind: a plain item made from a TParItem is plain.
  TViewItem(const TViewItem &other) : WidthCache(other.WidthCache), Code(other.Code), Style(other.Style) {}
  TViewItem &operator=(const TViewItem &other) {
    WidthCache = other.WidthCache;
    Code = other.Code;
    Style = other.Style;
    return *this;
  }
  virtual ~TViewItem() = default;

  void SetItemCode(uint16_t code) {
    Code = code;
    WidthCache = -1;
  }
  void SetItemStyle(uint16_t style) {
    Style = style;
    WidthCache = -1;
  }
  // Measured on the active surface (which may change its selected font).
  int32_t ItemWidth() { return WidthCache != -1 ? WidthCache : MeasureItemWidth(); }
  int32_t ItemHeight();
  int32_t ItemAscent();
  // A flag, not a virtual call: page drawing asks it of every item.
  bool IsParItem() const { return ParItem; }

  int8_t WidthCache = -1;
  uint16_t Code = 0;
  uint16_t Style = 0;

protected:
  struct TParTag {};
  TViewItem(uint16_t code, uint16_t style, TParTag) : Code(code), Style(style), ParItem(true) {}

private:
  int32_t MeasureItemWidth();
  bool ParItem = false;
};

// An item that remembers where it was last drawn; always a hot spot.
class TParItem : public TViewItem {
public:
  TParItem() : TViewItem(0, 0, TParTag{}) {}
  TParItem(uint16_t code, uint16_t style) : TViewItem(code, style, TParTag{}) {}
  TParItem(const TParItem &other) : TViewItem(other.Code, other.Style, TParTag{}), X(other.X), Y(other.Y) {
    WidthCache = other.WidthCache;
  }
  TParItem &operator=(const TParItem &) = default;
  int32_t X = 0;
  int32_t Y = 0;
};

using TViewItems = std::vector<std::unique_ptr<TViewItem>>;

class TLine {
public:
  explicit TLine(uint8_t alignment = AlignLeft) : Alignment(alignment) {}

  // Control items set the alignment (code 13 is dropped); every other item is
  // appended and its width added.
  void AddItem(std::unique_ptr<TViewItem> item);
  // Width of every item, less a trailing "Character" space.
  void MeasureWidth();
  int32_t FullWidth() const;

  TViewItems Items;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  uint8_t Alignment = AlignLeft;
  int32_t LeftIndent = 0;
  int32_t RightIndent = 0;
};

using TLines = std::vector<std::unique_ptr<TLine>>;

class TPage {
public:
  // Reads and decodes the page's record from the book stream.
  void LoadPage(TFile &bookStream);
  // Decodes an unpacked page record; lines read before a failure stay.
  void DecodeRecord(TFile &record);
  // Frees the lines of a stored page (Offset not 0) that is loaded.
  void UnloadPage();

  TLines Lines;
  uint32_t Offset = 0;
  uint8_t Unloaded = 0;
  int16_t Background = -1;
};

using TPages = std::vector<std::unique_ptr<TPage>>;
