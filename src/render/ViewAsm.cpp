/*
 * Plain loops over one row of 32-bit pixels. They do no clipping and no pointer checks, so callers
 * such as tview::Block must pass ranges that fit both rows; a count of zero or less does nothing.
 */
#include "render/ViewAsm.h"

#include <algorithm>
#include <cstring>

void FillRow(uint32_t *dest, int32_t count, uint32_t pixel) {
  for (int32_t i = 0; i < count; i++) dest[i] = pixel;
}

void CopyRow(uint32_t *dest, const uint32_t *source, int32_t count) {
  // A negative count would turn into a huge size_t.
  if (count > 0) std::memmove(dest, source, static_cast<size_t>(count) * 4);
}

void KeyedRow(uint32_t *dest, const uint32_t *source, int32_t count, uint32_t key) {
  for (int32_t i = 0; i < count; i++) {
    uint32_t s = source[i];
    if (s != key) dest[i] = s;
  }
}

void BlendRow(uint32_t *dest, const uint32_t *source, int32_t count, uint32_t key, uint8_t level) {
  const uint32_t keep = level;
  const uint32_t take = 256u - level;
  for (int32_t i = 0; i < count; i++) {
    uint32_t s = source[i];
    if (s == key) continue;
    uint32_t d = dest[i];
    // With level 64, D = 200 and S = 100 give 50 + 75 = 125. Each product is cut separately, so
    // the sum stays within a byte.
    uint32_t b = (((d & 0xFF) * keep) >> 8) + (((s & 0xFF) * take) >> 8);
    uint32_t g = ((((d >> 8) & 0xFF) * keep) >> 8) + ((((s >> 8) & 0xFF) * take) >> 8);
    uint32_t r = ((((d >> 16) & 0xFF) * keep) >> 8) + ((((s >> 16) & 0xFF) * take) >> 8);
    dest[i] = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

void ReverseRow(uint32_t *row, int32_t count) {
  if (count > 1) std::reverse(row, row + count);
}
