// Views drawn at a scale: the golden books at 2 x and 1.5 x against their
// 1 x renders, the hit map, and the picture resizing behind it.
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "golden_books.h"
#include "picture_metrics.h"
#include "render/drawing.h"
#include "render/pageimage.h"
#include "render/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using testsupport::EdgeEnergy;
using testsupport::HalveByAverage;
using testsupport::WorstBlockDifference;

// Gives a picture that owns its pixels. The tests need this because the image returned by Render
// is a temporary: it is destroyed at the end of the statement, and a reference to its View would
// dangle.
TXif CopyOf(const TXif &view) {
  TXif out(view.Width, view.Height, false);
  view.CopyTo(out, 0, 0);
  return out;
}

// The parameter is an index into AllBooks. The book is written to bytes and loaded from them, so
// the loader is on the path too. Loading fills the shared style and image tables, which TearDown
// clears for the next test.
class ScaleTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    Golden = goldenbooks::AllBooks()[static_cast<size_t>(GetParam())];
    LoadBookFrom(Book, std::make_unique<TMemFile>(WriteBook(Golden.Content)));
  }
  void TearDown() override {
    ResetStyles();
    ClearImages();
  }
  std::unique_ptr<TPageImage> Render(int32_t view, double scale) {
    // The image is given a book and a width but no view number, so the book has to be at the view
    // before the image is made and rendered.
    Book.GoTo(view);
    auto image = std::make_unique<TPageImage>(Book, ViewWidthFor(Book, view), scale);
    image->Render();
    image->Surface->Target().Sync();
    return image;
  }
  goldenbooks::TGoldenBook Golden;
  TBook Book;
};

TEST_P(ScaleTest, TwiceTheSizeHalvedIsTheSameViewWithSharperEdges) {
  for (int32_t view : Golden.Views) {
    const TXif one = CopyOf(Render(view, 1)->Surface->View);
    auto image = Render(view, 2);
    const TXif &two = image->Surface->Target();
    ASSERT_EQ(two.Width, 2 * one.Width);
    ASSERT_EQ(two.Height, 2 * one.Height);
    int x = 0, y = 0;
    const int worst = WorstBlockDifference(HalveByAverage(two), one, 8, &x, &y);
    EXPECT_LE(worst, 24) << Golden.Name << " view " << view << ": block at (" << x << ", " << y << ")";
    // Sharper than the 1 x view blown up with the same filter (about twice the edge energy).
    const double drawn = EdgeEnergy(two), blown = EdgeEnergy(ResizedPicture(one, two.Width, two.Height));
    // If the 2 x picture were just the 1 x one enlarged, both energies would be about equal and
    // this would fail; with 1000 for the enlarged one, the drawn one must pass 1500.
    EXPECT_GT(drawn, 1.5 * blown) << Golden.Name << " view " << view;
  }
}

TEST_P(ScaleTest, AFractionalScaleKeepsTheLayout) {
  for (int32_t view : Golden.Views) {
    const TXif one = CopyOf(Render(view, 1)->Surface->View);
    auto image = Render(view, 1.5);
    const TXif &big = image->Surface->Target();
    ASSERT_EQ(big.Width, std::lround(one.Width * 1.5));
    ASSERT_EQ(big.Height, std::lround(one.Height * 1.5));
    int x = 0, y = 0;
    const int worst = WorstBlockDifference(ResizedPicture(big, one.Width, one.Height), one, 8, &x, &y);
    EXPECT_LE(worst, 28) << Golden.Name << " view " << view << ": block at (" << x << ", " << y << ")";
  }
}

