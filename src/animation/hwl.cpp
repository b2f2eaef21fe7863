// HWL decoder. Every product and sum is one IEEE double operation in the
// order written; the build disables contraction and x87 arithmetic so that
// native and i686 builds produce the same bytes.
#include "animation/hwl.h"
#include "animation/hwl_kernels.h"
#include "animation/hwl_rules.h"

#include "base/bigblock.h"
#include "base/errors.h"
#include "base/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

using namespace hwl_rules;

namespace {

int ChannelsOf(uint8_t depth) { return depth == 8 ? 1 : depth == 24 ? 3 : 0; }

uint64_t SymbolBytes(uint64_t n) { return (n + 3) / 4; }
uint64_t ValueBytes(uint64_t m, int b) { return (static_cast<uint64_t>(b) * m + 7) / 8; }

// Byte counts are signed 32-bit in the streams.
uint64_t Fit32(uint64_t bytes, const char *what) {
  if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    throw EOverflowError(std::string("HWL ") + what + " of " + std::to_string(bytes) + " bytes");
  return bytes;
}

// The factor of a band; a divisor of 0 clears it.
double Factor(double q) { return q == 0 ? 0.0 : 1.0 / q; }

// Rows below this many samples are not worth a worker, and pictures below
// ParallelPicture samples are decoded on the calling thread alone: workers
// cost memory and start-up that small pictures do not repay.
constexpr size_t ParallelGrain = 16384;
constexpr size_t ParallelPicture = 262144;

// The channels of a picture, side by side only when it is large enough.
template <typename Job> void Channels(int channels, size_t samples, Job job) {
  if (samples < ParallelPicture) {
    for (size_t c = 0; c < size_t(channels); ++c) job(c);
  } else {
    ParallelFor(static_cast<size_t>(channels), job);
  }
}

template <typename Job> void Rows(size_t rows, size_t samples, Job job) {
  if (samples < ParallelPicture)
    job(size_t{0}, rows);
  else
    ParallelRows(rows, ParallelGrain / std::max<size_t>(1, samples / std::max<size_t>(1, rows)), job);
}

// Vertical synthesis of the w columns of the stride array d (low rows 0 ...
// m-1, high rows m ... 2m-1) into rows 0 ... 2m-1 of out (stride w). Row by
// row rather than column by column so that memory is walked in order; each
// sample sees exactly the operations of the one-dimensional rule.
void VerticalPass(const double *d, int stride, int w, int m, double *out) {
  const THwlKernels &k = HwlKernels();
  Rows(static_cast<size_t>(m), static_cast<size_t>(m) * 2 * static_cast<size_t>(w), [&](size_t first, size_t end) {
    for (int i = static_cast<int>(first); i < static_cast<int>(end); ++i) {
      const double *lo = d + static_cast<size_t>(i) * stride;
      const double *hi = d + static_cast<size_t>(m + i) * stride;
      double *o0 = out + static_cast<size_t>(2 * i) * w;
      double *o1 = o0 + w;
      if (i == 0 || i == m - 1) {
        k.HaarRow(lo, hi, w, o0, o1);
        continue;
      }
      const double *lp = lo - stride, *ln = lo + stride;
      const double *hp = hi - stride, *hn = hi + stride;
      bool firstPair = i == 1, lastPair = i == m - 2;
      const double *lpp = firstPair ? lp : lo - 2 * static_cast<size_t>(stride);
      const double *lnn = lastPair ? ln : lo + 2 * static_cast<size_t>(stride);
      k.MiddleRow(lo, hi, lp, ln, lpp, lnn, hp, hn, firstPair, lastPair, w, o0, o1);
    }
  });
}

} // namespace

uint64_t HwlMaxCoverage(uint64_t n, int b) { return (n / 2) * (uint64_t{4} << b) + (n % 2); }

uint64_t HwlAnnouncedLength(const THwlHeader &header) {
  int channels = ChannelsOf(header.Depth);
  uint64_t total = sizeof(THwlHeader) + static_cast<uint64_t>(channels) * (header.Levels + 2) * 8;
  for (int c = 0; c < channels; ++c) {
    total += Fit32(SymbolBytes(header.SymbolCount[c]), "symbol area");
    total += Fit32(ValueBytes(header.ValueCount[c], header.ValueWidth[c]), "value area");
    Fit32(total, "stream");
  }
  return total;
}

