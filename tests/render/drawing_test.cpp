// Page drawing: alignment, justification, items, text runs, hot spots, the
// footer and the page image of the current view.
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "render/drawing.h"
#include "render/pageimage.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using renderfixture::AddPicture;
using renderfixture::CharStyle;
using renderfixture::PictureStyle;

namespace {

// Draws lines, single items and whole pages into an in-memory surface of 400 by 300 pixels and
// checks exact pixels, positions, hot spots and text calls. The fixture adds two text styles and
// builds lines by hand, and a derived fixture adds a book with pages made of small pictures. Each
// test picture has a pixel value of its own, so finding that value on the surface tells where the
// picture went. The drawing functions work on whichever surface is active; a test that compares
// with a second surface switches to it and has to switch back before going on.
class DrawingTest : public renderfixture::SurfaceTest {
protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    Text = static_cast<uint16_t>(AddStyle(CharStyle(10)));
    // Differs from Text in the bold flag alone, so going from one to the other is a pure change of
    // style, which is what the run counting test needs.
    Bold = static_cast<uint16_t>(AddStyle(CharStyle(10, ffBold)));
  }
  static std::unique_ptr<TViewItem> Item(uint16_t code, uint16_t style) {
    return std::make_unique<TViewItem>(code, style);
  }
  // Makes one item per byte; going through unsigned char keeps bytes above 127 from turning into
  // huge codes by sign extension. The metrics are fixed, not measured: a line drawn at y 20 has
  // its baseline at 32 and moves y on to 35.
  std::unique_ptr<TLine> TextLine(const std::string &text, uint8_t alignment, uint16_t style) {
    auto line = std::make_unique<TLine>(alignment);
    for (unsigned char c : text) line->Items.push_back(Item(c, style));
    line->Ascent = 12;
    line->Descent = 3;
    line->Height = 15;
    return line;
  }
  // A line holding one picture item (top at the line's top).
  std::unique_ptr<TLine> PictureLine(int32_t picture, uint8_t alignment, int32_t height) {
    auto line = std::make_unique<TLine>(alignment);
    // With the picture preset as its style, the item's code is the index of the picture and not a
    // character.
    line->Items.push_back(Item(static_cast<uint16_t>(picture), PresetImage));
    line->Ascent = ImageAt(picture).ImageAscent;
    line->Descent = height - line->Ascent;
    line->Height = height;
    return line;
  }
  // Leftmost and rightmost columns holding the pixel value, -1 when absent.
  std::pair<int, int> Columns(uint32_t pixel) const {
    int first = -1, last = -1;
    for (int y = 0; y < Surface->SurfaceHeight(); y++)
      for (int x = 0; x < Surface->SurfaceWidth(); x++)
        if (Surface->PixelAt(x, y) == pixel) {
          // Rows are scanned from the top and a lower row may reach further left, so the smallest
          // column is kept, not the first one met.
          if (first < 0 || x < first) first = x;
          if (x > last) last = x;
        }
    return {first, last};
  }
  std::pair<int, int> InkColumns() const {
    int first = -1, last = -1;
    for (int y = 0; y < Surface->SurfaceHeight(); y++)
      for (int x = 0; x < Surface->SurfaceWidth(); x++)
        if (Surface->PixelAt(x, y) != 0x00FFFFFF) {
          // Anything but exact white counts as ink, so even a faint edge of a letter widens the
          // range.
          if (first < 0 || x < first) first = x;
          if (x > last) last = x;
        }
    return {first, last};
  }
  // Reads the cached widths, so the line has to be measured before the result means anything.
  std::vector<int> SpaceWidths(const TLine &line) {
    std::vector<int> out;
    for (auto &item : line.Items)
      if (item->Code == ' ') out.push_back(item->WidthCache);
    return out;
  }
  uint16_t Text = 0, Bold = 0;
};

} // namespace

TEST_F(DrawingTest, JustifyHandsOutOnePixelPerSpacePassAfterPass) {
  auto line = TextLine("a b c d", AlignJustify, Text);
  line->MeasureWidth();
  int space = line->Items[1]->WidthCache;
  Justify(line->Items, 5);
  // Five pixels over three spaces: the first pass gives one to each, the second reaches the first
  // two, hence +2, +2, +1.
  EXPECT_EQ(SpaceWidths(*line), (std::vector<int>{space + 2, space + 2, space + 1}));

  auto noSpaces = TextLine("abcd", AlignJustify, Text);
  noSpaces->MeasureWidth();
  int before = noSpaces->Width;
  // With no space to widen, the 20 pixels are simply not handed out and the line keeps its width.
  Justify(noSpaces->Items, 20);
  noSpaces->MeasureWidth();
  EXPECT_EQ(noSpaces->Width, before);

  auto negative = TextLine("a b", AlignJustify, Text);
  negative->MeasureWidth();
  // Justify only widens: a line that is already too wide, or fits exactly, keeps its spaces as
  // measured.
  Justify(negative->Items, -4);
  Justify(negative->Items, 0);
  EXPECT_EQ(SpaceWidths(*negative), (std::vector<int>{space}));
}

TEST_F(DrawingTest, JustifyStopsAtTheCapOfTheLastSpace) {
  auto line = TextLine("a b c", AlignJustify, Text);
  line->MeasureWidth();
  line->Items[1]->WidthCache = 126;
  line->Items[3]->WidthCache = 127;
  // After that first pass both spaces are at 127 and nothing can take the other 4 pixels, so the
  // passes have to end with a surplus left over.
  Justify(line->Items, 5);
  // First pass: 126 -> 127, the last space is at the cap and clears the note.
  EXPECT_EQ(SpaceWidths(*line), (std::vector<int>{127, 127}));
}

