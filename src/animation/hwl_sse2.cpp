// HWL kernels on SSE2 (two doubles a lane group), or scalar where the
// target has no SSE2; and the choice of kernels at run time.
#include "animation/hwl_kernels.h"
#include "animation/hwl_rules.h"

using namespace hwl_rules;

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Builds the baseline kernel table and picks the table the decoder runs on. With SSE2 this struct
// feeds the shared kernel text two lanes at a time; without it, plain loops over the scalar rules
// fill the same table. HwlKernels asks for the AVX2 table first and falls back to this one.
struct VSse2 {
  using D = __m128d;
  static constexpr int N = 2;
  static D Load(const double *p) { return _mm_loadu_pd(p); }
  static void Store(double *p, D v) { _mm_storeu_pd(p, v); }
  static D Set(double x) { return _mm_set1_pd(x); }
  // Two 16-bit integers as doubles (exact).
  static D WidenInt16(const int16_t *p) {
    int32_t pair;
    // Copies exactly four bytes, so nothing past the second integer is read and p needs no wider
    // alignment.
    std::memcpy(&pair, p, sizeof pair);
    __m128i v = _mm_cvtsi32_si128(pair);
    // Doubling each 16-bit value fills the upper half of a 32-bit lane, and the arithmetic shift
    // brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
    return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
  }
  static D Mask(bool on) { return _mm_castsi128_pd(_mm_set1_epi32(on ? -1 : 0)); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Min(D a, D b) { return _mm_min_pd(a, b); }
  static D Eq(D a, D b) { return _mm_cmpeq_pd(a, b); }
  static D Ne(D a, D b) { return _mm_cmpneq_pd(a, b); }
  static D Gt(D a, D b) { return _mm_cmpgt_pd(a, b); }
  static D And(D a, D b) { return _mm_and_pd(a, b); }
  static D Or(D a, D b) { return _mm_or_pd(a, b); }
  // Merges by bit logic, so each mask lane must be all ones or all zeros, as the comparisons and
  // Mask produce.
  static D Select(D mask, D yes, D no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
  static void StoreInterleaved(double *out, D a, D b) {
    _mm_storeu_pd(out, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(out + 2, _mm_unpackhi_pd(a, b));
  }
  // Whole numbers 0 ... 255 in r, g, b to two pixels B, G, R, 0.
  static void StorePixels(uint8_t *out, D r, D g, D b) {
    __m128i ri = _mm_cvttpd_epi32(r), gi = _mm_cvttpd_epi32(g), bi = _mm_cvttpd_epi32(b);
    __m128i words = _mm_or_si128(_mm_or_si128(bi, _mm_slli_epi32(gi, 8)), _mm_slli_epi32(ri, 16));
    // Only the low eight bytes hold pixels; a full 16-byte store would overwrite the two pixels
    // that follow.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), words);
  }
};

} // namespace

#define HWL_KERNEL_NAMESPACE hwl_sse2
using V = VSse2;
#include "animation/hwl_kernels.inc"
#undef HWL_KERNEL_NAMESPACE

const THwlKernels &HwlBaseKernels() {
  static const THwlKernels k{"SSE2", hwl_sse2::HaarRow, hwl_sse2::MiddleRow, hwl_sse2::SynthLine, hwl_sse2::Scale,
                             hwl_sse2::Widen, hwl_sse2::StoreColour};
  return k;
}

#else

namespace {

void HaarRowScalar(const double *lo, const double *hi, int w, double *o0, double *o1) {
  for (int x = 0; x < w; ++x) HaarPair(lo[x], hi[x], o0[x], o1[x]);
}

void MiddleRowScalar(const double *lo, const double *hi, const double *lp, const double *ln, const double *lpp,
                     const double *lnn, const double *hp, const double *hn, bool firstPair, bool lastPair, int w,
                     double *o0, double *o1) {
  for (int x = 0; x < w; ++x)
    MiddlePair(lo[x], hi[x], lp[x], ln[x], lpp[x], lnn[x], hp[x], hn[x], firstPair, lastPair, o0[x], o1[x]);
}

void ScaleScalar(double *p, size_t n, double f) {
  for (size_t i = 0; i < n; ++i) p[i] = p[i] * f;
}

void WidenScalar(const int16_t *c, size_t n, double f, double *out) {
  for (size_t i = 0; i < n; ++i) out[i] = double(c[i]) * f;
}

void StoreColourScalar(const double *y, const double *u, const double *v, size_t count, uint8_t *out) {
  for (size_t i = 0; i < count; ++i) {
    double r, g, b;
    // Rgb derives g from the unclamped r and b, so clamping and rounding have to wait until all
    // three are known.
    Rgb(y[i], u[i], v[i], r, g, b);
    out[4 * i] = Byte(b);
    out[4 * i + 1] = Byte(g);
    out[4 * i + 2] = Byte(r);
    out[4 * i + 3] = 0;
  }
}

} // namespace

void SynthesizeLine(const double *lo, const double *hi, int m, double *out);

const THwlKernels &HwlBaseKernels() {
  static const THwlKernels k{"scalar",    HaarRowScalar, MiddleRowScalar,  SynthesizeLine,
                             ScaleScalar, WidenScalar,   StoreColourScalar};
  return k;
}

#endif

#if !defined(QUORLIN_HWL_AVX2)
// Stands in when the AVX2 source is not part of the build, so that HwlKernels still links and gets
// null.
const THwlKernels *HwlAvx2Kernels() { return nullptr; }
#endif

const THwlKernels &HwlKernels() {
  // The static reference is set on the first call, so the processor is asked once and later calls
  // get the same table.
  static const THwlKernels &chosen = HwlAvx2Kernels() ? *HwlAvx2Kernels() : HwlBaseKernels();
  return chosen;
}
