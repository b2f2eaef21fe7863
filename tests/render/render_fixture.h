// Shared set-up of the render tests: a surface that is the active one, and
// a clean style and image table around every test.
#pragma once

#include "bookdata/anchorz.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/surfaces.h"

#include "char_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace renderfixture {

inline TStyle PictureStyle(uint8_t kind, const std::string &link = "") {
  TStyle style(kind);
  style.Link = link;
  return style;
}

// A memory-only picture filled with one pixel value; returns its image-table position.
inline int32_t AddPicture(int32_t width, int32_t height, uint32_t pixel, int32_t ascent) {
  auto picture = std::make_unique<TXif>(width, height, false);
  picture->FillAll(pixel);
  return AddImage(std::move(picture), ascent);
}

class SurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStyles();
    ClearImages();
    Anchors().clear();
    Surface = std::make_unique<TSurface>(400, 300);
    Surface->View.FillAll(0x00FFFFFF);
    SetActiveSurface(Surface.get());
  }
  void TearDown() override {
    Surface.reset();
    ResetStyles();
    ClearImages();
    Anchors().clear();
  }
  // Pixels of the surface that are not white.
  int Ink(int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1) const {
    if (x2 < 0) x2 = Surface->SurfaceWidth() - 1;
    if (y2 < 0) y2 = Surface->SurfaceHeight() - 1;
    int n = 0;
    for (int y = y1; y <= y2; y++)
      for (int x = x1; x <= x2; x++) n += (Surface->PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  std::unique_ptr<TSurface> Surface;
};

} // namespace renderfixture