TEST_F(DrawingTest, JustifyLeavesATrailingSpaceAlone) {
  auto line = TextLine("a b ", AlignJustify, Text);
  line->MeasureWidth();
  int space = line->Items[1]->WidthCache;
  Justify(line->Items, 3);
  // The single inner space gets all 3 pixels. Widening the space at the end would move no letter
  // and leave the text short of the column's edge.
  EXPECT_EQ(SpaceWidths(*line), (std::vector<int>{space + 3, space}));
  // Drawn twice, the line keeps its layout: its width now fills the column.
  int before = line->Width;
  // Justify changes the cached widths of the items but not the line's Width, which stays old until
  // the line is measured again. Measuring keeps the widened spaces instead of taking them from the
  // font anew.
  line->MeasureWidth();
  EXPECT_EQ(line->Width, before + 3);
  Justify(line->Items, 0);
  EXPECT_EQ(SpaceWidths(*line), (std::vector<int>{space + 3, space}));
}

TEST_F(DrawingTest, JustifiedLinesFillTheColumnAndRedrawTheSame) {
  auto line = TextLine("aa bb cc dd", AlignJustify, Text);
  line->LeftIndent = 4;
  line->RightIndent = 6;
  int32_t y = 10;
  DrawLine(20, *line, y, 300);
  // 10 + ascent 12 + descent 3.
  EXPECT_EQ(y, 25);
  line->MeasureWidth();
  EXPECT_EQ(line->Width, 300 - 10);
  // The pixels lie in one block without gaps, 400 * 300 values, so the whole picture can be copied
  // and compared as a range.
  std::vector<uint32_t> first(Surface->View.Bits, Surface->View.Bits + 400 * 300);
  Surface->View.FillAll(0x00FFFFFF);
  y = 10;
  // The spaces already carry the surplus, so the second drawing finds 290 of 290 pixels used and
  // adds nothing. If it started from the old width, the spaces would grow with every redraw.
  DrawLine(20, *line, y, 300);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), Surface->View.Bits)) << "a second drawing looks the same";
  auto [left, right] = InkColumns();
  EXPECT_GE(left, 24);
  EXPECT_LE(right, 20 + 4 + 290);
  EXPECT_GE(right, 20 + 4 + 290 - 12) << "the last letters end near the column's right edge";
}

TEST_F(DrawingTest, RunsPlaceEveryCharacterWhereItsWidthsSay) {
  // The same characters drawn one by one at the positions the items give.
  auto line = TextLine("Wa y, AV.", AlignJustify, Text);
  int32_t y = 20;
  DrawLine(10, *line, y, 200);
  TSurface expected(400, 300);
  expected.View.FillAll(0x00FFFFFF);
  // The reference is drawn after DrawLine because it uses the widths that call left in the items,
  // including the spaces widened to fill 200 pixels.
  SetActiveSurface(&expected);
  expected.SelectStyle(Text);
  int32_t x = 10;
  for (auto &item : line->Items) {
    // The y given here is the top of the text: the baseline of the line is 20 + 12 = 32, less the
    // style's ascent of 12.
    expected.TextAt(std::string(1, static_cast<char>(item->Code)), x, 20);
    x += item->WidthCache;
  }
  // Later drawing must go to the fixture's surface again; the reference surface is a local that is
  // gone when the test ends.
  SetActiveSurface(Surface.get());
  int differ = 0;
  for (int yy = 0; yy < 300; yy++)
    for (int xx = 0; xx < 400; xx++) differ += Surface->PixelAt(xx, yy) != expected.PixelAt(xx, yy);
  EXPECT_EQ(differ, 0);
}

TEST_F(DrawingTest, AlignmentsPlaceTheLine) {
  int32_t pic = AddPicture(120, 5, 0x00000001, 0);
  int32_t narrow = AddPicture(50, 5, 0x00000002, 0);
  struct Case {
    const char *name;
    int32_t picture;
    uint8_t alignment;
    int32_t left, right, x;
    int expectedLeft;
  } cases[] = {
      {"centred 133 of 372", pic, AlignCentre, 10, 3, 0, 10 + 119},
      {"centred at x 20", pic, AlignCentre, 10, 3, 20, 20 + 10 + 119},
      {"left", pic, AlignLeft, 10, 3, 5, 15},
      {"justify without spaces stays left", pic, AlignJustify, 10, 3, 5, 15},
      {"unknown alignment is left", pic, 9, 7, 0, 0, 7},
      {"right ends at x + indent + column", narrow, AlignRight, 10, 99, 0, 10 + 372 - 50},
  };
  for (auto &c : cases) {
    Surface->View.FillAll(0x00FFFFFF);
    auto line = PictureLine(c.picture, c.alignment, 5);
    line->LeftIndent = c.left;
    line->RightIndent = c.right;
    int32_t y = 0;
    DrawLine(c.x, *line, y, 372);
    uint32_t colour = c.picture == pic ? 1 : 2;
    EXPECT_EQ(Columns(colour).first, c.expectedLeft) << c.name;
  }
}

TEST_F(DrawingTest, LinesWithoutItemsDrawNothing) {
  for (uint8_t alignment : {AlignJustify, AlignLeft, AlignCentre, AlignRight}) {
    TLine line(alignment);
    line.Ascent = 10;
    line.Descent = 4;
    int32_t y = 5;
    DrawLine(0, line, y, 300);
    // 5 + 10 + 4: an empty line still takes its ascent and descent, and Height, which is not set
    // here, has no say in it.
    EXPECT_EQ(y, 19);
    EXPECT_EQ(line.Width, 0);
  }
  EXPECT_EQ(Ink(), 0);
}

