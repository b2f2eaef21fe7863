// HWL encoder. The decoder fixes the format; this side only has to produce
// streams it reads back well.
#include "animation/hwlencode.h"

#include "bookdata/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns grey or colour pixels into an HWL string. Each channel is padded to whole blocks,
// transformed in place, divided band by band and rewritten as zero runs and magnitudes; Assemble
// then joins header, divisor tables and packed areas. The band numbers of BandMap tie the steps
// together: divisors are chosen and applied by them, and the tables are written in their order.
// Colour takes the same path three times, as luma and two differences.
constexpr double S = HwlScale;

void CheckArguments(int width, int height, int levels, int quality) {
  // Must come first, because HwlPaddedSize shifts by levels + 1.
  if (levels < 0 || levels > HwlMaxLevels)
    throw ERangeError("HWL levels " + std::to_string(levels) + " outside 0.." + std::to_string(HwlMaxLevels));
  if (quality < 0 || quality > 100) throw ERangeError("HWL quality " + std::to_string(quality) + " outside 0..100");
  if (width < 0 || height < 0) throw ERangeError("negative picture size");
  // The limits apply to the padded size, which is what the 16-bit header fields store: width 65535
  // at level 0 pads to 65536 and is refused.
  int w = HwlPaddedSize(width, levels), h = HwlPaddedSize(height, levels);
  if (w > 65535 || h > 65535)
    throw ERangeError("picture " + std::to_string(w) + "x" + std::to_string(h) + " too large for HWL (65535 at most)");
  if (int64_t{w} * h > HwlMaxCoefficients)
    throw ERangeError("picture " + std::to_string(w) + "x" + std::to_string(h) + " has more than " +
                      std::to_string(HwlMaxCoefficients) + " pixels");
}

// The source plane of one channel, padded by edge replication.
template <typename Sample>
std::vector<double> PaddedPlane(int width, int height, int pw, int ph, Sample sample) {
  std::vector<double> plane(size_t(pw) * ph);
  for (int y = 0; y < ph; ++y) {
    // A zero width or height would give index -1 here; callers then pass pw = ph = 0, so neither
    // loop runs.
    int sy = std::min(y, height - 1);
    for (int x = 0; x < pw; ++x) plane[size_t(y) * pw + x] = sample(std::min(x, width - 1), sy);
  }
  return plane;
}

// Band of each coefficient position, in raster order: 0 ... levels for the
// details, levels + 1 for the approximation.
std::vector<uint8_t> BandMap(int width, int height, int levels) {
  std::vector<uint8_t> band(size_t(width) * height, static_cast<uint8_t>(levels + 1));
  for (int l = 0; l <= levels; ++l) {
    // Each pass marks the L-shaped area outside the top-left quarter, and the next pass works
    // inside that quarter. A 4 x 4 plane with levels = 1 gets twelve entries of band 0, three of
    // band 1 and one of band 2.
    int w = width >> l, h = height >> l, w2 = width >> (l + 1), h2 = height >> (l + 1);
    for (int y = 0; y < h; ++y)
      for (int x = y < h2 ? w2 : 0; x < w; ++x) band[size_t(y) * width + x] = static_cast<uint8_t>(l);
  }
  return band;
}

struct TCodedPlane {
  std::vector<double> Table;
  THwlChannelCode Code;
};

TCodedPlane CodePlane(std::vector<double> &plane, int width, int height, int levels, int quality) {
  std::vector<double> temp(plane.size());
  if (!plane.empty()) ForwardTransform(plane.data(), width, width, height, levels, temp.data());
  TCodedPlane coded;
  coded.Table = ChooseDivisors(plane.data(), width, height, levels, quality);
  std::vector<uint8_t> band = BandMap(width, height, levels);
  std::vector<int32_t> c(plane.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    double q = coded.Table[band[i]];
    double v = q == 0 ? 0.0 : std::nearbyint(plane[i] / q);
    // ChooseDivisors keeps the largest quotient of a band at about 255, so the clamp only holds
    // the result to the 8 bits a magnitude may take.
    c[i] = static_cast<int32_t>(std::clamp(v, -255.0, 255.0));
  }
  coded.Code = EncodeChannel(c);
  return coded;
}

