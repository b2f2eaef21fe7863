// HWL decoder: the synthesis rule, the stream layout, the stores and the
// refusal of bad data.
#include "animation/hwl.h"
#include "animation/hwl_kernels.h"
#include "animation/hwl_rules.h"
#include "authoring/output/hwlencode.h"
#include "base/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Expected values here are often written before scaling and then multiplied by s. One line
// synthesis scales by s once; a level of the picture runs a column pass and a row pass, so it
// scales by s * s, about one half. An approximation of 40 with no details therefore gives pixels
// of 20.
const double s = HwlScale;

// ---------------------------------------------------------------------------
// A small writer for hand-made streams.

struct TStream {
  int Width = 0, Height = 0, Depth = 8, Levels = 0;
  // One table per channel with L + 2 divisors: level 0 (the finest details) up to level L, then
  // the approximation last. At L = 0 that is two numbers, the detail divisor and the approximation
  // divisor.
  std::vector<std::vector<double>> Tables;
  // Symbol 0 is a zero, 2 is plus a value, 3 is minus a value and 1 starts a run of zeros.
  // Symbols, Values and ValueWidths need one entry per channel, because Bytes indexes all three
  // with the same counter, and the header has room for three channels.
  std::vector<std::vector<uint8_t>> Symbols;
  std::vector<std::vector<uint8_t>> Values;
  std::vector<int> ValueWidths;

  // Lays out a 36-byte header, the divisors of all channels together, then each channel's packed
  // symbols followed by its packed values. The header goes out as raw memory, so tests patch its
  // fields by offset: width at 3, height at 5, L at 8, first symbol count at 9, first value count
  // at 21, first value width at 33. With no tables and no symbols the result is the header alone.
  std::string Bytes() const {
    THwlHeader h{};
    std::memcpy(h.Magic, "HWL", 3);
    h.Width = static_cast<uint16_t>(Width);
    h.Height = static_cast<uint16_t>(Height);
    h.Depth = static_cast<uint8_t>(Depth);
    h.Levels = static_cast<uint8_t>(Levels);
    for (size_t c = 0; c < Symbols.size(); ++c) {
      h.SymbolCount[c] = static_cast<uint32_t>(Symbols[c].size());
      h.ValueCount[c] = static_cast<uint32_t>(Values[c].size());
      h.ValueWidth[c] = static_cast<uint8_t>(ValueWidths[c]);
    }
    std::string out(reinterpret_cast<const char *>(&h), sizeof h);
    for (auto &t : Tables)
      for (double q : t) out.append(reinterpret_cast<const char *>(&q), 8);
    for (size_t c = 0; c < Symbols.size(); ++c) {
      out += PackSymbols(Symbols[c]);
      out += PackValues(Values[c], ValueWidths[c]);
    }
    return out;
  }
};

// The pair count m is taken from lo, so hi must hold at least as many entries. Each pair gives two
// outputs, hence the doubled size.
std::vector<double> Synth(const std::vector<double> &lo, const std::vector<double> &hi) {
  std::vector<double> out(2 * lo.size());
  SynthesizeLine(lo.data(), hi.data(), static_cast<int>(lo.size()), out.data());
  return out;
}

// The inverse transform exactly as described: per column and per row, with
// full-size temporaries at every level.
void ReferenceInverse(std::vector<double> &d, int W, int w, int h, int e) {
  // The coarser levels must be rebuilt first: the top-left quarter they leave behind is the low
  // half that this level reads, both downwards and across. With e = 2 on a 16 x 8 plane the steps
  // run on 4 x 2, then 8 x 4, then 16 x 8.
  if (e > 0) ReferenceInverse(d, W, w / 2, h / 2, e - 1);
  std::vector<double> A(d.size()), B(d.size());
  int mh = h / 2, mw = w / 2;
  for (int x = 0; x < w; ++x) {
    std::vector<double> lo(mh), hi(mh), out(2 * mh);
    for (int j = 0; j < mh; ++j) {
      lo[j] = d[j * W + x];
      hi[j] = d[(mh + j) * W + x];
    }
    // Columns come before rows, and the order matters: the synthesis rule tests for zero details
    // and equal neighbours, so it is not linear and the two passes cannot be swapped freely.
    SynthesizeLine(lo.data(), hi.data(), mh, out.data());
    for (int j = 0; j < 2 * mh; ++j) A[j * W + x] = out[j];
  }
  for (int y = 0; y < h; ++y) {
    std::vector<double> out(2 * mw);
    SynthesizeLine(&A[y * W], &A[y * W + mw], mw, out.data());
    for (int j = 0; j < 2 * mw; ++j) B[y * W + j] = out[j];
  }
  // Only the w x h corner is written back. Entries outside it are the details of the finer levels,
  // which the outer calls have yet to read.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d[y * W + x] = B[y * W + x];
}

} // namespace

// The constant is fixed to its last bit because products can land on a rounding tie. sqrt(0.5) and
// 1 / sqrt(2) differ as doubles, and the neighbouring value would change stored bytes: see the 2 x
// 2 picture below, where 25 * s * s has to end up just above 12.5.
TEST(HwlArithmetic, ScaleIsTheDoubleNearestOneOverRootTwo) {
  uint64_t bits;
  std::memcpy(&bits, &HwlScale, 8);
  EXPECT_EQ(bits, 0x3FE6A09E667F3BCDull);
  EXPECT_EQ(HwlScale, std::sqrt(0.5));
  EXPECT_NE(HwlScale, 1.0 / std::sqrt(2.0));
}

// Outputs given before the factor s.
struct TSynthCase {
  const char *Name;
  std::vector<double> Lo, Hi, Before;
};

