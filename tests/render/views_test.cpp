// Off-screen views, the hit grid, the triangle fill and the book's pictures.
#include "authoring/output/records.h"
#include "base/bzblock.h"
#include "authoring/output/bookwriter.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/ViewAsm.h"
#include "render/class2d.h"
#include "render/imageclass.h"
#include "render/surfaces.h"
#include "render/xif3.h"
#include "authoring/output/hwlencode.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// These tests check TXif pixel views, the T2D grid, FillTriangle and the reading of pictures,
// mostly on views small enough to work out by hand. In a view, y counts from the top while memory
// holds the bottom row first, and many expected values rest on that. Picture tests put their bytes
// together with U32, PlainPicture or EncodeImageRecord, often damage them, and load them through a
// TMemFile into one view or into the global image table. That table and the decoding mode are
// shared, so PictureTest restores both after each test.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

std::string Bzip(const std::string &bytes) { return PackBlock(bytes); }

// Plain-form picture whose pixel bytes are given as stored (bottom row first).
std::string PlainPicture(uint32_t w, uint32_t h, const std::string &pixels) {
  // The length field counts the packed bytes only, not the eight bytes of width and height that
  // stand between it and the stream.
  std::string packed = Bzip(pixels);
  return U32(static_cast<uint32_t>(packed.size())) + U32(w) + U32(h) + packed;
}


} // namespace

TEST(ViewTest, OneByOneViewAddressesItsOnlyPixel) {
  TXif v(1, 1, false);
  // Both corners belong to the box, so equal corners still cover one pixel.
  v.FillBox(0, 0, 0, 0, 0x123456);
  EXPECT_EQ(*v.RowAt(0, 0), 0x123456u);
  // RowAt also leaves the cursor on the pixel it addressed, and StepDown moves on from there.
  EXPECT_EQ(v.PixelCursor, v.Bits);
  EXPECT_THROW(v.RowAt(1, 0), ERangeError);
  EXPECT_THROW(v.RowAt(0, -1), ERangeError);
}

TEST(ViewTest, RowsAreStoredBottomRowFirst) {
  TXif v(3, 2, false);
  v.FillAll(0);
  v.PutPixel(1, 0, 7); // top row
  EXPECT_EQ(v.Bits[3 + 1], 7u) << "the top row is the last row in memory";
  // Pixel (2, 0) is word (2 - 1 - 0) * 3 + 2 = 5. One row down the picture is three words lower,
  // at word 2.
  v.RowAt(2, 0);
  EXPECT_EQ(v.StepDown(), v.Bits + 2) << "one row down the picture is one stride lower in memory";
}

TEST(ViewTest, NegativeHeightIsTakenAsItsSize) {
  // Only the height may be negative; a negative width is refused below. The stride is in bytes: 4
  // pixels of 4 bytes make 16.
  TXif v(4, -3, false);
  EXPECT_EQ(v.Height, 3);
  EXPECT_EQ(v.Stride, 16);
  EXPECT_THROW(TXif(-1, 3, false), ERangeError);
  // 70000 x 70000 is 4.9 billion pixels, which passes 32 bits even before the four bytes of each
  // pixel are counted.
  EXPECT_THROW(TXif(70000, 70000, false), EOverflowError);
}

TEST(ViewTest, CopyToIsClippedOnTheDestination) {
  TXif source(10, 10, false), dest(15, 15, false);
  // Each pixel gets its own nonzero value, so a shifted or flipped copy shows as well as a missing
  // one. After the copy only a 5 x 5 corner fits: dest (14, 14) must hold source (4, 4), which is
  // 1044.
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) source.PutPixel(x, y, 1000 + y * 10 + x);
  dest.FillAll(0);
  source.CopyTo(dest, 10, 10);
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) {
      uint32_t want = (x >= 10 && y >= 10) ? 1000 + (y - 10) * 10 + (x - 10) : 0;
      ASSERT_EQ(dest.PixelAt(x, y), want) << x << "," << y;
    }
}

TEST(ViewTest, BlocksOutsideEitherViewAreSkipped) {
  // A clipped edge moves the other view's corner along with it. In the second case source columns
  // and rows -3 to 0 are asked for; only (0, 0) exists and it lands on dest (3, 3), so one pixel
  // changes. The INT32_MIN and INT32_MAX cases make plain 32-bit sums or differences of position
  // and size overflow, which must not turn into a copy.
  struct Case {
    int x, y, w, h, sx, sy;
    int changed; // pixels of dest that receive the source
  } cases[] = {
      {-2, -2, 4, 4, 0, 0, 4},   // dest top-left clipped: source (2,2)..(3,3)
      {0, 0, 4, 4, -3, -3, 1},   // source corner outside the source
      {3, 3, 10, 10, 0, 0, 1},   // dest bottom-right
      {0, 0, 10, 10, 2, 2, 4},   // source 4x4 runs out after 2x2
      {5, 5, 2, 2, 0, 0, 0},     // entirely outside dest
      {0, 0, -1, 2, 0, 0, 0},    // negative size
      {INT32_MIN, 0, 2, 2, 0, 0, 0},
      {0, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0},
  };
  for (const Case &c : cases) {
    TXif source(4, 4, false), dest(4, 4, false);
    source.FillAll(9);
    dest.FillAll(0);
    source.CopyBlockTo(dest, c.x, c.y, c.w, c.h, c.sx, c.sy);
    int changed = 0;
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) changed += dest.PixelAt(x, y) == 9;
    EXPECT_EQ(changed, c.changed) << c.x << " " << c.y << " " << c.w << " " << c.h << " " << c.sx << " " << c.sy;
  }
}