int CheckHwlHeader(const THwlHeader &header) {
  if (std::memcmp(header.Magic, "HWL", 3) != 0) throw ERangeError("not HWL data (no \"HWL\" mark)");
  int channels = ChannelsOf(header.Depth);
  if (channels == 0) return 0;
  if (header.Levels > HwlMaxLevels)
    throw ERangeError("HWL levels " + std::to_string(header.Levels) + " above " + std::to_string(HwlMaxLevels));
  uint64_t count = uint64_t{header.Width} * header.Height;
  if (count > static_cast<uint64_t>(HwlMaxCoefficients))
    throw ERangeError("HWL channel of " + std::to_string(count) + " coefficients");
  Fit32(count * (channels == 3 ? 4 : 1), "output");

  for (int c = 0; c < channels; ++c)
    if (header.ValueWidth[c] > 8) throw ERangeError("HWL value width " + std::to_string(header.ValueWidth[c]) + " above 8");
  HwlAnnouncedLength(header);
  return channels;
}

void UnpackSymbols(const uint8_t *area, size_t n, uint8_t *out) {
  for (size_t i = 0; i < n; ++i) out[i] = (area[i >> 2] >> ((i & 3) * 2)) & 3;
}

void UnpackValues(const uint8_t *area, size_t m, int b, uint8_t *out) {
  if (m == 0) return;
  if (b == 8) {
    std::memcpy(out, area, m);
    return;
  }
  uint32_t mask = (1u << b) - 1;
  size_t bit = 0;
  for (size_t i = 0; i < m; ++i, bit += b) {
    if (b == 0) {
      out[i] = 0;
      continue;
    }
    size_t byte = bit >> 3;
    uint32_t word = area[byte];
    // A value of up to 7 bits spans at most two bytes; the second exists
    // only when the value crosses into it.
    if ((bit & 7) + b > 8) word |= uint32_t{area[byte + 1]} << 8;
    out[i] = static_cast<uint8_t>((word >> (bit & 7)) & mask);
  }
}

size_t DecodeCoefficients(const uint8_t *sym, size_t n, const uint8_t *val, size_t m, int b, double *c, size_t count) {
  size_t p = 0, v = 0, o = 0;
  while (o < count && p < n) {
    uint8_t s = sym[p];
    if (s == 0) {
      c[o++] = 0;
    } else if (s == 1) {
      if (p + 1 >= n || v >= m) break;
      uint64_t run = (uint64_t{sym[++p]} << b) + val[v++] + 1;
      size_t end = run >= count - o ? count : o + static_cast<size_t>(run);
      std::fill(c + o, c + end, 0.0);
      o = end;
    } else {
      if (v >= m) break;
      double u = val[v++];
      c[o++] = s == 2 ? u : -u;
    }
    ++p;
  }
  return o;
}

void Dequantize(double *d, int width, int height, int levels, const double *table) {
  const THwlKernels &k = HwlKernels();
  for (int l = 0; l <= levels; ++l) {
    double f = Factor(table[l]);
    int w = width >> l, h = height >> l, w2 = width >> (l + 1), h2 = height >> (l + 1);
    for (int y = 0; y < h; ++y) {
      double *row = d + static_cast<size_t>(y) * width;
      int x = y < h2 ? w2 : 0;
      if (x < w) k.Scale(row + x, static_cast<size_t>(w - x), f);
    }
  }
  double f = Factor(table[levels + 1]);
  int w = width >> (levels + 1), h = height >> (levels + 1);
  for (int y = 0; y < h && w > 0; ++y) k.Scale(d + static_cast<size_t>(y) * width, static_cast<size_t>(w), f);
}

