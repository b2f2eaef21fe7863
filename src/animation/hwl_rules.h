// The scalar rules of HWL synthesis and colour output, shared by the decoder
// and its vector kernels so that both do the very same operations.
#pragma once

#include <cstdint>

// The double nearest 1/sqrt(2) (bits 0x3FE6A09E667F3BCD).
constexpr double HwlScale = 0.70710678118654757;

namespace hwl_rules {

constexpr double S = HwlScale;

// Both outputs of pair i when the plain Haar rule applies.
inline void HaarPair(double lo, double hi, double &a, double &b) {
  a = (lo + hi) * S;
  b = (lo - hi) * S;
}

// The rule for one middle pair (1 <= i <= m-2). Zero and non-zero details
// mix unpredictably, so every candidate is computed and the right one chosen
// instead of branching on the data.
// lpp and lnn must point at readable values even where firstPair (i = 1) or
// lastPair (i = m-2) makes them irrelevant.
inline void MiddlePair(double l, double h, double lp, double ln, double lpp, double lnn, double hp, double hn,
                       bool firstPair, bool lastPair, double &o0, double &o1) {
  double plain = l * S;
  double down = (0.8 * l + 0.2 * lp) * S;
  double up = (0.8 * l + 0.2 * ln) * S;
  bool zero = h == 0;
  bool smoothDown = (hp == 0) & (ln != l) & (lastPair | (ln != lnn));
  bool smoothUp = (hn == 0) & (lp != l) & (firstPair | (lp != lpp));
  double a = (l + h) * S, b = (l - h) * S;
  o0 = zero ? (smoothDown ? down : plain) : a;
  o1 = zero ? (smoothUp ? up : plain) : b;
}

inline void Rgb(double y, double u, double v, double &r, double &g, double &b) {
  r = y + 1.140251 * v;
  b = y + 2.028398 * u;
  g = (y - 0.3 * r - 0.11 * b) * 1.694915;
}

inline uint8_t Byte(double x) {
  if (!(x > 0)) return 0; // also NaN, which a zero or tiny divisor can produce
  if (x >= 255) return 255;
  // Adding and removing 2^52 rounds to an integer, halves to even.
  const double shift = 4503599627370496.0;
  double r = (x + shift) - shift;
  return static_cast<uint8_t>(r);
}

} // namespace hwl_rules