TEST(ViewTest, KeyedCopyLeavesKeyPixelsAlone) {
  TXif source(2, 1, false), dest(2, 1, false);
  source.PutPixel(0, 0, 0x00EFEFEF);
  source.PutPixel(1, 0, 0x01EFEFEF); // differs from the key only in the fourth byte
  dest.FillAll(0x00FFFFFF);
  source.KeyedCopyTo(dest, 0, 0, 0x00EFEFEF);
  EXPECT_EQ(dest.PixelAt(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(dest.PixelAt(1, 0), 0x01EFEFEFu) << "whole words are compared";
  // A source made up of nothing but key pixels must leave the whole destination as it was.
  source.FillAll(0x00EFEFEF);
  dest.FillAll(0x00123456);
  source.KeyedCopyTo(dest, 0, 0, 0x00EFEFEF);
  EXPECT_EQ(dest.PixelAt(0, 0), 0x00123456u);
  EXPECT_EQ(dest.PixelAt(1, 0), 0x00123456u);
}

TEST(ViewTest, BlendFollowsTheByteFormula) {
  // Level is the weight of the destination: each byte becomes D * level / 256 + S * (256 - level)
  // / 256, with both quotients cut separately. For level 200 the third byte is 32 * 200 / 256 = 25
  // plus 128 * 56 / 256 = 28, so 53 or 0x35. Level 255 is a case of its own: the formula would
  // turn 255 into 254, yet the destination must stay untouched.
  struct Case {
    uint8_t level;
    uint32_t source, dest, want;
  } cases[] = {
      {30, 0x00000000, 0x00FFFFFF, 0x001D1D1D},         // 255*30 div 256 = 29
      {30, 0x00EFEFEF, 0x00FFFFFF, 0x00FFFFFF},         // key: left alone
      {255, 0x00000000, 0x00FFFFFF, 0x00FFFFFF},        // nothing drawn
      {0, 0x00102030, 0x00FFFFFF, 0x00102030},          // keyed copy
      {0, 0x00EFEFEF, 0x00ABCDEF, 0x00ABCDEF},
      {128, 0x00FF0000, 0x000000FF, 0x007F007F},        // halves each
      {1, 0x00FFFFFF, 0xAB000000, 0xABFEFEFE},          // fourth byte of D kept
      {200, 0x00804020, 0x00204080, 0x0035406B},
  };
  for (const Case &c : cases) {
    TXif source(1, 1, false), dest(1, 1, false);
    source.PutPixel(0, 0, c.source);
    dest.PutPixel(0, 0, c.dest);
    source.BlendTo(dest, 0, 0, 0x00EFEFEF, c.level);
    EXPECT_EQ(dest.PixelAt(0, 0), c.want) << "level " << int(c.level) << std::hex << " source " << c.source;
  }
}

TEST(ViewTest, BlendOfEveryLevelMatchesTheFormula) {
  uint32_t d = 0x00C86432, s = 0x001E96FA;
  // Levels 0 and 255 are left out because they are a keyed copy and no drawing at all. The key
  // passed below is 0, which differs from the source pixel, so the pixel is blended at each level.
  for (int level = 1; level < 255; level++) {
    uint32_t out = d;
    BlendRow(&out, &s, 1, 0, static_cast<uint8_t>(level));
    for (int shift : {0, 8, 16}) {
      uint32_t db = (d >> shift) & 0xFF, sb = (s >> shift) & 0xFF;
      ASSERT_EQ((out >> shift) & 0xFF, db * level / 256 + sb * (256 - level) / 256) << level;
    }
  }
}

TEST(ViewTest, BlockFormsTakeTheSourceCorner) {
  // The reader's highlight: a block of the overlay over the same place of the frame.
  TXif overlay(4, 4, false), frame(4, 4, false);
  // Each overlay pixel carries its own number in the second byte, so (1, 1) is 0x600 and (2, 1) is
  // 0x700. Pixel (2, 2) is 0, the key used by the keyed and blended forms; the plain copy knows no
  // key and writes it.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) overlay.PutPixel(x, y, x == 2 && y == 2 ? 0 : 0x00000100u * (y * 4 + x + 1));
  struct Case {
    const char *name;
    std::function<void()> draw;
    // In the blend at 128, white gives 0x7F in each byte. The overlay adds 6 * 128 / 256 = 3 or 7
    // * 128 / 256 = 3 to the second byte, so both pixels become 0x7F827F.
    uint32_t at11, at21, at22;
  } cases[] = {
      {"copy", [&] { overlay.CopyBlockTo(frame, 1, 1, 2, 2, 1, 1); }, 0x600, 0x700, 0},
      {"keyed", [&] { overlay.KeyedBlockTo(frame, 1, 1, 2, 2, 1, 1, 0); }, 0x600, 0x700, 0x00FFFFFF},
      {"blend 128", [&] { overlay.BlendBlockTo(frame, 1, 1, 2, 2, 1, 1, 0, 128); }, 0x7F827F, 0x7F827F, 0x00FFFFFF},
  };
  for (auto &c : cases) {
    frame.FillAll(0x00FFFFFF);
    c.draw();
    EXPECT_EQ(frame.PixelAt(1, 1), c.at11) << c.name;
    EXPECT_EQ(frame.PixelAt(2, 1), c.at21) << c.name;
    EXPECT_EQ(frame.PixelAt(2, 2), c.at22) << c.name;
    // These three pixels lie just outside the 2 x 2 block and catch a copy that is too wide, too
    // high or misplaced.
    EXPECT_EQ(frame.PixelAt(0, 0), 0x00FFFFFFu) << c.name;
    EXPECT_EQ(frame.PixelAt(3, 3), 0x00FFFFFFu) << c.name;
    EXPECT_EQ(frame.PixelAt(3, 1), 0x00FFFFFFu) << c.name;
  }
}

TEST(ViewTest, ExtractFromTakesTheBlockAtThePosition) {
  TXif source(4, 4, false), part(2, 2, false);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) source.PutPixel(x, y, y * 4 + x);
  // The size of the block is that of the receiving view, so only a corner is passed. Source (1, 2)
  // holds 2 * 4 + 1 = 9 and (2, 3) holds 14.
  part.ExtractFrom(source, 1, 2);
  EXPECT_EQ(part.PixelAt(0, 0), 9u);
  EXPECT_EQ(part.PixelAt(1, 1), 14u);
}

TEST(ViewTest, OutlineBoxAndFillBox) {
  TXif v(5, 5, false);
  v.FillAll(0);
  v.OutlineBox(2, 2, 2, 2, 1);
  int set = 0;
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) set += v.PixelAt(x, y);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(v.PixelAt(2, 2), 1u);
  v.FillAll(0);
  v.OutlineBox(0, 0, 4, 4, 1);
  EXPECT_EQ(v.PixelAt(0, 3), 1u);
  EXPECT_EQ(v.PixelAt(4, 1), 1u);
  EXPECT_EQ(v.PixelAt(2, 2), 0u);
  // The last row is part of the box: rows 0 and 1 are filled and row 2 is not.
  v.FillBox(-10, -10, 100, 1, 5); // clipped to the view
  EXPECT_EQ(v.PixelAt(3, 1), 5u);
  EXPECT_EQ(v.PixelAt(3, 2), 0u);
  v.FillBox(3, 3, 2, 2, 6); // reversed corners: nothing
  EXPECT_EQ(v.PixelAt(2, 2), 0u);
}