namespace {

// The band factors of one row of the coefficient array, as runs of columns.
struct TRowBands {
  int Count = 0;
  int End[HwlMaxLevels + 2] = {};
  double Factor[HwlMaxLevels + 2] = {};
};

// Row y lies in the top-left quarter of levels 0 ... k-1; its columns below
// W >> k take entry k of the table (the approximation when k = L + 1), and
// for l = k-1 ... 0 the columns W >> (l+1) ... (W >> l) - 1 take entry l:
// the regions Dequantize walks, in raster order.
TRowBands BandsOfRow(int y, int width, int height, int levels, const double *table) {
  int k = 0;
  while (k <= levels && y < (height >> (k + 1))) ++k;
  TRowBands r;
  auto add = [&](int end, int entry) {
    if (end > (r.Count ? r.End[r.Count - 1] : 0)) {
      r.End[r.Count] = end;
      r.Factor[r.Count] = Factor(table[entry]);
      r.Count++;
    }
  };
  add(width >> k, k);
  for (int l = k - 1; l >= 0; --l) add(width >> l, l);
  return r;
}

// Writes coefficients in raster order, each multiplied by its band's factor.
class TBandWriter {
public:
  TBandWriter(double *d, int width, int height, int levels, const double *table)
      : D(d), Width(width), Height(width > 0 ? height : 0), Levels(levels), Table(table) {
    if (Height > 0) EnterRow();
  }
  bool Full() const { return Row >= Height; }
  void Put(double c) {
    D[Pos++] = c * F;
    if (Pos == SegmentEnd) NextSegment();
  }
  // n zero coefficients, cut at the end of the array.
  void Zeros(uint64_t n) {
    while (n > 0 && Row < Height) {
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, SegmentEnd - Pos));
      std::fill(D + Pos, D + Pos + k, Z);
      Pos += k;
      n -= k;
      if (Pos == SegmentEnd) NextSegment();
    }
  }

private:
  void EnterRow() {
    Bands = BandsOfRow(Row, Width, Height, Levels, Table);
    Segment = 0;
    EnterSegment();
  }
  void EnterSegment() {
    SegmentEnd = RowStart + static_cast<size_t>(Bands.End[Segment]);
    F = Bands.Factor[Segment];
    Z = 0.0 * F; // what Dequantize makes of a zero: -0 or NaN for some factors
  }
  void NextSegment() {
    if (++Segment < Bands.Count) {
      EnterSegment();
      return;
    }
    RowStart += static_cast<size_t>(Width);
    if (++Row < Height) EnterRow();
  }

  double *D;
  int Width, Height, Levels;
  const double *Table;
  int Row = 0, Segment = 0;
  size_t Pos = 0, RowStart = 0, SegmentEnd = 0;
  double F = 0, Z = 0;
  TRowBands Bands;
};

} // namespace

void DecodeDequantized(const uint8_t *sym, size_t n, const uint8_t *val, size_t m, int b, double *d, int width,
                       int height, int levels, const double *table) {
  TBandWriter out(d, width, height, levels, table);
  size_t p = 0, v = 0;
  while (!out.Full() && p < n) {
    uint8_t s = sym[p];
    if (s == 0) {
      out.Put(0.0);
    } else if (s == 1) {
      if (p + 1 >= n || v >= m) break;
      out.Zeros((uint64_t{sym[++p]} << b) + val[v++] + 1);
    } else {
      if (v >= m) break;
      double u = val[v++];
      out.Put(s == 2 ? u : -u);
    }
    ++p;
  }
  out.Zeros(UINT64_MAX);
}

void SynthesizeLine(const double *lo, const double *hi, int m, double *out) {
  if (m <= 0) return;
  HaarPair(lo[0], hi[0], out[0], out[1]);
  if (m == 1) return;
  for (int i = 1; i < m - 1; ++i) {
    bool firstPair = i == 1, lastPair = i == m - 2;
    MiddlePair(lo[i], hi[i], lo[i - 1], lo[i + 1], lo[firstPair ? i - 1 : i - 2], lo[lastPair ? i + 1 : i + 2],
               hi[i - 1], hi[i + 1], firstPair, lastPair, out[2 * i], out[2 * i + 1]);
  }
  HaarPair(lo[m - 1], hi[m - 1], out[2 * m - 2], out[2 * m - 1]);
}