// A pair is normally Lo + Hi and Lo - Hi. A middle pair with zero detail leans towards its
// neighbours instead: for Lo = 10, 20, 30 the middle gives 0.8 * 20 + 0.2 * 10 = 18 and 0.8 * 20 +
// 0.2 * 30 = 22. Either output falls back to plain Lo when the detail on its own side is set, or
// when the opposite neighbour equals Lo, which marks a flat run. The first and last pairs are not
// interpolated.
TEST(HwlSynthesis, EdgeCases) {
  const TSynthCase cases[] = {
      {"gradient interpolated in the middle", {10, 20, 30, 40}, {0, 0, 0, 0}, {10, 10, 18, 22, 28, 32, 40, 40}},
      {"no smoothing beside flat runs", {10, 10, 50, 50}, {0, 0, 0, 0}, {10, 10, 10, 10, 50, 50, 50, 50}},
      {"m = 1 is a plain Haar pair", {7}, {3}, {10, 4}},
      {"m = 1 with zero detail", {7}, {0}, {7, 7}},
      {"m = 2: both pairs are boundary pairs", {10, 20}, {0, 0}, {10, 10, 20, 20}},
      {"m = 3: the middle pair interpolates both ways", {10, 20, 30}, {0, 0, 0}, {10, 10, 18, 22, 30, 30}},
      {"m = 3: Hi[0] set stops the first output", {10, 20, 30}, {1, 0, 0}, {11, 9, 20, 22, 30, 30}},
      {"m = 3: Hi[2] set stops the second output", {10, 20, 30}, {0, 0, 1}, {10, 10, 18, 20, 31, 29}},
      {"m = 3: Lo[2] = Lo[1] stops the first output", {10, 20, 20}, {0, 0, 0}, {10, 10, 20, 20, 20, 20}},
      {"m = 3: Lo[0] = Lo[1] stops the second output", {20, 20, 30}, {0, 0, 0}, {20, 20, 20, 20, 30, 30}},
      {"a non-zero detail in the middle is plain Haar", {10, 20, 30, 40}, {0, 2, 0, 0}, {10, 10, 22, 18, 30, 32, 40, 40}},
      {"Lo[i+2] = Lo[i+1] keeps the step", {10, 20, 30, 30, 40}, {0, 0, 0, 0, 0},
       {10, 10, 20, 22, 30, 30, 30, 30, 40, 40}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<double> out = Synth(c.Lo, c.Hi);
    ASSERT_EQ(out.size(), c.Before.size());
    // The comparison is exact, so the factor s has to be applied last, as one multiplication of
    // the finished sum. Scaling the inputs first could change the last bit.
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], c.Before[k] * s) << "output " << k;
  }
}

TEST(HwlSynthesis, WeightsAreAppliedInTheWrittenOrder) {
  // Uneven steps in Lo make the four weighted sums differ, so a swapped neighbour shows. Outputs 2
  // to 5 are the two middle pairs; the boundary pairs take no weights.
  std::vector<double> out = Synth({1, 3, 7, 8}, {0, 0, 0, 0});
  EXPECT_EQ(out[2], (0.8 * 3 + 0.2 * 1) * s);
  EXPECT_EQ(out[3], (0.8 * 3 + 0.2 * 7) * s);
  EXPECT_EQ(out[4], (0.8 * 7 + 0.2 * 3) * s);
  EXPECT_EQ(out[5], (0.8 * 7 + 0.2 * 8) * s);
}

TEST(HwlSynthesis, InverseTransformMatchesTheColumnByColumnRule) {
  std::mt19937 random(7);
  struct {
    int W, H, L;
  } sizes[] = {{2, 2, 0}, {8, 8, 2}, {16, 8, 2}, {32, 32, 3}, {64, 16, 3}, {24, 40, 2}};
  for (auto size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + "x" + std::to_string(size.H) + " L=" + std::to_string(size.L));
    // Few distinct values and many zeros, so that every branch of the rule is taken.
    std::vector<double> d(size.W * size.H);
    // Half of the draws give 0 and three in ten give 0, 1 or 2, so zero details and equal
    // neighbours turn up often. Unrelated random doubles would hardly ever meet the equality tests
    // of the rule.
    for (double &v : d) {
      int r = random() % 10;
      v = r < 5 ? 0.0 : r < 8 ? double(random() % 3) : (random() % 2001 - 1000) / 7.0;
    }
    std::vector<double> expect = d, temp(d.size());
    ReferenceInverse(expect, size.W, size.W, size.H, size.L);
    InverseTransform(d.data(), size.W, size.W, size.H, size.L, temp.data());
    // Comparing bytes also tells -0 from +0, which == on doubles would let pass.
    EXPECT_EQ(0, std::memcmp(d.data(), expect.data(), d.size() * sizeof(double)));
  }
}

TEST(HwlDequantize, EachBandGetsItsOwnFactor) {
  const int W = 16, H = 8, L = 2;
  std::vector<double> d(W * H, 3.0);
  // The zero entry stands for a band that is switched off: its factor is 0 and not 1 / 0. For the
  // others, 3.0 at x = 3, y = 1 lies in level 2 and becomes 3 * (1 / 8) = 0.375.
  const double table[] = {2.0, 0.0, 8.0, 5.0}; // level 0, 1, 2, approximation
  Dequantize(d.data(), W, H, L, table);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The bands nest in the top-left corner, so the smallest has to be tested first: 2 x 1 for
      // the approximation, then 4 x 2, 8 x 4 and the whole 16 x 8 plane.
      int band = (x < 2 && y < 1) ? 3 : (x < 4 && y < 2) ? 2 : (x < 8 && y < 4) ? 1 : 0;
      // The expected value multiplies by the reciprocal. Dividing by the table entry can differ in
      // the last bit, and the check is exact.
      double expect = table[band] == 0 ? 0.0 : 3.0 * (1.0 / table[band]);
      EXPECT_EQ(d[y * W + x], expect) << "at " << x << "," << y;
    }
}