TEST(ViewTest, MirrorReversesEveryRow) {
  TXif one(1, 3, false);
  // With a single column there is nothing to swap, and the values must survive the call.
  one.FillAll(4);
  one.MirrorHorizontally();
  EXPECT_EQ(one.PixelAt(0, 1), 4u);
  TXif v(3, 2, false);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) v.PutPixel(x, y, y * 3 + x);
  v.MirrorHorizontally();
  EXPECT_EQ(v.PixelAt(0, 0), 2u);
  EXPECT_EQ(v.PixelAt(1, 0), 1u);
  EXPECT_EQ(v.PixelAt(2, 1), 3u);
}

TEST(ViewTest, PixelAccessOutsideTheViewIsHarmless) {
  TXif v(2, 2, false);
  v.FillAll(3);
  EXPECT_EQ(v.PixelAt(-1, 0), 0u);
  EXPECT_EQ(v.PixelAt(0, 2), 0u);
  // Unlike RowAt, these calls do not throw. Unchecked, both writes would fall on word 4, just past
  // the four words of this view: (2, 0) is 1 * 2 + 2 and (0, -1) is 2 * 2 + 0.
  v.PutPixel(2, 0, 9);
  v.PutPixel(0, -1, 9);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) EXPECT_EQ(v.PixelAt(x, y), 3u);
  // A view without pixels must accept the drawing calls as well; copying it leaves the target
  // alone.
  TXif empty;
  empty.FillAll(1);
  empty.MirrorHorizontally();
  empty.CopyTo(v, 0, 0);
  EXPECT_EQ(v.PixelAt(0, 0), 3u);
}

