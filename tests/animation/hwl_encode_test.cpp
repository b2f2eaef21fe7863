// HWL encoder: transform, symbol coding, padding and round trips through the
// decoder.
#include "animation/hwl.h"
#include "authoring/output/hwlencode.h"
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// A picture with what photographs and book art have: smooth gradients, hard
// edges, flat areas and some noise.
std::vector<uint32_t> TestPicture(int w, int h, unsigned seed = 1) {
  // The seed is fixed and mt19937 yields the same sequence on every platform, so the sizes and
  // PSNR limits tested below always meet the same picture.
  std::mt19937 random(seed);
  std::vector<uint32_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = 128 + int(100 * std::sin(x * 0.05) * std::cos(y * 0.03));
      // The ramp reaches 255 at the last column; max() keeps a picture one pixel wide from
      // dividing by zero.
      int g = (x * 255) / std::max(1, w - 1);
      int b = (x / 16 + y / 16) % 2 ? 230 : 20;
      if (x > w / 2 && y > h / 2) r = g = b = 250; // flat area
      // One noise value from -4 to 4 is shared by the three channels of a pixel, so it moves
      // brightness rather than hue. The flat area gets it too and varies from 246 to 254. The
      // clamp matters at the ends of the green ramp, where 0 - 4 would wrap.
      int n = int(random() % 9) - 4;
      auto c = [&](int v) { return uint32_t(std::clamp(v + n, 0, 255)); };
      p[size_t(y) * w + x] = (c(r) << 16) | (c(g) << 8) | c(b);
    }
  return p;
}

// Averages green and blue and ignores red. Each half is truncated before the sum, so the result
// peaks at 127 + 127 = 254.
std::vector<uint8_t> GreyOf(const std::vector<uint32_t> &p) {
  std::vector<uint8_t> g(p.size());
  for (size_t i = 0; i < p.size(); ++i) g[i] = static_cast<uint8_t>(((p[i] >> 8) & 0xFF) / 2 + (p[i] & 0xFF) / 2);
  return g;
}

// PSNR over the w x h top-left block of a decoded picture of stride dw.
double Psnr(const std::vector<double> &a, const std::vector<double> &b) {
  double sum = 0;
  // The length of a decides what is compared: b must be at least as long, and anything beyond that
  // in b is ignored.
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 99.0;
  // A mean squared error of 1 gives about 48.1 dB, and the 40 dB asked for below allows about 6.5.
  return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// Splits each pixel into red, green and blue in that order. The top byte is dropped, so it never
// counts towards a PSNR.
std::vector<double> Samples(const std::vector<uint32_t> &p) {
  std::vector<double> s;
  for (uint32_t v : p)
    for (int k = 16; k >= 0; k -= 8) s.push_back((v >> k) & 0xFF);
  return s;
}

std::vector<uint32_t> Words(const std::vector<uint8_t> &bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  // Bytes are read lowest first: 99 66 33 00 becomes 0x00336699. The last byte is widened before
  // its shift so that it cannot run into the sign bit of an int.
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) | (uint32_t(bytes[4 * i + 3]) << 24);
  return w;
}

} // namespace

TEST(HwlForward, AnalysisThenSynthesisIsIdentityWhenNoDetailIsZero) {
  const int W = 16, H = 16, L = 3;
  std::mt19937 random(5);
  std::vector<double> d(W * H);
  // Distinct odd steps keep every detail non-zero, so the plain Haar rule applies.
  for (auto &v : d) v = double(random() % 1000) + 0.37;
  // Both transforms work in place, so the input has to be copied before the first call.
  std::vector<double> orig = d, temp(d.size());
  ForwardTransform(d.data(), W, W, H, L, temp.data());
  InverseTransform(d.data(), W, W, H, L, temp.data());
  for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], orig[i], 1e-9) << i;
}

TEST(HwlForward, ApproximationBandHoldsTheScaledMean) {
  const int W = 8, H = 8, L = 2; // one approximation coefficient
  std::vector<double> d(W * H, 10.0), temp(d.size());
  ForwardTransform(d.data(), W, W, H, L, temp.data());
  // L = 2 halves the 8 x 8 block three times, down to a single coefficient: 10, 20, 40, 80.
  EXPECT_NEAR(d[0], 10.0 * 8, 1e-9); // every level doubles it
  for (size_t i = 1; i < d.size(); ++i) EXPECT_NEAR(d[i], 0.0, 1e-12) << i;
}

