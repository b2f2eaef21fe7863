// Fonts and text of the graphics layer: GDI's metrics for the Windows fonts
// (as measured under Wine's GDI), placement with advance arrays, background
// modes, colours, lines, clipping and code pages.
#include "testsupport.h"
#include "platform/win32.h"
#include "platform/emulation/gdi_internal.h"
#include "platform/freetype/codepage.h"
#include "platform/freetype/fontcache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// A memory DC with a 32-bit bottom-up section selected, released on scope exit.
struct Canvas {
  Canvas(int w, int h, uint32_t fill = 0x00FFFFFF) : W(w), H(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    Bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<uint32_t *>(bits);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bmp);
    for (int i = 0; i < w * h; ++i) Bits[i] = fill;
  }
  ~Canvas() {
    if (Font) DeleteObject(SelectObject(Dc, OldFont));
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  // Pixel (x, y), y = 0 at the top.
  uint32_t At(int x, int y) const { return Bits[(H - 1 - y) * W + x]; }
  void Use(const LOGFONTA &lf) {
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ prev = SelectObject(Dc, f);
    if (Font) DeleteObject(prev);
    else OldFont = prev;
    Font = f;
  }
  // Leftmost column holding a pixel different from the fill, or -1.
  int FirstInkColumn(uint32_t fill = 0x00FFFFFF, int from = 0) const {
    for (int x = from; x < W; ++x)
      for (int y = 0; y < H; ++y)
        if (At(x, y) != fill) return x;
    return -1;
  }
  int InkCount(uint32_t fill = 0x00FFFFFF) const {
    int n = 0;
    for (int i = 0; i < W * H; ++i) n += Bits[i] != fill;
    return n;
  }
  int W, H;
  HBITMAP Bmp = nullptr;
  HDC Dc = nullptr;
  HGDIOBJ Old = nullptr;
  HFONT Font = nullptr;
  HGDIOBJ OldFont = nullptr;
  uint32_t *Bits = nullptr;
};

LOGFONTA Arial(int height, int weight = 400, bool italic = false) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

int Width(HDC dc, const std::string &s) {
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &sz));
  return sz.cx;
}

// The table measured under Wine's GDI (platform notes): height, weight,
// ascent, descent, cell height and the widths of seven strings.
struct MetricRow {
  int Height, Weight, Ascent, Descent, CellHeight;
  int Widths[7];
};
const MetricRow kWineTable[] = {
    {-11, 400, 10, 2, 12, {53, 221, 20, 100, 74, 60, 35}},
    {-13, 400, 12, 3, 15, {63, 264, 30, 120, 92, 70, 42}},
    {-16, 400, 14, 3, 17, {81, 319, 40, 150, 112, 90, 48}},
    {-18, 400, 16, 4, 20, {89, 361, 40, 170, 124, 100, 56}},
    {-21, 400, 19, 4, 23, {106, 434, 50, 200, 146, 120, 67}},
    {-32, 400, 29, 7, 36, {159, 648, 70, 300, 220, 180, 102}},
    {-11, 700, 10, 2, 12, {60, 242, 30, 100, 78, 60, 41}},
    {-13, 700, 12, 3, 15, {71, 285, 40, 120, 93, 70, 45}},
    {-16, 700, 14, 3, 17, {85, 344, 40, 150, 116, 90, 55}},
    {-18, 700, 16, 4, 20, {97, 390, 50, 170, 128, 100, 64}},
    {-21, 700, 19, 4, 23, {114, 463, 60, 200, 150, 120, 75}},
    {-32, 700, 29, 7, 36, {174, 703, 90, 300, 228, 180, 116}},
};
const char *const kStrings[7] = {"Hello world", "The quick brown fox jumps over the lazy dog.", "iiiiiiiiii",
                                 "WWWWWWWWWW", "AVAVAV Ta To", "0123456789", ",.;:!?'\"()"};

