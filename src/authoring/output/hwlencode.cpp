// HWL encoder. The decoder fixes the format; this side only has to produce
// streams it reads back well.
#include "authoring/output/hwlencode.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double S = HwlScale;

void CheckArguments(int width, int height, int levels, int quality) {
  if (levels < 0 || levels > HwlMaxLevels)
    throw ERangeError("HWL levels " + std::to_string(levels) + " outside 0.." + std::to_string(HwlMaxLevels));
  if (quality < 0 || quality > 100) throw ERangeError("HWL quality " + std::to_string(quality) + " outside 0..100");
  if (width < 0 || height < 0) throw ERangeError("negative picture size");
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

// Output k of the synthesis rule over sequences with stride st: the same
// operations as SynthesizeLine, one output at a time.
double SynthAt(const double *lo, const double *hi, ptrdiff_t st, int m, int k) {
  int i = k >> 1;
  double l = lo[i * st], h = hi[i * st];
  if (i == 0 || i == m - 1 || h != 0) return (k & 1) ? (l - h) * S : (l + h) * S;
  if (!(k & 1)) {
    bool down = hi[(i - 1) * st] == 0 && lo[(i + 1) * st] != l && (i == m - 2 || lo[(i + 1) * st] != lo[(i + 2) * st]);
    return down ? (0.8 * l + 0.2 * lo[(i - 1) * st]) * S : l * S;
  }
  bool up = hi[(i + 1) * st] == 0 && lo[(i - 1) * st] != l && (i == 1 || lo[(i - 1) * st] != lo[(i - 2) * st]);
  return up ? (0.8 * l + 0.2 * lo[(i + 1) * st]) * S : l * S;
}

// Whether output k takes the 0.8 / 0.2 form.
bool Smooths(const double *lo, const double *hi, ptrdiff_t st, int m, int k) {
  int i = k >> 1;
  double l = lo[i * st];
  if (i == 0 || i == m - 1 || hi[i * st] != 0) return false;
  if (!(k & 1)) return hi[(i - 1) * st] == 0 && lo[(i + 1) * st] != l && (i == m - 2 || lo[(i + 1) * st] != lo[(i + 2) * st]);
  return hi[(i + 1) * st] == 0 && lo[(i - 1) * st] != l && (i == 1 || lo[(i - 1) * st] != lo[(i - 2) * st]);
}

// One level of the decoder, simulated by the encoder. Where a detail rounds
// to zero among changing neighbours the decoder interpolates; across an edge
// that can be far worse than the zero meant. The coefficients behind such a
// zero are tried one step up and down and kept where they land closest to
// the target.
class TLevelRefiner {
public:
  TLevelRefiner(double *d, int32_t *c, int stride, int w, int h, const double *target, double factor, double step)
      : D(d), C(c), Stride(stride), Wd(w), Mw(w / 2), Mh(h / 2), Target(target), Factor(factor),
        Gain(0.5 * step * step), A(size_t(w) * h), RowTarget(size_t(w) * h) {
    // What the vertical synthesis should give: the rows of the target, analysed.
    for (int y = 0; y < 2 * Mh; ++y)
      for (int j = 0; j < Mw; ++j) {
        const double *row = target + size_t(y) * w;
        RowTarget[size_t(y) * w + j] = (row[2 * j] + row[2 * j + 1]) * S;
        RowTarget[size_t(y) * w + Mw + j] = (row[2 * j] - row[2 * j + 1]) * S;
      }
  }

  // Refines the level's details and leaves the reconstruction in D.
  void Run() {
    for (int x = 0; x < Wd; ++x)
      for (int y = 0; y < 2 * Mh; ++y) A[size_t(y) * Wd + x] = ColumnValue(x, y);
    // A change can switch the interpolation on next to it: repeat a few times.
    for (int pass = 0; pass < 4 && Factor != 0; ++pass) {
      bool changed = Mh >= 3 && RefineVertical();
      changed = (Mw >= 3 && RefineHorizontal()) || changed;
      if (!changed) break;
    }
    for (int y = 0; y < 2 * Mh; ++y) {
      const double *row = &A[size_t(y) * Wd];
      SynthesizeLine(row, row + Mw, Mw, D + size_t(y) * Stride);
    }
  }

private:
  double *D;
  int32_t *C;
  int Stride, Wd, Mw, Mh;
  const double *Target;
  double Factor, Gain;
  std::vector<double> A, RowTarget;

  static double Sq(double v) { return v * v; }

  // Cheap first looks, so that the exact trial runs only where a step can
  // pay off: the vertical pair 2i, 2i+1 of column x with plain Haar instead...
  bool VerticalWorthTrying(int i, int x) {
    size_t k0 = size_t(2 * i) * Wd + x, k1 = k0 + Wd;
    double now = Sq(A[k0] - RowTarget[k0]) + Sq(A[k1] - RowTarget[k1]);
    double l = At(i, x);
    double plus = Sq((l + Factor) * S - RowTarget[k0]) + Sq((l - Factor) * S - RowTarget[k1]);
    double minus = Sq((l - Factor) * S - RowTarget[k0]) + Sq((l + Factor) * S - RowTarget[k1]);
    return now - std::min(plus, minus) > Gain;
  }
  // ... and the horizontal pair 2j, 2j+1 of row y repeating its low value.
  bool HorizontalWorthTrying(int y, int j) {
    const double *row = &A[size_t(y) * Wd];
    const double *target = Target + size_t(y) * Wd;
    double a = RowValue(y, 2 * j), b = RowValue(y, 2 * j + 1), plain = row[j] * S;
    double now = Sq(a - target[2 * j]) + Sq(b - target[2 * j + 1]);
    return now - (Sq(plain - target[2 * j]) + Sq(plain - target[2 * j + 1])) > Gain;
  }

  double &At(int r, int x) { return D[size_t(r) * Stride + x]; }
  double ColumnValue(int x, int y) { return SynthAt(D + x, D + size_t(Mh) * Stride + x, Stride, Mh, y); }
  double RowValue(int y, int x) {
    const double *row = &A[size_t(y) * Wd];
    return SynthAt(row, row + Mw, 1, Mw, x);
  }

  // Rows of A that coefficient (r, x) reaches, and columns of the output that
  // a change in column x of A reaches.
  void Reach(int r, int x, int &y0, int &y1, int &x0, int &x1) const {
    int p0, p1;
    if (r < Mh) p0 = r - 2, p1 = r + 2;
    else p0 = r - Mh - 1, p1 = r - Mh + 1;
    y0 = std::max(0, 2 * p0), y1 = std::min(2 * Mh - 1, 2 * p1 + 1);
    if (x < Mw) p0 = x - 2, p1 = x + 2;
    else p0 = x - Mw - 1, p1 = x - Mw + 1;
    x0 = std::max(0, 2 * p0), x1 = std::min(2 * Mw - 1, 2 * p1 + 1);
  }

  double RegionError(int y0, int y1, int x0, int x1) {
    double sum = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        double e = RowValue(y, x) - Target[size_t(y) * Wd + x];
        sum += e * e;
      }
    return sum;
  }

  // Error of the region with coefficient (r, x) set to value; keeps the
  // change when keep is set.
  double TryValue(int r, int x, int value, bool keep) {
    int y0, y1, x0, x1;
    Reach(r, x, y0, y1, x0, x1);
    double old = At(r, x);
    double saved[12];
    for (int y = y0; y <= y1; ++y) saved[y - y0] = A[size_t(y) * Wd + x];
    At(r, x) = value * Factor;
    for (int y = y0; y <= y1; ++y) A[size_t(y) * Wd + x] = ColumnValue(x, y);
    double error = RegionError(y0, y1, x0, x1);
    if (keep) {
      C[size_t(r) * Stride + x] = value;
    } else {
      At(r, x) = old;
      for (int y = y0; y <= y1; ++y) A[size_t(y) * Wd + x] = saved[y - y0];
    }
    return error;
  }

  // Tries the coefficient one step up and one step down (a zero thus as +1
  // and -1); returns whether one was kept.
  bool Refine(int r, int x) {
    int c = C[size_t(r) * Stride + x];
    int y0, y1, x0, x1;
    Reach(r, x, y0, y1, x0, x1);
    double now = RegionError(y0, y1, x0, x1);
    double up = c < 255 ? TryValue(r, x, c + 1, false) : now;
    double down = c > -255 ? TryValue(r, x, c - 1, false) : now;
    if (std::min(up, down) >= now - Gain) return false;
    TryValue(r, x, up <= down ? c + 1 : c - 1, true);
    return true;
  }

  bool RefineVertical() {
    const double *lo = D, *hi = D + size_t(Mh) * Stride;
    bool changed = false;
    for (int x = 0; x < Wd; ++x)
      for (int i = 1; i < Mh - 1; ++i)
        if ((Smooths(lo + x, hi + x, Stride, Mh, 2 * i) || Smooths(lo + x, hi + x, Stride, Mh, 2 * i + 1)) &&
            VerticalWorthTrying(i, x))
          changed = Refine(Mh + i, x) || changed;
    return changed;
  }

  bool RefineHorizontal() {
    bool changed = false;
    for (int y = 0; y < 2 * Mh; ++y) {
      const double *row = &A[size_t(y) * Wd];
      for (int j = 1; j < Mw - 1; ++j)
        if ((Smooths(row, row + Mw, 1, Mw, 2 * j) || Smooths(row, row + Mw, 1, Mw, 2 * j + 1)) &&
            HorizontalWorthTrying(y, j))
          changed = Refine(y / 2, Mw + j) || Refine(Mh + y / 2, Mw + j) || changed;
    }
    return changed;
  }
};