TEST_F(DrawingTest, PageStopsAtTheFirstLineThatDoesNotFit) {
  TPage page;
  uint32_t colours[] = {0x00000011, 0x00000022, 0x00000033, 0x00000044};
  int32_t heights[] = {100, 100, 100, 10};
  for (int i = 0; i < 4; i++) page.Lines.push_back(PictureLine(AddPicture(5, 5, colours[i], 0), AlignLeft, heights[i]));
  // The lines end at 130, 230 and 330. The fourth would fit if it followed the second, ending at
  // 240, but the first line that does not fit ends the page, so no text is shown out of order.
  DrawPage(30, 30, &page, 0, 50, 300); // room down to 250
  EXPECT_EQ(Columns(colours[0]).first, 30);
  EXPECT_EQ(Columns(colours[1]).first, 30);
  EXPECT_EQ(Columns(colours[2]).first, -1) << "the third line would end at 330";
  EXPECT_EQ(Columns(colours[3]).first, -1) << "later lines are not drawn, even short ones";

  Surface->View.FillAll(0x00FFFFFF);
  DrawPage(30, 30, &page, 3, 50, 300);
  EXPECT_EQ(Columns(colours[3]).first, 30) << "drawing from a given line on";
  // No page, or a page without lines, is accepted and draws nothing, while a negative first line
  // is an error.
  DrawPage(0, 0, nullptr, 0, 0, 300);
  TPage empty;
  DrawPage(0, 0, &empty, 0, 0, 300);
  EXPECT_THROW(DrawPage(0, 0, &page, -1, 0, 300), ERangeError);
}

TEST_F(DrawingTest, ItemsAtOrBeyondTheRightEdgeAreSkipped) {
  Surface->CreateHitMap();
  Surface->ImageLevel = 0; // a small link picture is an image-character
  int32_t pic = AddPicture(4, 4, 0x00000005, 4);
  uint16_t link = static_cast<uint16_t>(AddStyle(PictureStyle(skImage, "#far")));
  TViewItem item(static_cast<uint16_t>(pic), link);
  int32_t x = 400;
  DrawItem(item, x, 10);
  EXPECT_EQ(x, 400) << "x does not move";
  EXPECT_EQ(Surface->HotSpots.size(), 0u) << "not registered";
  // One column is still on the surface, so the item counts as visible: it is drawn, moves x by its
  // full width of 4 and gets its hot spot. Its top is 10 - 4 = 6, the row checked below.
  x = 399;
  DrawItem(item, x, 10);
  EXPECT_EQ(x, 403);
  EXPECT_EQ(Surface->PixelAt(399, 6), 0x00000005u);
  EXPECT_EQ(Surface->HotSpots.size(), 1u);
}

TEST_F(DrawingTest, SmallLinkPicturesAreDrawnLikeImageCharacters) {
  Surface->KeyColor = 0x00FF00FF;
  Surface->ImageLevel = 0;
  uint16_t link = static_cast<uint16_t>(AddStyle(PictureStyle(skImage, "http://example.org/")));
  // The limit lies between these widths. A link picture 19 wide lets the key colour through, as
  // image-characters do; at 20 it is an ordinary picture and the key colour is painted.
  for (int width : {19, 20}) {
    Surface->View.FillAll(0x00FFFFFF);
    auto picture = std::make_unique<TXif>(width, 3, false);
    picture->FillAll(0x00FF00FF);
    picture->PutPixel(0, 0, 0x00000007);
    // Ascent 3 with the baseline at 13 puts the top row at 10.
    int32_t pos = AddImage(std::move(picture), 3);
    TViewItem item(static_cast<uint16_t>(pos), link);
    int32_t x = 10;
    DrawItem(item, x, 13);
    EXPECT_EQ(x, 10 + width);
    EXPECT_EQ(Surface->PixelAt(10, 10), 0x00000007u);
    EXPECT_EQ(Surface->PixelAt(11, 10), width == 19 ? 0x00FFFFFFu : 0x00FF00FFu) << width;
  }
  // Without a link every picture is opaque.
  Surface->View.FillAll(0x00FFFFFF);
  auto small = std::make_unique<TXif>(5, 1, false);
  small->FillAll(0x00FF00FF);
  TViewItem plain(static_cast<uint16_t>(AddImage(std::move(small), 0)), PresetImage);
  int32_t x = 0;
  DrawItem(plain, x, 0);
  EXPECT_EQ(Surface->PixelAt(2, 0), 0x00FF00FFu);
}

TEST_F(DrawingTest, ImageCharactersUseTheSurfaceLevelAndKey) {
  Surface->KeyColor = 0x00EFEFEF;
  auto picture = std::make_unique<TXif>(2, 1, false);
  picture->PutPixel(0, 0, 0x00000000);
  picture->PutPixel(1, 0, 0x00EFEFEF);
  TViewItem item(static_cast<uint16_t>(AddImage(std::move(picture), 0)), PresetImgChar);
  struct Case {
    uint8_t level;
    uint32_t black, key;
  } cases[] = {{30, 0x001D1D1D, 0x00FFFFFF}, {0, 0x00000000, 0x00FFFFFF}, {255, 0x00FFFFFF, 0x00FFFFFF}};
  for (auto &c : cases) {
    Surface->View.FillAll(0x00FFFFFF);
    Surface->ImageLevel = c.level;
    int32_t x = 0;
    DrawItem(item, x, 0);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(Surface->PixelAt(0, 0), c.black) << int(c.level);
    EXPECT_EQ(Surface->PixelAt(1, 0), c.key) << int(c.level);
  }
}

