// Measures of pictures for the tests that compare renders made at different
// scales: block means, sharpness, halving.
#pragma once

#include "render/xif3.h"

#include <cstdint>
#include <cstdlib>

namespace testsupport {

// Channel c (0 red, 1 green, 2 blue) of a 0x00RRGGBB pixel.
inline int Channel(uint32_t p, int c) { return int((p >> (16 - 8 * c)) & 0xFF); }

// The largest difference of the mean of any channel over blocks of
// block x block pixels, and where that block starts.
inline int WorstBlockDifference(const TXif &a, const TXif &b, int block, int32_t *atX, int32_t *atY) {
  int worst = 0;
  for (int32_t by = 0; by + block <= a.Height; by += block)
    for (int32_t bx = 0; bx + block <= a.Width; bx += block)
      for (int c = 0; c < 3; c++) {
        int sa = 0, sb = 0;
        for (int y = by; y < by + block; y++)
          for (int x = bx; x < bx + block; x++) sa += Channel(a.PixelAt(x, y), c), sb += Channel(b.PixelAt(x, y), c);
        const int d = std::abs(sa - sb) / (block * block);
        if (d > worst) worst = d, *atX = bx, *atY = by;
      }
  return worst;
}

// Edge energy: the mean squared difference of neighbouring pixels; a
// sharper picture of the same thing has more.
inline double EdgeEnergy(const TXif &view) {
  double sum = 0;
  for (int32_t y = 0; y + 1 < view.Height; y++)
    for (int32_t x = 0; x + 1 < view.Width; x++)
      for (int c = 0; c < 3; c++) {
        const int p = Channel(view.PixelAt(x, y), c);
        const int dx = Channel(view.PixelAt(x + 1, y), c) - p, dy = Channel(view.PixelAt(x, y + 1), c) - p;
        sum += dx * dx + dy * dy;
      }
  return sum / (double(view.Width) * view.Height);
}

// The picture averaged over 2 x 2 blocks.
inline TXif HalveByAverage(const TXif &big) {
  TXif out(big.Width / 2, big.Height / 2, false);
  for (int32_t y = 0; y < out.Height; y++)
    for (int32_t x = 0; x < out.Width; x++) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++)
          for (int c = 0; c < 3; c++) sum[c] += Channel(big.PixelAt(2 * x + dx, 2 * y + dy), c);
      out.PutPixel(x, y, uint32_t(((sum[0] + 2) / 4) << 16 | ((sum[1] + 2) / 4) << 8 | ((sum[2] + 2) / 4)));
    }
  return out;
}

} // namespace testsupport