TEST(ViewTest, ReallocateKeepsNothingOfTheOldPicture) {
  TXif v(2, 2, false);
  v.Reallocate(3, 1, true);
  EXPECT_TRUE(v.HasDc());
  EXPECT_EQ(v.Width, 3);
  EXPECT_EQ(v.Height, 1);
  EXPECT_EQ(v.PixelAt(2, 0), 0u) << "a bitmap section starts cleared";
  // A size of 0 x 0 gives up the device context and the pixel memory together.
  v.Reallocate(0, 0, false);
  EXPECT_FALSE(v.HasDc());
  EXPECT_EQ(v.Bits, nullptr);
}

TEST(ViewTest, DeviceViewsPaintAndGrabThroughTheirContext) {
  TXif screen(8, 6, true), memory(3, 2, false), back(3, 2, false);
  screen.FillAll(0);
  // The factor runs from 1 to 6, so no byte goes beyond 3 * 6 = 18 or carries into its neighbour,
  // and all six pixels differ.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) memory.PutPixel(x, y, 0x00010203 * (y * 3 + x + 1));
  memory.PaintTo(screen.Dc, 4, 3);
  EXPECT_EQ(screen.PixelAt(4, 3), 0x00010203u);
  EXPECT_EQ(screen.PixelAt(6, 4), 0x00010203u * 6);
  EXPECT_EQ(screen.PixelAt(3, 3), 0u);
  // Reads the same rectangle back into another view. A row order mixed up in only one of the two
  // directions would show here.
  back.GrabFrom(screen.Dc, 4, 3);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(back.PixelAt(x, y), memory.PixelAt(x, y));
  TXif small(2, 1, true);
  small.PutPixel(0, 0, 0x00FF0000);
  small.PutPixel(1, 0, 0x000000FF);
  // Twice the width and height: the left pixel should cover columns 0 and 1 and the right one
  // columns 2 and 3, in both rows.
  small.StretchTo(screen.Dc, 0, 0, 4, 2);
  EXPECT_EQ(screen.PixelAt(0, 1), 0x00FF0000u);
  EXPECT_EQ(screen.PixelAt(3, 0), 0x000000FFu);
}

TEST(GridTest, FillAreaClampsAndValueAtAnswersZeroOutside) {
  T2D grid(100, 50);
  grid.FillArea(-5, -5, 1000, 1000, 7);
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) ASSERT_EQ(grid.ValueAt(x, y), 7);
  EXPECT_EQ(grid.ValueAt(100, 0), 0);
  EXPECT_EQ(grid.ValueAt(-1, 0), 0);
  // The corners are inclusive as in FillBox, so this changes a single cell and its neighbour keeps
  // 7.
  grid.FillArea(10, 10, 10, 10, 3);
  EXPECT_EQ(grid.ValueAt(10, 10), 3);
  EXPECT_EQ(grid.ValueAt(11, 10), 7);
  // Negative values are refused. ValueAt answers 0 outside the grid, so a caller cannot tell a
  // cell holding 0 from a position outside.
  EXPECT_THROW(grid.FillArea(0, 0, 1, 1, -1), ERangeError);
  T2D empty(0, 0);
  empty.FillArea(0, 0, 5, 5, 1);
  EXPECT_EQ(empty.ValueAt(0, 0), 0);
}

TEST(TriangleTest, FillsRowsBetweenTheEdges) {
  // The reader's next-page corner, scaled down: apex (9, 0), bottom row 4 from 5 to 9.
  TXif v(10, 5, false);
  v.FillAll(0);
  // The right edge stays at 9 and the left one moves one pixel per row, so row y fills y pixels
  // from 9 - y. The right edge itself is not filled: row 4 covers 5 to 8.
  FillTriangle(v, 9, 0, 5, 9, 4, 1);
  auto rowCount = [&](int y) {
    int n = 0;
    for (int x = 0; x < 10; x++) n += v.PixelAt(x, y);
    return n;
  };
  EXPECT_EQ(rowCount(0), 0) << "the apex row fills nothing";
  EXPECT_EQ(rowCount(1), 1);
  EXPECT_EQ(rowCount(2), 2);
  EXPECT_EQ(rowCount(4), 4) << "round(9 - 5) pixels from round(5)";
  EXPECT_EQ(v.PixelAt(5, 4), 1u);
  EXPECT_EQ(v.PixelAt(9, 4), 0u);
  // Apex and bottom share row 2, so the slope would be divided by a height of zero; this must end
  // as an error, not as a drawing.
  EXPECT_THROW(FillTriangle(v, 1, 2, 0, 3, 2, 1), EOverflowError);
  EXPECT_THROW(FillTriangle(v, 5, 0, 9, 1, 4, 1), ERangeError) << "right edge left of the left edge";
}