TEST_F(DrawingTest, HotSpotCoversTheItemAndOneMorePixel) {
  Surface->CreateHitMap();
  uint16_t link = static_cast<uint16_t>(AddStyle(PictureStyle(skImage, "#target")));
  TViewItem item(static_cast<uint16_t>(AddPicture(10, 16, 0x00000003, 0)), link);
  int32_t x = 100;
  DrawItem(item, x, 50);
  // Both ends are inclusive: a picture 10 by 16 at (100, 50) covers columns 100 to 110 and rows 50
  // to 66, one more than its size each way. The checks after the loop probe just past all four
  // sides.
  for (int yy = 50; yy <= 66; yy++)
    for (int xx = 100; xx <= 110; xx++) ASSERT_NE(HotSpotAt(xx, yy), 0) << xx << "," << yy;
  EXPECT_EQ(HotSpotAt(99, 50), 0);
  EXPECT_EQ(HotSpotAt(111, 50), 0);
  EXPECT_EQ(HotSpotAt(100, 49), 0);
  EXPECT_EQ(HotSpotAt(100, 67), 0);
  // Positions outside the map answer 0, no hot spot, so a pointer position needs no range check
  // first.
  EXPECT_EQ(HotSpotAt(-5, -5), 0);
  EXPECT_EQ(HotSpotAt(100000, 5), 0);
  int32_t spot = HotSpotAt(105, 60);
  EXPECT_EQ(HotSpotLink(spot), "#target");
  // The hot spot points at the item itself and not at a copy, so the item has to live as long as
  // the map is used.
  EXPECT_EQ(Surface->HotSpot(spot)->Item, &item);
  // Spot 0 and numbers that were never given out have an empty link instead of raising an error.
  EXPECT_EQ(HotSpotLink(0), "");
  EXPECT_EQ(HotSpotLink(12345), "");
  Surface->ClearHitMap();
  EXPECT_EQ(HotSpotAt(105, 60), 0);
  EXPECT_EQ(HotSpotLink(spot), "") << "cleared with the map";
}

TEST_F(DrawingTest, ClearingTheHitMapEmptiesAllOfIt) {
  Surface->CreateHitMap();
  uint16_t link = static_cast<uint16_t>(AddStyle(PictureStyle(skImage, "#a")));
  TViewItem item(static_cast<uint16_t>(AddPicture(30, 30, 0x00000003, 0)), link);
  // The first spot hangs over the left and top edges, the second lies inside, and the third, from
  // 390 to 420, hangs over the right edge. Clipped spots have to be cleared as fully as whole
  // ones.
  for (int32_t at : {-10, 150, 390}) {
    int32_t x = at;
    DrawItem(item, x, at < 0 ? -10 : at / 2);
  }
  EXPECT_EQ(Surface->HotSpots.size(), 3u);
  Surface->ClearHitMap();
  for (int y = 0; y < 300; y++)
    for (int x = 0; x < 400; x++) ASSERT_EQ(Surface->HitMap->ValueAt(x, y), 0) << x << "," << y;
  // Written behind the surface's back: the next clear takes the whole map.
  Surface->HitMap->FillArea(399, 299, 399, 299, 5);
  // Writing to the map directly registers no hot spot, so the surface has to be told before it
  // clears.
  Surface->HitMapChanged();
  Surface->ClearHitMap();
  EXPECT_EQ(Surface->HitMap->ValueAt(399, 299), 0);
}

TEST_F(DrawingTest, LinkItemsRegisterEvenWhenNotDrawn) {
  Surface->CreateHitMap();
  Surface->ImageLevel = 255;
  uint16_t linkChar = static_cast<uint16_t>(AddStyle(PictureStyle(skImgChar, "#x")));
  TViewItem item(static_cast<uint16_t>(AddPicture(6, 6, 0x00000000, 6)), linkChar);
  int32_t x = 40;
  DrawItem(item, x, 40);
  EXPECT_EQ(Ink(), 0) << "level 255 draws no image-character";
  // The picture's top is 40 - 6 = 34, so (43, 37) is in its middle.
  EXPECT_NE(HotSpotAt(43, 37), 0);
  EXPECT_EQ(HotSpotLink(HotSpotAt(43, 37)), "#x");
  // Plain text without a link is no hot spot.
  TViewItem letter('a', Text);
  x = 200;
  DrawItem(letter, x, 100);
  // Characters drawn through DrawItem are collected into a run, and a direct caller has to flush
  // it before looking at the pixels.
  FlushRun();
  EXPECT_EQ(HotSpotAt(202, 95), 0);
}

TEST_F(DrawingTest, ParItemsRememberWhereTheyWereDrawnAndAreHotSpots) {
  Surface->CreateHitMap();
  TParItem item('H', Text);
  int32_t x = 33;
  DrawItem(item, x, 44);
  FlushRun();
  EXPECT_EQ(item.X, 33);
  // Y holds the top of the character, the baseline less the style's ascent of 12, not the
  // baseline.
  EXPECT_EQ(item.Y, 44 - 12);
  // The style has no link; being an item that remembers its place is enough to make it a hot spot.
  EXPECT_NE(HotSpotAt(34, 40), 0);
  EXPECT_EQ(Surface->HotSpot(HotSpotAt(34, 40))->Item, &item);
  TParItem far('H', Text);
  x = 500;
  DrawItem(far, x, 44);
  EXPECT_EQ(far.X, 500) << "the place is stored even for an item that is not drawn";
}