TCodedPlane CodePlane(std::vector<double> &plane, int width, int height, int levels, int quality) {
  TCodedPlane coded;
  std::vector<double> temp(plane.size());
  // The approximation at each level is the target of that level's synthesis.
  std::vector<std::vector<double>> targets(levels + 1);
  for (int l = 0; l <= levels && !plane.empty(); ++l) {
    int w = width >> l, h = height >> l;
    targets[l].resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      std::copy_n(plane.data() + size_t(y) * width, w, targets[l].data() + size_t(y) * w);
    ForwardTransform(plane.data(), width, w, h, 0, temp.data());
  }
  coded.Table = ChooseDivisors(plane.data(), width, height, levels, quality);
  std::vector<uint8_t> band = BandMap(width, height, levels);
  std::vector<int32_t> c(plane.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    // The decoder divides by the table entry: it is the quantiser's scale.
    double v = std::nearbyint(plane[i] * coded.Table[band[i]]);
    c[i] = static_cast<int32_t>(std::clamp(v, -255.0, 255.0));
  }
  if (!plane.empty()) {
    // Closed loop, coarse to fine, on exactly the decoder's values.
    std::vector<double> d(c.begin(), c.end());
    Dequantize(d.data(), width, height, levels, coded.Table.data());
    for (int l = levels; l >= 0; --l) {
      double q = coded.Table[l];
      TLevelRefiner(d.data(), c.data(), width, width >> l, height >> l, targets[l].data(), q == 0 ? 0.0 : 1.0 / q,
                    q == 0 ? 0.0 : 1.0 / q)
          .Run();
    }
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
  for (int c = 0; c < 3; ++c) PutU32(out, c < int(planes.size()) ? CheckedCast<uint32_t>(planes[c].Code.Symbols.size()) : 0);
  for (int c = 0; c < 3; ++c) PutU32(out, c < int(planes.size()) ? CheckedCast<uint32_t>(planes[c].Code.Values.size()) : 0);
  for (int c = 0; c < 3; ++c) out.push_back(static_cast<char>(c < int(planes.size()) ? planes[c].Code.Width : 0));
  for (auto &p : planes)
    for (double q : p.Table) PutDouble(out, q);
  for (auto &p : planes) {
    out += PackSymbols(p.Code.Symbols);
    out += PackValues(p.Code.Values, p.Code.Width);
  }
  return out;
}

int BitsFor(int32_t v) {
  int b = 0;
  while (b < 8 && (int32_t{1} << b) <= v) ++b;
  return b;
}

} // namespace