void InverseTransform(double *d, int stride, int w, int h, int level, double *temp) {
  if (level > 0) InverseTransform(d, stride, w / 2, h / 2, level - 1, temp);
  int mw = w / 2, mh = h / 2;
  // Columns into temp (stride w), then rows of temp back into d: one
  // temporary for every level, and the result lands where the next level
  // expects its approximation.
  int rows = 2 * mh;
  if (mh > 0) {
    VerticalPass(d, stride, w, mh, temp);
  } else {
    // A single row has no vertical pair; it goes on to the rows unchanged.
    rows = h;
    for (int y = 0; y < rows; ++y) std::copy(d + static_cast<size_t>(y) * stride, d + static_cast<size_t>(y) * stride + w, temp);
  }
  const THwlKernels &k = HwlKernels();
  Rows(static_cast<size_t>(rows), static_cast<size_t>(rows) * static_cast<size_t>(w), [&](size_t first, size_t end) {
    for (int y = static_cast<int>(first); y < static_cast<int>(end); ++y) {
      const double *row = temp + static_cast<size_t>(y) * w;
      double *out = d + static_cast<size_t>(y) * stride;
      if (mw > 0)
        k.SynthLine(row, row + mw, mw, out);
      else
        std::copy(row, row + w, out);
      // Sizes that are not a multiple of 2^(L+1) leave one column and one row
      // that no pair writes; they repeat their neighbour instead of showing a
      // raw detail coefficient.
      if (mw > 0 && (w & 1)) out[w - 1] = out[w - 2];
    }
  });
  if (mh > 0 && (h & 1))
    std::copy(d + static_cast<size_t>(h - 2) * stride, d + static_cast<size_t>(h - 2) * stride + w,
              d + static_cast<size_t>(h - 1) * stride);
}

void ToRgb(double y, double u, double v, double &r, double &g, double &b) { Rgb(y, u, v, r, g, b); }

uint8_t StoreByte(double x) { return Byte(x); }

void StoreGrey(const double *plane, size_t count, uint8_t *out) {
  for (size_t i = 0; i < count; ++i) out[i] = Byte(plane[i]);
}

void StoreColour(const double *y, const double *u, const double *v, size_t count, uint8_t *out) {
  const THwlKernels &k = HwlKernels();
  Rows(count, count, [&](size_t first, size_t end) {
    k.StoreColour(y + first, u + first, v + first, end - first, out + 4 * first);
  });
}

