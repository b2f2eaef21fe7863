// Pictures made smaller to fit the page, resampled by cairo.
#pragma once

#include <cstdint>
#include <vector>

// Opaque 0x00RRGGBB pixels, top row first, of width x height, resampled to
// newWidth x newHeight (each at least 1) with an averaging filter.
std::vector<uint32_t> ScalePixels(const std::vector<uint32_t> &pixels, int32_t width, int32_t height,
                                  int32_t newWidth, int32_t newHeight);