// Symbols 2 and 3 take one value each and symbol 0 takes none. Symbol 1 takes the following symbol
// as z and one value as u, and writes z * 2^b + u + 1 zeros. With b = 2, symbols 1, 2 and value 3
// give 2 * 4 + 3 + 1 = 12 zeros. Decoding stops at the first symbol whose value, or whose second
// symbol, is lacking.
TEST(HwlCoefficients, SymbolsRunsAndValues) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Sym, Val;
    int B;
    size_t Count;
    std::vector<double> Expect; // the rest of the output stays at 7
  };
  const TCase cases[] = {
      {"literals", {2, 3, 0, 2}, {5, 6, 255}, 8, 4, {5, -6, 0, 255}},
      {"run of one zero", {1, 0, 2}, {0, 9}, 8, 3, {0, 9, 7}},
      {"run z * 2^b + u + 1", {1, 2, 3}, {3, 4}, 2, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"run cut at the end of the output", {2, 1, 3, 3}, {1, 255, 8}, 8, 5, {1, 0, 0, 0, 0}},
      {"values run out", {2, 2, 2}, {1, 2}, 8, 3, {1, 2, 7}},
      {"symbols run out", {3}, {4}, 8, 3, {-4, 7, 7}},
      {"a run as the last symbol stops", {2, 1}, {1, 0}, 8, 3, {1, 7, 7}},
      {"a run without a value stops", {1, 0}, {}, 8, 2, {7, 7}},
      {"width 0: values are 0", {2, 1, 3, 2}, {0, 0, 0}, 0, 7, {0, 0, 0, 0, 0, 0, 7}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The filler 7 shows where decoding stopped: the decoder writes what it reached and leaves the
    // rest for the caller to clear.
    std::vector<double> out(c.Count, 7.0);
    DecodeCoefficients(c.Sym.data(), c.Sym.size(), c.Val.data(), c.Val.size(), c.B, out.data(), out.size());
    EXPECT_EQ(out, c.Expect);
  }
  // Run of 1024: symbol 1, symbol 3, value 255 with b = 8.
  std::vector<uint8_t> sym = {1, 3, 2}, val = {255, 42};
  // The longest run that 8-bit values allow is 3 * 256 + 255 + 1 = 1024. Two more entries leave
  // room for the literal 42, which proves that the run ended in the right place, and for one
  // untouched entry.
  std::vector<double> out(1026, 7.0);
  DecodeCoefficients(sym.data(), sym.size(), val.data(), val.size(), 8, out.data(), out.size());
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], 0.0) << i;
  EXPECT_EQ(out[1024], 42.0);
  EXPECT_EQ(out[1025], 7.0);
}

// The one-pass decode gives, bit for bit, what decoding, clearing the rest
// and dequantising give: runs across band edges, sizes that are not a
// multiple of 2^(L+1), divisors of 0, negative and tiny divisors (-0 and
// NaN for zeros), streams that stop early.
TEST(HwlCoefficients, OnePassDecodeMatchesTheSteps) {
  struct TCase {
    int W, H, L, B;
    size_t Symbols;
    std::vector<double> Table;
  };
  const TCase cases[] = {
      {16, 8, 2, 8, 400, {2.0, 0.0, 8.0, 5.0}},
      {24, 16, 1, 3, 900, {-3.0, 0.5, 1.5}},
      {13, 7, 1, 2, 30, {1e-320, 2.0, 4.0}},
      {32, 32, 3, 5, 2000, {7.0, 6.0, 5.0, 4.0, 3.0}},
      {9, 20, 0, 0, 50, {2.0, 3.0}},
      {40, 1, 2, 8, 200, {1.0, 2.0, 3.0, 4.0}},
      {1, 9, 2, 8, 20, {1.0, 2.0, 3.0, 4.0}},
      {64, 48, 4, 4, 5000, {3.0, 0.0, -2.0, 9.0, 1.0, 6.0}},
  };
  std::mt19937 random(11);
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " L=" + std::to_string(c.L));
    std::vector<uint8_t> sym(c.Symbols), val(c.Symbols);
    for (auto &v : sym) v = random() % 4;
    // Values are kept below 2^B, as packed values of that width would be. For B = 0 the remainder
    // by 1 makes them 0.
    for (auto &v : val) v = random() % (1 << c.B);
    const size_t count = size_t(c.W) * c.H;
    std::vector<double> expect(count, 7.0), got(count, 7.0);
    // The return value is the number of entries written. Clearing from there on has to come before
    // Dequantize, since the cleared zeros are multiplied too: a divisor of -3 turns them into -0,
    // and 1e-320, whose reciprocal is infinite, turns them into NaN.
    size_t reached = DecodeCoefficients(sym.data(), sym.size(), val.data(), val.size(), c.B, expect.data(), count);
    std::fill(expect.begin() + reached, expect.end(), 0.0);
    Dequantize(expect.data(), c.W, c.H, c.L, c.Table.data());
    DecodeDequantized(sym.data(), sym.size(), val.data(), val.size(), c.B, got.data(), c.W, c.H, c.L, c.Table.data());
    EXPECT_EQ(0, std::memcmp(got.data(), expect.data(), count * sizeof(double)));
    // No symbols at all: every entry is 0 times its factor.
    std::fill(expect.begin(), expect.end(), 0.0);
    Dequantize(expect.data(), c.W, c.H, c.L, c.Table.data());
    // The output still holds the previous decode, so an entry left unwritten would show up as a
    // stale value. With counts of 0, null pointers have to be accepted.
    DecodeDequantized(nullptr, 0, nullptr, 0, c.B, got.data(), c.W, c.H, c.L, c.Table.data());
    EXPECT_EQ(0, std::memcmp(got.data(), expect.data(), count * sizeof(double)));
  }
}

