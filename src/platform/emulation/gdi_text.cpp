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
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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
// (v + (v >> 8)) >> 8 is the high half of v * 257 for every such v.
// Coverage 0 keeps the pixel, anything else leaves the unused byte 0 as
// Blend does (ink has it 0, which also makes coverage 255 give the ink).
inline void Blend4(uint32_t *dst, const uint8_t *cov, __m128i ink16) {
  uint32_t c4;
  std::memcpy(&c4, cov, 4);
  if (c4 == 0) return;
  const __m128i zero = _mm_setzero_si128();
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
  // Coverage of each pixel in all four of its 16-bit lanes.
  __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero); // c0 c1 c2 c3 as words
  const __m128i c32 = _mm_unpacklo_epi16(c, zero);
  c = _mm_unpacklo_epi16(c, c); // c0 c0 c1 c1 c2 c2 c3 c3
  __m128i clo = _mm_unpacklo_epi32(c, c), chi = _mm_unpackhi_epi32(c, c);
  const __m128i full = _mm_set1_epi16(255), round = _mm_set1_epi16(127), by257 = _mm_set1_epi16(257);
  auto half = [&](__m128i d16, __m128i cv) {
    __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, cv)), _mm_mullo_epi16(ink16, cv)), round);
    return _mm_mulhi_epu16(v, by257);
  };
  __m128i lo = half(_mm_unpacklo_epi8(d, zero), clo);
  __m128i hi = half(_mm_unpackhi_epi8(d, zero), chi);
  __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
  // Pixels of coverage 0 stay as they were.
  __m128i keep = _mm_cmpeq_epi32(c32, zero);
  __m128i out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), out);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORLIN_TEXT_AVX2 1
// Blend4 for eight pixels, on processors that have AVX2. With d and s taken
// as signed bytes less 128, d * (255 - c) + s * c + 127 is one multiply-add
// of byte pairs, (255 - c) * (d - 128) + c * (s - 128), plus 128 * 255 + 127:
// the sum lies within -32640..32385, so the multiply-add never saturates, and
// Blend's v comes out exact in the 16-bit lanes. ink holds the ink's bytes
// less 128 (InkBytes).
__attribute__((target("avx2"), always_inline)) inline __m256i Blend8(__m256i d, uint64_t c8, __m256i ink) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bias = _mm256_set1_epi16(128 * 255 + 127), by257 = _mm256_set1_epi16(257);
  const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(c8));
  // Words (255 - c) | c << 8, pixel by pixel, in both 128-bit lanes.
  const __m256i pairs = _mm256_broadcastsi128_si256(_mm_unpacklo_epi8(_mm_xor_si128(c, _mm_set1_epi8(-1)), c));
  // In each 128-bit lane, each pixel's word in its four channels: pixels 0, 1
  // and 4, 5 (lo) and 2, 3 and 6, 7 (hi), as unpacking d gives them.
  const __m256i wlo = _mm256_shuffle_epi8(
      pairs, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11,
                              10, 11, 10, 11));
  const __m256i whi = _mm256_shuffle_epi8(
      pairs, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14,
                              15, 14, 15, 14, 15));
  const __m256i dx = _mm256_xor_si256(d, _mm256_set1_epi8(-128));
  const __m256i dlo = _mm256_unpacklo_epi8(dx, ink), dhi = _mm256_unpackhi_epi8(dx, ink);
  __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(wlo, dlo), bias);
  __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(whi, dhi), bias);
  lo = _mm256_mulhi_epu16(lo, by257);
  hi = _mm256_mulhi_epu16(hi, by257);
  const __m256i blended = _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
  const __m256i keep = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(c), zero);
  return _mm256_blendv_epi8(blended, d, keep);
}

// Rows of groups of eight pixels.
__attribute__((target("avx2"), always_inline)) inline void BlendRows8(uint32_t *row, ptrdiff_t stride, const uint8_t *cov,
                                                                        int pitch, int64_t rows, int64_t groups,
                                                                        __m256i ink) {
  for (int64_t y = 0; y < rows; ++y, row += stride, cov += pitch) {
    for (int64_t x = 0; x < groups; x += 8) {
      uint64_t c8;
      std::memcpy(&c8, cov + x, 8);
      if (c8 == 0) continue;
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + x), Blend8(d, c8, ink));
    }
  }
}

