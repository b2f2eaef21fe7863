// Measuring with the reader's own code: styles go into the reader's style
// table (so positions come out as the reader will number them) and every
// width is the reader's ItemWidth on a surface of the page's size.
#pragma once

#include "render/bookstyle.h"
#include "render/surfaces.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct TStyleRequest {
  uint8_t Kind = skCharacter;
  std::string Face;
  uint8_t Flags = 0;
  int32_t Size = 0;
  uint32_t Color = 0; // Windows colour value
  std::string Link;
};

class TMeasurer {
public:
  // Fonts get the character set of the book's code page, as the reader
  // creates them for a book that records it.
  TMeasurer(int32_t surfaceWidth, int32_t surfaceHeight, int codepage = 1252);
  ~TMeasurer();
  TMeasurer(const TMeasurer &) = delete;
  TMeasurer &operator=(const TMeasurer &) = delete;

  // Most styles a book can have: positions are 16-bit in page items.
  static constexpr int32_t MaxStyles = 65536;
  // The style's position in the reader's table (an equal style already there
  // is reused, as the reader's loader will reuse it). A style past
  // MaxStyles is a BuildError.
  uint16_t Style(const TStyleRequest &want);
  // Width of one character item, as ItemWidth gives it.
  int32_t CharWidth(uint16_t style, uint8_t code);
  int32_t Ascent(uint16_t style);
  int32_t Descent(uint16_t style);
  // Width of a number field drawn after the given character style: the text
  // "0000" in that style's font.
  int32_t NumberFieldWidth(uint16_t fontStyle);
  // Width of the given text in a style, summed item by item.
  int32_t TextWidth(uint16_t style, const std::string &text);
  // Stored records of the whole table, presets first.
  std::vector<std::string> StyleRecords() const;

private:
  std::unique_ptr<TSurface> Surface;
  TSurface *PreviousActive = nullptr;
  uint8_t PreviousCharset = 1;
  std::map<uint16_t, std::array<int16_t, 256>> Widths;
};