// Bits fill each byte from the lowest upwards, and values may cross byte borders. For 1, 2, 3 at
// five bits: 1 + (2 << 5) + (3 << 10) = 0x0C41, stored low byte first as 41 0C. Symbols use two
// bits each in the same way: 0 + (1 << 2) + (2 << 4) + (3 << 6) = 0xE4.
TEST(HwlPacking, FiveBitValuesAndSymbols) {
  const uint8_t area[] = {0x41, 0x0C};
  uint8_t out[3];
  UnpackValues(area, 3, 5, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(PackValues({1, 2, 3}, 5), std::string("\x41\x0C", 2));

  const uint8_t symbols[] = {0xE4, 0x02}; // 0, 1, 2, 3, then 2
  uint8_t sym[5];
  UnpackSymbols(symbols, 5, sym);
  EXPECT_EQ(std::vector<uint8_t>(sym, sym + 5), (std::vector<uint8_t>{0, 1, 2, 3, 2}));
  EXPECT_EQ(PackSymbols({0, 1, 2, 3, 2}), std::string("\xE4\x02", 2));
}

TEST(HwlPacking, EveryWidthRoundTrips) {
  std::mt19937 random(3);
  for (int b = 0; b <= 8; ++b) {
    // An odd number of values leaves a partly filled last byte for the widths 1 to 7. At width 3,
    // 37 values need 111 bits, which round up to 14 bytes.
    std::vector<uint8_t> values(37);
    for (auto &v : values) v = static_cast<uint8_t>(b == 0 ? 0 : random() & ((1 << b) - 1));
    std::string area = PackValues(values, b);
    EXPECT_EQ(area.size(), (b * values.size() + 7) / 8);
    // The filler 99 matters at width 0: the packed area is empty there, yet unpacking still has to
    // write zeros.
    std::vector<uint8_t> back(values.size(), 99);
    UnpackValues(reinterpret_cast<const uint8_t *>(area.data()), values.size(), b, back.data());
    EXPECT_EQ(back, values) << "width " << b;
  }
}

// Ties go to the even neighbour, so 0.5 stores 0 while 1.5 and 2.5 both store 2. NaN stores 0,
// which needs care in the clamp because every ordered comparison with NaN is false.
TEST(HwlStore, ClampAndRoundHalfToEven) {
  const struct {
    double X;
    int Byte;
  } cases[] = {{-1, 0},   {0, 0},     {0.4, 0},   {0.5, 0},     {1.5, 2},     {2.5, 2},     {3.5, 4},
               {1.4999999, 1}, {254.5, 254}, {254.6, 255}, {255, 255}, {300, 255},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {INFINITY, 255}, {-INFINITY, 0}};
  for (auto c : cases) EXPECT_EQ(StoreByte(c.X), c.Byte) << c.X;
}

TEST(HwlStore, ColourWordIsBlueGreenRedZero) {
  double y = 100, u = 10, v = -20;
  std::vector<uint8_t> out(4, 0xAA);
  StoreColour(&y, &u, &v, 1, out.data());
  // Green is derived from the red and blue just computed, before they are clamped or rounded. Here
  // that is (100 - 0.3 * 77.195 - 0.11 * 120.284) * 1.694915, about 107.8, stored as 108.
  double r = y + 1.140251 * v, b = y + 2.028398 * u, g = (y - 0.3 * r - 0.11 * b) * 1.694915;
  EXPECT_EQ(out, (std::vector<uint8_t>{StoreByte(b), StoreByte(g), StoreByte(r), 0}));
  EXPECT_EQ(out[0], 120); // 100 + 20.28398
  EXPECT_EQ(out[2], 77);  // 100 - 22.80502
}

TEST(HwlStore, ToRgbInvertsTheLumaColourDifference) {
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA};
  for (uint32_t p : colours) {
    double R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
    // This is the forward transform that ToRgb has to undo. The factor 1.694915 is 1 / 0.59 cut to
    // six decimals, so green comes back only approximately and the check needs a tolerance.
    double y = 0.3 * R + 0.59 * G + 0.11 * B;
    double r, g, b;
    ToRgb(y, (B - y) / 2.028398, (R - y) / 1.140251, r, g, b);
    EXPECT_NEAR(r, R, 1e-3);
    EXPECT_NEAR(g, G, 1e-3);
    EXPECT_NEAR(b, B, 1e-3);
  }
}

// ---------------------------------------------------------------------------
// Whole streams.

TEST(HwlDecode, TwoByTwoGreyUsesExactDoubleArithmetic) {
  TStream st;
  st.Width = st.Height = 2;
  // The last entry belongs to the approximation, so 100 becomes 100 / 4 = 25. The level 0 divisor
  // 2 meets only zeros here.
  st.Tables = {{2.0, 4.0}};
  st.Symbols = {{2, 0, 1, 0}}; // approximation 100, then three zero details
  // The second value, 1, belongs to the run: symbols 1, 0 with u = 1 give 0 * 256 + 1 + 1 = 2
  // zeros, which completes the four coefficients.
  st.Values = {{100, 1}};
  st.ValueWidths = {8};
  std::vector<uint8_t> out;
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, st.Bytes(), true));
  EXPECT_EQ(+h.Width, 2);
  EXPECT_EQ(+h.Height, 2);
  // 25 * s * s is 12.500000000000002 with the right s: it stores 13, not 12.
  EXPECT_EQ(out, (std::vector<uint8_t>{13, 13, 13, 13}));
}

TEST(HwlDecode, GreyPictureWithDetails) {
  // 4 x 2, L = 0: approximation band 2 x 1, details elsewhere.
  TStream st;
  st.Width = 4;
  st.Height = 2;
  st.Tables = {{1.0, 0.5}};
  st.Symbols = {{2, 2, 2, 0, 3, 0, 0, 0}};
  st.Values = {{50, 100, 10, 20}};
  st.ValueWidths = {8};
  // The stream written out by hand, row by row. The approximations become 100 and 200. For the
  // first pixel, column 0 gives 100 - 20 = 80 on row 0, and the row detail 10 then makes 80 + 10 =
  // 90 and 80 - 10 = 70; times s * s that is 45 and 35, so the first two pixels must differ.
  std::vector<double> d = {50, 100, 10, 0, -20, 0, 0, 0};
  const double table[] = {1.0, 0.5};
  Dequantize(d.data(), 4, 2, 0, table);
  std::vector<double> temp(8);
  InverseTransform(d.data(), 4, 4, 2, 0, temp.data());
  std::vector<uint8_t> expect(8);
  StoreGrey(d.data(), 8, expect.data());

  std::vector<uint8_t> out;
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, st.Bytes(), true));
  EXPECT_EQ(out, expect);
  EXPECT_NE(out[0], out[1]); // the detail took part
}

TEST(HwlDecode, ColourPictureStoresThreeChannels) {
  TStream st;
  st.Width = st.Height = 2;
  st.Depth = 24;
  st.Tables = {{1.0, 0.5}, {1.0, 1.0}, {1.0, 1.0}};
  // Each channel gives one value and a run of two zeros, three coefficients out of four. The
  // fourth is not in the stream and counts as 0.
  st.Symbols = {{2, 1, 0}, {2, 1, 0}, {3, 1, 0}};
  st.Values = {{50, 1}, {10, 1}, {20, 1}}; // Y = 100, U = 10, V = -20 (times s * s)
  st.ValueWidths = {8, 8, 8};
  // With true as the last argument the decoder resizes the vector itself, so its former three
  // bytes do not matter.
  std::vector<uint8_t> out = {1, 2, 3};
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, st.Bytes(), true));
  ASSERT_EQ(out.size(), 16u);
  double y = 100 * s * s, u = 10 * s * s, v = -20 * s * s;
  std::vector<uint8_t> pixel(4);
  StoreColour(&y, &u, &v, 1, pixel.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4 * i, out.begin() + 4 * i + 4), pixel);
}

