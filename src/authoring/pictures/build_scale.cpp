// Cairo's "good" filter averages the source pixels under each new one (a box
// filter) when it shrinks, but only over up to 16 pixels a side: larger
// steps are taken in passes of at most 8 times.
#include "authoring/pictures/build_scale.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#if QUORLIN_HAVE_CAIRO
#include <cairo.h>
#include <dlfcn.h>

#include <string>

namespace {

// Cairo is loaded when the first picture is scaled, so that the tool's other
// commands start without it and the display libraries it brings along.
struct TCairo {
  decltype(&cairo_image_surface_create) ImageSurfaceCreate = nullptr;
  decltype(&cairo_image_surface_get_data) ImageSurfaceGetData = nullptr;
  decltype(&cairo_image_surface_get_stride) ImageSurfaceGetStride = nullptr;
  decltype(&cairo_surface_status) SurfaceStatus = nullptr;
  decltype(&cairo_surface_mark_dirty) SurfaceMarkDirty = nullptr;
  decltype(&cairo_surface_flush) SurfaceFlush = nullptr;
  decltype(&cairo_surface_destroy) SurfaceDestroy = nullptr;
  decltype(&cairo_create) Create = nullptr;
  decltype(&cairo_destroy) Destroy = nullptr;
  decltype(&cairo_status) Status = nullptr;
  decltype(&cairo_scale) Scale = nullptr;
  decltype(&cairo_set_source_surface) SetSourceSurface = nullptr;
  decltype(&cairo_get_source) GetSource = nullptr;
  decltype(&cairo_pattern_set_filter) PatternSetFilter = nullptr;
  decltype(&cairo_pattern_set_extend) PatternSetExtend = nullptr;
  decltype(&cairo_set_operator) SetOperator = nullptr;
  decltype(&cairo_paint) Paint = nullptr;
};

const TCairo &Cairo() {
  static const TCairo api = [] {
    void *lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char *why = dlerror();
      throw EQuorlin(std::string("cannot scale a picture: cairo does not load (") + (why ? why : "libcairo.so.2") + ")");
    }
    TCairo c;
    auto load = [lib](auto &function, const char *name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(lib, name));
      if (!function) throw EQuorlin(std::string("cannot scale a picture: cairo has no ") + name);
    };
    load(c.ImageSurfaceCreate, "cairo_image_surface_create");
    load(c.ImageSurfaceGetData, "cairo_image_surface_get_data");
    load(c.ImageSurfaceGetStride, "cairo_image_surface_get_stride");
    load(c.SurfaceStatus, "cairo_surface_status");
    load(c.SurfaceMarkDirty, "cairo_surface_mark_dirty");
    load(c.SurfaceFlush, "cairo_surface_flush");
    load(c.SurfaceDestroy, "cairo_surface_destroy");
    load(c.Create, "cairo_create");
    load(c.Destroy, "cairo_destroy");
    load(c.Status, "cairo_status");
    load(c.Scale, "cairo_scale");
    load(c.SetSourceSurface, "cairo_set_source_surface");
    load(c.GetSource, "cairo_get_source");
    load(c.PatternSetFilter, "cairo_pattern_set_filter");
    load(c.PatternSetExtend, "cairo_pattern_set_extend");
    load(c.SetOperator, "cairo_set_operator");
    load(c.Paint, "cairo_paint");
    return c;
  }();
  return api;
}

struct TSurfaceFree {
  void operator()(cairo_surface_t *s) const { Cairo().SurfaceDestroy(s); }
};
struct TCairoFree {
  void operator()(cairo_t *c) const { Cairo().Destroy(c); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceFree>;

TSurfacePtr NewSurface(int32_t w, int32_t h) {
  const TCairo &api = Cairo();
  TSurfacePtr s(api.ImageSurfaceCreate(CAIRO_FORMAT_RGB24, w, h));
  if (api.SurfaceStatus(s.get()) != CAIRO_STATUS_SUCCESS) throw EQuorlin("cannot scale a picture: out of memory");
  return s;
}

TSurfacePtr Step(cairo_surface_t *from, int32_t w, int32_t h, int32_t nw, int32_t nh) {
  const TCairo &api = Cairo();
  TSurfacePtr to = NewSurface(nw, nh);
  std::unique_ptr<cairo_t, TCairoFree> cr(api.Create(to.get()));
  api.Scale(cr.get(), static_cast<double>(nw) / w, static_cast<double>(nh) / h);
  api.SetSourceSurface(cr.get(), from, 0, 0);
  cairo_pattern_t *pattern = api.GetSource(cr.get());
  api.PatternSetFilter(pattern, CAIRO_FILTER_GOOD);
  // The edge pixels continue outward, so that the border is not darkened.
  api.PatternSetExtend(pattern, CAIRO_EXTEND_PAD);
  api.SetOperator(cr.get(), CAIRO_OPERATOR_SOURCE);
  api.Paint(cr.get());
  if (api.Status(cr.get()) != CAIRO_STATUS_SUCCESS) throw EQuorlin("cannot scale a picture");
  api.SurfaceFlush(to.get());
  return to;
}

} // namespace

std::vector<uint32_t> ScalePixels(const std::vector<uint32_t> &pixels, int32_t width, int32_t height,
                                  int32_t newWidth, int32_t newHeight) {
  const TCairo &api = Cairo();
  TSurfacePtr current = NewSurface(width, height);
  {
    unsigned char *data = api.ImageSurfaceGetData(current.get());
    const int stride = api.ImageSurfaceGetStride(current.get());
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(data + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width) * 4);
    api.SurfaceMarkDirty(current.get());
  }
  int32_t w = width, h = height;
  while (w != newWidth || h != newHeight) {
    int32_t nw = std::max(newWidth, static_cast<int32_t>(std::ceil(w / 8.0)));
    int32_t nh = std::max(newHeight, static_cast<int32_t>(std::ceil(h / 8.0)));
    current = Step(current.get(), w, h, nw, nh);
    w = nw;
    h = nh;
  }
  std::vector<uint32_t> out(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight));
  const unsigned char *data = api.ImageSurfaceGetData(current.get());
  const int stride = api.ImageSurfaceGetStride(current.get());
  for (int32_t y = 0; y < newHeight; ++y) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride);
    for (int32_t x = 0; x < newWidth; ++x) out[static_cast<size_t>(y) * newWidth + x] = row[x] & 0x00FFFFFF;
  }
  return out;
}

#else

std::vector<uint32_t> ScalePixels(const std::vector<uint32_t> &, int32_t, int32_t, int32_t, int32_t) {
  throw EQuorlin("pictures cannot be scaled in this build of the tool");
}

#endif
