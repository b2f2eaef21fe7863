// T2D: a grid of non-negative integers, row-major with the top row first.
// The reader's hit map of links is one (a value per surface pixel).
#pragma once

#include "base/bigblock.h"

#include <cstdint>

class T2D {
public:
  T2D(int32_t width, int32_t height);

  // The value at row y, column x; 0 outside the grid.
  int32_t ValueAt(int32_t x, int32_t y) const;
  // Clamps both corners into the grid, then sets every cell between them
  // (corners included). A negative value is a range error.
  void FillArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);

  int32_t GridWidth = 0;
  int32_t GridHeight = 0;
  // The cells, zeroed: a large grid is mapped apart and costs nothing until
  // values are written, and then only the pages they fall on.
  int32_t *Values = nullptr;

private:
  TBigBlock Memory;
};
