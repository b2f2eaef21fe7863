// Reading and writing PNG files for the tool's picture commands (libpng).
// Builds without PNG support keep these functions; they raise an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPngImage {
  int32_t Width = 0;
  int32_t Height = 0;
  bool SourceIsGrey = false;   // the file had no colour
  std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first (ReadPng)
  std::vector<uint8_t> Grey;    // one byte per pixel, top row first (ReadPngGrey)
  std::vector<uint8_t> Alpha;   // 0 transparent ... 255 opaque; empty when the file has none
};

// Pictures larger than this are refused before anything is allocated.
constexpr int64_t PngMaxPixels = 100000000;

// What a PNG file's header says, read without decoding any pixel: for
// refusing (or planning to scale) a picture before its memory is taken.
struct TPngHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Grey = false;  // no colour
  bool Alpha = false; // an alpha channel or a transparent colour
};
TPngHeader ReadPngHeader(const std::string &path);
TPngHeader ReadPngHeaderFromMemory(const std::string &bytes);

// Any PNG (palette, grey, colour, 16-bit, interlaced) as 8-bit colour words.
TPngImage ReadPng(const std::string &path);
// The same, as grey levels: grey files as they are, colour ones by luma
// round(0.3 R + 0.59 G + 0.11 B).
TPngImage ReadPngGrey(const std::string &path);
// From PNG bytes in memory.
TPngImage ReadPngFromMemory(const std::string &bytes, bool grey);

void WritePngGrey(const std::string &path, const uint8_t *grey, int32_t width, int32_t height);
void WritePngRgb(const std::string &path, const uint32_t *pixels, int32_t width, int32_t height);
// Rows of 0x00RRGGBB words given top row first, each width words long, for
// renders: filtered and compressed in parts on the cores by an encoder of our
// own (the same bytes however many cores there are).
void WritePngPixelRows(const std::string &path, const uint32_t *const *rows, int32_t width, int32_t height);

// Whether this build can read and write PNG files.
bool PngSupported();
