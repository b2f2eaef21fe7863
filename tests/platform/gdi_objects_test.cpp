// GDI objects, device contexts and block copies of the graphics layer.
#include "platform/win32.h"
#include "platform/emulation/dc_internal.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

BITMAPINFO Info(int w, int h, int bits = 32) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// A memory DC holding a DIB section; h < 0 makes it top-down.
struct View {
  View(int w, int h) : W(w), H(h < 0 ? -h : h), TopDown(h < 0) {
    BITMAPINFO bi = Info(w, h);
    void *bits = nullptr;
    Bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<uint32_t *>(bits);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bmp);
  }
  ~View() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  uint32_t &At(int x, int y) { return Bits[(TopDown ? y : H - 1 - y) * W + x]; }
  // Pixel value x + 1000 * y + 1 everywhere, to see where each one went.
  void Number() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) At(x, y) = static_cast<uint32_t>(x + 1000 * y + 1);
  }
  int W, H;
  bool TopDown;
  HBITMAP Bmp = nullptr;
  HDC Dc = nullptr;
  HGDIOBJ Old = nullptr;
  uint32_t *Bits = nullptr;
};

TEST(GdiObjects, DibSectionsAreClearedAndAddressedByRowOrder) {
  for (int h : {7, -7}) {
    View v(5, h);
    ASSERT_NE(v.Bmp, nullptr);
    ASSERT_NE(v.Bits, nullptr);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(v.Bits[i], 0u);
    // Bottom-up: the first row in memory is the bottom row.
    v.Bits[0] = 0x00112233;
    int y = h > 0 ? 6 : 0;
    EXPECT_EQ(GetPixel(v.Dc, 0, y), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(v.Dc, 0, 6 - y), 0u);
    EXPECT_EQ(GetPixel(v.Dc, 5, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(v.Dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(v.Dc, 0, 7), CLR_INVALID);

    BITMAP bm{};
    ASSERT_EQ(GetObjectA(v.Bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 7);
    EXPECT_EQ(bm.bmWidthBytes, 20);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmBits, v.Bits);
    EXPECT_EQ(GetObjectA(v.Bmp, 0, nullptr), static_cast<int>(sizeof bm));
    EXPECT_EQ(GetObjectA(v.Bmp, sizeof bm - 1, &bm), 0);
  }
}

TEST(GdiObjects, DibSectionArgumentsAreChecked) {
  struct Case {
    int W, H, Bits;
    UINT Usage;
  };
  const Case bad[] = {{0, 5, 32, DIB_RGB_COLORS},   {-3, 5, 32, DIB_RGB_COLORS},     {5, 0, 32, DIB_RGB_COLORS},
                      {5, 5, 24, DIB_RGB_COLORS},   {5, 5, 32, 1},                    {INT_MAX, INT_MAX, 32, DIB_RGB_COLORS},
                      {5, INT_MIN, 32, DIB_RGB_COLORS}, {65536, 65536, 32, DIB_RGB_COLORS}};
  for (const Case &c : bad) {
    BITMAPINFO bi = Info(c.W, c.H, c.Bits);
    void *bits = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, c.Usage, &bits, nullptr, 0), nullptr) << c.W << "x" << c.H;
    EXPECT_EQ(bits, nullptr);
  }
  void *bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  BITMAPINFO bi = Info(2, 2);
  bi.bmiHeader.biCompression = 3;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectionAndDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO bi = Info(3, 3);
  void *bits = nullptr;
  HBITMAP a = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);

  // A new DC holds a 1 x 1 stock bitmap and a stock font.
  HGDIOBJ stockBmp = SelectObject(dc, a);
  ASSERT_NE(stockBmp, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(stockBmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(SelectObject(dc, b), a);
  EXPECT_EQ(SelectObject(dc, a), b);

  // A selected bitmap is not deleted and stays usable; a bitmap sits in one DC only.
  EXPECT_FALSE(DeleteObject(a));
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, a), nullptr);
  static_cast<uint32_t *>(bits)[0] = 0x00ABCDEF;
  EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(SelectObject(dc, stockBmp), a);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_FALSE(DeleteObject(a)); // stale handle
  EXPECT_EQ(SelectObject(dc, a), nullptr);

  // A font deleted while selected goes when the DC lets go of it.
  LOGFONTA lf{};
  lf.lfHeight = -13;
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ stockFont = SelectObject(dc, f);
  ASSERT_NE(stockFont, nullptr);
  EXPECT_TRUE(DeleteObject(f));
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, "x", 1, &sz));
  EXPECT_EQ(SelectObject(other, f), nullptr); // marked for deletion: not selectable again
  EXPECT_EQ(SelectObject(dc, stockFont), f);
  EXPECT_FALSE(DeleteObject(f)); // gone now

  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT)));
  EXPECT_NE(SelectObject(dc, GetStockObject(SYSTEM_FONT)), nullptr);
  EXPECT_EQ(GetStockObject(999), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);

  // Deleting a DC lets its objects go.
  ASSERT_NE(SelectObject(dc, b), nullptr);
  EXPECT_EQ(SelectObject(other, b), nullptr); // b is in dc
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_NE(SelectObject(other, b), nullptr);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(b));

  EXPECT_EQ(SelectObject(nullptr, GetStockObject(SYSTEM_FONT)), nullptr);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&lf)), nullptr);
}