TEST(GdiText, MetricsAndWidthsMatchWindowsTable) {
  for (bool italic : {false, true}) {
    for (const MetricRow &row : kWineTable) {
      SCOPED_TRACE("h=" + std::to_string(row.Height) + " w=" + std::to_string(row.Weight) +
                   (italic ? " italic" : ""));
      Canvas c(4, 4);
      c.Use(Arial(row.Height, row.Weight, italic));
      TEXTMETRICA tm{};
      ASSERT_TRUE(GetTextMetricsA(c.Dc, &tm));
      EXPECT_EQ(tm.tmAscent, row.Ascent);
      EXPECT_EQ(tm.tmDescent, row.Descent);
      EXPECT_EQ(tm.tmHeight, row.CellHeight);
      EXPECT_EQ(tm.tmWeight, row.Weight);
      EXPECT_EQ(tm.tmItalic != 0, italic);
      for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(kStrings[i]);
        EXPECT_EQ(Width(c.Dc, kStrings[i]), row.Widths[i]);
        SIZE sz{};
        GetTextExtentPoint32A(c.Dc, kStrings[i], static_cast<int>(std::strlen(kStrings[i])), &sz);
        EXPECT_EQ(sz.cy, row.CellHeight);
      }
    }
  }
}

TEST(GdiText, HeightRules) {
  // Positive height is the cell height: ppem = h * unitsPerEm / (winAscent + winDescent).
  // Liberation Sans: 2048 units, 1854 + 434.
  EXPECT_EQ(qplat::fonts::PpemForHeight(16, 2048, 1854, 434), 14);
  EXPECT_EQ(qplat::fonts::PpemForHeight(-13, 2048, 1854, 434), 13);
  EXPECT_EQ(qplat::fonts::PpemForHeight(0, 2048, 1854, 434), 14); // a 16-pixel cell
  EXPECT_EQ(qplat::fonts::PpemForHeight(INT_MIN, 2048, 1854, 434), 1024);
  EXPECT_EQ(qplat::fonts::PpemForHeight(INT_MAX, 2048, 1854, 434), 1024);
  EXPECT_EQ(qplat::fonts::PpemForHeight(5, 2048, 0, 0), 5);

  Canvas c(4, 4);
  TEXTMETRICA cell{}, zero{};
  c.Use(Arial(16));
  GetTextMetricsA(c.Dc, &cell);
  c.Use(Arial(0));
  GetTextMetricsA(c.Dc, &zero);
  EXPECT_EQ(cell.tmHeight, 16);
  EXPECT_EQ(zero.tmHeight, cell.tmHeight);
  EXPECT_EQ(zero.tmAscent, cell.tmAscent);
  // Internal leading is the scaled difference of the cell and the em,
  // not cell height minus pixel size: 17 - 16 would be 1.
  c.Use(Arial(-16));
  GetTextMetricsA(c.Dc, &cell);
  EXPECT_EQ(cell.tmInternalLeading, 2);
}

TEST(GdiText, WeightFromSixHundredIsBold) {
  Canvas c(4, 4);
  const std::string s = "Hello world";
  c.Use(Arial(-16, 599));
  int regular = Width(c.Dc, s);
  c.Use(Arial(-16, 600));
  int bold = Width(c.Dc, s);
  EXPECT_EQ(regular, 81);
  EXPECT_EQ(bold, 85);
}

// The font system started early on a thread of its own (the render tool's
// way): the faces resolved after it are the ones resolved without it.
TEST(GdiText, FacesResolveTheSameAfterAnEarlyStart) {
  qplat::fonts::StartFontSystem();
  qplat::fonts::StartFontSystem();
  LOGFONTA lf = Arial(-13);
  EXPECT_EQ(qplat::fonts::ResolveFace(lf).Family, "Liberation Sans");
  std::strcpy(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(qplat::fonts::ResolveFace(lf).Family, "Liberation Serif");
}

TEST(GdiText, FaceResolution) {
  LOGFONTA lf = Arial(-13);
  EXPECT_EQ(qplat::fonts::ResolveFace(lf).Family, "Liberation Sans");
  std::strcpy(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(qplat::fonts::ResolveFace(lf).Family, "Liberation Serif");
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  qplat::fonts::FaceChoice bi = qplat::fonts::ResolveFace(lf);
  EXPECT_FALSE(bi.SynthBold);
  EXPECT_FALSE(bi.SynthItalic);
  EXPECT_NE(bi.File.find("BoldItalic"), std::string::npos) << bi.File;

  // A face nobody has still draws in some font, never fails.
  std::strcpy(lf.lfFaceName, "No Such Face Anywhere");
  Canvas c(60, 30);
  c.Use(lf);
  EXPECT_GT(Width(c.Dc, "abc"), 0);
  EXPECT_TRUE(TextOutA(c.Dc, 2, 2, "abc", 3));
  EXPECT_GT(c.InkCount(), 0);
}

// The major version in a font file's head table, or -1.
int FontMajorVersion(const std::string &file, int index) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return -1;
  int major = -1;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    if (auto *head = static_cast<TT_Header *>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD)))
      major = static_cast<int>(head->Font_Revision >> 16);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return major;
}