// Narrow glyphs: one group of four pixels a row, two rows at once.
__attribute__((target("avx2"), always_inline)) inline void BlendRowPairs4(uint32_t *row, ptrdiff_t stride,
                                                                            const uint8_t *cov, int pitch, int64_t rows,
                                                                            __m256i ink) {
  int64_t y = 0;
  for (; y + 2 <= rows; y += 2, row += 2 * stride, cov += 2 * pitch) {
    uint32_t first, second;
    std::memcpy(&first, cov, 4);
    std::memcpy(&second, cov + pitch, 4);
    if ((first | second) == 0) continue;
    uint32_t *next = row + stride;
    const __m256i d = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(next)), 1);
    const __m256i out = Blend8(d, uint64_t{first} | (uint64_t{second} << 32), ink);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(next), _mm256_extracti128_si256(out, 1));
  }
  if (y < rows) {
    uint32_t last;
    std::memcpy(&last, cov, 4);
    if (last == 0) return;
    const __m256i d = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row), _mm256_castsi256_si128(Blend8(d, last, ink)));
  }
}

__attribute__((target("avx2"))) inline __m256i InkBytes(uint32_t pixel) {
  return _mm256_set1_epi32(static_cast<int>(pixel ^ 0x80808080u));
}

__attribute__((target("avx2"))) void BlendRows8(uint32_t *row, ptrdiff_t stride, const uint8_t *cov, int pitch,
                                                 int64_t rows, int64_t groups, uint32_t pixel) {
  BlendRows8(row, stride, cov, pitch, rows, groups, InkBytes(pixel));
}

__attribute__((target("avx2"))) void BlendRowPairs4(uint32_t *row, ptrdiff_t stride, const uint8_t *cov, int pitch,
                                                     int64_t rows, uint32_t pixel) {
  BlendRowPairs4(row, stride, cov, pitch, rows, InkBytes(pixel));
}

bool &Avx2Allowed() {
  static bool allowed = true;
  return allowed;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && Avx2Allowed();
}
#endif

// Glyph rows are padded with zero coverage to a multiple of eight (coverage
// 0 leaves a pixel alone), so whole groups can be blended as far as the row
// and the clip allow.
int64_t Groups(int64_t offset, int64_t width, int pitch, int64_t left, int64_t clipRight, int size) {
  const int64_t padded = (width + size - 1) / size * size;
  if (offset + padded <= pitch && left + padded <= clipRight) return padded;
  return width / size * size;
}

void DrawGlyph(const PixelTarget &t, const Box &clip, const fonts::Glyph &g, int64_t left, int64_t top, uint32_t pixel) {
  Box b = Box{left, top, left + g.Width, top + g.Rows}.Intersect(clip);
  if (b.Empty()) return;
  const int64_t offset = b.Left - left, width = b.Right - b.Left;
  const uint8_t *coverage = &g.Coverage[static_cast<size_t>((b.Top - top) * g.Pitch + offset)];
  int64_t done = 0; // columns blended in groups
#if defined(__SSE2__)
  const bool wide = (pixel >> 24) == 0;
#if QUORLIN_TEXT_AVX2
  if (wide && HasAvx2()) {
    uint32_t *row = t.Row(static_cast<int>(b.Top)) + b.Left;
    if (Groups(offset, width, g.Pitch, b.Left, clip.Right, 4) == 4) {
      done = 4;
      BlendRowPairs4(row, t.stride, coverage, g.Pitch, b.Bottom - b.Top, pixel);
    } else {
      done = Groups(offset, width, g.Pitch, b.Left, clip.Right, 8);
      if (done > 0) BlendRows8(row, t.stride, coverage, g.Pitch, b.Bottom - b.Top, done, pixel);
    }
  } else
#endif
  if (wide) {
    done = Groups(offset, width, g.Pitch, b.Left, clip.Right, 4);
    const __m128i ink16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), _mm_setzero_si128());
    for (int64_t y = b.Top; y < b.Bottom; ++y) {
      const uint8_t *cov = coverage + (y - b.Top) * g.Pitch;
      uint32_t *row = t.Row(static_cast<int>(y)) + b.Left;
      for (int64_t x = 0; x < done; x += 4) Blend4(row + x, cov + x, ink16);
    }
  }