TEST_F(DrawingTest, NumberFieldShowsTheAnchorPageAndLinksToIt) {
  Surface->CreateHitMap();
  Anchors().push_back(TAnchor{"start", 0});
  Anchors().push_back(TAnchor{"chapter-two", 12});
  // The field's own style is a preset, so its digits and its width come from the text style
  // selected at the time.
  Surface->SelectStyle(Text);
  // For a number field the code is an index into the anchors: 1 is "chapter-two", whose page is
  // 12.
  TViewItem number(1, PresetNumberField);
  int32_t x = 50;
  DrawItem(number, x, 80);
  // The field takes the width of four zeros however many digits it shows, so the layout does not
  // depend on the page number. The digits stand at its left end.
  EXPECT_EQ(x, 50 + Surface->TextWidth("0000"));
  TSurface expected(400, 300);
  expected.View.FillAll(0x00FFFFFF);
  SetActiveSurface(&expected);
  expected.SelectStyle(Text);
  expected.TextAt("12", 50, 80 - 12);
  SetActiveSurface(Surface.get());
  int differ = 0;
  for (int yy = 0; yy < 300; yy++)
    for (int xx = 0; xx < 400; xx++) differ += Surface->PixelAt(xx, yy) != expected.PixelAt(xx, yy);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(LinkOf(number), "#chapter-two");
  EXPECT_EQ(HotSpotLink(HotSpotAt(52, 75)), "#chapter-two");
  TViewItem missing(7, PresetNumberField);
  x = 0;
  // Index 7 is past the two anchors; drawing the field and asking for its link both raise the
  // range error.
  EXPECT_THROW(DrawItem(missing, x, 80), ERangeError);
  EXPECT_THROW(LinkOf(missing), ERangeError);
}

TEST_F(DrawingTest, LinkOfIsTheStyleLink) {
  uint16_t link = static_cast<uint16_t>(AddStyle(CharStyle(10, 0, 0, "http://example.org/a b")));
  EXPECT_EQ(LinkOf(TViewItem('x', link)), "http://example.org/a b");
  EXPECT_EQ(LinkOf(TViewItem('x', Text)), "");
}

TEST_F(DrawingTest, SpecialCodesInDrawing) {
  auto line = TextLine("a", AlignLeft, Text);
  // Code 150, then code 31, between the two letters: the four items have to give the same pixels
  // as the three of "a b".
  line->Items.push_back(Item(CodeInvisible, Text));
  line->Items.push_back(Item(CodeGap, Text));
  line->Items.push_back(Item('b', Text));
  int32_t y = 0;
  DrawLine(0, *line, y, 300);
  Surface->SelectStyle(Text);
  int32_t a = Surface->TextWidth("a"), space = Surface->TextWidth(" ");
  auto expectedLine = TextLine("a b", AlignLeft, Text);
  TSurface expected(400, 300);
  expected.View.FillAll(0x00FFFFFF);
  SetActiveSurface(&expected);
  int32_t ey = 0;
  DrawLine(0, *expectedLine, ey, 300);
  SetActiveSurface(Surface.get());
  int differ = 0;
  for (int yy = 0; yy < 300; yy++)
    for (int xx = 0; xx < 400; xx++) differ += Surface->PixelAt(xx, yy) != expected.PixelAt(xx, yy);
  EXPECT_EQ(differ, 0) << "150 takes no room and 31 is a blank space (a=" << a << ", space=" << space << ")";
}

TEST_F(DrawingTest, OneTextCallPerRunOfAStyle) {
  struct Case {
    const char *pattern; // n: normal, b: bold
    // The expected count is the number of style changes plus one: "bnnnnnnb" changes twice and
    // takes 3 calls.
    uint64_t calls;
  } cases[] = {{"nnnnnnnn", 1}, {"nnnnbbbb", 2}, {"nbnbnbnb", 8}, {"bnnnnnnb", 3}};
  for (auto &c : cases) {
    TLine line(AlignLeft);
    line.Ascent = 12;
    line.Descent = 3;
    line.Height = 15;
    for (const char *p = c.pattern; *p; p++) line.Items.push_back(Item('x', *p == 'b' ? Bold : Text));
    // The counter runs on over the whole program, so only the difference across one DrawLine means
    // anything.
    uint64_t before = TextCallCount();
    int32_t y = 0;
    DrawLine(0, line, y, 300);
    EXPECT_EQ(TextCallCount() - before, c.calls) << c.pattern;
  }
}

TEST_F(DrawingTest, RunsLongerThanTheBufferAreDrawnInParts) {
  // The tiny size matters: items from x 400 on are skipped, and for a third call more than 2048
  // full stops have to start left of that.
  auto small = static_cast<uint16_t>(AddStyle(CharStyle(1)));
  TLine line(AlignLeft);
  line.Ascent = 1;
  line.Height = 2;
  for (int i = 0; i < 2500; i++) line.Items.push_back(Item('.', small));
  uint64_t before = TextCallCount();
  int32_t y = 0;
  DrawLine(0, line, y, 100000);
  EXPECT_EQ(TextCallCount() - before, 3u) << "1024 + 1024 + 452";
}

TEST_F(DrawingTest, ALineThatFailsLeavesNoTextBehind) {
  auto broken = TextLine("abc", AlignLeft, Text);
  // The line is measured before it is drawn, so an unknown style is found while no character has
  // been collected yet.
  broken->Items.push_back(Item('d', 999)); // no such style
  int32_t y = 0;
  EXPECT_THROW(DrawLine(0, *broken, y, 300), ERangeError);
  // Measuring failed before anything was drawn; now fail while drawing.
  auto late = TextLine("abc", AlignLeft, Text);
  // Here "abc" is already waiting in the run when the field fails on its missing anchor. The run
  // has to be dropped; left in place, it would come out with the next line.
  late->Items.push_back(Item(0, PresetNumberField)); // no anchors
  y = 0;
  EXPECT_THROW(DrawLine(0, *late, y, 300), ERangeError);
  EXPECT_EQ(Ink(), 0);
  uint64_t before = TextCallCount();
  FlushRun();
  EXPECT_EQ(TextCallCount(), before) << "nothing was left pending";
  auto next = TextLine("x", AlignLeft, Text);
  y = 100;
  DrawLine(0, *next, y, 300);
  EXPECT_EQ(Ink(0, 0, 399, 99), 0) << "the failed line's characters do not show up later";
  EXPECT_GT(Ink(0, 100, 399, 299), 0);
}

