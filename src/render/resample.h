// Pictures resized with a Catmull-Rom filter (widened when shrinking), for
// drawing a view at a scale. A keyed picture keeps its key colour exactly:
// each pixel is key or not as its nearest source pixel is, and the key
// pixels take no part in the colour of the others.
#pragma once

#include "render/xif3.h"

#include <cstdint>

// The source at width x height (memory only); key null for an opaque picture.
TXif ResizedPicture(const tview &source, int32_t width, int32_t height, const uint32_t *key = nullptr);
