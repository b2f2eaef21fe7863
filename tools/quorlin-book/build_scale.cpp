// Cairo's "good" filter averages the source pixels under each new one (a box
// filter) when it shrinks, but only over up to 16 pixels a side: larger
// steps are taken in passes of at most 8 times.
#include "build_scale.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if QUORLIN_HAVE_CAIRO
#include <cairo.h>

namespace {

struct TSurfaceFree {
  void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct TCairoFree {
  void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceFree>;

// Cairo reports failure through a surface in an error state, not a null pointer, so the status has
// to be asked for; on the throw the smart pointer still frees the surface.
TSurfacePtr NewSurface(int32_t w, int32_t h) {
  TSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) throw EQuorlin("cannot scale a picture: out of memory");
  return s;
}

TSurfacePtr Step(cairo_surface_t *from, int32_t w, int32_t h, int32_t nw, int32_t nh) {
  TSurfacePtr to = NewSurface(nw, nh);
  std::unique_ptr<cairo_t, TCairoFree> cr(cairo_create(to.get()));
  // The scale is set before the source, because Cairo ties a source to the transformation in force
  // when it is set.
  cairo_scale(cr.get(), static_cast<double>(nw) / w, static_cast<double>(nh) / h);
  cairo_set_source_surface(cr.get(), from, 0, 0);
  // The pattern belongs to the context and is not freed here. Filter and extend go on it after the
  // source is set, since setting a source makes a new pattern.
  cairo_pattern_t *pattern = cairo_get_source(cr.get());
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  // The edge pixels continue outward, so that the border is not darkened.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  // A Cairo context keeps its first error, so one check after the paint covers the calls above.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw EQuorlin("cannot scale a picture");
  cairo_surface_flush(to.get());
  return to;
}

} // namespace

std::vector<uint32_t> ScalePixels(const std::vector<uint32_t> &pixels, int32_t width, int32_t height,
                                  int32_t newWidth, int32_t newHeight) {
  TSurfacePtr current = NewSurface(width, height);
  {
    unsigned char *data = cairo_image_surface_get_data(current.get());
    const int stride = cairo_image_surface_get_stride(current.get());
    // Row by row, because Cairo's stride may be longer than width * 4 bytes. The vector must hold
    // width * height pixels.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(data + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width) * 4);
    // Tells Cairo that the pixels were changed behind its back, which it requires before the
    // surface is used as a source.
    cairo_surface_mark_dirty(current.get());
  }
  int32_t w = width, h = height;
  // Each pass divides a side by at most 8 and stops at its target: 1000 to 10 goes 1000, 125, 16,
  // 10. A side that has arrived stays while the other goes on, and enlarging takes one pass. The
  // new sides must be at least 1, as rounding up never takes a side below that.
  while (w != newWidth || h != newHeight) {
    int32_t nw = std::max(newWidth, static_cast<int32_t>(std::ceil(w / 8.0)));
    int32_t nh = std::max(newHeight, static_cast<int32_t>(std::ceil(h / 8.0)));
    current = Step(current.get(), w, h, nw, nh);
    w = nw;
    h = nh;
  }
  std::vector<uint32_t> out(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight));
  const unsigned char *data = cairo_image_surface_get_data(current.get());
  const int stride = cairo_image_surface_get_stride(current.get());
  for (int32_t y = 0; y < newHeight; ++y) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride);
    // The top byte of an RGB24 pixel is undefined in Cairo, so it is cleared to make equal colours
    // compare equal.
    for (int32_t x = 0; x < newWidth; ++x) out[static_cast<size_t>(y) * newWidth + x] = row[x] & 0x00FFFFFF;
  }
  return out;
}

#else

std::vector<uint32_t> ScalePixels(const std::vector<uint32_t> &, int32_t, int32_t, int32_t, int32_t) {
  throw EQuorlin("pictures cannot be scaled in this build of the tool");
}

#endif