TEST_F(DrawingTest, RunStartingAtTopMinusOneIsSafe) {
  // A top of -1 once matched the empty run's marker.
  auto line = TextLine("ab", AlignLeft, Text);
  // The style's ascent is 12, so with the baseline at 11 the text starts one row above the
  // surface.
  line->Ascent = 11; // top = -1
  int32_t y = 0;
  uint64_t before = TextCallCount();
  DrawLine(0, *line, y, 300);
  EXPECT_EQ(TextCallCount() - before, 1u);
  EXPECT_GT(Ink(), 0);
}

namespace {
// A book whose pages are built in memory (no container behind them).
class BookDrawingTest : public DrawingTest {
protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // Zeroing first turns off whatever is not set below, such as the divider line, which single
    // tests switch on.
    std::memset(&Book.Header, 0, sizeof Book.Header);
    TBookHeader &h = Book.Header;
    h.ViewWidth = 400;
    h.ViewHeight = 300;
    h.LeftMargin = 20;
    h.TopMargin = 20;
    // The column is the view's width less the left margin and this offset: 400 - 20 - 220 = 160.
    h.RightOffset = 220; // column 160: two pages
    h.BottomBand = 40;
    h.CoverImage = -1;
    h.BackgroundImage = -1;
    h.FirstSpreadPage = 1;
    h.ImageLevel = 0;
    h.KeyColor[0] = h.KeyColor[1] = h.KeyColor[2] = 0xEF;
    // Has to be taken before the digits are added: digit d is the picture at DigitBase + d, so the
    // ten must follow each other without a gap.
    h.DigitBase = ImageCount();
    Surface->ImageLevel = 0;
    // Digit d is painted in 0x100 + d and page i below in 0x10000 + i, so a pixel tells which
    // digit or page was drawn.
    for (int d = 0; d < 10; d++) AddPicture(8, 10, 0x00000100 + d, 10);
    for (int i = 0; i < 12; i++) {
      auto page = std::make_unique<TPage>();
      page->Lines.push_back(PictureLine(AddPicture(6, 6, 0x00010000 + i, 0), AlignLeft, 6));
      Book.Pages.push_back(std::move(page));
    }
  }
  TBook Book;
};
} // namespace

TEST_F(BookDrawingTest, FooterIsEmptyBeforePageTwo) {
  for (int index : {0, 1}) {
    Surface->View.FillAll(0x00FFFFFF);
    Book.Current = index;
    DrawPageNumbers(Book, 400);
    EXPECT_EQ(Ink(), 0) << index;
  }
}

TEST_F(BookDrawingTest, FooterOfASpreadNumbersBothPages) {
  Book.Current = 7;
  DrawPageNumbers(Book, 400);
  // Baseline 300 - 40 div 2 = 280; digits stand on it (ascent 10).
  EXPECT_EQ(Columns(0x00000107), std::make_pair(96, 103)) << "7 centred in the left half";
  EXPECT_EQ(Columns(0x00000108), std::make_pair(296, 303)) << "8 centred in the right half";
  EXPECT_EQ(Surface->PixelAt(96, 270), 0x00000107u);
  EXPECT_EQ(Surface->PixelAt(96, 269), 0x00FFFFFFu);
  EXPECT_EQ(Surface->PixelAt(96, 280), 0x00FFFFFFu);
}

TEST_F(BookDrawingTest, FooterOfASinglePageBookShowsTheIndexDigits) {
  // 400 - 20 - 20 = 360.
  Book.Header.RightOffset = 20; // column 360: one page at a time
  Book.Current = 10;
  DrawPageNumbers(Book, 400);
  // "10": two digits of 8 centred in 400.
  EXPECT_EQ(Columns(0x00000101), std::make_pair(192, 199));
  EXPECT_EQ(Columns(0x00000100), std::make_pair(200, 207));
}

TEST_F(BookDrawingTest, RenderingASpreadDrawsBothPagesAndTheFrame) {
  TPageImage image(Book, 400);
  Surface.reset(); // the page image's surface is the active one now
  Book.Current = 3;
  image.Render();
  TSurface &s = *image.Surface;
  EXPECT_EQ(ActiveSurface(), &s);
  // Key colour and level are taken over from the book's header, where each of the three colour
  // bytes is 0xEF.
  EXPECT_EQ(s.KeyColor, 0x00EFEFEFu);
  EXPECT_EQ(s.ImageLevel, 0);
  EXPECT_EQ(s.PixelAt(20, 20), 0x00010003u) << "page 3 in the left column";
  EXPECT_EQ(s.PixelAt(400 - (160 + 20), 20), 0x00010004u) << "page 4 in the right column";
  for (int i = 0; i < 300; i += 37) {
    EXPECT_EQ(s.PixelAt(0, i), 0u);
    EXPECT_EQ(s.PixelAt(399, i), 0u);
  }
  EXPECT_EQ(s.PixelAt(150, 0), 0u);
  EXPECT_EQ(s.PixelAt(150, 299), 0u);
  EXPECT_EQ(s.PixelAt(199, 150), 0x00FFFFFFu) << "no divider line unless the book asks";

  // The header is read at each rendering, so the same page image picks up the change without being
  // built anew.
  Book.Header.DividerLine = 1;
  Book.Header.DividerColour = 0x00123456;
  image.Render();
  // The divider is two pixels wide, one on each side of the middle of the 400 pixels.
  EXPECT_EQ(s.PixelAt(199, 150), 0x00123456u);
  EXPECT_EQ(s.PixelAt(200, 150), 0x00123456u);
  EXPECT_EQ(s.PixelAt(201, 150), 0x00FFFFFFu);
  EXPECT_EQ(s.PixelAt(199, 0), 0u) << "the border is drawn last";
}