TEST_P(ScaleTest, TheHitMapStaysAtOneTimesAndAClickLandsOnTheLinkDrawn) {
  for (int32_t view : Golden.Views) {
    std::vector<THotSpot> spots = Render(view, 1)->Surface->HotSpots;
    auto image = Render(view, 2);
    TSurface &surface = *image->Surface;
    ASSERT_EQ(surface.HitMap->GridWidth, surface.SurfaceWidth());
    ASSERT_EQ(surface.SurfaceWidth() * 2, surface.Target().Width);
    ASSERT_EQ(surface.HotSpots.size(), spots.size());
    for (size_t i = 0; i < spots.size(); i++) {
      const THotSpot &want = spots[i], &got = surface.HotSpots[i];
      EXPECT_EQ(std::tie(got.Left, got.Top, got.Right, got.Bottom, got.Code),
                std::tie(want.Left, want.Top, want.Right, want.Bottom, want.Code));
      // The middle of the area in the 2 x picture, as the window divides a click by the scale.
      const int32_t cx = surface.ToTarget(got.Left + got.Right + 1) / 2, cy = surface.ToTarget(got.Top + got.Bottom + 1) / 2;
      // Right and Bottom are inclusive, hence the + 1 above. For columns 10 to 19 the sum is 30,
      // 60 in the target, so cx is 30 and cx / 2 is 15, inside the area. The answer is the list
      // position plus one, as 0 means no hot spot.
      EXPECT_EQ(HotSpotAt(cx / 2, cy / 2), int32_t(i + 1));
      int ink = 0;
      // Converting Bottom + 1 takes in the whole last row: with Bottom 9 the loop runs to row 19,
      // while ToTarget(9) is 18 and would leave row 19 out.
      for (int32_t y = surface.ToTarget(got.Top); y < surface.ToTarget(got.Bottom + 1); y++)
        for (int32_t x = surface.ToTarget(got.Left); x < surface.ToTarget(got.Right + 1); x++)
          ink += (surface.Target().PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
      EXPECT_GT(ink, 0) << "the link " << HotSpotLink(int32_t(i + 1)) << " is drawn in its area";
    }
  }
}

TEST_P(ScaleTest, BackToOneTimesDrawsTodaysPixels) {
  for (int32_t view : Golden.Views) {
    // Compared with a second 1 x render: the first render of a freshly
    // loaded book differs from later ones around the number field.
    Render(view, 1);
    const TXif one = CopyOf(Render(view, 1)->Surface->View);
    Book.GoTo(view);
    // Made here and not through Render, because the same image object has to be drawn at 2 x, set
    // back and drawn again.
    TPageImage image(Book, ViewWidthFor(Book, view), 2);
    image.Render();
    image.Surface->SetScale(1);
    image.Render();
    ASSERT_EQ(&image.Surface->Target(), &image.Surface->View);
    image.Surface->View.Sync();
    for (int32_t y = 0; y < one.Height; y++)
      for (int32_t x = 0; x < one.Width; x++)
        ASSERT_EQ(image.Surface->View.PixelAt(x, y), one.PixelAt(x, y)) << Golden.Name << " view " << view << " (" << x
                                                                        << ", " << y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Books, ScaleTest, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int> &info) {
  return goldenbooks::GoldenBookName(static_cast<size_t>(info.param));
});

TEST(SurfaceScaleTest, ScalesOutsideTheRangeAreRefused) {
  TSurface surface(40, 30);
  // NaN makes both < and > false, so a range check has to be written in a way that refuses it as
  // well. A refused scale must leave the surface without a scaled picture.
  for (double bad : {0.0, -1.0, 0.2, 17.0, std::nan(""), HUGE_VAL}) EXPECT_THROW(surface.SetScale(bad), ERangeError) << bad;
  EXPECT_EQ(surface.Scaled, nullptr);
  surface.SetScale(0.25);
  EXPECT_EQ(surface.Target().Width, 10);
  // 8000 x 4 is 32000 a side, about a billion pixels, so the size of the result is checked in
  // addition to the scale.
  TSurface huge(8000, 8000);
  EXPECT_THROW(huge.SetScale(4), ERangeError) << "a view beyond the picture limit";
}

TEST(ResizedPictureTest, FlatStaysFlatAndKeyPixelsStayKeyed) {
  struct Case {
    int32_t fromW, fromH, toW, toH;
  } cases[] = {{10, 10, 20, 20}, {10, 7, 15, 11}, {30, 30, 7, 9}, {1, 1, 5, 5}, {8, 8, 8, 8}};
  const uint32_t key = 0x00FFFFFF;
  for (const Case &c : cases) {
    TXif flat(c.fromW, c.fromH, false);
    flat.FillAll(0x00336699);
    const TXif out = ResizedPicture(flat, c.toW, c.toH);
    ASSERT_EQ(out.Width, c.toW);
    // The colour must come back exactly, so the filter weights have to add up to one at the
    // borders too, even for a 1 x 1 source.
    for (int32_t y = 0; y < c.toH; y++)
      for (int32_t x = 0; x < c.toW; x++) ASSERT_EQ(out.PixelAt(x, y), 0x00336699u) << c.toW << "x" << c.toH;
    // Left half key, right half a near-key grey that filtering must not turn into the key.
    TXif keyed(c.fromW, c.fromH, false);
    keyed.FillAll(key);
    keyed.FillBox(c.fromW / 2, 0, c.fromW - 1, c.fromH - 1, 0x00FEFEFE);
    const TXif both = ResizedPicture(keyed, c.toW, c.toH, &key);
    for (int32_t y = 0; y < c.toH; y++)
      for (int32_t x = 0; x < c.toW; x++) {
        // The expected answer is the source pixel under the centre of the output pixel. From 10 to
        // 15 wide, x = 6 maps to 4.33, column 4 and key; x = 7 maps to 5.0, column 5 and grey.
        const int32_t sx = int32_t((x + 0.5) * c.fromW / c.toW), sy = int32_t((y + 0.5) * c.fromH / c.toH);
        const bool wantKey = keyed.PixelAt(sx, sy) == key;
        EXPECT_EQ(both.PixelAt(x, y) == key, wantKey) << c.toW << "x" << c.toH << " at " << x << "," << y;
        if (!wantKey) {
          EXPECT_EQ(both.PixelAt(x, y), 0x00FEFEFEu) << "key pixels take no part in the colour";
        }
      }
  }
  EXPECT_THROW(ResizedPicture(TXif(4, 4, false), 0, 4), ERangeError);
}

} // namespace