TEST(TriangleTest, HalvesRoundToEven) {
  // Row 1: left 0.5, right 3.0: start round(0.5) = 0, round(2.5) = 2 pixels.
  TXif v(8, 4, false);
  v.FillAll(0);
  // Rounding halves up would start row 1 at pixel 1 and fill three pixels, leaving (0, 1) empty.
  // The checks on that row therefore tell the two ways of rounding apart.
  FillTriangle(v, 0, 0, 1, 6, 2, 1);
  EXPECT_EQ(v.PixelAt(0, 1), 1u);
  EXPECT_EQ(v.PixelAt(1, 1), 1u);
  EXPECT_EQ(v.PixelAt(2, 1), 0u);
  // Row 2: left 1, right 6: five pixels from 1.
  EXPECT_EQ(v.PixelAt(0, 2), 0u);
  EXPECT_EQ(v.PixelAt(5, 2), 1u);
  EXPECT_EQ(v.PixelAt(6, 2), 0u);
}

// The cleanup sits in TearDown so that it also runs when a test stops at a failed ASSERT. Without
// it, loaded pictures or the WhenUsed mode would reach the next test.
class PictureTest : public ::testing::Test {
protected:
  void TearDown() override {
    ClearImages();
    SetPictureDecoding(TPictureDecoding::AtLoad);
  }
};

TEST_F(PictureTest, PlainPictureIsStoredBottomRowFirst) {
  // Two rows: stored first (bottom) is all 1, stored last (top) is all 2.
  std::string pixels = U32(1) + U32(1) + U32(2) + U32(2);
  TMemFile file(PlainPicture(2, 2, pixels));
  TXif v;
  v.LoadImage(file);
  EXPECT_EQ(v.Width, 2);
  EXPECT_EQ(v.Height, 2);
  EXPECT_EQ(v.PixelAt(0, 0), 2u) << "the last stored row shows at y = 0";
  EXPECT_EQ(v.PixelAt(1, 1), 1u);
  // The file must stand right behind the stream, since in an image block the next record begins
  // there.
  EXPECT_EQ(file.GetPosition(), file.GetSize());
}

TEST_F(PictureTest, LoadKeepsWhetherTheViewHasADeviceContext) {
  TMemFile file(PlainPicture(1, 1, U32(5)));
  TXif v(1, 1, true);
  v.LoadImage(file);
  EXPECT_TRUE(v.HasDc());
  EXPECT_EQ(v.PixelAt(0, 0), 5u);
}

TEST_F(PictureTest, BadPlainPicturesAreErrors) {
  // Sixteen bytes are exactly the pixels of a 2 x 2 picture. The cases that keep this size can
  // thus fail only through the stream or its length, while 3 x 2 would need 24 bytes and 1 x 2
  // only 8.
  std::string good = Bzip(std::string(16, 'x'));
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"expands to fewer bytes", U32(good.size()) + U32(3) + U32(2) + good},
      {"expands to more bytes", U32(good.size()) + U32(1) + U32(2) + good},
      {"not bzip2", U32(4) + U32(1) + U32(1) + "abcd"},
      {"truncated stream", U32(good.size() - 5) + U32(2) + U32(2) + good.substr(0, good.size() - 5)},
      {"length past the end", U32(good.size() + 10) + U32(2) + U32(2) + good},
      {"width beyond 32 bits signed", U32(good.size()) + U32(0x80000000u) + U32(1) + good},
      {"absurd size for the data", U32(good.size()) + U32(30000) + U32(30000) + good},
      {"a bomb claim", U32(good.size()) + U32(8000) + U32(8000) + good},
      {"both sides near the 32-bit limit", U32(good.size()) + U32(0x7FFFFFFFu) + U32(0x7FFFFFFFu) + good},
      {"a wide picture of one row", U32(good.size()) + U32(0x7FFFFFFFu) + U32(1) + good},
      {"header cut short", U32(good.size()) + U32(2)},
  };
  for (const Case &c : cases) {
    TMemFile file(c.bytes);
    TXif v;
    // The cases may fail with different kinds of error, so the test asks only for the common type.
    EXPECT_THROW(v.LoadImage(file), EQuorlin) << c.name;
  }
}

TEST_F(PictureTest, BlackPicturesAreNotTakenForBombs) {
  // 2048 x 2048 black pixels pack to about 50 bytes: far beyond 45 000 to one.
  std::string pixels(size_t(2048) * 2048 * 4, '\0');
  TMemFile file(PlainPicture(2048, 2048, pixels));
  // The file already holds the packed form. Clearing alone would keep the 16 MiB reserved while
  // the view allocates as much again.
  pixels.clear();
  pixels.shrink_to_fit();
  TXif v;
  v.LoadImage(file);
  EXPECT_EQ(v.Width, 2048);
  EXPECT_EQ(v.PixelAt(2047, 2047), 0u);
  // The bound holds for the largest picture allowed, packed as tightly as bzip2 can.
  EXPECT_GE(209 * MaxBzip2Expansion, int64_t(MaxPictureBytes)) << "256 MiB of zeros pack to 209 bytes";
}