TEST(HwlDecode, EmptyPicture) {
  for (int b : {0, 5, 8}) {
    TStream st;
    st.Tables = {{1.0, 1.0}};
    st.Symbols = {{}};
    st.Values = {{}};
    // The width takes no part when there are no values, so 0, 5 and 8 have to behave alike.
    st.ValueWidths = {b};
    std::vector<uint8_t> out = {9};
    THwlHeader h;
    EXPECT_TRUE(DecodeHwl(out, h, st.Bytes(), true)) << b;
    EXPECT_TRUE(out.empty());
  }
}

TEST(HwlDecode, UnsupportedDepthLeavesOutputUntouched) {
  for (int depth : {0, 1, 16, 32}) {
    TStream st;
    st.Width = st.Height = 2;
    st.Depth = depth;
    std::string data = st.Bytes(); // header only: nothing after it is read
    std::vector<uint8_t> out = {1, 2, 3};
    THwlHeader h;
    // An unsupported depth is reported by false and not by an exception, and the header is still
    // filled in, so a caller can see which depth it met.
    EXPECT_FALSE(DecodeHwl(out, h, data, true)) << depth;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(h.Depth, depth);
  }
}

TEST(HwlDecode, BadDataIsRefused) {
  auto base = [] {
    TStream st;
    st.Width = st.Height = 4;
    st.Levels = 1;
    st.Tables = {{1, 1, 1}};
    // Symbols 1, 3 with value 255 make a run of 1024 zeros, cut at the 16 coefficients of the
    // picture. The base stream is thus complete, and each case below spoils one thing in it.
    st.Symbols = {{1, 3}};
    st.Values = {{255}};
    st.ValueWidths = {8};
    return st;
  };
  ASSERT_NO_THROW({
    std::vector<uint8_t> out;
    THwlHeader h;
    DecodeHwl(out, h, base().Bytes(), true);
  });
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::string d = base().Bytes();
    for (size_t i = 0; i < bytes.size(); ++i) d[offset + i] = static_cast<char>(bytes[i]);
    return d;
  };
  struct TCase {
    const char *Name;
    std::string Data;
    bool Overflow;
  };
  const std::string good = base().Bytes();
  const TCase cases[] = {
      {"shorter than the header", good.substr(0, 35), false},
      {"no HWL mark", patched(0, {'H', 'W', 'X'}), false},
      {"L above 16", patched(8, {17}), false},
      {"value width above 8", patched(33, {9}), false},
      // Above the coefficient cap: refused before anything is allocated.
      {"65535 x 65535 on a 40-byte stream", patched(3, {0xFF, 0xFF, 0xFF, 0xFF}).substr(0, 40), false},
      {"value area over 32 bits", patched(21, {0xFF, 0xFF, 0xFF, 0xFF}), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> out = {5};
    THwlHeader h;
    if (c.Overflow)
      EXPECT_THROW(DecodeHwl(out, h, c.Data, true), EOverflowError);
    else
      EXPECT_THROW(DecodeHwl(out, h, c.Data, true), ERangeError);
    // A refusal has to come before the output is resized or written: the caller's vector keeps its
    // old content.
    EXPECT_EQ(out, std::vector<uint8_t>{5});
  }
}

TEST(HwlDecode, CallerBlockMustHoldThePicture) {
  TStream st;
  st.Width = st.Height = 2;
  st.Tables = {{1.0, 1.0}};
  // Symbols 1, 0 with value 3 make a run of 0 * 256 + 3 + 1 = 4 zeros, the whole picture. The
  // black pixels stand out against the filler 1.
  st.Symbols = {{1, 0}};
  st.Values = {{3}};
  st.ValueWidths = {8};
  std::vector<uint8_t> out(3, 1);
  THwlHeader h;
  EXPECT_THROW(DecodeHwl(out, h, st.Bytes(), false), ERangeError);
  // With false as the last argument the vector keeps its size: three bytes are too few for four
  // pixels, while in a block of six the two spare bytes stay as they were.
  out.assign(6, 1);
  EXPECT_TRUE(DecodeHwl(out, h, st.Bytes(), false));
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1}));
}

TEST(HwlDecode, HostileDivisorsNeverCrash) {
  // NaN, infinities and tiny divisors give NaN or infinite coefficients; they store as 0 or 255.
  for (double q : {std::numeric_limits<double>::quiet_NaN(), double(INFINITY), -double(INFINITY), 1e-310, -1e-300, -0.0}) {
    TStream st;
    st.Width = st.Height = 4;
    st.Levels = 1;
    st.Tables = {{q, q, q}};
    // Plus, minus and zero coefficients each meet the divisor. An infinite factor, as 1 / 1e-310
    // gives, turns the zeros into NaN and the others into infinities of either sign. The run is 2
    // * 256 + 255 + 1 = 768 zeros, cut at the end of the picture.
    st.Symbols = {{2, 3, 2, 0, 1, 2}};
    st.Values = {{200, 100, 1, 255}};
    st.ValueWidths = {8};
    std::vector<uint8_t> out;
    THwlHeader h;
    EXPECT_TRUE(DecodeHwl(out, h, st.Bytes(), true)) << q;
    EXPECT_EQ(out.size(), 16u);
  }
}

TEST(HwlDecode, ZeroDivisorClearsItsBand) {
  TStream st;
  st.Width = st.Height = 2;
  st.Tables = {{0.0, 1.0}};
  st.Symbols = {{2, 2, 2, 2}};
  st.Values = {{40, 90, 90, 90}};
  st.ValueWidths = {8};
  std::vector<uint8_t> out;
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, st.Bytes(), true));
  EXPECT_EQ(out, (std::vector<uint8_t>{20, 20, 20, 20})); // only the approximation remains
}