TEST(HwlSymbols, CoefficientsRoundTripAtEveryWidth) {
  std::mt19937 random(11);
  // Runs around every boundary: 1, 2, 4*2^b - 1, 4*2^b, 4*2^b + 1 and long ones.
  for (int b = 0; b <= 8; ++b) {
    SCOPED_TRACE("width " + std::to_string(b));
    std::vector<int32_t> c;
    int longest = 4 << b;
    for (int run : {1, 2, 3, 5, longest - 1, longest, longest + 1, 3 * longest + 2}) {
      c.insert(c.end(), run, 0);
      int limit = (1 << b) - 1;
      // Width 3 gives magnitudes 1 to 7 with either sign. Width 0 can hold only zero, and testing
      // for it first also avoids a modulo by zero.
      c.push_back(limit == 0 ? 0 : (int(random() % limit) + 1) * (random() % 2 ? 1 : -1));
    }
    c.insert(c.end(), 7, 0); // trailing zeros
    THwlChannelCode code = EncodeCoefficients(c, b);
    EXPECT_EQ(code.Width, b);
    EXPECT_LE(c.size(), HwlMaxCoverage(code.Symbols.size(), b));
    // The filler 99 exposes positions the decoder fails to write, above all inside zero runs.
    std::vector<double> out(c.size(), 99);
    DecodeCoefficients(code.Symbols.data(), code.Symbols.size(), code.Values.data(), code.Values.size(), b, out.data(),
                       out.size());
    for (size_t i = 0; i < c.size(); ++i) ASSERT_EQ(out[i], double(c[i])) << i;
  }
}

TEST(HwlSymbols, MagnitudeTooWideForTheWidthIsRefused) {
  // Three bits hold magnitudes up to 7, so 8 is the first one refused.
  EXPECT_THROW(EncodeCoefficients({0, 8}, 3), ERangeError);
  EXPECT_NO_THROW(EncodeCoefficients({0, 7, -7}, 3));
}

TEST(HwlSymbols, ChannelPicksTheShortestWidth) {
  // Long zero runs favour a wide value, small magnitudes a narrow one.
  std::vector<int32_t> sparse(5000, 0);
  sparse[4000] = 1;
  EXPECT_EQ(EncodeChannel(sparse).Width, 8);
  std::vector<int32_t> dense(5000, 1);
  EXPECT_EQ(EncodeChannel(dense).Width, 1);
  std::vector<int32_t> zero(64, 0);
  THwlChannelCode z = EncodeChannel(zero);
  // This is the packed size in bytes: four symbols to a byte, then Width bits per value, each part
  // rounded up. Five symbols take 2 bytes, and three values of width 3 also take 2.
  EXPECT_LE((z.Symbols.size() + 3) / 4 + (z.Width * z.Values.size() + 7) / 8, 2u);
}

TEST(HwlEncode, StreamLengthMatchesItsHeader) {
  auto pic = TestPicture(64, 32);
  for (bool colour : {false, true}) {
    // The pointer type selects the colour or the grey overload. The temporary from GreyOf lives
    // until the end of the statement, long enough for the call.
    std::string data = colour ? EncodeHwl(pic.data(), 64, 32, 3, 80) : EncodeHwl(GreyOf(pic).data(), 64, 32, 3, 80);
    THwlHeader h;
    std::memcpy(&h, data.data(), sizeof h);
    EXPECT_EQ(CheckHwlHeader(h), colour ? 3 : 1);
    // No byte beyond what the header announces, and none missing.
    EXPECT_EQ(HwlAnnouncedLength(h), data.size());
    EXPECT_EQ(h.Depth, colour ? 24 : 8);
    EXPECT_EQ(h.Levels, 3);
  }
}

TEST(HwlEncode, FinestQualityRoundTrip) {
  const int W = 128, H = 96;
  auto pic = TestPicture(W, H);
  auto grey = GreyOf(pic);
  // Five levels need blocks of 64. The width of 128 already fits, so rows keep their stride; the
  // rows added below 96 lie past the end of the original samples, where Psnr does not look.
  for (int levels : {0, 3, 5}) {
    SCOPED_TRACE("levels " + std::to_string(levels));
    std::vector<uint8_t> out;
    THwlHeader h;
    ASSERT_TRUE(DecodeHwl(out, h, EncodeHwl(pic.data(), W, H, levels, 100), true));
    double colour = Psnr(Samples(pic), Samples(Words(out)));
    ASSERT_TRUE(DecodeHwl(out, h, EncodeHwl(grey.data(), W, H, levels, 100), true));
    std::vector<double> a(grey.begin(), grey.end()), b(out.begin(), out.end());
    double g = Psnr(a, b);
    std::printf("HWL quality 100, L = %d: colour PSNR %.2f dB, grey PSNR %.2f dB\n", levels, colour, g);
    RecordProperty("psnr_colour_L" + std::to_string(levels), std::to_string(colour));
    RecordProperty("psnr_grey_L" + std::to_string(levels), std::to_string(g));
    EXPECT_GT(colour, 40.0);
    EXPECT_GT(g, 40.0);
  }
}