TEST_F(PictureTest, EmptyPlainPictureLoads) {
  TMemFile file(PlainPicture(0, 0, ""));
  TXif v;
  v.LoadImage(file);
  EXPECT_EQ(v.Width, 0);
  EXPECT_EQ(v.Height, 0);
}

TEST_F(PictureTest, HwlPicturesDecodeTopRowFirst) {
  // 8 x 4: the top half dark, the bottom half bright.
  std::vector<uint32_t> colour(32);
  std::vector<uint8_t> grey(32);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) {
      colour[y * 8 + x] = y < 2 ? 0x00000000 : 0x00FFFFFF;
      grey[y * 8 + x] = y < 2 ? 0 : 255;
    }
  for (bool isGrey : {false, true}) {
    std::string data = isGrey ? EncodeHwl(grey.data(), 8, 4, 1, 100) : EncodeHwl(colour.data(), 8, 4, 1, 100);
    TMemFile file(U32(static_cast<uint32_t>(data.size())) + data);
    // The view starts with another size and with a device context, so the checks show that loading
    // replaces both.
    TXif v(7, 7, true);
    v.LoadImage(file);
    EXPECT_FALSE(v.HasDc()) << "decoded pictures are memory only";
    ASSERT_EQ(v.Width, 8);
    ASSERT_EQ(v.Height, 4);
    for (int y = 0; y < 4; y++) {
      uint32_t p = v.PixelAt(3, y);
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
      EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF) << "grey stays grey";
      EXPECT_EQ(p >> 24, 0u);
      // Limits instead of exact values leave room for small differences between the encoded and
      // the decoded pixels; the halves are still far enough apart to show a flipped picture.
      if (y < 2)
        EXPECT_LT(p & 0xFF, 40u) << isGrey;
      else
        EXPECT_GT(p & 0xFF, 215u) << isGrey;
    }
    EXPECT_EQ(file.GetPosition(), file.GetSize());
  }
}

TEST_F(PictureTest, HwlPictureWithoutColumnsOrRowsIsEmpty) {
  uint32_t colour[32] = {9, 8, 7};
  uint8_t grey[32] = {9, 8, 7};
  for (std::pair<int, int> size : {std::pair{0, 4}, std::pair{8, 0}}) {
    for (bool isGrey : {false, true}) {
      SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second) + (isGrey ? " grey" : " colour"));
      std::string data = isGrey ? EncodeHwl(grey, 8, 4, 1, 100) : EncodeHwl(colour, 8, 4, 1, 100);
      // Bytes 3 and 4 hold the width and 5 and 6 the height, low byte first. The picture is
      // encoded as 8 x 4 and one side is then set to zero, so the rest of the data no longer fits
      // the size.
      data[3] = static_cast<char>(size.first), data[4] = 0;
      data[5] = static_cast<char>(size.second), data[6] = 0;
      TMemFile file(U32(static_cast<uint32_t>(data.size())) + data);
      TXif v(3, 3, false);
      // Two outcomes pass: an empty picture or an EQuorlin. An exception of another type still
      // fails the test.
      try {
        v.LoadImage(file);
        EXPECT_EQ(v.Width, size.first);
        EXPECT_EQ(v.Height, size.second);
        EXPECT_EQ(v.PixelAt(0, 0), 0u);
      } catch (const EQuorlin &) {
        // Refusing such a picture is as good as an empty one.
      }
    }
  }
}

TEST_F(PictureTest, HwlOfAnotherDepthIsAnEmptyPicture) {
  uint8_t grey[16] = {1, 2, 3, 4};
  std::string data = EncodeHwl(grey, 4, 4, 0, 90);
  // The depth is changed in the finished data. Loading must give an empty view rather than an
  // error, and the length in front of the data still says where the next record starts.
  data[7] = 16;
  // The next record must still be found after it.
  TMemFile file(U32(static_cast<uint32_t>(data.size())) + data + PlainPicture(1, 1, U32(5)));
  TXif v(2, 2, false);
  v.LoadImage(file);
  EXPECT_EQ(v.Width, 0);
  EXPECT_EQ(v.Height, 0);
  TXif next;
  next.LoadImage(file);
  EXPECT_EQ(next.PixelAt(0, 0), 5u);
  EXPECT_EQ(file.GetPosition(), file.GetSize());
}

TEST_F(PictureTest, HwlTooLargeForAViewIsRefusedBeforeDecoding) {
  // 9000 x 9000 is within the decoder's cap but not within a view's bound.
  uint8_t grey[16] = {};
  std::string data = EncodeHwl(grey, 4, 4, 0, 90);
  // 9000 is 0x2328, so the low bytes become 0x28 and the high ones 0x23. At four bytes a pixel
  // that is 324000000 bytes, above the 256 MiB a view may hold, while the data itself is still
  // that of a 4 x 4 picture.
  data[3] = data[5] = static_cast<char>(9000 & 0xFF);
  data[4] = data[6] = static_cast<char>(9000 >> 8);
  TMemFile file(U32(static_cast<uint32_t>(data.size())) + data);
  TXif v;
  try {
    v.LoadImage(file);
    ADD_FAILURE() << "a picture no view may hold was loaded";
  } catch (const ERangeError &e) {
    // The text is checked too, because an ERangeError alone could come from some other bound.
    EXPECT_NE(std::string(e.what()).find("9000 x 9000 pixels is too large"), std::string::npos) << e.what();
  }
}

