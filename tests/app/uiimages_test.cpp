// The built-in pictures: stored sizes and byte orders, the views they become,
// and what the reader's layout relies on (transparent key around controls,
// the corners as mirror images, the message background's colours).
#include "base/errors.h"
#include "bookdata/uiimages.h"
#include "platform/headless/headless.h"
#include "render/surfaces.h"
#include "render/xif3.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hl = qplat::headless;

namespace {

class UiImagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(1280, 1024);
    LoadUiImages();
  }
};

TEST_F(UiImagesTest, EveryStreamUnpacksToItsExactSize) {
  const size_t sizes[] = {6627, 6627, 8748, 8748, 16536, 1587, 1587, 1587, 184860};
  for (int n = 1; n <= UiPictureCount; ++n) {
    const TUiPictureInfo &info = UiPictureInfo(n);
    EXPECT_EQ(size_t(info.Width) * info.Height * 3, sizes[n - 1]) << n;
    EXPECT_EQ(UnpackUiPicture(n).size(), sizes[n - 1]) << n;
  }
  EXPECT_THROW(UiPictureInfo(0), ERangeError);
  EXPECT_THROW(UiPictureInfo(10), ERangeError);
}

TEST_F(UiImagesTest, ViewsHoldTheStoredPixelsInTheirByteOrder) {
  for (int n = 1; n <= 8; ++n) {
    const TUiPictureInfo &info = UiPictureInfo(n);
    const TXif &v = UiPicture(static_cast<TUiPicture>(n - 1));
    ASSERT_EQ(v.Width, info.Width);
    ASSERT_EQ(v.Height, info.Height);
    EXPECT_FALSE(v.HasDc()) << "memory-only view";
    const std::string bytes = UnpackUiPicture(n);
    for (int y = 0; y < info.Height; ++y)
      for (int x = 0; x < info.Width; ++x) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data()) + (size_t(y) * info.Width + x) * 3;
        ASSERT_EQ(v.PixelAt(x, y), uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << n << " at " << x << "," << y;
      }
  }
  // The message background is stored red first and swapped on the way in.
  const std::string bytes = UnpackUiPicture(9);
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  TSurface &s = MessageSurface();
  ASSERT_EQ(s.SurfaceWidth(), 390);
  ASSERT_EQ(s.SurfaceHeight(), 158);
  EXPECT_NE(s.Dc(), nullptr);
  EXPECT_EQ(s.PixelAt(0, 0), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  const size_t k = (size_t(12) * 390 + 12) * 3;
  EXPECT_EQ(s.PixelAt(12, 12), uint32_t(p[k]) << 16 | uint32_t(p[k + 1]) << 8 | p[k + 2]);
}

TEST_F(UiImagesTest, LoadingAgainKeepsTheSameObjects) {
  const TXif *logo = &UiPicture(TUiPicture::Logo);
  TSurface *message = &MessageSurface();
  LoadUiImages();
  EXPECT_EQ(&UiPicture(TUiPicture::Logo), logo);
  EXPECT_EQ(&MessageSurface(), message);
}

TEST_F(UiImagesTest, ControlsSitOnTheTransparentKey) {
  // Every control leaves its outer corner pixels transparent (0) and draws
  // its middle; nothing it draws is the key.
  const TUiPicture buttons[] = {TUiPicture::Close, TUiPicture::Minimise, TUiPicture::Logo,
                                TUiPicture::Print, TUiPicture::Rotate, TUiPicture::Back};
  for (TUiPicture b : buttons) {
    const TXif &v = UiPicture(b);
    EXPECT_EQ(v.PixelAt(0, 0), 0u) << int(b);
    EXPECT_EQ(v.PixelAt(v.Width - 1, v.Height - 1), 0u) << int(b);
    EXPECT_NE(v.PixelAt(v.Width / 2, v.Height / 2), 0u) << int(b);
  }
  // The page corners: the lifted corner is drawn, the far corner is the page.
  const TXif &next = UiPicture(TUiPicture::CornerNext);
  EXPECT_NE(next.PixelAt(46, 46), 0u);
  EXPECT_EQ(next.PixelAt(0, 0), 0u);
  const TXif &previous = UiPicture(TUiPicture::CornerPrevious);
  EXPECT_NE(previous.PixelAt(0, 46), 0u);
  EXPECT_EQ(previous.PixelAt(46, 0), 0u);
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < 47; ++x) ASSERT_EQ(previous.PixelAt(x, y), next.PixelAt(46 - x, y)) << x << "," << y;
}

TEST_F(UiImagesTest, CrossAndBarAreDark) {
  // Dark glyphs in the middle of the close box, at the bottom of the minimise box.
  auto darkest = [](const TXif &v, int x0, int y0, int x1, int y1) {
    uint32_t best = 0xFF;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const uint32_t p = v.PixelAt(x, y);
        if (p) best = std::min(best, p & 0xFF);
      }
    return best;
  };
  EXPECT_LT(darkest(UiPicture(TUiPicture::Close), 25, 24, 29, 28), 0x60u);
  EXPECT_LT(darkest(UiPicture(TUiPicture::Minimise), 22, 30, 32, 34), 0x60u);
  EXPECT_GT(darkest(UiPicture(TUiPicture::Minimise), 22, 18, 32, 24), 0xC0u) << "the bar is at the bottom only";
}

TEST_F(UiImagesTest, MessageBackgroundFitsTheWindowsDrawing) {
  // The picture as stored (the shared surface keeps what windows drew).
  const std::string bytes = UnpackUiPicture(9);
  auto at = [&](int x, int y) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data()) + (size_t(y) * 390 + x) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  const uint32_t bg = at(12, 12);
  EXPECT_NE(bg, 0x00FFFFFFu) << "buttons drawn in it must stand out from the white row";
  // The band under the buttons and the margins are the colour at (12, 12),
  // so the strip the window repaints with it blends in.
  for (int x = 10; x <= 378; x += 23) EXPECT_EQ(at(x, 145), bg) << x;
  EXPECT_EQ(at(5, 100), bg);
  // The text area and the button row are the white of the panel.
  for (int y = 60; y <= 143; y += 11)
    for (int x = 11; x <= 378; x += 37) EXPECT_EQ(at(x, y), 0x00FFFFFFu) << x << "," << y;
  // Grey rules near the top and the bottom.
  auto grey = [](uint32_t p) { return p != 0x00FFFFFFu && (p & 0xFF) > 0x90 && (p & 0xFF) < 0xE8; };
  EXPECT_TRUE(grey(at(200, 56)));
  EXPECT_TRUE(grey(at(200, 151)));
}

} // namespace