namespace {

// The part of an announced area that the string holds: a string shorter than
// its header announces is read as far as it goes.
struct TArea {
  const uint8_t *Bytes;
  uint64_t Length;
};

TArea AreaAt(const std::string &data, uint64_t &position, uint64_t announced) {
  uint64_t start = std::min<uint64_t>(position, data.size());
  uint64_t length = std::min<uint64_t>(announced, data.size() - start);
  position += announced;
  return {reinterpret_cast<const uint8_t *>(data.data()) + start, length};
}

bool FactorsFinite(const std::vector<double> &table) {
  for (double q : table)
    if (!std::isfinite(Factor(q))) return false;
  return true;
}

// Working planes of doubles, kept between pictures: a book's pictures are
// decoded one after another (or side by side), and fresh memory for each
// would be paid again in page faults. HwlReleaseScratch gives it back.
struct TPlane {
  TBigBlock Data;
  size_t Size = 0;
  double *get() const { return static_cast<double *>(Data.Data()); }
  explicit operator bool() const { return Data.Data() != nullptr; }
};

std::mutex ScratchMutex;
// Never destroyed: the process's end frees the planes at once, where
// destructors at exit would unmap them one by one.
std::vector<TPlane> &Scratch = *new std::vector<TPlane>;

// A plane of at least count doubles, contents undefined.
TPlane TakePlane(size_t count) {
  {
    std::lock_guard<std::mutex> lock(ScratchMutex);
    // The smallest that fits, so that a row buffer does not take a plane.
    size_t best = Scratch.size();
    for (size_t i = 0; i < Scratch.size(); i++)
      if (Scratch[i].Size >= count && (best == Scratch.size() || Scratch[i].Size < Scratch[best].Size)) best = i;
    if (best < Scratch.size()) {
      TPlane p = std::move(Scratch[best]);
      Scratch.erase(Scratch.begin() + static_cast<ptrdiff_t>(best));
      return p;
    }
  }
  TPlane p;
  p.Data = TBigBlock(count * sizeof(double));
  p.Size = count;
  return p;
}

// Planes handed back for the next picture: as many as the workers decoding
// pictures side by side hold.
struct TPlanes {
  std::vector<TPlane> List;
  ~TPlanes() {
    std::lock_guard<std::mutex> lock(ScratchMutex);
    for (TPlane &p : List)
      if (p && Scratch.size() < 10 * ParallelWorkers(64)) Scratch.push_back(std::move(p));
  }
};

// Where the decoded rows go: row y (0 at the top) at Row0 + y * Stride.
struct TOutRows {
  uint8_t *Row0;
  ptrdiff_t Stride;
  uint8_t *Row(int y) const { return Row0 + static_cast<ptrdiff_t>(y) * Stride; }
};

// The tables and, per channel, where its symbol and value areas lie and how
// many of each the string holds.
struct TChannelPart {
  TArea Symbols, Values;
  size_t N = 0;
  uint64_t M = 0;
};

struct TParsed {
  std::vector<std::vector<double>> Tables;
  std::vector<TChannelPart> Parts;
  // No channel has a symbol and every factor is finite: every pixel is 0,
  // and a large header on a few bytes costs no working storage.
  bool AllZero = false;
};

TParsed ParseHwl(const THwlHeader &header, int channels, const std::string &data) {
  TParsed parsed;
  uint64_t position = sizeof(THwlHeader);
  int entries = header.Levels + 2;
  // Divisors the string lacks are 0: their bands are cleared.
  parsed.Tables.assign(channels, std::vector<double>(entries, 0.0));
  for (auto &table : parsed.Tables)
    for (double &q : table) {
      TArea raw = AreaAt(data, position, 8);
      if (raw.Length < 8) continue;
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw.Bytes[i];
      std::memcpy(&q, &bits, sizeof q);
    }
  parsed.Parts.resize(channels);
  parsed.AllZero = true;
  for (int c = 0; c < channels; ++c) {
    int b = header.ValueWidth[c];
    TChannelPart &part = parsed.Parts[c];
    part.Symbols = AreaAt(data, position, SymbolBytes(header.SymbolCount[c]));
    part.Values = AreaAt(data, position, ValueBytes(header.ValueCount[c], b));
    part.N = static_cast<size_t>(std::min<uint64_t>(header.SymbolCount[c], part.Symbols.Length * 4));
    part.M = b == 0 ? header.ValueCount[c] : std::min<uint64_t>(header.ValueCount[c], part.Values.Length * 8 / b);
    if (part.N != 0 || !FactorsFinite(parsed.Tables[c])) parsed.AllZero = false;
  }
  return parsed;
}

// Symbols and values of one channel unpacked; every value goes with a
// symbol, so values past the symbol count are never used (this also keeps a
// width of 0 from costing m bytes).
struct TUnpacked {
  std::vector<uint8_t> Sym, Val;
};

TUnpacked UnpackChannel(const TChannelPart &part, int b) {
  TUnpacked u;
  u.Sym.resize(part.N);
  UnpackSymbols(part.Symbols.Bytes, part.N, u.Sym.data());
  u.Val.resize(static_cast<size_t>(std::min<uint64_t>(part.M, part.N)));
  UnpackValues(part.Values.Bytes, u.Val.size(), b, u.Val.data());
  return u;
}

// The coefficients of every channel, dequantised and ready for the
// transform, in whole W x H planes; none when every pixel is 0. The channels
// are independent here and are read side by side.
void ReadHwlStream(const THwlHeader &header, const TParsed &parsed, TPlanes &planes) {
  const int channels = static_cast<int>(parsed.Parts.size());
  size_t count = size_t{header.Width} * header.Height;
  planes.List.clear();
  if (parsed.AllZero) return;
  planes.List.resize(channels);
  Channels(channels, count, [&](size_t c) {
    int b = header.ValueWidth[c];
    TUnpacked u = UnpackChannel(parsed.Parts[c], b);
    planes.List[c] = TakePlane(count);
    DecodeDequantized(u.Sym.data(), u.Sym.size(), u.Val.data(), u.Val.size(), b, planes.List[c].get(), header.Width,
                      header.Height, header.Levels, parsed.Tables[c].data());
  });
}

void DecodeWholePlanes(const THwlHeader &header, const TParsed &parsed, const TOutRows &out) {
  const int channels = static_cast<int>(parsed.Parts.size());
  const int W = header.Width, H = header.Height;
  size_t count = size_t(W) * H;
  TPlanes planes;
  ReadHwlStream(header, parsed, planes);
  // Every entry of the temporary is written before it is read.
  TPlane temp = TakePlane(count);
  for (auto &plane : planes.List) InverseTransform(plane.get(), W, W, H, header.Levels, temp.get());
  planes.List.push_back(std::move(temp));
  const THwlKernels &k = HwlKernels();
  Rows(size_t(H), count, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      const size_t at = y * size_t(W);
      if (channels == 1)
        StoreGrey(planes.List[0].get() + at, size_t(W), out.Row(int(y)));
      else
        k.StoreColour(planes.List[0].get() + at, planes.List[1].get() + at, planes.List[2].get() + at, size_t(W),
                      out.Row(int(y)));
    }
  });
}