int HwlPaddedSize(int size, int levels) {
  int64_t block = int64_t{1} << (levels + 1);
  return static_cast<int>(std::min<int64_t>((size + block - 1) / block * block, std::numeric_limits<int>::max()));
}

void ForwardTransform(double *d, int stride, int w, int h, int level, double *temp) {
  int mw = w / 2, mh = h / 2;
  for (int y = 0; y < 2 * mh; ++y) {
    const double *row = d + size_t(y) * stride;
    double *t = temp + size_t(y) * w;
    for (int j = 0; j < mw; ++j) {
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
    double q = l == levels + 1 ? 1.0 : 1.0 + (step - 1.0) * weight;
    // Magnitudes are stored in 8 bits: never let a band overflow them.
    q = std::max(q, largest[l] / 255.0);
    table[l] = 1.0 / q;
  }
  return table;
}

THwlChannelCode EncodeCoefficients(const std::vector<int32_t> &c, int b) {
  THwlChannelCode code;
  code.Width = b;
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
  for (size_t i = 0; i < symbols.size(); ++i)
    out[i >> 2] = static_cast<char>(static_cast<uint8_t>(out[i >> 2]) | ((symbols[i] & 3) << ((i & 3) * 2)));
  return out;
}

std::string PackValues(const std::vector<uint8_t> &values, int b) {
  std::string out((uint64_t(b) * values.size() + 7) / 8, '\0');
  size_t bit = 0;
  for (uint8_t v : values)
    for (int t = 0; t < b; ++t, ++bit)
      if ((v >> t) & 1) out[bit >> 3] = static_cast<char>(static_cast<uint8_t>(out[bit >> 3]) | (1 << (bit & 7)));
  return out;
}

std::string EncodeHwl(const uint8_t *grey, int width, int height, int levels, int quality) {
  CheckArguments(width, height, levels, quality);
  int pw = HwlPaddedSize(width, levels), ph = HwlPaddedSize(height, levels);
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
