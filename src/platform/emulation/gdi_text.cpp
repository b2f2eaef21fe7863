// Fonts from LOGFONTA records, text measuring and text output. Text is
// placed by the top-left corner of its cell (the default text alignment);
// glyph coverage is blended linearly onto the 32-bit pixels.
#include "platform/emulation/gdi_internal.h"

#include "platform/freetype/fontcache.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace qplat;
using namespace qplat::gdi;

namespace {

struct Box {
  int64_t Left, Top, Right, Bottom; // right/bottom exclusive
  bool Empty() const { return Left >= Right || Top >= Bottom; }
  Box Intersect(const Box &o) const {
    return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
  }
};

void FillBox(const PixelTarget &t, const Box &b, uint32_t pixel) {
  if (b.Empty()) return;
  FillRectPixels(t, static_cast<int>(b.Left), static_cast<int>(b.Top), static_cast<int>(b.Right),
                 static_cast<int>(b.Bottom), pixel);
}

inline uint32_t Blend(uint32_t dst, uint32_t src, unsigned cover) {
  if (cover >= 255) return src;
  unsigned inv = 255 - cover;
  auto ch = [&](int shift) {
    unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
    unsigned v = d * inv + s * cover + 127;
    return ((v + (v >> 8)) >> 8) << shift; // v / 255, rounded
  };
  return ch(16) | ch(8) | ch(0);
}

#if defined(__SSE2__)
// Four pixels of Blend at once. Every intermediate of Blend fits 16 bits
// (d * inv + s * cover <= 255 * 255), so the lanes give its exact results;
// coverage 0 keeps the pixel, anything else leaves the unused byte 0 as
// Blend does (ink has it 0, which also makes coverage 255 give the ink).
inline void Blend4(uint32_t *dst, const uint8_t *cov, __m128i ink16lo, __m128i ink16hi) {
  uint32_t c4;
  std::memcpy(&c4, cov, 4);
  if (c4 == 0) return;
  const __m128i zero = _mm_setzero_si128();
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
  // Coverage of each pixel in all four of its 16-bit lanes.
  __m128i c = _mm_cvtsi32_si128(static_cast<int>(c4));
  c = _mm_unpacklo_epi8(c, zero);  // c0 c1 c2 c3 as words
  c = _mm_unpacklo_epi16(c, c);    // c0 c0 c1 c1 c2 c2 c3 c3
  __m128i clo = _mm_unpacklo_epi32(c, c), chi = _mm_unpackhi_epi32(c, c);
  const __m128i full = _mm_set1_epi16(255), round = _mm_set1_epi16(127);
  auto half = [&](__m128i d16, __m128i ink16, __m128i cv) {
    __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, cv)), _mm_mullo_epi16(ink16, cv)), round);
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
  };
  __m128i lo = half(_mm_unpacklo_epi8(d, zero), ink16lo, clo);
  __m128i hi = half(_mm_unpackhi_epi8(d, zero), ink16hi, chi);
  __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
  // Pixels of coverage 0 stay as they were.
  __m128i keep = _mm_cmpeq_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero), zero), zero);
  __m128i out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), out);
}
#endif

void DrawGlyph(const PixelTarget &t, const Box &clip, const fonts::Glyph &g, int64_t left, int64_t top, uint32_t pixel) {
  Box b = Box{left, top, left + g.Width, top + g.Rows}.Intersect(clip);
  if (b.Empty()) return;
#if defined(__SSE2__)
  const bool wide = (pixel >> 24) == 0;
  const __m128i ink = _mm_set1_epi32(static_cast<int>(pixel));
  const __m128i ink16 = _mm_unpacklo_epi8(ink, _mm_setzero_si128());
#endif
  for (int64_t y = b.Top; y < b.Bottom; ++y) {
    const uint8_t *cov = &g.Coverage[static_cast<size_t>((y - top) * g.Width + (b.Left - left))];
    uint32_t *row = t.Row(static_cast<int>(y));
    int64_t x = b.Left;
#if defined(__SSE2__)
    // Glyphs are narrow: the row's coverage padded with zeros to whole groups
    // of four, as far as the clip allows (coverage 0 leaves a pixel alone).
    const int64_t width = b.Right - b.Left, padded = (width + 3) & ~int64_t{3};
    if (wide && width <= 64) {
      alignas(16) uint8_t line[64 + 4] = {};
      std::memcpy(line, cov, static_cast<size_t>(width));
      const int64_t end = b.Left + padded <= clip.Right ? b.Left + padded : b.Left + (width & ~int64_t{3});
      for (const uint8_t *c = line; x < end; x += 4, c += 4) Blend4(row + x, c, ink16, ink16);
      cov += x - b.Left;
    } else if (wide) {
      for (; x + 4 <= b.Right; x += 4, cov += 4) Blend4(row + x, cov, ink16, ink16);
    }
#endif
    for (; x < b.Right; ++x, ++cov)
      if (*cov != 0) row[x] = Blend(row[x], pixel, *cov);
  }
}

