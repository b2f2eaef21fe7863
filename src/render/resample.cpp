/*
 * Resizes a picture with Catmull-Rom weights worked out once per axis. Without a key colour it
 * filters across into floating rows and then down; with one it filters both axes together for each
 * pixel, so that key pixels can be left out of the mix.
 */
#include "render/resample.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The weight is 1 at distance 0, 0 at 1 and from 2 on, and negative between 1 and 2. Halfway
// between two pixels the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
double CatmullRom(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// The source positions and weights behind each destination position of one axis.
struct TTaps {
  // Destination position i reads Count[i] pixels from Start[i] on, with weights from
  // Weights[Offset[i]] on.
  std::vector<int32_t> Start, Count;
  std::vector<float> Weights; // Count[i] per position, packed
  std::vector<size_t> Offset;
  std::vector<int32_t> Nearest;
};

// When shrinking, the kernel is stretched by the ratio so that every source pixel counts. From 8
// to 4 the ratio is 2 and the support 4: position 0 has its centre at 1 and reads pixels 0 to 5,
// cut off at the left edge.
TTaps AxisTaps(int32_t from, int32_t to) {
  TTaps taps;
  const double ratio = double(from) / to;
  const double widen = std::max(1.0, ratio);
  const double support = 2 * widen;
  for (int32_t i = 0; i < to; i++) {
    const double centre = (i + 0.5) * ratio;
    const int32_t first = std::max(0, int32_t(std::floor(centre - support)));
    const int32_t last = std::min(from - 1, int32_t(std::ceil(centre + support)));
    taps.Offset.push_back(taps.Weights.size());
    taps.Start.push_back(first);
    taps.Nearest.push_back(std::clamp(int32_t(centre), 0, from - 1));
    // Dividing by the sum makes the weights total 1 even where the edge cuts the kernel; otherwise
    // borders would change brightness.
    double sum = 0;
    for (int32_t j = first; j <= last; j++) sum += CatmullRom((j + 0.5 - centre) / widen);
    for (int32_t j = first; j <= last; j++)
      taps.Weights.push_back(float(sum != 0 ? CatmullRom((j + 0.5 - centre) / widen) / sum : 0));
    taps.Count.push_back(last - first + 1);
  }
  return taps;
}

// Negative weights can take a channel below 0 or above 255; unclamped, it would spill into its
// neighbours.
uint32_t Pack(double r, double g, double b) {
  auto channel = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
  return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

} // namespace

TXif ResizedPicture(const tview &source, int32_t width, int32_t height, const uint32_t *key) {
  if (width <= 0 || height <= 0) throw ERangeError("resized picture of " + std::to_string(width) + " x " +
                                                   std::to_string(height));
  // The result is dropped; the call is there for its overflow check on the byte size, ahead of the
  // allocation.
  CheckedMul(CheckedMul(width, height), 4);
  TXif out(width, height, false);
  // AxisTaps needs at least one source pixel, since it clamps to from - 1.
  if (source.Width <= 0 || source.Height <= 0) {
    out.FillAll(key ? *key : 0x00FFFFFF);
    return out;
  }
  source.Sync();
  const TTaps across = AxisTaps(source.Width, width), down = AxisTaps(source.Height, height);
  if (!key) {
    // Opaque: across first into floating rows, then down.
    std::vector<float> rows(size_t(width) * source.Height * 3);
    // The rows stay unrounded and unclamped, so rounding happens once, in Pack.
    for (int32_t y = 0; y < source.Height; y++) {
      const uint32_t *row = source.Row(y);
      float *dest = &rows[size_t(y) * width * 3];
      for (int32_t x = 0; x < width; x++) {
        double r = 0, g = 0, b = 0;
        const float *w = &across.Weights[across.Offset[x]];
        for (int32_t k = 0; k < across.Count[x]; k++) {
          const uint32_t p = row[across.Start[x] + k];
          r += w[k] * ((p >> 16) & 0xFF), g += w[k] * ((p >> 8) & 0xFF), b += w[k] * (p & 0xFF);
        }
        dest[x * 3] = float(r), dest[x * 3 + 1] = float(g), dest[x * 3 + 2] = float(b);
      }
    }
    for (int32_t y = 0; y < height; y++) {
      uint32_t *row = out.Row(y);
      const float *w = &down.Weights[down.Offset[y]];
      for (int32_t x = 0; x < width; x++) {
        double r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < down.Count[y]; k++) {
          const float *p = &rows[(size_t(down.Start[y] + k) * width + x) * 3];
          r += w[k] * p[0], g += w[k] * p[1], b += w[k] * p[2];
        }
        row[x] = Pack(r, g, b);
      }
    }
    return out;
  }
  // Keys are compared without the top byte, on both sides.
  const uint32_t keyPixel = *key & 0x00FFFFFF;
  for (int32_t y = 0; y < height; y++) {
    uint32_t *row = out.Row(y);
    const float *wy = &down.Weights[down.Offset[y]];
    for (int32_t x = 0; x < width; x++) {
      // The nearest source pixel alone decides what is key, so the outline stays hard instead of
      // blending.
      if ((source.Row(down.Nearest[y])[across.Nearest[x]] & 0x00FFFFFF) == keyPixel) {
        row[x] = keyPixel;
        continue;
      }
      const float *wx = &across.Weights[across.Offset[x]];
      double r = 0, g = 0, b = 0, sum = 0;
      for (int32_t j = 0; j < down.Count[y]; j++) {
        const uint32_t *src = source.Row(down.Start[y] + j) + across.Start[x];
        for (int32_t k = 0; k < across.Count[x]; k++) {
          const uint32_t p = src[k] & 0x00FFFFFF;
          // Skipped key pixels are made up for by dividing by sum: a channel of 200 at weight 0.75
          // beside a key pixel at 0.25 gives 150 / 0.75 = 200.
          if (p == keyPixel) continue;
          const double w = double(wy[j]) * wx[k];
          r += w * ((p >> 16) & 0xFF), g += w * ((p >> 8) & 0xFF), b += w * (p & 0xFF), sum += w;
        }
      }
      // Used when the remaining weights nearly cancel out; it is not the key, as tested above.
      uint32_t pixel = source.Row(down.Nearest[y])[across.Nearest[x]] & 0x00FFFFFF;
      if (sum > 1e-6) pixel = Pack(r / sum, g / sum, b / sum);
      // A mixed pixel that comes out as the key would turn transparent.
      if (pixel == keyPixel) pixel ^= 1;
      row[x] = pixel;
    }
  }
  return out;
}