// ---------------------------------------------------------------------------
// The same decode in less memory, for even sizes (every picture the coding
// makes). The finest level, three quarters of all coefficients, is read only
// by the last vertical and horizontal step, so it stays in 16-bit integers
// (magnitudes are at most 255) and is dequantised row by row as that step
// needs it; the inner levels are transformed in a compact plane of a quarter
// of the size; the last step runs in strips of rows, all channels together,
// straight into the output. Each value meets exactly the operations of the
// whole-plane decode, so the bytes are the same.

// DecodeCoefficients into 16-bit integers; the rest is cleared.
void DecodeIntegers(const uint8_t *sym, size_t n, const uint8_t *val, size_t m, int b, int16_t *c, size_t count) {
  size_t p = 0, v = 0, o = 0;
  while (o < count && p < n) {
    uint8_t s = sym[p];
    if (s == 0) {
      c[o++] = 0;
    } else if (s == 1) {
      if (p + 1 >= n || v >= m) break;
      uint64_t run = (uint64_t{sym[++p]} << b) + val[v++] + 1;
      size_t end = run >= count - o ? count : o + static_cast<size_t>(run);
      std::fill(c + o, c + end, int16_t{0});
      o = end;
    } else {
      if (v >= m) break;
      int16_t u = val[v++];
      c[o++] = s == 2 ? u : static_cast<int16_t>(-u);
    }
    ++p;
  }
  std::fill(c + o, c + count, int16_t{0});
}

// One block per channel, so that the two parts share their huge pages: the
// inner block of (W/2) x (H/2) doubles (stride W/2), then W x H integers.
struct TStreamChannel {
  TPlane Block;
  size_t QuarterCount = 0;
  double Fine = 0; // the factor of the finest level
  double *Quarter() const { return Block.get(); }
  int16_t *Integers() const { return reinterpret_cast<int16_t *>(Block.get() + QuarterCount); }
  const int16_t *Coefficients() const { return Integers(); }
};

// Full-width rows of the last step's input for one channel: low rows 0 ...
// m-1 (the inner result, then the finest details beside it) and high rows
// m ... 2m-1, each made once per strip as the window of rows moves down.
class TFineRows {
public:
  static constexpr size_t RowsHeld = 8;
  // buffer: RowsHeld * width doubles.
  TFineRows(const TStreamChannel &c, int width, int m, double *buffer)
      : Channel(c), Width(width), Half(width / 2), M(m), Buffer(buffer) {
    std::fill(std::begin(Tags), std::end(Tags), -1);
  }
  // Five low rows (i-2 ... i+2) and three high rows (i-1 ... i+1) are in use
  // at once; consecutive rows never share a slot.
  // Low row j: its left half at Left(j), its right half at Low(j) + W/2.
  const double *Low(int j) { return Get(j % 5, j); }
  const double *Left(int j) const { return Channel.Quarter() + size_t(j) * Half; }
  const double *High(int j) { return Get(5 + j % 3, M + j); }

private:
  const double *Get(int slot, int row) {
    double *out = Buffer + size_t(slot) * Width;
    if (Tags[slot] == row) return out;
    Tags[slot] = row;
    const int16_t *c = Channel.Coefficients() + size_t(row) * Width;
    const double f = Channel.Fine;
    // A low row's left half is the inner result itself (see Left).
    const int x = row < M ? Half : 0;
    HwlKernels().Widen(c + x, size_t(Width - x), f, out + x);
    return out;
  }

