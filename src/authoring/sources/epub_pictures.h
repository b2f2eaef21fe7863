// Pictures of an EPUB (PNG, JPEG, GIF) into PNG files the book builder
// reads, scaled down to fit the page; SVG and enormous pictures are refused
// with a reason.
#pragma once

#include <cstdint>
#include <string>

// Pictures with more pixels than this are refused before decoding.
constexpr int64_t EpubMaxPicturePixels = 40000000;

struct TConvertedPicture {
  std::string Png;     // empty when refused
  std::string Refused; // why, for the warning
  int32_t Width = 0, Height = 0;
  bool Scaled = false;
};

// Decodes bytes (any of the three formats, told apart by their first bytes),
// scales to at most maxWidth x maxHeight keeping the proportions, and
// encodes as PNG (with transparency when the picture has any).
TConvertedPicture ConvertPicture(const std::string &bytes, int32_t maxWidth, int32_t maxHeight);