TEST_F(PictureTest, ImageTableReadsRecordsInOrder) {
  TXif a(3, 2, false), b(1, 4, false);
  a.FillAll(0x00112233);
  b.FillAll(0x00445566);
  // The image block is a count followed by the records. The negative ascent in the second one
  // shows that the field is signed.
  std::string block = U32(2) + EncodeImageRecord(a, 12, 1) + EncodeImageRecord(b, -3, 0);
  TMemFile file(block);
  LoadImages(file);
  ASSERT_EQ(ImageCount(), 2);
  EXPECT_EQ(ImageAt(0).ImageAscent, 12);
  EXPECT_EQ(ImageAt(0).ImageFlag, 1);
  EXPECT_EQ(ImageAt(0).PictureWidth(), 3);
  EXPECT_EQ(ImageAt(1).PictureHeight(), 4);
  EXPECT_EQ(ImageAt(1).ImageAscent, -3);
  EXPECT_EQ(ImageAt(1).Picture->PixelAt(0, 3), 0x00445566u);
  EXPECT_FALSE(ImageAt(1).Picture->HasDc());
  EXPECT_THROW(ImageAt(2), ERangeError);
  EXPECT_THROW(ImageAt(-1), ERangeError);
  ClearImages();
  EXPECT_EQ(ImageCount(), 0);
}

// Pictures decode side by side; the error is still the one a reading in
// order meets first, and many pictures land in their order.
TEST_F(PictureTest, ImageTableErrorsComeInRecordOrder) {
  TXif good(2, 2, false);
  good.FillAll(0x00010203);
  std::string goodRecord = EncodeImageRecord(good, 0, 0);
  // A plain picture whose bzip2 stream is damaged: it reads, but does not decode.
  std::string damaged = goodRecord;
  // Changes one byte near the end of the stream and no length, so the record still reads as a
  // whole and fails only when it is unpacked.
  damaged[damaged.size() - 3] ^= 0x55;
  // The stored length now reaches four bytes past the end of the data, so this record fails while
  // it is being read.
  std::string truncated = goodRecord.substr(0, goodRecord.size() - 4);
  struct TCase {
    const char *Name;
    std::string Block;
    bool UnpackError; // else a range error of reading
  } cases[] = {
      {"damaged before truncated", U32(4) + goodRecord + damaged + goodRecord + truncated, true},
      {"truncated only", U32(3) + goodRecord + goodRecord + truncated, false},
  };
  for (const TCase &c : cases) {
    ClearImages();
    TMemFile file(c.Block);
    try {
      LoadImages(file);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EUnpackError &) {
      EXPECT_TRUE(c.UnpackError) << c.Name;
    } catch (const EQuorlin &e) {
      EXPECT_FALSE(c.UnpackError) << c.Name << ": " << e.what();
    }
  }
  // Above the threshold the pictures decode on the cores, the largest first;
  // the error is still the first in record order: a picture of the wrong size
  // (record 1) before a damaged stream in a larger picture (record 2).
  TXif big(1000, 600, false), wide(1000, 700, false);
  uint32_t noise = 1;
  for (TXif *v : {&big, &wide})
    for (int32_t y = 0; y < v->Height; y++)
      for (int32_t x = 0; x < v->Width; x++) v->PutPixel(x, y, (noise = noise * 1103515245u + 12345u) >> 8);
  big.PutPixel(999, 599, 0x00102030);
  wide.PutPixel(0, 699, 0x00405060);
  std::string bigRecord = EncodeImageRecord(big, 0, 0), wideDamaged = EncodeImageRecord(wide, 0, 0);
  wideDamaged[wideDamaged.size() - 3] ^= 0x55;
  std::string wrongSize = goodRecord;
  // Five bytes of the record stand before the picture and four more hold the length, so the width
  // begins at byte 9. The size 3 x 2 asks for 24 bytes and the stream gives 16.
  wrongSize[9] = 3; // width 3 instead of 2: the stream holds too few pixels
  // Guards the test itself: the two large pictures have 1300000 pixels, and should the threshold
  // rise above that, the parallel path would no longer be tested.
  ASSERT_GE(uint64_t(1000) * (600 + 700), ParallelPicturePixels);
  ClearImages();
  TMemFile mixed(U32(4) + bigRecord + wrongSize + wideDamaged + truncated);
  try {
    LoadImages(mixed);
    ADD_FAILURE() << "loaded";
  } catch (const EUnpackError &e) {
    // Records 1 and 2 both fail with EUnpackError, so only the message tells which of them was
    // reported.
    EXPECT_NE(std::string(e.what()).find("instead of"), std::string::npos) << "record 1's error first: " << e.what();
  }
  // A failed load leaves no part of the block behind, not even the good picture in record 0.
  EXPECT_EQ(ImageCount(), 0);
  TMemFile large(U32(3) + goodRecord + bigRecord + EncodeImageRecord(wide, 7, 1));
  LoadImages(large);
  ASSERT_EQ(ImageCount(), 3);
  EXPECT_EQ(ImageAt(0).Picture->PixelAt(1, 1), 0x00010203u);
  EXPECT_EQ(ImageAt(1).Picture->PixelAt(999, 599), 0x00102030u);
  EXPECT_EQ(ImageAt(2).Picture->PixelAt(0, 699), 0x00405060u);
  EXPECT_EQ(ImageAt(2).ImageAscent, 7);
  EXPECT_EQ(ImageTableBytes(), (4 + 1000 * 600 + 1000 * 700) * 4);
  ClearImages();
  std::string block = U32(64);
  for (int i = 0; i < 64; i++) {
    // Size, colour and ascent all depend on i, so pictures that landed in each other's places
    // would be noticed.
    TXif v(1 + i % 5, 1 + i % 3, false);
    v.FillAll(static_cast<uint32_t>(i));
    block += EncodeImageRecord(v, i, static_cast<uint8_t>(i & 1));
  }
  TMemFile file(block);
  LoadImages(file);
  ASSERT_EQ(ImageCount(), 64);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(ImageAt(i).ImageAscent, i);
    EXPECT_EQ(ImageAt(i).PictureWidth(), 1 + i % 5);
    EXPECT_EQ(ImageAt(i).Picture->PixelAt(0, 0), static_cast<uint32_t>(i));
  }
  ClearImages();
}