void PutU16(std::string &s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutDouble(std::string &s, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

std::string Assemble(int width, int height, int levels, std::vector<TCodedPlane> &planes) {
  std::string out = "HWL";
  PutU16(out, static_cast<uint16_t>(width));
  PutU16(out, static_cast<uint16_t>(height));
  out.push_back(static_cast<char>(planes.size() == 3 ? 24 : 8));
  out.push_back(static_cast<char>(levels));
  // The fields follow the packed THwlHeader: three symbol counts, three value counts, three
  // widths. A grey picture writes zeros for the two channels it lacks.
  for (int c = 0; c < 3; ++c) PutU32(out, c < int(planes.size()) ? CheckedCast<uint32_t>(planes[c].Code.Symbols.size()) : 0);
  for (int c = 0; c < 3; ++c) PutU32(out, c < int(planes.size()) ? CheckedCast<uint32_t>(planes[c].Code.Values.size()) : 0);
  for (int c = 0; c < 3; ++c) out.push_back(static_cast<char>(c < int(planes.size()) ? planes[c].Code.Width : 0));
  // All tables come before any coefficient area; after them each channel has its symbols, then its
  // values.
  for (auto &p : planes)
    for (double q : p.Table) PutDouble(out, q);
  for (auto &p : planes) {
    out += PackSymbols(p.Code.Symbols);
    out += PackValues(p.Code.Values, p.Code.Width);
  }
  return out;
}

int BitsFor(int32_t v) {
  // The smallest b with v < 2^b, at most 8: 0 gives 0, 5 gives 3, 255 gives 8.
  int b = 0;
  while (b < 8 && (int32_t{1} << b) <= v) ++b;
  return b;
}

} // namespace

int HwlPaddedSize(int size, int levels) {
  int64_t block = int64_t{1} << (levels + 1);
  // Rounds up to a multiple of 2^(levels+1): 100 with levels = 2 becomes 104. The cap keeps the
  // cast in range, and CheckArguments then refuses so large a size.
  return static_cast<int>(std::min<int64_t>((size + block - 1) / block * block, std::numeric_limits<int>::max()));
}

void ForwardTransform(double *d, int stride, int w, int h, int level, double *temp) {
  int mw = w / 2, mh = h / 2;
  // Rows go into temp first, lows on the left and highs on the right, so the column pass can
  // overwrite d freely.
  for (int y = 0; y < 2 * mh; ++y) {
    const double *row = d + size_t(y) * stride;
    double *t = temp + size_t(y) * w;
    for (int j = 0; j < mw; ++j) {
      // Scaling by S on both sides makes HaarPair the inverse: 10 and 6 give about 11.31 and 2.83,
      // and (11.31 + 2.83) * S is 10 again.
      t[j] = (row[2 * j] + row[2 * j + 1]) * S;
      t[mw + j] = (row[2 * j] - row[2 * j + 1]) * S;
    }
  }
  for (int j = 0; j < mh; ++j) {
    const double *a = temp + size_t(2 * j) * w, *b = a + w;
    double *lo = d + size_t(j) * stride, *hi = d + size_t(mh + j) * stride;
    for (int x = 0; x < 2 * mw; ++x) {
      lo[x] = (a[x] + b[x]) * S;
      hi[x] = (a[x] - b[x]) * S;
    }
  }
  // Only the low-low quarter is split again, levels + 1 splits in all. This call has finished with
  // temp, so it can be reused.
  if (level > 0) ForwardTransform(d, stride, w / 2, h / 2, level - 1, temp);
}

std::vector<double> ChooseDivisors(const double *d, int width, int height, int levels, int quality) {
  std::vector<double> largest(levels + 2, 0.0);
  std::vector<uint8_t> band = BandMap(width, height, levels);
  for (size_t i = 0; i < band.size(); ++i) largest[band[i]] = std::max(largest[band[i]], std::fabs(d[i]));
  // The transform keeps energy, so one step everywhere balances the error;
  // the finest details are quantised somewhat harder, where the eye misses it.
  double step = 1.0 + (100 - quality) * 0.5;
  std::vector<double> table(levels + 2);
  for (int l = 0; l <= levels + 1; ++l) {
    double weight = l == 0 ? 1.5 : l == 1 ? 1.2 : 1.0;
    // At quality 80 step is 11, so the divisors start at 16 for band 0, 13 for band 1, 11 for
    // further details and 1 for the approximation.
    double q = l == levels + 1 ? 1.0 : 1.0 + (step - 1.0) * weight;
    // Magnitudes are stored in 8 bits: never let a band overflow them.
    q = std::max(q, largest[l] / 255.0);
    table[l] = q;
  }
  return table;
}

THwlChannelCode EncodeCoefficients(const std::vector<int32_t> &c, int b) {
  THwlChannelCode code;
  code.Width = b;
  // A run length has two bits in its second symbol and b bits in its value, hence 4 * 2^b at most.
  size_t longest = size_t{4} << b;
  for (size_t o = 0; o < c.size();) {
    if (c[o] != 0) {
      int32_t v = c[o++];
      uint32_t u = static_cast<uint32_t>(v < 0 ? -v : v);
      if (u >= (uint32_t{1} << b)) throw ERangeError("HWL magnitude " + std::to_string(u) + " does not fit " + std::to_string(b) + " bits");
      code.Symbols.push_back(v > 0 ? 2 : 3);
      code.Values.push_back(static_cast<uint8_t>(u));
      continue;
    }
    size_t run = 0;
    while (o + run < c.size() && c[o + run] == 0) ++run;
    o += run;
    while (run > 0) {
      // Single zero symbols cost 2 bits each, a run 4 + b bits.
      if (2 * run <= size_t(4 + b)) {
        code.Symbols.insert(code.Symbols.end(), run, 0);
        break;
      }
      size_t r = std::min(run, longest);
      code.Symbols.push_back(1);
      code.Symbols.push_back(static_cast<uint8_t>((r - 1) >> b));
      // With b = 3 a run of 20 stores 19 as symbol 2 and value 3, since 2 * 8 + 3 = 19. At b = 0
      // the value takes no bits but still counts in ValueCount.
      code.Values.push_back(static_cast<uint8_t>((r - 1) & ((size_t{1} << b) - 1)));
      run -= r;
    }
  }
  return code;
}

THwlChannelCode EncodeChannel(const std::vector<int32_t> &c) {
  int32_t largest = 0;
  for (int32_t v : c) largest = std::max(largest, v < 0 ? -v : v);
  THwlChannelCode best;
  uint64_t bestBytes = UINT64_MAX;
  // Wider values allow longer runs but make each value dearer, so every width that fits the
  // largest magnitude is tried; a tie keeps the narrower one.
  for (int b = BitsFor(largest); b <= 8; ++b) {
    THwlChannelCode code = EncodeCoefficients(c, b);
    uint64_t bytes = (code.Symbols.size() + 3) / 4 + (uint64_t(b) * code.Values.size() + 7) / 8;
    if (bytes < bestBytes) {
      bestBytes = bytes;
      best = std::move(code);
    }
  }
  return best;
}

std::string PackSymbols(const std::vector<uint8_t> &symbols) {
  std::string out((symbols.size() + 3) / 4, '\0');
  // Symbols 1, 2, 3 pack to 1 + (2 << 2) + (3 << 4) = 0x39.
  for (size_t i = 0; i < symbols.size(); ++i)
    out[i >> 2] = static_cast<char>(static_cast<uint8_t>(out[i >> 2]) | ((symbols[i] & 3) << ((i & 3) * 2)));
  return out;
}

std::string PackValues(const std::vector<uint8_t> &values, int b) {
  std::string out((uint64_t(b) * values.size() + 7) / 8, '\0');
  size_t bit = 0;
  // Values may straddle bytes; 5 and 3 at b = 3 give 5 + (3 << 3) = 0x1D. With b = 0 the string is
  // empty.
  for (uint8_t v : values)
    for (int t = 0; t < b; ++t, ++bit)
      if ((v >> t) & 1) out[bit >> 3] = static_cast<char>(static_cast<uint8_t>(out[bit >> 3]) | (1 << (bit & 7)));
  return out;
}

std::string EncodeHwl(const uint8_t *grey, int width, int height, int levels, int quality) {
  CheckArguments(width, height, levels, quality);
  int pw = HwlPaddedSize(width, levels), ph = HwlPaddedSize(height, levels);
  // An empty picture becomes 0 x 0, so no sample is read from it.
  if (width == 0 || height == 0) pw = ph = 0;
  std::vector<TCodedPlane> planes;
  std::vector<double> plane =
      PaddedPlane(width, height, pw, ph, [&](int x, int y) { return double(grey[size_t(y) * width + x]); });
  planes.push_back(CodePlane(plane, pw, ph, levels, quality));
  return Assemble(pw, ph, levels, planes);
}

std::string EncodeHwl(const uint32_t *pixels, int width, int height, int levels, int quality) {
  CheckArguments(width, height, levels, quality);
  int pw = HwlPaddedSize(width, levels), ph = HwlPaddedSize(height, levels);
  if (width == 0 || height == 0) pw = ph = 0;
  auto channel = [&](uint32_t p, int shift) { return double((p >> shift) & 0xFF); };
  // Luma and colour differences, the inverse of the decoder's ToRgb.
  auto luma = [&](int x, int y) {
    uint32_t p = pixels[size_t(y) * width + x];
    return 0.3 * channel(p, 16) + 0.59 * channel(p, 8) + 0.11 * channel(p, 0);
  };
  std::vector<double> y = PaddedPlane(width, height, pw, ph, luma);
  std::vector<double> u = PaddedPlane(width, height, pw, ph, [&](int x, int yy) {
    // Solves the decoder's b = y + 2.028398 * u for u; v below does the same for red.
    return (channel(pixels[size_t(yy) * width + x], 0) - luma(x, yy)) / 2.028398;
  });
  std::vector<double> v = PaddedPlane(width, height, pw, ph, [&](int x, int yy) {
    return (channel(pixels[size_t(yy) * width + x], 16) - luma(x, yy)) / 1.140251;
  });
  std::vector<TCodedPlane> planes;
  planes.push_back(CodePlane(y, pw, ph, levels, quality));
  planes.push_back(CodePlane(u, pw, ph, levels, quality));
  planes.push_back(CodePlane(v, pw, ph, levels, quality));
  return Assemble(pw, ph, levels, planes);
}