  const TStreamChannel &Channel;
  int Width, Half, M;
  double *Buffer;
  int Tags[RowsHeld];
};

void DecodeStreamed(const THwlHeader &header, const TParsed &parsed, const TOutRows &out) {
  const int channels = static_cast<int>(parsed.Parts.size());
  const int W = header.Width, H = header.Height, L = header.Levels;
  const int QW = W / 2, QH = H / 2;
  const size_t count = size_t(W) * H, quarter = size_t(QW) * QH;
  std::vector<TStreamChannel> ch(channels);
  Channels(channels, count, [&](size_t c) {
    const double *table = parsed.Tables[c].data();
    int b = header.ValueWidth[c];
    TUnpacked u = UnpackChannel(parsed.Parts[c], b);
    TStreamChannel &sc = ch[c];
    sc.QuarterCount = quarter;
    sc.Block = TakePlane(quarter + (count + 3) / 4);
    int16_t *ints = sc.Integers();
    DecodeIntegers(u.Sym.data(), u.Sym.size(), u.Val.data(), u.Val.size(), b, ints, count);
    sc.Fine = Factor(table[0]);
    // The inner block, dequantised band by band as Dequantize would.
    for (int y = 0; y < QH; ++y) {
      TRowBands bands = BandsOfRow(y, W, H, L, table);
      double *row = sc.Quarter() + size_t(y) * QW;
      const int16_t *from = ints + size_t(y) * W;
      int x = 0;
      for (int s = 0; s < bands.Count && x < QW; ++s) {
        const int end = std::min(bands.End[s], QW);
        HwlKernels().Widen(from + x, size_t(end - x), bands.Factor[s], row + x);
        x = end;
      }
    }
    // The inner levels in the same job: one wait for all three channels
    // rather than one for every pass of every level.
    if (L > 0) {
      TPlanes temp;
      temp.List.push_back(TakePlane(quarter));
      InverseTransform(sc.Quarter(), QW, QW, QH, L - 1, temp.List[0].get());
    }
  });

  const THwlKernels &k = HwlKernels();
  const int m = QH;
  // Two strips a worker, so that a late worker is made up for; each strip
  // makes the rows of its window once more.
  const size_t strips = count < ParallelPicture ? 1 : std::min<size_t>(size_t(m) / 4, 2 * ParallelWorkers(size_t(m)));
  ParallelFor(strips, [&](size_t strip) {
    const size_t first = size_t(m) * strip / strips, end = size_t(m) * (strip + 1) / strips;
    // Row buffers from the kept planes: a fresh block for every strip of
    // every picture would be paid in page faults.
    TPlanes held;
    held.List.push_back(TakePlane(size_t(W) * (TFineRows::RowsHeld * channels + 2 + 2 * channels)));
    double *buffer = held.List[0].get();
    std::vector<TFineRows> rows;
    rows.reserve(channels);
    for (auto &sc : ch) {
      rows.emplace_back(sc, W, m, buffer);
      buffer += TFineRows::RowsHeld * size_t(W);
    }
    double *const work = buffer;
    double *o0 = work, *o1 = o0 + W;
    for (int i = static_cast<int>(first); i < static_cast<int>(end); ++i) {
      for (int c = 0; c < channels; ++c) {
        TFineRows &r = rows[c];
        const double *hi = r.High(i);
        // Columns are independent: the left half reads the inner result in
        // place, the right half the widened details.
        if (i == 0 || i == m - 1) {
          k.HaarRow(r.Left(i), hi, QW, o0, o1);
          k.HaarRow(r.Low(i) + QW, hi + QW, W - QW, o0 + QW, o1 + QW);
        } else {
          bool firstPair = i == 1, lastPair = i == m - 2;
          const double *hp = r.High(i - 1), *hn = r.High(i + 1);
          const int pp = firstPair ? i - 1 : i - 2, nn = lastPair ? i + 1 : i + 2;
          k.MiddleRow(r.Left(i), hi, r.Left(i - 1), r.Left(i + 1), r.Left(pp), r.Left(nn), hp, hn, firstPair,
                      lastPair, QW, o0, o1);
          k.MiddleRow(r.Low(i) + QW, hi + QW, r.Low(i - 1) + QW, r.Low(i + 1) + QW, r.Low(pp) + QW, r.Low(nn) + QW,
                      hp + QW, hn + QW, firstPair, lastPair, W - QW, o0 + QW, o1 + QW);
        }
        double *out0 = work + size_t(W) * (2 + 2 * c), *out1 = out0 + W;
        k.SynthLine(o0, o0 + QW, QW, out0);
        k.SynthLine(o1, o1 + QW, QW, out1);
      }
      for (int y = 2 * i; y < 2 * i + 2; ++y) {
        const double *plane0 = work + size_t(W) * (2 + (y & 1));
        if (channels == 1) {
          StoreGrey(plane0, size_t(W), out.Row(y));
        } else {
          k.StoreColour(plane0, plane0 + 2 * size_t(W), plane0 + 4 * size_t(W), size_t(W), out.Row(y));
        }
      }
    }
  });
  TPlanes back;
  for (auto &sc : ch) back.List.push_back(std::move(sc.Block));
}