TEST(GdiText, StandInFacesUseTheFirstLiberationSeries) {
  // fontconfig prefers fonts-liberation2 where both are installed; pixels
  // must not depend on that.
  struct Case {
    const char *Face;
    int Weight;
    bool Italic;
    const char *Family;
    const char *FileName;
  } cases[] = {
      {"Arial", 400, false, "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"Arial", 700, false, "Liberation Sans", "LiberationSans-Bold.ttf"},
      {"Arial", 400, true, "Liberation Sans", "LiberationSans-Italic.ttf"},
      {"Tahoma", 700, true, "Liberation Sans", "LiberationSans-BoldItalic.ttf"},
      {"", 400, false, "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"Liberation Sans", 400, false, "Liberation Sans", "LiberationSans-Regular.ttf"},
      {"Times New Roman", 400, false, "Liberation Serif", "LiberationSerif-Regular.ttf"},
      {"Times New Roman", 700, true, "Liberation Serif", "LiberationSerif-BoldItalic.ttf"},
      {"Courier New", 400, false, "Liberation Mono", "LiberationMono-Regular.ttf"},
      {"Courier", 700, false, "Liberation Mono", "LiberationMono-Bold.ttf"},
      {"Arial Narrow", 400, false, "Liberation Sans Narrow", "LiberationSansNarrow-Regular.ttf"},
  };
  for (const Case &c : cases) {
    LOGFONTA lf = Arial(-13, c.Weight, c.Italic);
    std::strcpy(lf.lfFaceName, c.Face);
    qplat::fonts::FaceChoice choice = qplat::fonts::ResolveFace(lf);
    SCOPED_TRACE(std::string(c.Face) + " -> " + choice.File);
    EXPECT_EQ(choice.Family, c.Family);
    std::string base = choice.File.substr(choice.File.rfind('/') + 1);
    EXPECT_EQ(base, c.FileName);
    EXPECT_EQ(FontMajorVersion(choice.File, choice.Index), 1);
    EXPECT_FALSE(choice.SynthBold);
    EXPECT_FALSE(choice.SynthItalic);
  }
}

TEST(GdiText, MissingStylesAreMadeUp) {
  // A family with one upright face only.
  LOGFONTA lf = Arial(-24, 700, true);
  std::strcpy(lf.lfFaceName, "DejaVu Math TeX Gyre");
  qplat::fonts::FaceChoice choice = qplat::fonts::ResolveFace(lf);
  if (choice.Family != "DejaVu Math TeX Gyre") GTEST_SKIP() << "family not installed";
  EXPECT_TRUE(choice.SynthBold);
  EXPECT_TRUE(choice.SynthItalic);
  LOGFONTA plain = lf;
  plain.lfWeight = 400;
  plain.lfItalic = 0;
  qplat::fonts::FaceChoice upright = qplat::fonts::ResolveFace(plain);
  EXPECT_EQ(upright.File, choice.File);
  EXPECT_FALSE(upright.SynthBold);
  EXPECT_FALSE(upright.SynthItalic);

  Canvas a(60, 130), b(60, 130); // this face's Windows cell is over four em high
  a.Use(plain);
  b.Use(lf);
  TextOutA(a.Dc, 5, 2, "H", 1);
  TextOutA(b.Dc, 5, 2, "H", 1);
  EXPECT_GT(b.InkCount(), a.InkCount()); // heavier strokes
  TEXTMETRICA tm{};
  GetTextMetricsA(b.Dc, &tm);
  EXPECT_EQ(tm.tmWeight, 700);
  EXPECT_NE(tm.tmItalic, 0);
}

TEST(GdiText, UnterminatedFaceNameIsCutAt31Bytes) {
  LOGFONTA lf = Arial(-13);
  std::memset(lf.lfFaceName, 'x', sizeof lf.lfFaceName);
  HFONT f = CreateFontIndirectA(&lf);
  ASSERT_NE(f, nullptr);
  LOGFONTA back{};
  ASSERT_EQ(GetObjectA(f, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(std::strlen(back.lfFaceName), 31u);
  Canvas c(40, 20);
  SelectObject(c.Dc, f);
  EXPECT_GT(Width(c.Dc, "ab"), 0);
  SelectObject(c.Dc, GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(DeleteObject(f));
}

TEST(GdiText, ExtTextOutPlacesEveryCharacterAtItsAdvance) {
  Canvas c(200, 30);
  c.Use(Arial(-16));
  SetBkMode(c.Dc, TRANSPARENT);
  // One "l" alone gives the glyph's ink offset from the pen.
  ASSERT_TRUE(TextOutA(c.Dc, 10, 5, "l", 1));
  int first = c.FirstInkColumn();
  ASSERT_GE(first, 10);
  int inkWidth = 0;
  while (c.FirstInkColumn(0x00FFFFFF, first + inkWidth) == first + inkWidth) ++inkWidth;
  for (int i = 0; i < 200 * 30; ++i) c.Bits[i] = 0x00FFFFFF;

  const INT dx[3] = {37, 51, 99};
  ASSERT_TRUE(ExtTextOutA(c.Dc, 10, 5, 0, nullptr, "lll", 3, dx));
  EXPECT_EQ(c.FirstInkColumn(), first);
  EXPECT_EQ(c.FirstInkColumn(0x00FFFFFF, first + inkWidth + 1), first + 37);
  EXPECT_EQ(c.FirstInkColumn(0x00FFFFFF, first + 37 + inkWidth + 1), first + 37 + 51);
}

// Text blended four or eight pixels at a time must give every pixel what the
// one rule gives it: (d * (255 - c) + s * c) / 255 rounded, the ink itself at
// coverage 255, the pixel untouched at 0 and the unused byte 0 elsewhere;
// glyphs that overlap blend one after the other. At every offset of the
// groups, clipped at the rectangle and the bitmap's edges, on pixels whose
// unused byte is set. The glyphs span the widths where the blends change
// their grouping (4 | 5 columns, 8 | 9), inside the clip and cut by it.
TEST(GdiText, BlendedGlyphsFollowTheRuleAtEveryOffsetAndClip) {
  auto rule = [](uint32_t d, uint32_t s, unsigned c) -> uint32_t {
    if (c == 0) return d;
    if (c >= 255) return s;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      unsigned v = ((d >> shift) & 0xFF) * (255 - c) + ((s >> shift) & 0xFF) * c + 127;
      out |= ((v + (v >> 8)) >> 8) << shift;
    }
    return out;
  };
  const char *text = "AVgjWf.,;il m/QTrnoaevxc";
  const int count = static_cast<int>(std::strlen(text));
  std::set<int> widths; // of glyphs wholly inside the clip
  for (bool wide : {true, false}) {
    qplat::gdi::AllowWideTextBlend(wide);
    for (const LOGFONTA &lf : {Arial(-10), Arial(-13), Arial(-21, 700, true)})
      for (int x = -9; x <= 9; x += 3) {
        SCOPED_TRACE(std::string(wide ? "wide " : "narrow ") + std::to_string(lf.lfHeight) + " at " + std::to_string(x));
        const int W = 260, H = 30;
        Canvas c(W, H);
        c.Use(lf);
        SetBkMode(c.Dc, TRANSPARENT);
        const COLORREF ink = RGB(20, 90, 200);
        SetTextColor(c.Dc, ink);
        uint32_t seed = 12345u + static_cast<uint32_t>(x + 20);
        for (int i = 0; i < W * H; ++i) {
          seed = seed * 1103515245u + 12345u;
          c.Bits[i] = seed ^ (seed >> 13); // the unused byte set too
        }
        std::vector<uint32_t> expected(c.Bits, c.Bits + W * H);
        // Tight advances make neighbours overlap; the rectangle cuts glyphs.
        std::vector<INT> dx;
        for (int i = 0; i < count; ++i) dx.push_back(5 + (i * 7) % 9);
        const RECT clip{3, 4, 177 + x, 24};
        ASSERT_TRUE(ExtTextOutA(c.Dc, x, 3, ETO_CLIPPED, &clip, text, count, dx.data()));

        std::shared_ptr<qplat::fonts::FontInstance> font = qplat::fonts::InstanceFor(lf);
        const uint32_t s = ((ink & 0xFF) << 16) | (ink & 0xFF00) | ((ink >> 16) & 0xFF);
        const int baseline = 3 + font->GetMetrics().Ascent;
        int pen = x;
        for (int i = 0; i < count; ++i) {
          const qplat::fonts::Glyph &g = font->GlyphOf(static_cast<uint8_t>(text[i]));
          const int gx = pen + g.Left, gy = baseline - g.Top;
          if (gx >= clip.left && gx + g.Width <= clip.right && gy >= clip.top && gy + g.Rows <= clip.bottom)
            widths.insert(g.Width);
          for (int r = 0; r < g.Rows; ++r)
            for (int q = 0; q < g.Width; ++q) {
              const int px = pen + g.Left + q, py = baseline - g.Top + r;
              if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) continue;
              uint32_t &d = expected[static_cast<size_t>(H - 1 - py) * W + px];
              d = rule(d, s, g.Coverage[static_cast<size_t>(r) * g.Pitch + q]);
            }
          pen += dx[static_cast<size_t>(i)];
        }
        int wrong = 0;
        for (int i = 0; i < W * H; ++i) wrong += c.Bits[i] != expected[static_cast<size_t>(i)];
        EXPECT_EQ(wrong, 0);
      }
  }
  qplat::gdi::AllowWideTextBlend(true);
  for (int w : {4, 5, 8, 9}) EXPECT_TRUE(widths.count(w)) << "no glyph " << w << " wide inside the clip";
}

TEST(GdiText, TextOutMatchesExtTextOutWithTheFontsAdvances) {
  Canvas a(300, 40), b(300, 40);
  a.Use(Arial(-21, 700));
  b.Use(Arial(-21, 700));
  const char *s = "AVAVAV Ta To";
  std::vector<INT> dx;
  for (const char *p = s; *p; ++p) dx.push_back(Width(b.Dc, std::string(1, *p)));
  TextOutA(a.Dc, 3, 4, s, 12);
  ExtTextOutA(b.Dc, 3, 4, 0, nullptr, s, 12, dx.data());
  EXPECT_EQ(std::memcmp(a.Bits, b.Bits, 300 * 40 * 4), 0);
}

TEST(GdiText, BackgroundModesAndColours) {
  Canvas c(100, 30, 0x00000000);
  c.Use(Arial(-16));
  int w = Width(c.Dc, "Hi");
  // Opaque is the default: the cell becomes the background colour, white.
  EXPECT_EQ(GetBkMode(c.Dc), OPAQUE);
  ASSERT_TRUE(TextOutA(c.Dc, 10, 5, "Hi", 2));
  EXPECT_EQ(c.At(10, 5), 0x00FFFFFFu);
  EXPECT_EQ(c.At(10 + w - 1, 5 + 17 - 1), 0x00FFFFFFu);
  EXPECT_EQ(c.At(10 + w, 5), 0u);
  EXPECT_EQ(c.At(9, 5), 0u);
  EXPECT_EQ(c.At(10, 5 + 17), 0u);

  // Transparent: only ink, in the text colour (COLORREF red = pixel 0xFF0000).
  Canvas t(100, 30, 0x00000000);
  t.Use(Arial(-32));
  EXPECT_EQ(SetBkMode(t.Dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextColor(t.Dc, RGB(255, 0, 0)), 0u);
  ASSERT_TRUE(TextOutA(t.Dc, 2, 0, "I", 1));
  int full = 0, other = 0;
  for (int i = 0; i < 100 * 30; ++i) {
    if (t.Bits[i] == 0x00FF0000u) ++full;
    else if (t.Bits[i] != 0 && (t.Bits[i] & 0x0000FFFFu) != 0) ++other;
  }
  EXPECT_GT(full, 20);  // the solid stem
  EXPECT_EQ(other, 0);  // red over black blends stay pure red

  SetBkColor(t.Dc, RGB(0, 0, 255));
  SetBkMode(t.Dc, OPAQUE);
  TextOutA(t.Dc, 60, 0, "-", 1);
  EXPECT_EQ(t.At(60, 0), 0x000000FFu);
}

TEST(GdiText, UnderlineAndStrikeOutSpanTheText) {
  for (int which = 0; which < 2; ++which) {
    Canvas c(120, 40);
    LOGFONTA lf = Arial(-21);
    (which == 0 ? lf.lfUnderline : lf.lfStrikeOut) = 1;
    c.Use(lf);
    SetBkMode(c.Dc, TRANSPARENT);
    int w = Width(c.Dc, "  ");
    ASSERT_TRUE(TextOutA(c.Dc, 10, 5, "  ", 2)); // spaces: only the line shows
    TEXTMETRICA tm{};
    GetTextMetricsA(c.Dc, &tm);
    EXPECT_EQ(which == 0 ? tm.tmUnderlined : tm.tmStruckOut, 255);
    int rows = 0, lineRow = -1;
    for (int y = 0; y < 40; ++y) {
      if (c.At(10, y) == 0) {
        ++rows;
        lineRow = y;
        for (int x = 10; x < 10 + w; ++x) EXPECT_EQ(c.At(x, y), 0u) << x << "," << y;
        EXPECT_EQ(c.At(9, y), 0x00FFFFFFu);
        EXPECT_EQ(c.At(10 + w, y), 0x00FFFFFFu);
      }
    }
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 3);
    int baseline = 5 + tm.tmAscent;
    if (which == 0) EXPECT_GE(lineRow, baseline); // below the baseline
    else EXPECT_LT(lineRow, baseline - 2);        // through the lower-case letters
  }
}

TEST(GdiText, DrawingIsClippedToTheBitmapAndTheRectangle) {
  Canvas c(20, 10);
  c.Use(Arial(-32, 700));
  SetBkMode(c.Dc, TRANSPARENT);
  // Far outside on every side: nothing is drawn, nothing crashes.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1000, 0}, {1000, 0}, {0, -1000}, {0, 1000}, {INT_MAX - 5, 0}}) {
    EXPECT_TRUE(TextOutA(c.Dc, x, y, "WWW", 3));
  }
  EXPECT_EQ(c.InkCount(), 0);
  // Partly inside: ink only inside.
  EXPECT_TRUE(TextOutA(c.Dc, -10, -15, "WWW", 3));
  EXPECT_GT(c.InkCount(), 0);

  Canvas r(60, 40);
  r.Use(Arial(-32, 700));
  SetBkMode(r.Dc, TRANSPARENT);
  RECT clip{10, 10, 20, 20};
  EXPECT_TRUE(ExtTextOutA(r.Dc, 0, 0, ETO_CLIPPED, &clip, "WW", 2, nullptr));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (x < 10 || x >= 20 || y < 10 || y >= 20) {
        EXPECT_EQ(r.At(x, y), 0x00FFFFFFu) << x << "," << y;
      }
  EXPECT_GT(r.InkCount(), 0);

  // ETO_OPAQUE fills its rectangle with the background colour.
  SetBkColor(r.Dc, RGB(0, 255, 0));
  RECT box{50, 30, 55, 35};
  EXPECT_TRUE(ExtTextOutA(r.Dc, 50, 30, ETO_OPAQUE, &box, "", 0, nullptr));
  EXPECT_EQ(r.At(50, 30), 0x0000FF00u);
  EXPECT_EQ(r.At(54, 34), 0x0000FF00u);
  EXPECT_EQ(r.At(55, 35), 0x00FFFFFFu);
}

TEST(GdiText, BadArgumentsFail) {
  Canvas c(10, 10);
  SIZE sz{};
  TEXTMETRICA tm{};
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &sz));
  EXPECT_FALSE(GetTextExtentPoint32A(c.Dc, "a", -1, &sz));
  EXPECT_FALSE(GetTextExtentPoint32A(c.Dc, nullptr, 3, &sz));
  EXPECT_FALSE(GetTextExtentPoint32A(c.Dc, "a", 1, nullptr));
  EXPECT_FALSE(GetTextMetricsA(reinterpret_cast<HDC>(&sz), &tm));
  EXPECT_FALSE(TextOutA(c.Dc, 0, 0, nullptr, 2));
  EXPECT_FALSE(TextOutA(c.Dc, 0, 0, "a", -1));
  EXPECT_FALSE(ExtTextOutA(c.Dc, 0, 0, 0, nullptr, nullptr, 2, nullptr));
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  EXPECT_TRUE(GetTextExtentPoint32A(c.Dc, "", 0, &sz));
  EXPECT_EQ(sz.cx, 0);
  // The stock font of a new DC measures like any font.
  EXPECT_TRUE(GetTextMetricsA(c.Dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
}

TEST(GdiCodePage, Tables) {
  using qplat::ByteToUnicode;
  EXPECT_EQ(ByteToUnicode(1252, 'A'), U'A');
  EXPECT_EQ(ByteToUnicode(1252, 0x80), U'\u20AC');
  EXPECT_EQ(ByteToUnicode(1252, 0x8C), U'\u0152');
  EXPECT_EQ(ByteToUnicode(1252, 0x93), U'\u201C');
  EXPECT_EQ(ByteToUnicode(1252, 0xE9), U'\u00E9');
  EXPECT_EQ(ByteToUnicode(1252, 0x81), U'\u0081'); // undefined: handed through
  EXPECT_EQ(ByteToUnicode(1251, 0xC0), U'\u0410');
  EXPECT_EQ(ByteToUnicode(1251, 0xFF), U'\u044F');
  EXPECT_EQ(ByteToUnicode(1251, 0xA8), U'\u0401');
  EXPECT_EQ(ByteToUnicode(1250, 0x8A), U'\u0160');
  EXPECT_EQ(ByteToUnicode(1253, 0xC1), U'\u0391');
  EXPECT_EQ(ByteToUnicode(9999, 0x80), U'\u20AC'); // unknown: as 1252
  EXPECT_EQ(qplat::CodePageOfCharset(RUSSIAN_CHARSET), 1251);
  EXPECT_EQ(qplat::CodePageOfCharset(EASTEUROPE_CHARSET), 1250);
  EXPECT_EQ(qplat::CodePageOfCharset(GREEK_CHARSET), 1253);
  EXPECT_EQ(qplat::CharsetOfCodePage(1251), RUSSIAN_CHARSET);
  EXPECT_EQ(qplat::CharsetOfCodePage(1252), ANSI_CHARSET);
}

// Sets QUORLIN_CODEPAGE and the locale variables (a "C" locale unless told
// otherwise), and restores them and the cached process code page.
struct CodePageEnv {
  explicit CodePageEnv(const char *value, const char *lang = "C.UTF-8", const char *ctype = nullptr,
                       const char *all = nullptr)
      : CodePage("QUORLIN_CODEPAGE", value), Lang("LANG", lang), CType("LC_CTYPE", ctype), All("LC_ALL", all) {
    qplat::ResetProcessCodePage();
  }
  // Destroyed last, once the variables are back.
  struct TReset {
    ~TReset() { qplat::ResetProcessCodePage(); }
  } Reset;
  testsupport::TScopedEnv CodePage, Lang, CType, All;
};

TEST(GdiCodePage, ProcessCodePageFromEnvironment) {
  const std::pair<const char *, int> cases[] = {
      {nullptr, 1252}, {"1251", 1251}, {"cp1250", 1250}, {"Windows-1253", 1253}, {"CP1251", 1251},
      {"", 1252},      {"65001", 1252}, {"12512", 1252}, {"abc", 1252},         {"1251 ", 1252},
  };
  for (auto [value, expected] : cases) {
    CodePageEnv env(value);
    EXPECT_EQ(qplat::ProcessCodePage(), expected) << (value ? value : "(unset)");
    EXPECT_EQ(qplat::CodePageOfCharset(DEFAULT_CHARSET), expected);
    EXPECT_EQ(qplat::CodePageOfCharset(RUSSIAN_CHARSET), 1251);
    EXPECT_EQ(qplat::CodePageOfCharset(ANSI_CHARSET), 1252); // Western on every system, as on Windows
  }
}

TEST(GdiCodePage, ProcessCodePageFollowsTheLocaleLanguage) {
  const struct {
    const char *Lang, *Ctype, *All;
    int Expected;
  } cases[] = {
      {"ru_RU.UTF-8", nullptr, nullptr, 1251}, {"uk_UA.UTF-8", nullptr, nullptr, 1251},
      {"de_DE.UTF-8", nullptr, nullptr, 1252}, {"pl_PL", nullptr, nullptr, 1250},
      {"el_GR.UTF-8", nullptr, nullptr, 1253}, {"tr_TR.UTF-8", nullptr, nullptr, 1254},
      {"lt_LT.UTF-8", nullptr, nullptr, 1257}, {"sr_RS@latin", nullptr, nullptr, 1251},
      {"C", nullptr, nullptr, 1252},           {"POSIX", nullptr, nullptr, 1252},
      {nullptr, nullptr, nullptr, 1252},       {"", nullptr, nullptr, 1252},
      {"ja_JP.UTF-8", nullptr, nullptr, 1252}, {"RU", nullptr, nullptr, 1251},
      // LC_ALL before LC_CTYPE before LANG; an empty one counts as unset.
      {"de_DE.UTF-8", "ru_RU.UTF-8", nullptr, 1251}, {"ru_RU.UTF-8", "C.UTF-8", nullptr, 1252},
      {"de_DE.UTF-8", "ru_RU.UTF-8", "pl_PL.UTF-8", 1250}, {"ru_RU.UTF-8", "", "", 1251},
  };
  for (const auto &c : cases) {
    CodePageEnv env(nullptr, c.Lang, c.Ctype, c.All);
    EXPECT_EQ(qplat::ProcessCodePage(), c.Expected)
        << "LANG=" << (c.Lang ? c.Lang : "(unset)") << " LC_CTYPE=" << (c.Ctype ? c.Ctype : "(unset)")
        << " LC_ALL=" << (c.All ? c.All : "(unset)");
  }
  // The variable still goes first.
  CodePageEnv named("1253", "ru_RU.UTF-8");
  EXPECT_EQ(qplat::ProcessCodePage(), 1253);
}

// Draws one byte in a font and returns the pixels.
std::vector<uint32_t> Render(const LOGFONTA &lf, char byte) {
  Canvas c(40, 40);
  c.Use(lf);
  TextOutA(c.Dc, 5, 2, &byte, 1);
  return std::vector<uint32_t>(c.Bits, c.Bits + 40 * 40);
}

TEST(GdiCodePage, BytesAreDrawnThroughTheFontsCodePage) {
  CodePageEnv env(nullptr);
  LOGFONTA latin = Arial(-24);
  LOGFONTA cyr = latin;
  cyr.lfCharSet = RUSSIAN_CHARSET;
  // Cyrillic capital A (0xC0 in 1251) looks like Latin A; A-grave (0xC0 in 1252) does not.
  auto a = Render(latin, 'A');
  EXPECT_EQ(Render(cyr, '\xC0'), a);
  EXPECT_NE(Render(latin, '\xC0'), a);
  Canvas c(10, 10);
  c.Use(cyr);
  TEXTMETRICA tm{};
  GetTextMetricsA(c.Dc, &tm);
  EXPECT_EQ(tm.tmCharSet, RUSSIAN_CHARSET);
  {
    CodePageEnv ru("1251");
    EXPECT_EQ(Render(latin, '\xC0'), a); // DEFAULT_CHARSET follows the process code page
  }
  // The euro sign exists in the font and has its own width.
  c.Use(latin);
  EXPECT_GT(Width(c.Dc, "\x80"), 0);
  EXPECT_EQ(Width(c.Dc, "caf\xE9"), Width(c.Dc, "cafe"));
}

} // namespace