// A tool that draws a few views decodes each picture when it is first asked
// for: the block loads with a damaged picture in it, and only asking for that
// picture fails. Records that cannot be read still fail the loading.
TEST_F(PictureTest, PicturesDecodedWhenUsedFailWhenAskedFor) {
  TXif good(2, 2, false), other(3, 1, false);
  good.FillAll(0x00010203);
  other.FillAll(0x00040506);
  std::string goodRecord = EncodeImageRecord(good, 5, 0);
  std::string damaged = EncodeImageRecord(other, 6, 1);
  damaged[damaged.size() - 3] ^= 0x55;
  // The mode has to be set before LoadImages, which decides there whether the pictures are decoded
  // at once.
  SetPictureDecoding(TPictureDecoding::WhenUsed);
  TMemFile file(U32(3) + goodRecord + damaged + EncodeImageRecord(other, 7, 0));
  LoadImages(file);
  ASSERT_EQ(ImageCount(), 3);
  // Four, three and three pixels of four bytes make 40 bytes. The sizes come from the record
  // headers, so the damaged picture counts too, and decoding later does not change the sum.
  EXPECT_EQ(ImageTableBytes(), (4 + 3 + 3) * 4) << "counted as the records are read";
  // The last picture is asked for first: each one decodes by itself, without passing through the
  // damaged one before it.
  EXPECT_EQ(ImageAt(2).PictureWidth(), 3);
  EXPECT_EQ(ImageAt(2).Picture->PixelAt(2, 0), 0x00040506u);
  EXPECT_EQ(ImageAt(0).ImageAscent, 5);
  EXPECT_EQ(ImageAt(0).Picture->PixelAt(1, 1), 0x00010203u);
  EXPECT_THROW(ImageAt(1), EUnpackError);
  EXPECT_THROW(ImageAt(1), EUnpackError) << "asked again, it fails again";
  EXPECT_EQ(ImageTableBytes(), (4 + 3 + 3) * 4);

  ClearImages();
  TMemFile cut(U32(2) + goodRecord + goodRecord.substr(0, goodRecord.size() - 4));
  // Putting off the decoding does not put off the reading: a stream shorter than its stated length
  // is still found while loading.
  EXPECT_THROW(LoadImages(cut), ERangeError);
  ClearImages();
  SetPictureDecoding(TPictureDecoding::AtLoad);
  TMemFile again(U32(3) + goodRecord + damaged + goodRecord);
  EXPECT_THROW(LoadImages(again), EUnpackError) << "the reader's way decodes every picture while loading";
}

TEST_F(PictureTest, ImpossibleImageCountIsRefusedBeforeReading) {
  // The count claims 2147483647 records with 40 bytes behind it. It must be refused from the data
  // size, before room is made for that many entries.
  TMemFile file(U32(0x7FFFFFFF) + std::string(40, '\0'));
  EXPECT_THROW(LoadImages(file), ERangeError);
  EXPECT_EQ(ImageCount(), 0);
}