TEST_F(BookDrawingTest, ASinglePageOfATwoPageBookIsDrawnAlone) {
  TPageImage image(Book, 200);
  Surface.reset();
  Book.Current = 0;
  Book.Header.DividerLine = 1;
  Book.Header.DividerColour = 0x00123456;
  image.Render();
  TSurface &s = *image.Surface;
  EXPECT_EQ(s.SurfaceWidth(), 200);
  EXPECT_EQ(s.PixelAt(20, 20), 0x00010000u);
  // Column 99 is next to the middle of a view 200 wide, where the divider would be.
  EXPECT_EQ(s.PixelAt(99, 150), 0x00FFFFFFu) << "no spine line on a single page";
  EXPECT_EQ(ViewWidthFor(Book, 0), 200);
  EXPECT_EQ(ViewWidthFor(Book, 5), 400);
}

TEST_F(BookDrawingTest, CoverIsCentredAndCutOnPageZero) {
  // A cover wider and taller than the page: cut evenly on every side.
  auto cover = std::make_unique<TXif>(220, 320, false);
  for (int y = 0; y < 320; y++)
    for (int x = 0; x < 220; x++) cover->PutPixel(x, y, 0x00200000 + (y << 8) + x);
  Book.Header.CoverImage = AddImage(std::move(cover), 0);
  Book.Pages[0]->Lines.clear();
  TPageImage image(Book, 200);
  Surface.reset();
  Book.Current = 0;
  image.Render();
  TSurface &s = *image.Surface;
  // x = 100 - 110 = -10 -> cover column 10; y = 150 - 160 = -10 -> cover row 10.
  EXPECT_EQ(s.PixelAt(1, 1), 0x00200000u + (11 << 8) + 11);
  EXPECT_EQ(s.PixelAt(198, 298), 0x00200000u + (308 << 8) + 208);
  EXPECT_EQ(s.PixelAt(0, 0), 0u) << "border over the cover";

  // A smaller cover shows the page background around it.
  auto small = std::make_unique<TXif>(10, 20, false);
  small->FillAll(0x00ABCDEF);
  Book.Header.CoverImage = AddImage(std::move(small), 0);
  TPageImage second(Book, 200);
  second.Render();
  TSurface &t = *second.Surface;
  // 10 by 20 centred in 200 by 300 covers columns 95 to 104 and rows 140 to 159; the checks take
  // both corners and the pixels just outside.
  EXPECT_EQ(t.PixelAt(95, 140), 0x00ABCDEFu);
  EXPECT_EQ(t.PixelAt(104, 159), 0x00ABCDEFu);
  EXPECT_EQ(t.PixelAt(94, 140), 0x00FFFFFFu);
  EXPECT_EQ(t.PixelAt(105, 160), 0x00FFFFFFu);
}

TEST_F(BookDrawingTest, BackgroundsFollowThePages) {
  // 3 x 2 tile, its columns coloured 1, 2, 3.
  auto tile = std::make_unique<TXif>(3, 2, false);
  for (int x = 0; x < 3; x++) tile->FillBox(x, 0, x, 1, 0x00300000 + x + 1);
  int32_t tileAt = AddImage(std::move(tile), 0);
  int32_t own = AddPicture(1, 1, 0x00445566, 0);
  Book.Header.BackgroundImage = tileAt;
  Book.Pages[3]->Background = static_cast<int16_t>(own);
  TPageImage image(Book, 400);
  Surface.reset();
  TSurface &s = *image.Surface;
  Book.Current = 5;
  image.Render();
  // Column 3 is 3 mod 3 = 0 of the tile, colour 1, and column 4 is the next one.
  EXPECT_EQ(s.PixelAt(3, 5), 0x00300001u);
  EXPECT_EQ(s.PixelAt(4, 5), 0x00300002u);
  // The right half mirrors the left: column 399 shows column 0's tile colour.
  EXPECT_EQ(s.PixelAt(398, 5), 0x00300002u);
  // Read from the background and not from the surface, because the border covers column 399 there.
  // The middle columns 199 and 200 mirror each other too.
  EXPECT_EQ(image.Background.Pixels.PixelAt(399, 5), 0x00300001u);
  EXPECT_EQ(image.Background.Pixels.PixelAt(200, 5), image.Background.Pixels.PixelAt(199, 5));
  Book.Current = 3;
  image.Render();
  EXPECT_EQ(s.PixelAt(5, 5), 0x00445566u) << "a page with a background of its own";
  // Index tells which picture the background was built from; it has to follow the page, or the old
  // tiles would stay.
  EXPECT_EQ(image.Background.Index, own);
  Book.Current = 5;
  image.Render();
  EXPECT_EQ(s.PixelAt(3, 5), 0x00300001u) << "and back to the default";

  // No default background: pages after one with its own are white again.
  Book.Header.BackgroundImage = -1;
  TPageImage plain(Book, 400);
  Book.Current = 3;
  plain.Render();
  EXPECT_EQ(plain.Surface->PixelAt(5, 5), 0x00445566u);
  Book.Current = 5;
  plain.Render();
  EXPECT_EQ(plain.Surface->PixelAt(5, 5), 0x00FFFFFFu);
}