// ---------------------------------------------------------------------------
// Damage the coding allows: the picture decodes, what is missing is 0.

namespace {

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns one. After a failed decode the caller gets whatever the vector holds.
std::vector<uint8_t> Decoded(const std::string &data) {
  std::vector<uint8_t> out;
  THwlHeader h;
  EXPECT_TRUE(DecodeHwl(out, h, data, true));
  return out;
}

// A 4 x 4 grey stream, L = 1, with a coefficient in every band.
TStream Banded() {
  TStream st;
  st.Width = st.Height = 4;
  st.Levels = 1;
  st.Tables = {{1, 1, 0.25}};
  // No symbol here is a run, so symbol k is coefficient k. The tests that follow rely on this when
  // they cut the stream after a given number of coefficients. Eleven symbols are 2 or 3, matching
  // the eleven values.
  st.Symbols = {{2, 3, 2, 0, 2, 0, 3, 2, 2, 0, 0, 2, 3, 0, 2, 2}};
  st.Values = {{200, 12, 30, 9, 20, 7, 14, 5, 3, 8, 6}};
  st.ValueWidths = {8};
  return st;
}

} // namespace

TEST(HwlSoftRules, WhatTheStreamLacksDecodesAsZeros) {
  TStream full = Banded();
  struct TCase {
    const char *Name;
    std::string Damaged;
    int Reached; // coefficients the damaged stream still gives
  };
  std::string bytes = full.Bytes();
  // At width 8 a value takes one byte, so the value area is the last 11 bytes of the string.
  // Keeping four of them leaves 200, 12, 30 and 9: these serve coefficients 0, 1, 2 and 4, the
  // zeros at 3 and 5 need none, and coefficient 6 stops the decoder, so six are reached.
  size_t valueArea = bytes.size() - full.Values[0].size();
  TStream fewer = full;
  fewer.Symbols[0].resize(6);
  TStream noValues = full;
  noValues.Values[0].resize(2);
  const TCase cases[] = {
      {"symbols run out before the output is full", fewer.Bytes(), 6},
      {"values run out", noValues.Bytes(), 2},
      {"string ends inside the value area", bytes.substr(0, valueArea + 4), 6},
      {"string ends inside the symbol area", bytes.substr(0, valueArea - 3), 0},
      {"string ends after the tables", bytes.substr(0, 36 + 24), 0},
      {"string ends inside the tables", bytes.substr(0, 36 + 13), 0},
      {"string is the header alone", bytes.substr(0, 36), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The same picture with the lost coefficients spelt out as zeros.
    TStream zeros = full;
    int valuesUsed = 0;
    // Counts the values used by the symbols that survive, so that the reference stream carries
    // exactly those. For six symbols that is four.
    for (int k = 0; k < c.Reached; ++k) valuesUsed += zeros.Symbols[0][k] >= 2;
    for (size_t k = c.Reached; k < zeros.Symbols[0].size(); ++k) zeros.Symbols[0][k] = 0;
    zeros.Values[0].resize(valuesUsed);
    EXPECT_EQ(Decoded(c.Damaged), Decoded(zeros.Bytes()));
  }
  EXPECT_NE(Decoded(full.Bytes()), Decoded(fewer.Bytes())) << "the fixture must lose something";
}

TEST(HwlSoftRules, LargeHeaderOnFewBytesIsABlackPicture) {
  for (auto [depth, side] : {std::pair{8, 8192}, std::pair{24, 4096}}) {
    SCOPED_TRACE(depth);
    TStream st;
    st.Width = st.Height = side;
    st.Depth = depth;
    st.Levels = 3;
    // Eight-byte divisors follow the header, so four bytes are half of one. Both sizes ask for the
    // same 67108864 bytes of output, at one byte per grey pixel or four per colour pixel.
    std::string data = st.Bytes() + std::string(4, '\x7f'); // 40 bytes: part of one divisor
    // These are the low two bytes of the first symbol count, which then announces 65535 symbols.
    data[9] = data[10] = static_cast<char>(0xFF);             // symbols announced, none there
    std::vector<uint8_t> out;
    THwlHeader h;
    ASSERT_TRUE(DecodeHwl(out, h, data, true));
    ASSERT_EQ(out.size(), size_t(side) * side * (depth == 8 ? 1 : 4));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()));
  }
}