void DecodeRows(const THwlHeader &header, int channels, const std::string &data, const TOutRows &out, bool whole) {
  const TParsed parsed = ParseHwl(header, channels, data);
  if (parsed.AllZero) {
    for (int y = 0; y < header.Height; ++y) std::memset(out.Row(y), 0, size_t(header.Width) * (channels == 3 ? 4 : 1));
    return;
  }
  const bool even = header.Width >= 2 && header.Height >= 2 && header.Width % 2 == 0 && header.Height % 2 == 0;
  if (whole || !even)
    DecodeWholePlanes(header, parsed, out);
  else
    DecodeStreamed(header, parsed, out);
}

bool Decode(std::vector<uint8_t> &output, THwlHeader &header, const std::string &data, bool allocate, bool whole) {
  int channels = CheckHwlData(data, header);
  if (channels == 0) return false;
  size_t count = size_t{header.Width} * header.Height;
  size_t bytes = count * (channels == 3 ? 4 : 1);
  if (allocate)
    output.resize(bytes);
  else if (output.size() < bytes)
    throw ERangeError("HWL output block of " + std::to_string(output.size()) + " bytes, " + std::to_string(bytes) +
                      " needed");
  DecodeRows(header, channels, data, {output.data(), static_cast<ptrdiff_t>(header.Width) * (channels == 3 ? 4 : 1)},
             whole);
  return true;
}

} // namespace

int CheckHwlData(const std::string &data, THwlHeader &header) {
  if (data.compare(0, 3, "HWL") != 0) throw ERangeError("not HWL data (no \"HWL\" mark)");
  if (data.size() < sizeof(THwlHeader))
    throw ERangeError("HWL data is truncated: " + std::to_string(data.size()) + " bytes, shorter than its header");
  std::memcpy(&header, data.data(), sizeof header);
  Fit32(data.size(), "data");
  return CheckHwlHeader(header);
}

bool DecodeHwl(std::vector<uint8_t> &output, THwlHeader &header, const std::string &data, bool allocate) {
  return Decode(output, header, data, allocate, false);
}

bool DecodeHwlWholePlanes(std::vector<uint8_t> &output, THwlHeader &header, const std::string &data, bool allocate) {
  return Decode(output, header, data, allocate, true);
}

bool DecodeHwlRows(THwlHeader &header, const std::string &data, uint8_t *row0, ptrdiff_t stride) {
  int channels = CheckHwlData(data, header);
  if (channels == 0) return false;
  DecodeRows(header, channels, data, {row0, stride}, false);
  return true;
}

void HwlReleaseScratch() {
  std::lock_guard<std::mutex> lock(ScratchMutex);
  Scratch.clear();
}