TEST_F(BookDrawingTest, LayingABackgroundEqualsCopyingItWhole) {
  // Tile heights around the copying chunk and the view's height; widths that
  // do and do not divide the view; the spread-wide view is mirrored.
  const struct {
    int32_t Width, Height;
  } tiles[] = {{1, 1}, {3, 2}, {5, 7}, {16, 31}, {9, 32}, {10, 33}, {48, 48}, {7, 150}, {13, 299}, {20, 300}, {8, 301}, {400, 1000}};
  for (const auto &t : tiles) {
    TXif tile(t.Width, t.Height, false);
    // The values differ from row to row and from column to column, so a copy shifted by one shows
    // up. The largest, 399 * 7 + 999 * 131 = 133662, is far below the mask.
    for (int32_t y = 0; y < t.Height; y++)
      for (int32_t x = 0; x < t.Width; x++) tile.PutPixel(x, y, (uint32_t(x) * 7 + uint32_t(y) * 131) & 0xFFFFFF);
    for (int32_t width : {400, 200}) {
      SCOPED_TRACE(std::to_string(t.Width) + " x " + std::to_string(t.Height) + " tile, view " + std::to_string(width));
      TPageBackground background;
      background.Pixels.Reallocate(width, 300, false);
      background.Period = TileBackground(tile, background.Pixels, Book);
      // Period is the number of rows after which the background repeats. A tile taller than the
      // view, such as 301 or 1000 rows, does not get to repeat, so it is cut to 300.
      EXPECT_EQ(background.Period, std::min(t.Height, 300));
      TXif view(width, 300, true);
      // This colour is larger than any value in the tiles, so a pixel LayBackground leaves out is
      // counted as wrong.
      view.FillAll(0x00ABCDEF);
      LayBackground(background, view);
      int32_t wrong = 0;
      for (int32_t y = 0; y < 300; y++)
        for (int32_t x = 0; x < width; x++) wrong += view.PixelAt(x, y) != background.Pixels.PixelAt(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
  // White repeats every row; a view of another size takes a plain copy.
  TPageImage image(Book, 400);
  Surface.reset();
  EXPECT_EQ(image.Background.Period, 1);
  TXif taller(400, 310, false);
  taller.FillAll(0x00ABCDEF);
  // Changes the last row but leaves Period at 1. The changed row arrives only if the rows are
  // really copied; repeating the first row would show white. Row 300 has no source and keeps its
  // fill.
  image.Background.Pixels.FillBox(0, 299, 399, 299, 0x00010203);
  LayBackground(image.Background, taller);
  EXPECT_EQ(taller.PixelAt(5, 0), 0x00FFFFFFu);
  EXPECT_EQ(taller.PixelAt(5, 299), 0x00010203u);
  EXPECT_EQ(taller.PixelAt(5, 300), 0x00ABCDEFu);
}

TEST_F(BookDrawingTest, EmptyBackgroundPictureDoesNotHang) {
  // Stepping across the view by a tile of size 0 would get nowhere, so such a picture has to count
  // as no background.
  Book.Header.BackgroundImage = AddImage(std::make_unique<TXif>(0, 0, false), 0);
  TPageImage image(Book, 400);
  Surface.reset();
  Book.Current = 5;
  image.Render();
  EXPECT_EQ(image.Surface->PixelAt(100, 100), 0x00FFFFFFu);
}

TEST_F(BookDrawingTest, RenderingRebuildsTheHitMap) {
  uint16_t link = static_cast<uint16_t>(AddStyle(PictureStyle(skImage, "#p")));
  Book.Pages[5]->Lines[0]->Items[0]->SetItemStyle(link);
  TPageImage image(Book, 400);
  Surface.reset();
  Book.Current = 5;
  image.Render();
  // The 6 by 6 picture stands at (20, 20), so this point is inside its spot. The next rendering
  // shows pages without links, and the old spot must be gone.
  EXPECT_NE(HotSpotAt(22, 22), 0);
  Book.Current = 7;
  image.Render();
  EXPECT_EQ(HotSpotAt(22, 22), 0);
}

// Items at the edges of the drawing rules: a number field held as a
// remembered-place item, and an invisible character of a link style.
namespace {

// Builds on the plain surface fixture, without the two text styles, so each test adds the one
// style it uses.
class ConformanceDrawing : public renderfixture::SurfaceTest {};

// A number field never stores its place, even in an item that remembers
// places, but it is a hot spot all the same.
TEST_F(ConformanceDrawing, NumberFieldParItemKeepsNoPlaceButIsAHotSpot) {
  Surface->CreateHitMap();
  Anchors().push_back(TAnchor{"notes", 7});
  Surface->SelectStyle(static_cast<int32_t>(AddStyle(CharStyle(10))));
  TParItem number(0, PresetNumberField);
  // Values no drawing at x 40 and baseline 60 would store, so any write to the place is noticed.
  number.X = -7;
  number.Y = -9;
  int32_t x = 40;
  DrawItem(number, x, 60);
  EXPECT_EQ(number.X, -7);
  EXPECT_EQ(number.Y, -9);
  EXPECT_EQ(x, 40 + Surface->TextWidth("0000"));
  EXPECT_EQ(HotSpotLink(HotSpotAt(41, 59)), "#notes");
}

// Code 150 of a link style takes no room and draws nothing, but it is drawn
// as far as the hot spots go: a column one pixel wide at its left edge.
TEST_F(ConformanceDrawing, InvisibleLinkCharacterRegistersAOnePixelColumn) {
  Surface->CreateHitMap();
  uint16_t link = static_cast<uint16_t>(AddStyle(CharStyle(10, 0, 0, "#there")));
  TViewItem invisible(CodeInvisible, link);
  int32_t x = 100;
  DrawItem(invisible, x, 50);
  // Brings out anything that might be waiting in a run, so that the ink count below really covers
  // this item.
  FlushRun();
  EXPECT_EQ(x, 100);
  // Still unmeasured: x stays put because of the code itself, not because of a cached width of 0.
  EXPECT_EQ(invisible.WidthCache, -1);
  EXPECT_EQ(Ink(), 0);
  const int32_t top = 50 - StyleAt(link).MeasuredAscent();
  // A spot reaches one pixel past the item's width, so width 0 leaves exactly column 100. Its top
  // is the baseline less the style's measured ascent, as for a visible letter.
  EXPECT_EQ(HotSpotLink(HotSpotAt(100, top)), "#there");
  EXPECT_EQ(HotSpotAt(101, top), 0);
  EXPECT_EQ(HotSpotAt(99, top), 0);
}

} // namespace
