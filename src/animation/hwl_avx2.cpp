// HWL kernels on AVX2 (four doubles a lane group); built with -mavx2 on
// x86 (64 and 32 bits) and used only where the processor reports AVX2.
#include "animation/hwl_kernels.h"
#include "animation/hwl_rules.h"

#include <immintrin.h>

using namespace hwl_rules;

namespace {

// Wraps AVX2 intrinsics as a set of four-lane operations, which the shared kernel text included
// below uses under the name V. The kernels built from it are handed out through one table, and
// only after a check of the processor at run time.
struct VAvx2 {
  using D = __m256d;
  static constexpr int N = 4;
  static D Load(const double *p) { return _mm256_loadu_pd(p); }
  static void Store(double *p, D v) { _mm256_storeu_pd(p, v); }
  static D Set(double x) { return _mm256_set1_pd(x); }
  // Four 16-bit integers as doubles (exact).
  static D WidenInt16(const int16_t *p) {
    // The 64-bit load reads exactly the four integers, so a run may end at p + 4.
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
  }
  static D Mask(bool on) { return _mm256_castsi256_pd(_mm256_set1_epi32(on ? -1 : 0)); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  // If either operand is NaN the result is b, so the operand order matters.
  static D Min(D a, D b) { return _mm256_min_pd(a, b); }
  static D Eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  // Unordered, so NaN compares as not equal, just as the scalar != does; Eq and Gt are false on
  // NaN.
  static D Ne(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
  static D Gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static D And(D a, D b) { return _mm256_and_pd(a, b); }
  static D Or(D a, D b) { return _mm256_or_pd(a, b); }
  // The blend looks only at each lane's sign bit, which full-lane masks from Mask and the
  // comparisons set or clear.
  static D Select(D mask, D yes, D no) { return _mm256_blendv_pd(no, yes, mask); }
  static void StoreInterleaved(double *out, D a, D b) {
    D lo = _mm256_unpacklo_pd(a, b), hi = _mm256_unpackhi_pd(a, b); // a0 b0 a2 b2 | a1 b1 a3 b3
    // 0x20 joins the low halves into a0 b0 a1 b1, 0x31 the high halves into a2 b2 a3 b3.
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
  }
  static void StorePixels(uint8_t *out, D r, D g, D b) {
    __m128i ri = _mm256_cvttpd_epi32(r), gi = _mm256_cvttpd_epi32(g), bi = _mm256_cvttpd_epi32(b);
    // Each lane must already lie in 0 to 255, or its bits spill into the neighbouring bytes. With
    // r = 1, g = 2, b = 3 the word is 0x00010203, stored as bytes 3, 2, 1, 0.
    __m128i words = _mm_or_si128(_mm_or_si128(bi, _mm_slli_epi32(gi, 8)), _mm_slli_epi32(ri, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), words);
  }
};

} // namespace

#define HWL_KERNEL_NAMESPACE hwl_avx2
using V = VAvx2;
#include "animation/hwl_kernels.inc"
#undef HWL_KERNEL_NAMESPACE

const THwlKernels *HwlAvx2Kernels() {
  // Filled by position, so the order must follow the fields of THwlKernels.
  static const THwlKernels k{"AVX2", hwl_avx2::HaarRow, hwl_avx2::MiddleRow, hwl_avx2::SynthLine, hwl_avx2::Scale,
                             hwl_avx2::Widen, hwl_avx2::StoreColour};
  return __builtin_cpu_supports("avx2") ? &k : nullptr;
}
