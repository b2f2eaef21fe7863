// HWL: the program's own wavelet picture coding. A separable Haar transform
// with one quantisation divisor per level, coefficients written as 2-bit
// symbols with zero runs plus packed magnitudes, luma / colour difference for
// colour pictures. Decoding is bit-reproducible on every build.
#pragma once

#include "animation/hwl_rules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct THwlHeader {
  char Magic[3];
  uint16_t Width;
  uint16_t Height;
  uint8_t Depth;  // 8 grey, 24 colour
  uint8_t Levels; // L: the transform has L + 1 levels
  uint32_t SymbolCount[3];
  uint32_t ValueCount[3];
  uint8_t ValueWidth[3];
};
#pragma pack(pop)
static_assert(sizeof(THwlHeader) == 36, "HWL header is 36 bytes");

constexpr int HwlMaxLevels = 16;                    // tables hold at most 18 entries
constexpr int64_t HwlMaxCoefficients = 100000001;   // per channel

// Decodes one HWL byte string. Returns false (output untouched) when the depth
// is neither 8 nor 24; raises ERangeError/EOverflowError for data it refuses.
// Coefficients that the symbols or the string do not reach are 0; sizes that
// are not a multiple of 2^(L+1) decode, the odd row and column repeating
// their neighbour.
// Output: grey W*H bytes, colour W*H words 0x00RRGGBB (bytes B, G, R, 0), top
// row first. With allocate false the block must already be large enough.
bool DecodeHwl(std::vector<uint8_t> &output, THwlHeader &header, const std::string &data, bool allocate);
// The same decode into rows the caller holds: row y (0 at the top) of W bytes
// (grey) or W words (colour) at row0 + y * stride bytes; the stride may be
// negative. Returns false, writing nothing, for a depth that is not 8 or 24.
bool DecodeHwlRows(THwlHeader &header, const std::string &data, uint8_t *row0, ptrdiff_t stride);
// The checks DecodeHwl makes before it decodes: the "HWL" mark, the length,
// the header (copied into header). Raises what DecodeHwl raises; returns the
// number of channels, 0 for a depth that is not 8 or 24.
int CheckHwlData(const std::string &data, THwlHeader &header);
// The same decode over whole W x H planes of doubles, step by step as the
// functions below describe it: the reference DecodeHwl's bytes are held to.
bool DecodeHwlWholePlanes(std::vector<uint8_t> &output, THwlHeader &header, const std::string &data, bool allocate);
// The decoder keeps its working memory for the next picture; this frees it
// (after a book's pictures are loaded).
void HwlReleaseScratch();

// ---------------------------------------------------------------------------
// The steps, in calling order. Exposed for the encoder, tests and benchmarks.

// Checks a header against the limits of the coding (levels, value widths,
// the coefficient cap, 32-bit byte counts); raises the range or overflow error
// naming what is wrong. A string shorter than its header announces is not an
// error: the decoder reads what is there. Returns the number of channels (1
// or 3), or 0 for a depth that is not 8 or 24.
int CheckHwlHeader(const THwlHeader &header);

// The length of the string the header announces: header, tables, symbol and
// value areas. Raises the overflow error when it does not fit 32 bits.
uint64_t HwlAnnouncedLength(const THwlHeader &header);

// The most outputs n symbols can cover with value width b (runs of two
// symbols cover at most 4 * 2^b entries, any other symbol one).
uint64_t HwlMaxCoverage(uint64_t n, int b);

// 2-bit symbols, four to a byte, first symbol in the lowest bits.
void UnpackSymbols(const uint8_t *area, size_t n, uint8_t *out);
// b-bit values (b = 0 ... 8), least significant bit first.
void UnpackValues(const uint8_t *area, size_t m, int b, uint8_t *out);

// Fills c[0 ... count-1] from the symbols and values and returns how many
// entries it reached; the rest are left as they were (the decoder clears them).
size_t DecodeCoefficients(const uint8_t *sym, size_t n, const uint8_t *val, size_t m, int b, double *c, size_t count);

// DecodeCoefficients, clearing what it does not reach and Dequantize in one
// pass over the W x H array d: every entry written once, already multiplied.
void DecodeDequantized(const uint8_t *sym, size_t n, const uint8_t *val, size_t m, int b, double *d, int width,
                       int height, int levels, const double *table);

// Multiplies every coefficient of the W x H array by the factor of its band.
void Dequantize(double *d, int width, int height, int levels, const double *table);

// One-dimensional synthesis of m low and m high values into 2m outputs.
void SynthesizeLine(const double *lo, const double *hi, int m, double *out);

// Inverse transform of the top-left w x h block of the stride-W array d, in
// place; temp holds at least w * h doubles.
void InverseTransform(double *d, int stride, int w, int h, int level, double *temp);

void ToRgb(double y, double u, double v, double &r, double &g, double &b);

// A value as a stored byte: clamped to 0 ... 255, halves to even; NaN is 0.
uint8_t StoreByte(double x);
void StoreGrey(const double *plane, size_t count, uint8_t *out);
void StoreColour(const double *y, const double *u, const double *v, size_t count, uint8_t *out);