// Handles are checked against the set of live objects: with thousands live
// and deleted in turns (the set grows and rehashes, deleted entries lie in
// the probe chains of live ones), every live handle still works and every
// deleted one is refused.
TEST(GdiObjects, ManyHandlesLiveAndDeletedInTurns) {
  LOGFONTA lf{};
  lf.lfHeight = -13;
  std::vector<HFONT> fonts;
  std::vector<HDC> dcs;
  for (size_t round = 0; round < 3; round++) {
    for (int i = 0; i < 1500; i++) fonts.push_back(CreateFontIndirectA(&lf));
    for (int i = 0; i < 100; i++) dcs.push_back(CreateCompatibleDC(nullptr));
    std::vector<HFONT> keptFonts;
    for (size_t i = 0; i < fonts.size(); i++) {
      if (i % 3 == round % 3) {
        ASSERT_TRUE(DeleteObject(fonts[i])) << i;
      } else {
        keptFonts.push_back(fonts[i]);
      }
    }
    std::vector<HDC> keptDcs;
    for (size_t i = 0; i < dcs.size(); i++) {
      if (i % 2 == 0) {
        ASSERT_TRUE(DeleteDC(dcs[i])) << i;
      } else {
        keptDcs.push_back(dcs[i]);
      }
    }
    for (size_t i = round % 3; i < fonts.size(); i += 3) EXPECT_FALSE(DeleteObject(fonts[i])) << i;
    for (size_t i = 0; i < dcs.size(); i += 2) EXPECT_FALSE(DeleteDC(dcs[i])) << i;
    for (HDC dc : keptDcs)
      for (size_t i = 0; i < keptFonts.size(); i += 97) {
        HGDIOBJ old = SelectObject(dc, keptFonts[i]);
        ASSERT_NE(old, nullptr) << i;
        EXPECT_EQ(SelectObject(dc, old), keptFonts[i]);
      }
    fonts = keptFonts;
    dcs = keptDcs;
  }
  for (HFONT f : fonts) EXPECT_TRUE(DeleteObject(f));
  for (HDC dc : dcs) EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, DeviceCapsAndModes) {
  View v(4, 4);
  const int savedW = qplat::ScreenWidth(), savedH = qplat::ScreenHeight();
  qplat::SetScreenSize(1600, 900);
  EXPECT_EQ(GetDeviceCaps(v.Dc, HORZRES), 1600);
  EXPECT_EQ(GetDeviceCaps(v.Dc, VERTRES), 900);
  EXPECT_EQ(qplat::ScreenWidth(), 1600);
  qplat::SetScreenSize(0, -1); // ignored
  EXPECT_EQ(qplat::ScreenHeight(), 900);
  qplat::SetScreenSize(savedW, savedH);
  EXPECT_EQ(GetDeviceCaps(v.Dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(v.Dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(v.Dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);
  {
    // QUORLIN_SCALE before the display's own dpi; a text that is no scale of 1 to 4 is passed over.
    const struct {
      const char *Text;
      int Dpi;
    } cases[] = {{"2", 192}, {"1.5", 144}, {"1.25", 120}, {"4", 384}, {"1", 96},
                 {"0.5", 120}, {"5", 120}, {"2x", 120}, {"", 120}, {"nan", 120}};
    qplat::SetScreenDpi(120);
    for (const auto &c : cases) {
      testsupport::TScopedEnv scale("QUORLIN_SCALE", c.Text);
      EXPECT_EQ(GetDeviceCaps(v.Dc, LOGPIXELSX), c.Dpi) << "'" << c.Text << "'";
      EXPECT_EQ(GetDeviceCaps(v.Dc, LOGPIXELSY), c.Dpi) << "'" << c.Text << "'";
    }
    qplat::SetScreenDpi(96);
  }

  EXPECT_EQ(GetTextColor(v.Dc), 0u);
  EXPECT_EQ(GetBkColor(v.Dc), 0x00FFFFFFu);
  EXPECT_EQ(SetTextColor(v.Dc, RGB(1, 2, 3)), 0u);
  EXPECT_EQ(GetTextColor(v.Dc), RGB(1, 2, 3));
  EXPECT_EQ(SetBkMode(v.Dc, 7), 0);
  EXPECT_EQ(SetBkMode(v.Dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(v.Dc), TRANSPARENT);
  EXPECT_EQ(SetStretchBltMode(v.Dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(v.Dc), COLORONCOLOR);
  EXPECT_TRUE(GdiFlush());
}

TEST(GdiBlit, BitBltClipsToBothSides) {
  struct Case {
    int X, Y, W, H, SX, SY; // the call
    int DX0, DY0, CW, CH;   // the destination block that must change
  };
  // Source 6 x 5, destination 8 x 7.
  const Case cases[] = {
      {1, 1, 3, 2, 2, 1, 1, 1, 3, 2},     // plain
      {-2, 0, 4, 2, 0, 0, 0, 0, 2, 2},    // left of the destination
      {0, -1, 2, 3, 0, 0, 0, 0, 2, 2},    // above the destination
      {6, 5, 5, 5, 0, 0, 6, 5, 2, 2},     // past right and bottom of the destination
      {2, 2, 4, 4, -1, -2, 3, 4, 3, 2},   // source origin outside the source
      {0, 0, 10, 10, 3, 2, 0, 0, 3, 3},   // past the source's right and bottom
      {0, 0, 3, 3, 6, 0, 0, 0, 0, 0},     // source block entirely outside
      {9, 0, 3, 3, 0, 0, 0, 0, 0, 0},     // destination block entirely outside
      {0, 0, 0, 3, 0, 0, 0, 0, 0, 0},     // empty
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "BitBlt(" << c.X << "," << c.Y << "," << c.W << "," << c.H << " from " << c.SX
                                    << "," << c.SY << ")");
    View src(6, 5), dst(8, -7);
    src.Number();
    ASSERT_TRUE(BitBlt(dst.Dc, c.X, c.Y, c.W, c.H, src.Dc, c.SX, c.SY, SRCCOPY));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 8; ++x) {
        bool inside = x >= c.DX0 && x < c.DX0 + c.CW && y >= c.DY0 && y < c.DY0 + c.CH;
        uint32_t want = inside ? static_cast<uint32_t>((x - c.X + c.SX) + 1000 * (y - c.Y + c.SY) + 1) : 0u;
        EXPECT_EQ(dst.At(x, y), want) << x << "," << y;
      }
  }
  View a(2, 2), b(2, 2);
  EXPECT_FALSE(BitBlt(a.Dc, 0, 0, 2, 2, b.Dc, 0, 0, 0x00EE0086)); // SRCPAINT is not offered
  EXPECT_FALSE(BitBlt(a.Dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(a.Dc, 0, 0, -2, 2, b.Dc, 0, 0, SRCCOPY));
}

TEST(GdiBlit, BitBltWithinOnePictureOverlaps) {
  View v(6, 6);
  v.Number();
  ASSERT_TRUE(BitBlt(v.Dc, 1, 1, 4, 4, v.Dc, 0, 0, SRCCOPY));
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 5; ++x) EXPECT_EQ(v.At(x, y), static_cast<uint32_t>((x - 1) + 1000 * (y - 1) + 1));
  EXPECT_EQ(v.At(5, 5), 5u + 5000u + 1u);
}

TEST(GdiBlit, StretchBltNearestNeighbour) {
  View src(3, 2);
  src.Number();
  View up(6, 4);
  ASSERT_TRUE(StretchBlt(up.Dc, 0, 0, 6, 4, src.Dc, 0, 0, 3, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(up.At(x, y), static_cast<uint32_t>(x / 2 + 1000 * (y / 2) + 1));

  // 3 -> 2 columns takes the pixels under the centres: source columns 0 and 2.
  View down(2, 1);
  ASSERT_TRUE(StretchBlt(down.Dc, 0, 0, 2, 1, src.Dc, 0, 0, 3, 2, SRCCOPY));
  EXPECT_EQ(down.At(0, 0), 1u + 1000u);
  EXPECT_EQ(down.At(1, 0), 3u + 1000u);

  // Clipped at the destination; untouched pixels outside the source.
  View clip(4, 4);
  ASSERT_TRUE(StretchBlt(clip.Dc, -2, -2, 6, 4, src.Dc, 0, 0, 3, 2, SRCCOPY));
  EXPECT_EQ(clip.At(0, 0), 2u + 1000u);
  EXPECT_EQ(clip.At(3, 1), 3u + 1000u);
  EXPECT_EQ(clip.At(0, 2), 0u);
  View part(4, 1);
  ASSERT_TRUE(StretchBlt(part.Dc, 0, 0, 4, 1, src.Dc, 2, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(part.At(0, 0), 3u);
  EXPECT_EQ(part.At(1, 0), 3u);
  EXPECT_EQ(part.At(2, 0), 0u); // source column 3 does not exist

  // Mirroring sizes are refused.
  EXPECT_FALSE(StretchBlt(up.Dc, 0, 0, -6, 4, src.Dc, 0, 0, 3, 2, SRCCOPY));
  EXPECT_FALSE(StretchBlt(up.Dc, 0, 0, 6, 4, src.Dc, 0, 0, 3, -2, SRCCOPY));
  EXPECT_TRUE(StretchBlt(up.Dc, 0, 0, 0, 4, src.Dc, 0, 0, 3, 2, SRCCOPY));

  // Huge rectangles only touch the destination's pixels.
  View big(5, 5);
  ASSERT_TRUE(StretchBlt(big.Dc, INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX, src.Dc, 0, 0, 3, 2, SRCCOPY));
}

// A device whose pixels live outside the graphics layer, as a window's do.
struct FakeDevice : qplat::DeviceHooks {
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(10 * 8, 0);
  std::vector<RECT> Changes;
  qplat::PixelTarget Target() override { return {Pixels.data(), 10, 8, 10}; }
  void Changed(const RECT &r) override { Changes.push_back(r); }
  int Caps(int index) override { return index == HORZRES ? 10 : -1; }
};

TEST(GdiObjects, DeviceDcsDrawThroughTheirHooks) {
  auto dev = std::make_shared<FakeDevice>();
  HDC dc = qplat::CreateDeviceDc(qplat::DcKind::Window, dev);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(qplat::KindOfDc(dc), qplat::DcKind::Window);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 10);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), qplat::ScreenHeight());

  View src(4, 4);
  src.Number();
  ASSERT_TRUE(BitBlt(dc, 8, 6, 4, 4, src.Dc, 0, 0, SRCCOPY));
  ASSERT_EQ(dev->Changes.size(), 1u);
  EXPECT_EQ(dev->Changes[0].left, 8);
  EXPECT_EQ(dev->Changes[0].top, 6);
  EXPECT_EQ(dev->Changes[0].right, 10);
  EXPECT_EQ(dev->Changes[0].bottom, 8);
  EXPECT_EQ(dev->Pixels[7 * 10 + 9], 2u + 1000u);
  EXPECT_EQ(GetPixel(dc, 9, 7), RGB(0, (1002 >> 8) & 0xFF, 1002 & 0xFF));

  // The screen can be read back into a view.
  View back(2, 2);
  ASSERT_TRUE(BitBlt(back.Dc, 0, 0, 2, 2, dc, 8, 6, SRCCOPY));
  EXPECT_EQ(back.At(1, 1), 2u + 1000u);

  // Bitmaps are not selected into device DCs.
  EXPECT_EQ(SelectObject(dc, src.Bmp), nullptr);
  SetBkMode(dc, TRANSPARENT);
  EXPECT_TRUE(TextOutA(dc, 0, 0, "W", 1));
  EXPECT_GT(dev->Changes.size(), 1u);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(qplat::KindOfDc(dc), qplat::DcKind::Memory);
  qplat::DestroyDeviceDc(dc); // already gone: harmless
}

} // namespace
