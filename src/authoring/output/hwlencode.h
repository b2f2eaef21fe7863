// HWL encoder for book makers: the analysis that matches the decoder's
// synthesis, per-level quantisation from a quality setting, and the symbol and
// value streams.
#pragma once

#include "animation/hwl.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int HwlDefaultLevels = 3;
constexpr int HwlDefaultQuality = 85;

// Quality runs from 0 (smallest) to 100 (finest). Pictures whose sizes are not
// multiples of 2^(levels+1) are padded on the right and at the bottom by
// repeating the last column and row; the stored size is the padded size.
// Raises ERangeError for arguments outside the coding's limits.
std::string EncodeHwl(const uint8_t *grey, int width, int height, int levels, int quality);     // depth 8
std::string EncodeHwl(const uint32_t *pixels, int width, int height, int levels, int quality);  // depth 24, 0x00RRGGBB

// The smallest multiple of 2^(levels+1) that holds size.
int HwlPaddedSize(int size, int levels);

// ---------------------------------------------------------------------------
// Pieces, exposed for tests.

// Forward transform of the top-left w x h block of the stride array d, in
// place: rows, then columns, then the top-left quarter down to level 0.
void ForwardTransform(double *d, int stride, int w, int h, int level, double *temp);

// Symbols and values of one channel for value width b.
struct THwlChannelCode {
  std::vector<uint8_t> Symbols;
  std::vector<uint8_t> Values;
  int Width = 0;
};
THwlChannelCode EncodeCoefficients(const std::vector<int32_t> &c, int b);
// The value width that makes the channel's code shortest.
THwlChannelCode EncodeChannel(const std::vector<int32_t> &c);

std::string PackSymbols(const std::vector<uint8_t> &symbols);
std::string PackValues(const std::vector<uint8_t> &values, int b);

// Table of each band (levels + 2 entries) for a transformed plane: the
// decoder divides coefficients by it, so it is 1 / quantiser step.
std::vector<double> ChooseDivisors(const double *d, int width, int height, int levels, int quality);