TEST(HwlSoftRules, OddSizesRepeatTheirLastRowAndColumn) {
  // 3 x 3 at L = 0 holds the 2 x 2 picture of its top-left coefficients;
  // the third row and column repeat the second.
  TStream small;
  small.Width = small.Height = 2;
  small.Tables = {{0.5, 0.25}};
  small.Symbols = {{2, 3, 2, 2}};
  small.Values = {{200, 30, 20, 9}};
  small.ValueWidths = {8};
  TStream odd = small;
  odd.Width = odd.Height = 3;
  odd.Symbols = {{2, 3, 2, 2, 2, 2, 3, 2, 3}};
  // Read three to a row, the top-left 2 x 2 holds 200, -30, 20 and 9, the same as the small
  // picture. The values 99, 77, 66, 55 and 44 fall in the third row or column.
  odd.Values = {{200, 30, 99, 20, 9, 77, 66, 55, 44}};
  std::vector<uint8_t> two = Decoded(small.Bytes()), three = Decoded(odd.Bytes());
  ASSERT_EQ(three.size(), 9u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(three[y * 3 + x], two[std::min(y, 1) * 2 + std::min(x, 1)]) << x << "," << y;

  // A picture one pixel wide is its column's synthesis alone: the same as
  // the one-row picture of the same coefficients.
  TStream column;
  column.Width = 1;
  column.Height = 8;
  column.Levels = 1;
  column.Tables = {{0.5, 0.25, 0.125}};
  column.Symbols = {{2, 2, 3, 0, 2, 2, 0, 3}};
  column.Values = {{100, 90, 20, 80, 60, 10}};
  column.ValueWidths = {8};
  // The coefficients can be shared because a plane of one column and a plane of one row are both a
  // single line of eight, with the same split at each level.
  TStream row = column;
  row.Width = 8;
  row.Height = 1;
  std::vector<uint8_t> c = Decoded(column.Bytes());
  EXPECT_EQ(c, Decoded(row.Bytes()));
  EXPECT_NE(std::count(c.begin(), c.end(), c[0]), 8) << "the column must not be flat";

  // Sizes off the grid at every level, in colour, decode without a fault.
  for (auto [w, h] : {std::pair{5, 6}, std::pair{6, 5}, std::pair{7, 1}, std::pair{1, 1}, std::pair{13, 11}}) {
    std::vector<uint32_t> big(size_t(16) * 16, 0x00804020);
    std::string data = EncodeHwl(big.data(), 16, 16, 2, 100);
    // Only the low bytes of width and height are changed; the high bytes are 0 for a size of 16.
    // The coefficients of the 16 x 16 picture are enough for each smaller size, the largest being
    // 13 * 11 = 143 out of 256.
    data[3] = static_cast<char>(w), data[5] = static_cast<char>(h);
    std::vector<uint8_t> out = Decoded(data);
    EXPECT_EQ(out.size(), size_t(w) * h * 4) << w << " x " << h;
  }
}

// ---------------------------------------------------------------------------
// The vector kernels against the scalar rules, bit for bit, on data full of
// the cases the rule branches on: zeros of both signs, equal neighbours,
// NaN and infinities.

namespace {

std::vector<double> AwkwardSamples(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  const double special[] = {0.0, -0.0, 1.0, 1.0, 255.0, 254.5, 0.5, -3.25, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> v(n);
  for (double &x : v) {
    unsigned pick = random() % 16;
    // Eleven of sixteen draws take a special value, with 1.0 listed twice to get more equal
    // neighbours. The others are whole numbers from -1000 to 1000 divided by 1, 2, 4 or 8, which
    // doubles hold exactly.
    x = pick < std::size(special) ? special[pick] : std::ldexp(double(int(random() % 2001) - 1000), -int(random() % 4));
  }
  return v;
}

// Bytes are compared because == would call -0 and +0 equal and a NaN different from itself.
bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<const THwlKernels *> KernelSets() {
  std::vector<const THwlKernels *> sets{&HwlBaseKernels()};
  // The AVX2 set is null where it cannot be used; the tests then cover the base set alone.
  if (HwlAvx2Kernels()) sets.push_back(HwlAvx2Kernels());
  return sets;
}

} // namespace

TEST(HwlKernels, SynthLineMatchesTheScalarRuleForEveryLength) {
  for (const THwlKernels *k : KernelSets())
    for (int m = 1; m <= 40; ++m)
      for (uint32_t seed = 0; seed < 20; ++seed) {
        std::vector<double> lo = AwkwardSamples(m, seed), hi = AwkwardSamples(m, seed + 1000);
        std::vector<double> expect(2 * m), got(2 * m);
        SynthesizeLine(lo.data(), hi.data(), m, expect.data());
        k->SynthLine(lo.data(), hi.data(), m, got.data());
        ASSERT_TRUE(SameBits(expect, got)) << k->Name << " m=" << m << " seed=" << seed;
      }
}

TEST(HwlKernels, VerticalRowsMatchTheScalarRule) {
  for (const THwlKernels *k : KernelSets())
    for (int w = 1; w <= 19; ++w)
      for (int edge = 0; edge < 4; ++edge)
        for (uint32_t seed = 0; seed < 10; ++seed) {
          std::vector<std::vector<double>> r;
          // Eight separate rows stand in for a pair and its neighbours. Seeds of seed * 8 + i keep
          // the rows of one round apart from those of the next.
          for (int i = 0; i < 8; ++i) r.push_back(AwkwardSamples(w, seed * 8 + i));
          // The two bits of edge give the four combinations of the flags, including a pair marked
          // both first and last.
          bool firstPair = edge & 1, lastPair = edge & 2;
          std::vector<double> e0(w), e1(w), g0(w), g1(w);
          for (int x = 0; x < w; ++x)
            hwl_rules::MiddlePair(r[0][x], r[1][x], r[2][x], r[3][x], r[4][x], r[5][x], r[6][x], r[7][x], firstPair,
                                  lastPair, e0[x], e1[x]);
          k->MiddleRow(r[0].data(), r[1].data(), r[2].data(), r[3].data(), r[4].data(), r[5].data(), r[6].data(),
                       r[7].data(), firstPair, lastPair, w, g0.data(), g1.data());
          ASSERT_TRUE(SameBits(e0, g0) && SameBits(e1, g1)) << k->Name << " w=" << w << " edge=" << edge;
          for (int x = 0; x < w; ++x) hwl_rules::HaarPair(r[0][x], r[1][x], e0[x], e1[x]);
          k->HaarRow(r[0].data(), r[1].data(), w, g0.data(), g1.data());
          ASSERT_TRUE(SameBits(e0, g0) && SameBits(e1, g1)) << k->Name << " Haar w=" << w;
        }
}

TEST(HwlKernels, ColourStoreMatchesTheScalarRule) {
  for (const THwlKernels *k : KernelSets())
    for (size_t n = 1; n <= 37; ++n) {
      std::vector<double> y = AwkwardSamples(n, 7 * n), u = AwkwardSamples(n, 7 * n + 1), v = AwkwardSamples(n, 7 * n + 2);
      for (size_t i = 0; i < n; i += 3) y[i] = 128 + 0.5 * double(i); // halves to round
      std::vector<uint8_t> expect(4 * n), got(4 * n, 0xAA);
      for (size_t i = 0; i < n; ++i) {
        double r, g, b;
        hwl_rules::Rgb(y[i], u[i], v[i], r, g, b);
        expect[4 * i] = hwl_rules::Byte(b);
        expect[4 * i + 1] = hwl_rules::Byte(g);
        // Pixels are compared as stored bytes, so here a NaN in the input has to reach the same
        // byte by both ways; its bit pattern does not matter.
        expect[4 * i + 2] = hwl_rules::Byte(r);
        expect[4 * i + 3] = 0;
      }
      k->StoreColour(y.data(), u.data(), v.data(), n, got.data());
      ASSERT_EQ(expect, got) << k->Name << " n=" << n;
    }
}

namespace {

// The decoder and the whole-plane reference give the same bytes: sizes with
// one, two and three pairs per column, odd inner sizes, pictures large enough
// to be cut into strips, streams that stop early, hostile divisors.
TEST(HwlDecode, DecoderMatchesTheWholePlaneSteps) {
  struct TCase {
    int W, H, L, Depth;
    size_t Symbols; // per channel; a long stream fills the picture
    double Odd;     // a divisor set into the tables (0, negative, tiny)
  };
  const TCase cases[] = {
      {2, 2, 0, 8, 10, 3.0},       {4, 2, 0, 24, 10, 2.0},     {2, 4, 0, 24, 10, -1.5},
      {6, 6, 1, 24, 100, 0.0},     {8, 8, 2, 8, 200, 1e-320},  {10, 6, 1, 24, 300, 4.0},
      {16, 16, 3, 24, 400, -2.0},  {64, 48, 2, 8, 5000, 5.0},  {30, 14, 1, 24, 900, 0.5},
      {1024, 512, 3, 24, 400000, 3.0}, {800, 608, 3, 8, 50000, 2.0}, {96, 64, 4, 24, 2500, 7.0},
  };
  std::mt19937 random(5);
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " L=" + std::to_string(c.L) + " depth " +
                 std::to_string(c.Depth));
    TStream st;
    st.Width = c.W;
    st.Height = c.H;
    st.Depth = c.Depth;
    st.Levels = c.L;
    const int channels = c.Depth == 8 ? 1 : 3;
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<double> table(c.L + 2);
      for (double &q : table) q = 1.0 + random() % 16;
      // One entry per channel, at a random place, gets the odd divisor, so it can hit a detail
      // level or the approximation. The rest are whole numbers from 1 to 16.
      table[random() % table.size()] = c.Odd;
      st.Tables.push_back(table);
      std::vector<uint8_t> sym(c.Symbols), val(c.Symbols);
      for (auto &s : sym) {
        // Mostly zeros and short runs, as the encoder writes them.
        int r = random() % 10;
        s = r < 4 ? 0 : r < 6 ? 1 : r < 8 ? 2 : 3;
      }
      for (auto &v : val) v = random() % 256;
      st.Symbols.push_back(sym);
      st.Values.push_back(val);
      // The second channel uses 3-bit values, so its value area does not line up with whole bytes
      // per value. Both decoders read the same string, which makes their results comparable
      // whatever the random values are.
      st.ValueWidths.push_back(ch == 1 ? 3 : 8);
    }
    const std::string data = st.Bytes();
    std::vector<uint8_t> got, expect;
    THwlHeader h1, h2;
    ASSERT_TRUE(DecodeHwl(got, h1, data, true));
    ASSERT_TRUE(DecodeHwlWholePlanes(expect, h2, data, true));
    EXPECT_TRUE(got == expect);
    // Cut short: what the string lacks is 0 on both ways.
    const std::string cut = data.substr(0, data.size() * 2 / 3);
    // The cut falls in different areas from case to case. The first stream has 36 + 16 + 3 + 10 =
    // 65 bytes and keeps 43, so it ends inside its divisors, while the long grey ones end inside
    // their values.
    ASSERT_TRUE(DecodeHwl(got, h1, cut, true));
    ASSERT_TRUE(DecodeHwlWholePlanes(expect, h2, cut, true));
    EXPECT_TRUE(got == expect);
  }
}

