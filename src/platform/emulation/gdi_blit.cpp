// Block and stretched copies between device contexts (source copy only).
#include "platform/emulation/gdi_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qplat;
using namespace qplat::gdi;

namespace {

bool SameMemory(const PixelTarget &a, const PixelTarget &b) { return a.pixels != nullptr && a.pixels == b.pixels; }

} // namespace

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  DcObj *d = AsDc(dst);
  DcObj *s = AsDc(src);
  if (d == nullptr || s == nullptr || rop != SRCCOPY || cx < 0 || cy < 0) return FALSE;
  PixelTarget dt = d->Target();
  PixelTarget st = s->Target();
  if (dt.pixels == nullptr || st.pixels == nullptr) return FALSE;

  // Clip to both rectangles, moving the other side along.
  int64_t dx0 = x, dy0 = y, sx0 = x1, sy0 = y1, w = cx, h = cy;
  auto clipLow = [&](int64_t &a, int64_t &b, int64_t &len) {
    if (a < 0) {
      len += a;
      b -= a;
      a = 0;
    }
  };
  clipLow(dx0, sx0, w);
  clipLow(sx0, dx0, w);
  clipLow(dy0, sy0, h);
  clipLow(sy0, dy0, h);
  w = std::min({w, static_cast<int64_t>(dt.width) - dx0, static_cast<int64_t>(st.width) - sx0});
  h = std::min({h, static_cast<int64_t>(dt.height) - dy0, static_cast<int64_t>(st.height) - sy0});
  if (w <= 0 || h <= 0) return TRUE;

  const size_t bytes = static_cast<size_t>(w) * 4;
  if (SameMemory(dt, st)) {
    // Overlapping copy inside one picture: go through a scratch block.
    std::vector<uint32_t> tmp(static_cast<size_t>(w * h));
    for (int64_t r = 0; r < h; ++r)
      std::memcpy(&tmp[static_cast<size_t>(r * w)], st.Row(static_cast<int>(sy0 + r)) + sx0, bytes);
    for (int64_t r = 0; r < h; ++r)
      std::memcpy(dt.Row(static_cast<int>(dy0 + r)) + dx0, &tmp[static_cast<size_t>(r * w)], bytes);
  } else {
    for (int64_t r = 0; r < h; ++r)
      std::memcpy(dt.Row(static_cast<int>(dy0 + r)) + dx0, st.Row(static_cast<int>(sy0 + r)) + sx0, bytes);
  }
  d->Changed(static_cast<int>(dx0), static_cast<int>(dy0), static_cast<int>(dx0 + w), static_cast<int>(dy0 + h));
  return TRUE;
}

// Nearest-neighbour stretch (what COLORONCOLOR does): destination pixel i of
// a span of wd takes source pixel floor((2i + 1) * ws / (2 wd)), the source
// pixel under the destination pixel's centre. Mirroring sizes are refused.
BOOL StretchBlt(HDC dst, int xDest, int yDest, int wDest, int hDest, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop) {
  DcObj *d = AsDc(dst);
  DcObj *s = AsDc(src);
  if (d == nullptr || s == nullptr || rop != SRCCOPY) return FALSE;
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  PixelTarget dt = d->Target();
  PixelTarget st = s->Target();
  if (dt.pixels == nullptr || st.pixels == nullptr) return FALSE;

  int64_t x0 = std::max<int64_t>(xDest, 0), x1 = std::min<int64_t>(static_cast<int64_t>(xDest) + wDest, dt.width);
  int64_t y0 = std::max<int64_t>(yDest, 0), y1 = std::min<int64_t>(static_cast<int64_t>(yDest) + hDest, dt.height);
  if (x0 >= x1 || y0 >= y1) return TRUE;

  // Source column of every destination column; -1 where it falls outside.
  std::vector<int> cols(static_cast<size_t>(x1 - x0));
  for (int64_t X = x0; X < x1; ++X) {
    int64_t i = X - xDest;
    int64_t sx = xSrc + (2 * i + 1) * wSrc / (2 * static_cast<int64_t>(wDest));
    cols[static_cast<size_t>(X - x0)] = sx >= 0 && sx < st.width ? static_cast<int>(sx) : -1;
  }
  std::vector<uint32_t> scratch;
  const bool same = SameMemory(dt, st);
  if (same) {
    // Reading and writing one picture: read from a copy of it.
    scratch.resize(static_cast<size_t>(st.width) * st.height);
    for (int r = 0; r < st.height; ++r)
      std::memcpy(&scratch[static_cast<size_t>(r) * st.width], st.Row(r), static_cast<size_t>(st.width) * 4);
  }
  for (int64_t Y = y0; Y < y1; ++Y) {
    int64_t j = Y - yDest;
    int64_t sy = ySrc + (2 * j + 1) * hSrc / (2 * static_cast<int64_t>(hDest));
    if (sy < 0 || sy >= st.height) continue;
    const uint32_t *srow = same ? &scratch[static_cast<size_t>(sy) * st.width] : st.Row(static_cast<int>(sy));
    uint32_t *drow = dt.Row(static_cast<int>(Y));
    for (int64_t X = x0; X < x1; ++X) {
      int sx = cols[static_cast<size_t>(X - x0)];
      if (sx >= 0) drow[X] = srow[sx];
    }
  }
  d->Changed(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
  return TRUE;
}