bool DrawString(DcObj &dc, int x, int y, UINT options, const RECT *rect, const char *text, size_t count,
                const INT *dx) {
  fonts::FontInstance &font = FontOf(dc);
  const fonts::Metrics &m = font.GetMetrics();
  PixelTarget t = dc.Target();
  if (t.pixels == nullptr) return true;

  Box clip{0, 0, t.width, t.height};
  if ((options & ETO_CLIPPED) && rect != nullptr) clip = clip.Intersect({rect->left, rect->top, rect->right, rect->bottom});
  Box dirty{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
            std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
  auto touch = [&](const Box &b) {
    Box c = b.Intersect(Box{0, 0, t.width, t.height});
    if (c.Empty()) return;
    dirty = {std::min(dirty.Left, c.Left), std::min(dirty.Top, c.Top), std::max(dirty.Right, c.Right),
             std::max(dirty.Bottom, c.Bottom)};
  };

  int64_t total = 0;
  for (size_t i = 0; i < count; ++i) total += dx ? dx[i] : font.AdvanceOf(static_cast<uint8_t>(text[i]));

  const uint32_t bk = PixelOfColor(dc.BkColor);
  if ((options & ETO_OPAQUE) && rect != nullptr) {
    Box r = Box{rect->left, rect->top, rect->right, rect->bottom}.Intersect({0, 0, t.width, t.height});
    FillBox(t, r, bk);
    touch(r);
  }
  Box cell{std::min<int64_t>(x, x + total), y, std::max<int64_t>(x, x + total), static_cast<int64_t>(y) + m.Height};
  if (dc.BkMode == OPAQUE) {
    FillBox(t, cell.Intersect(clip), bk);
    touch(cell.Intersect(clip));
  }

  const uint32_t ink = PixelOfColor(dc.TextColor);
  const int64_t baseline = static_cast<int64_t>(y) + m.Ascent;
  int64_t pen = x;
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    const fonts::Glyph &g = font.GlyphOf(c);
    if (g.Width > 0) {
      Box gb{pen + g.Left, baseline - g.Top, pen + g.Left + g.Width, baseline - g.Top + g.Rows};
      DrawGlyph(t, clip, g, gb.Left, gb.Top, ink);
      touch(gb.Intersect(clip));
    }
    pen += dx ? dx[i] : g.Advance;
  }

  // Lines span the text's advance, centred on the face's line positions.
  auto line = [&](int position, int thickness) {
    int64_t top = baseline - position - thickness / 2;
    Box b = Box{cell.Left, top, cell.Right, top + thickness}.Intersect(clip);
    FillBox(t, b, ink);
    touch(b);
  };
  if (m.Underline) line(m.UnderlinePosition, m.UnderlineThickness);
  if (m.StrikeOut) line(m.StrikeoutPosition, m.StrikeoutThickness);

  if (!dirty.Empty())
    dc.Changed(static_cast<int>(dirty.Left), static_cast<int>(dirty.Top), static_cast<int>(dirty.Right),
               static_cast<int>(dirty.Bottom));
  return true;
}

// Font problems (no font at all, a file that does not open) fail the call.
template <typename F> BOOL Guarded(F &&f) {
  try {
    return f() ? TRUE : FALSE;
  } catch (const std::exception &) {
    return FALSE;
  }
}

} // namespace

HFONT CreateFontIndirectA(const LOGFONTA *lf) {
  if (lf == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_unique<FontObj>();
  font->Log = *lf;
  font->Log.lfFaceName[LF_FACESIZE - 1] = '\0'; // a name is at most 31 bytes
  return static_cast<HFONT>(Register(std::move(font)));
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  return Guarded([&] {
    fonts::FontInstance &font = FontOf(*dc);
    int64_t w = font.TextWidth(text, static_cast<size_t>(count));
    size->cx = static_cast<LONG>(std::clamp<int64_t>(w, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
    size->cy = font.GetMetrics().Height;
    return true;
  });
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || tm == nullptr) return FALSE;
  return Guarded([&] {
    const fonts::Metrics &m = FontOf(*dc).GetMetrics();
    TEXTMETRICA r{};
    r.tmHeight = m.Height;
    r.tmAscent = m.Ascent;
    r.tmDescent = m.Descent;
    r.tmInternalLeading = m.InternalLeading;
    r.tmExternalLeading = m.ExternalLeading;
    r.tmAveCharWidth = m.AveCharWidth;
    r.tmMaxCharWidth = m.MaxCharWidth;
    r.tmWeight = m.Weight;
    r.tmOverhang = 0;
    r.tmDigitizedAspectX = 96;
    r.tmDigitizedAspectY = 96;
    r.tmFirstChar = 0x1E;
    r.tmLastChar = 0xFF;
    r.tmDefaultChar = 0x1F;
    r.tmBreakChar = 0x20;
    r.tmItalic = m.Italic ? 255 : 0;
    r.tmUnderlined = m.Underline ? 255 : 0;
    r.tmStruckOut = m.StrikeOut ? 255 : 0;
    r.tmPitchAndFamily = m.PitchAndFamily;
    r.tmCharSet = m.Charset;
    *tm = r;
    return true;
  });
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  if (count == 0) return TRUE;
  return Guarded([&] { return DrawString(*dc, x, y, 0, nullptr, text, static_cast<size_t>(count), nullptr); });
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || (text == nullptr && count > 0) || count > 0x7FFFFFFFu) return FALSE;
  return Guarded([&] { return DrawString(*dc, x, y, options, rect, text, count, dx); });
}