#endif
  if (done >= width) return;
  for (int64_t y = b.Top; y < b.Bottom; ++y) {
    const uint8_t *cov = coverage + (y - b.Top) * g.Pitch + done;
    uint32_t *row = t.Row(static_cast<int>(y));
    for (int64_t x = b.Left + done; x < b.Right; ++x, ++cov)
      if (*cov != 0) row[x] = Blend(row[x], pixel, *cov);
  }
}

#if QUORLIN_TEXT_AVX2
// The glyphs of a string with AVX2: those wholly inside the clip, padding
// included, straight through the kernels DrawGlyph would choose for them
// (four columns for glyphs up to four wide, whole padded rows otherwise);
// the rest through DrawGlyph.
__attribute__((target("avx2"))) void DrawGlyphsAvx2(const PixelTarget &t, const Box &clip, fonts::FontInstance &font,
                                                     const char *text, size_t count, const INT *dx, int64_t pen,
                                                     int64_t baseline, uint32_t ink) {
  const __m256i inkBytes = InkBytes(ink);
  for (size_t i = 0; i < count; ++i) {
    const fonts::Glyph &g = font.GlyphOf(static_cast<uint8_t>(text[i]));
    if (g.Width > 0) {
      const int64_t left = pen + g.Left, top = baseline - g.Top;
      if (left >= clip.Left && top >= clip.Top && left + g.Pitch <= clip.Right && top + g.Rows <= clip.Bottom) {
        uint32_t *row = t.Row(static_cast<int>(top)) + left;
        if (g.Width <= 4)
          BlendRowPairs4(row, t.stride, g.Coverage.data(), g.Pitch, g.Rows, inkBytes);
        else
          BlendRows8(row, t.stride, g.Coverage.data(), g.Pitch, g.Rows, g.Pitch, inkBytes);
      } else {
        DrawGlyph(t, clip, g, left, top, ink);
      }
    }
    pen += dx ? dx[i] : g.Advance;
  }
}
#endif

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
  // Only a device is told what changed (a bitmap needs no word of it).
  const bool tell = dc.Kind != DcKind::Memory;
  auto touch = [&](const Box &b) {
    if (!tell) return;
    Box c = b.Intersect(Box{0, 0, t.width, t.height});
    if (c.Empty()) return;
    dirty = {std::min(dirty.Left, c.Left), std::min(dirty.Top, c.Top), std::max(dirty.Right, c.Right),
             std::max(dirty.Bottom, c.Bottom)};
  };

  // The advance sum is the cell, needed only to fill it or to draw lines.
  const bool opaqueCell = dc.BkMode == OPAQUE;
  int64_t total = 0;
  if (opaqueCell || m.Underline || m.StrikeOut)
    for (size_t i = 0; i < count; ++i) total += dx ? dx[i] : font.AdvanceOf(static_cast<uint8_t>(text[i]));

  const uint32_t bk = PixelOfColor(dc.BkColor);
  if ((options & ETO_OPAQUE) && rect != nullptr) {
    Box r = Box{rect->left, rect->top, rect->right, rect->bottom}.Intersect({0, 0, t.width, t.height});
    FillBox(t, r, bk);
    touch(r);
  }
  Box cell{std::min<int64_t>(x, x + total), y, std::max<int64_t>(x, x + total), static_cast<int64_t>(y) + m.Height};
  if (opaqueCell) {
    FillBox(t, cell.Intersect(clip), bk);
    touch(cell.Intersect(clip));
  }

  const uint32_t ink = PixelOfColor(dc.TextColor);
  const int64_t baseline = static_cast<int64_t>(y) + m.Ascent;
#if QUORLIN_TEXT_AVX2
  if (!tell && (ink >> 24) == 0 && HasAvx2()) {
    DrawGlyphsAvx2(t, clip, font, text, count, dx, x, baseline, ink);
  } else
#endif
  {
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

} // namespace

void qplat::gdi::AllowWideTextBlend(bool allow) {
#if QUORLIN_TEXT_AVX2
  Avx2Allowed() = allow;
#else
  (void)allow;
#endif
}

namespace {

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