// A picture made by the encoder, colour and grey.
TEST(HwlDecode, EncodedPhotoMatchesTheWholePlaneSteps) {
  const int W = 800, H = 608;
  std::vector<uint32_t> photo(size_t(W) * H);
  std::vector<uint8_t> grey(photo.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Red stays within 28 to 228 and green within 38 to 218, so the shifts below cannot spill
      // into the next channel. Blue is a board of 64 x 48 cells, giving hard edges beside the
      // smooth waves.
      int r = 128 + int(100 * std::sin(x * 0.013) * std::cos(y * 0.021));
      int g = 128 + int(90 * std::sin((x + y) * 0.008));
      int b = ((x / 64 + y / 48) % 2) ? 200 : 60;
      photo[size_t(y) * W + x] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
      grey[size_t(y) * W + x] = uint8_t(g);
    }
  // The same call takes 32-bit words for the colour picture and bytes for the grey one; the grey
  // picture is the green wave alone.
  for (const std::string &data :
       {EncodeHwl(photo.data(), W, H, 3, HwlDefaultQuality), EncodeHwl(grey.data(), W, H, 5, HwlDefaultQuality)}) {
    std::vector<uint8_t> got, expect;
    THwlHeader h1, h2;
    ASSERT_TRUE(DecodeHwl(got, h1, data, true));
    ASSERT_TRUE(DecodeHwlWholePlanes(expect, h2, data, true));
    EXPECT_TRUE(got == expect);
  }
}

} // namespace

namespace {

// 16-bit coefficients times a factor, bit for bit the scalar product:
// negative and zero coefficients, factors that make -0, infinities and NaN.
TEST(HwlKernels, WidenMatchesTheScalarRule) {
  for (const THwlKernels *k : KernelSets())
    for (double f : {0.25, -3.0, 0.0, double(INFINITY), 1.0 / 3.0})
      for (size_t n = 0; n <= 37; ++n) {
        std::vector<int16_t> c(n);
        // Coefficients run from -255 to 255, with each third one set to 0. The zeros are what turn
        // a factor of -3 into -0 and an infinite factor into NaN; at i = 1 the value is 73 - 255 =
        // -182.
        for (size_t i = 0; i < n; ++i) c[i] = static_cast<int16_t>((int(i) * 73) % 511 - 255) * (i % 3 == 0 ? 0 : 1);
        std::vector<double> expect(n), got(n, 7.0);
        for (size_t i = 0; i < n; ++i) expect[i] = double(c[i]) * f;
        k->Widen(c.data(), n, f, got.data());
        // memcmp keeps -0 and NaN apart; empty vectors may have no storage.
        if (n > 0) {
          ASSERT_EQ(0, std::memcmp(expect.data(), got.data(), n * sizeof(double))) << k->Name << " n=" << n << " f=" << f;
        }
      }
}

} // namespace
