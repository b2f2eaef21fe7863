// Reading JPEG files for the book builder (libjpeg-turbo). Builds without
// JPEG support keep these functions; they raise an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TJpegImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first
  int Orientation = 1;          // as the Exif data said; the pixels are already turned upright
};

// Whether the bytes begin like a JPEG file.
bool LooksLikeJpeg(const std::string &head);

// Grey, colour (YCbCr) and the CMYK files of print work, as colour words,
// turned upright as their Exif orientation says.
// Pictures of more than maxPixels are refused from the header.
TJpegImage ReadJpegFromMemory(const std::string &bytes, int64_t maxPixels);