TEST(HwlEncode, LowerQualityIsSmallerAndStillRecognisable) {
  const int W = 128, H = 96;
  auto pic = TestPicture(W, H);
  // These starting values let the first quality pass; each later one is measured against its
  // predecessor.
  size_t last = SIZE_MAX;
  double lastPsnr = 1000;
  for (int q : {100, 85, 50, 0}) {
    std::string data = EncodeHwl(pic.data(), W, H, 3, q);
    std::vector<uint8_t> out;
    THwlHeader h;
    ASSERT_TRUE(DecodeHwl(out, h, data, true));
    double p = Psnr(Samples(pic), Samples(Words(out)));
    EXPECT_LT(data.size(), last) << "quality " << q;
    EXPECT_LT(p, lastPsnr + 0.01) << "quality " << q;
    // 18 dB corresponds to a root mean square error of about 32 steps out of 255.
    EXPECT_GT(p, 18.0) << "quality " << q;
    last = data.size();
    lastPsnr = p;
  }
}

TEST(HwlEncode, OddSizesArePaddedByRepeatingTheEdge) {
  const int W = 100, H = 75, L = 3; // block 16: stored as 112 x 80
  EXPECT_EQ(HwlPaddedSize(W, L), 112);
  EXPECT_EQ(HwlPaddedSize(H, L), 80);
  EXPECT_EQ(HwlPaddedSize(96, L), 96);
  std::vector<uint8_t> grey(W * H);
  // The step at column 50 falls inside the block of columns 48 to 63, so the edge has to survive
  // as detail coefficients.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) grey[y * W + x] = static_cast<uint8_t>(x < 50 ? 40 : 200);
  std::vector<uint8_t> out;
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, EncodeHwl(grey.data(), W, H, L, 100), true));
  ASSERT_EQ(+h.Width, 112);
  ASSERT_EQ(+h.Height, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 112; ++x) {
      int expect = x < 50 ? 40 : 200; // columns past 99 repeat column 99, rows past 74 row 74
      ASSERT_NEAR(out[y * 112 + x], expect, 2) << x << "," << y;
    }
}

TEST(HwlEncode, FlatColourIsExactAndTiny) {
  std::vector<uint32_t> pic(64 * 64, 0x00336699);
  std::string data = EncodeHwl(pic.data(), 64, 64, 3, 85);
  EXPECT_LT(data.size(), 300u); // raw: 16384 bytes
  std::vector<uint8_t> out;
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, data, true));
  for (uint32_t w : Words(out)) ASSERT_NEAR(int(w & 0xFF), 0x99, 1);
  for (uint32_t w : Words(out)) ASSERT_NEAR(int((w >> 16) & 0xFF), 0x33, 1);
}

TEST(HwlEncode, BadArgumentsAreRefused) {
  // Sixteen bytes cover only the 4 x 4 calls. The huge sizes reuse the same buffer, so they must
  // be refused before any pixel is read.
  std::vector<uint8_t> grey(16, 0);
  EXPECT_THROW(EncodeHwl(grey.data(), 4, 4, 17, 50), ERangeError);
  EXPECT_THROW(EncodeHwl(grey.data(), 4, 4, -1, 50), ERangeError);
  EXPECT_THROW(EncodeHwl(grey.data(), 4, 4, 1, 101), ERangeError);
  EXPECT_THROW(EncodeHwl(grey.data(), 4, 4, 1, -1), ERangeError);
  EXPECT_THROW(EncodeHwl(grey.data(), 70000, 1, 0, 50), ERangeError); // wider than the u16 field
  EXPECT_THROW(EncodeHwl(grey.data(), 65535, 65535, 0, 50), ERangeError); // padded past 65535
  // Each side fits its field here, but the product is 400 million pixels.
  EXPECT_THROW(EncodeHwl(grey.data(), 20000, 20000, 0, 50), ERangeError); // more pixels than a channel may hold
}

TEST(HwlEncode, EmptyPicture) {
  // The cast is needed because a bare nullptr would match both overloads.
  std::string data = EncodeHwl(static_cast<const uint8_t *>(nullptr), 0, 0, 2, 50);
  // Starting with one byte shows that decoding an empty picture clears the output rather than
  // leaving it alone.
  std::vector<uint8_t> out = {1};
  THwlHeader h;
  ASSERT_TRUE(DecodeHwl(out, h, data, true));
  EXPECT_EQ(+h.Width, 0);
  EXPECT_TRUE(out.empty());
}
