/*
 * Stores one non-negative value per cell: FillArea writes rectangles, ValueAt looks up single
 * cells, and both reject negative values.
 */
#include "render/class2d.h"

#include "base/errors.h"

#include <algorithm>
#include <string>

T2D::T2D(int32_t width, int32_t height) {
  if (width < 0 || height < 0)
    throw ERangeError("grid size " + std::to_string(width) + " x " + std::to_string(height));
  // The size in bytes must fit a signed 32-bit number: 30000 x 20000 passes the first product, but
  // its 2400000000 bytes fail the second.
  CheckedMul(CheckedMul(width, height), 4);
  GridWidth = width;
  GridHeight = height;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  Memory = TBigBlock::Zeroed(cells * sizeof(int32_t));
  Values = static_cast<int32_t *>(Memory.Data());
}

int32_t T2D::ValueAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= GridWidth || y >= GridHeight) return 0;
  int32_t v = Values[static_cast<size_t>(y) * GridWidth + x];
  if (v < 0) throw ERangeError("negative grid value " + std::to_string(v));
  return v;
}

void T2D::FillArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  if (value < 0) throw ERangeError("negative grid value " + std::to_string(value));
  // Without cells the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (GridWidth == 0 || GridHeight == 0) return;
  x1 = std::clamp(x1, 0, GridWidth - 1);
  x2 = std::clamp(x2, 0, GridWidth - 1);
  y1 = std::clamp(y1, 0, GridHeight - 1);
  y2 = std::clamp(y2, 0, GridHeight - 1);
  for (int32_t y = y1; y <= y2; y++) {
    int32_t *row = Values + static_cast<size_t>(y) * GridWidth;
    for (int32_t x = x1; x <= x2; x++) row[x] = value;
  }
}
