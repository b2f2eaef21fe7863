// The HWL decoder's inner loops for the instruction sets of the machine:
// SSE2 everywhere on x86, AVX2 where the processor has it (chosen at run
// time). All give the same bytes as the scalar rules.
#pragma once

#include <cstddef>
#include <cstdint>

struct THwlKernels {
  const char *Name;
  // Rows 2i and 2i+1 of a vertical pass by the plain Haar rule.
  void (*HaarRow)(const double *lo, const double *hi, int w, double *o0, double *o1);
  // The same by the middle-pair rule, from the neighbouring rows.
  void (*MiddleRow)(const double *lo, const double *hi, const double *lp, const double *ln, const double *lpp,
                    const double *lnn, const double *hp, const double *hn, bool firstPair, bool lastPair, int w,
                    double *o0, double *o1);
  // One row of the horizontal pass (SynthesizeLine).
  void (*SynthLine)(const double *lo, const double *hi, int m, double *out);
  // p[i] = p[i] * f for i < n (dequantisation).
  void (*Scale)(double *p, size_t n, double f);
  // out[i] = c[i] * f for i < n: 16-bit coefficients dequantised.
  void (*Widen)(const int16_t *c, size_t n, double f, double *out);
  // Luma and colour differences to pixels B, G, R, 0.
  void (*StoreColour)(const double *y, const double *u, const double *v, size_t count, uint8_t *out);
};

// The kernels of the baseline instruction set (SSE2 on x86, scalar elsewhere).
const THwlKernels &HwlBaseKernels();
// AVX2 kernels, or null when the build or the processor has none.
const THwlKernels *HwlAvx2Kernels();
// The fastest the processor runs.
const THwlKernels &HwlKernels();
