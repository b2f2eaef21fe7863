// The drawing surface: one created font per selected character style, text
// measuring and drawing, the help window's font routine.
#include "base/errors.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

using renderfixture::CharStyle;
using renderfixture::PictureStyle;

namespace {
// The tests draw on the fixture's 400 x 300 surface and judge the result by return values, by
// GDI's own state or by counting pixels that differ from the white ground. A style has to be in
// the table before SelectStyle can take its position, and a selected font stays in force for
// measuring and drawing until another character style replaces it. Tests that make another surface
// active put the fixture's back before they end.
class SurfaceStateTest : public renderfixture::SurfaceTest {};

// Walks the size of the first surface, so both must have the same size for the answer to cover the
// second one fully.
bool SamePixels(const TSurface &a, const TSurface &b) {
  for (int y = 0; y < a.SurfaceHeight(); y++)
    for (int x = 0; x < a.SurfaceWidth(); x++)
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
  return true;
}
} // namespace

TEST_F(SurfaceStateTest, StartsAsDescribed) {
  TSurface s(20, 10);
  EXPECT_TRUE(s.View.HasDc());
  EXPECT_EQ(s.SurfaceWidth(), 20);
  EXPECT_EQ(s.SurfaceHeight(), 10);
  // -1 with a null font means that nothing has been selected yet.
  EXPECT_EQ(s.CurrentStyle, -1);
  EXPECT_EQ(s.CurrentFont, nullptr);
  EXPECT_EQ(s.HitMap, nullptr);
  EXPECT_EQ(s.ImageLevel, 255);
  EXPECT_EQ(s.KeyColor, 0x00FFFFFFu);
  EXPECT_EQ(s.LastRunStyle, -1);
  // With a transparent background mode, text leaves the picture between its strokes visible.
  EXPECT_EQ(GetBkMode(s.Dc()), TRANSPARENT);
}

TEST_F(SurfaceStateTest, OneFontPerCharacterStyle) {
  int32_t a = AddStyle(CharStyle(10, 0, 0x000000FF));
  int32_t b = AddStyle(CharStyle(14, ffBold, 0x0000FF00));
  Surface->SelectStyle(a);
  Surface->SelectStyle(a);
  EXPECT_EQ(Surface->FontsCreated, 1) << "selecting the same style twice creates one font";
  EXPECT_EQ(GetTextColor(Surface->Dc()), 0x000000FFu);
  int32_t narrow = Surface->TextWidth("Hello world");
  EXPECT_EQ(narrow, 63);
  // The casts give the list a single element type, which the range-based loop needs to deduce it.
  for (int32_t other : {int32_t(PresetImage), int32_t(PresetImgChar), int32_t(PresetControl), int32_t(PresetNumberField)}) {
    Surface->SelectStyle(other);
    EXPECT_EQ(Surface->CurrentStyle, a);
    EXPECT_EQ(GetTextColor(Surface->Dc()), 0x000000FFu) << "non-character styles keep font and colour";
    EXPECT_EQ(Surface->TextWidth("Hello world"), narrow);
  }
  Surface->SelectStyle(b);
  EXPECT_EQ(Surface->FontsCreated, 2);
  EXPECT_EQ(Surface->CurrentStyle, b);
  EXPECT_EQ(GetTextColor(Surface->Dc()), 0x0000FF00u);
  EXPECT_EQ(Surface->TextWidth("Hello world"), 97); // bold 18 px
  Surface->SelectStyle(a);
  // Going back to the first style creates its font again: the surface holds the current font and
  // keeps no store of earlier ones.
  EXPECT_EQ(Surface->FontsCreated, 3);
  EXPECT_THROW(Surface->SelectStyle(999), ERangeError);
}

TEST_F(SurfaceStateTest, MetricsFollowTheSelectedFont) {
  struct Case {
    int32_t size;
    uint8_t flags;
    int32_t ascent, descent, height, quickFox;
  } cases[] = {
      {10, 0, 12, 3, 15, 264},     {12, 0, 14, 3, 17, 319},
      {14, 0, 16, 4, 20, 361},  {24, 0, 29, 7, 36, 648},     {10, ffBold, 12, 3, 15, 285},
      {16, ffBold, 19, 4, 23, 463}, {10, ffItalic, 12, 3, 15, 264},
  };
  for (auto &c : cases) {
    Surface->SelectStyle(AddStyle(CharStyle(c.size, c.flags)));
    // Neither metric can be -1 here, so a call that wrote nothing would show. The text height is
    // the sum of both, as in 29 + 7 = 36.
    int32_t ascent = -1, descent = -1;
    Surface->FontMetrics(ascent, descent);
    EXPECT_EQ(ascent, c.ascent) << c.size;
    EXPECT_EQ(descent, c.descent) << c.size;
    SIZE extent = Surface->TextExtent("The quick brown fox jumps over the lazy dog.");
    EXPECT_EQ(extent.cx, c.quickFox) << c.size;
    EXPECT_EQ(extent.cy, c.height) << c.size;
  }
}

TEST_F(SurfaceStateTest, NegativeColourIsARangeErrorOnSelection) {
  // Taken as a signed 32-bit number this colour is negative. The table accepts it; the error comes
  // on selection, before a font is created.
  int32_t bad = AddStyle(CharStyle(10, 0, 0x80000000u));
  int32_t good = AddStyle(CharStyle(10, 0, 0x00000001u));
  Surface->SelectStyle(good);
  EXPECT_THROW(Surface->SelectStyle(bad), ERangeError);
  EXPECT_EQ(Surface->CurrentStyle, good) << "the failed selection changed nothing";
  EXPECT_EQ(Surface->FontsCreated, 1);
}

TEST_F(SurfaceStateTest, TextAtDrawsWithTheCellTopLeftAndEmptyTextDrawsNothing) {
  Surface->SelectStyle(AddStyle(CharStyle(24)));
  Surface->TextAt("", 10, 10);
  EXPECT_EQ(Ink(), 0);
  Surface->TextAt("H", 10, 20);
  // The cell at 24 points is 36 pixels high, so it covers rows 20 to 55, both included.
  EXPECT_GT(Ink(10, 20, 40, 55), 20);
  EXPECT_EQ(Ink(0, 0, 399, 19), 0) << "nothing above the cell's top";
  EXPECT_EQ(Ink(0, 0, 9, 299), 0) << "nothing left of the cell";
}

TEST_F(SurfaceStateTest, TextLinesAtDropsLineFeedsAndStepsByTheTextHeight) {
  int32_t style = AddStyle(CharStyle(12));
  Surface->SelectStyle(style);
  // The carriage return ends the line and the line feed is dropped, so the pair makes one break,
  // not two.
  Surface->TextLinesAt("Ab\r\nCd", 5, 7);
  TSurface expected(400, 300);
  expected.View.FillAll(0x00FFFFFF);
  // The comparison surface is active while it draws. It goes away at the end of the test, so the
  // fixture's surface is made active again further down.
  SetActiveSurface(&expected);
  expected.SelectStyle(style);
  expected.TextAt("Ab", 5, 7);
  // At 12 points a line is 17 pixels high, which puts the second one at 7 + 17 = 24.
  expected.TextAt("Cd", 5, 7 + expected.TextHeight("Ab"));
  EXPECT_TRUE(SamePixels(*Surface, expected));
  SetActiveSurface(Surface.get());

  // An empty text is one line holding a space: nothing shows.
  Surface->View.FillAll(0x00FFFFFF);
  Surface->TextLinesAt("", 5, 7);
  Surface->TextLinesAt("\n\n", 5, 7);
  EXPECT_EQ(Ink(), 0);
  // An empty line between two keeps its height.
  Surface->TextLinesAt("X\r\rY", 5, 7);
  // With lines of 17 pixels the empty one covers rows 24 to 40 and the Y rows 41 to 57.
  int32_t h = Surface->TextHeight(" ");
  EXPECT_GT(Ink(0, 7 + 2 * h, 399, 7 + 3 * h - 1), 0);
  EXPECT_EQ(Ink(0, 7 + h, 399, 7 + 2 * h - 1), 0);
}

TEST_F(SurfaceStateTest, UiFontRoutineRestoresTheContext) {
  HDC dc = Surface->Dc();
  int32_t plain = Surface->TextWidth("Hello world");
  // The slot carries state between the calls: it is null while the context has its own font and
  // set while an interface font is selected. Passing the same slot again swaps the font without
  // losing the way back.
  HGDIOBJ slot = nullptr;
  SelectUiFont(dc, slot, "Arial", 10);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(Surface->TextWidth("Hello world"), 63);
  SelectUiFont(dc, slot, "Arial", 24);
  EXPECT_EQ(Surface->TextWidth("Hello world"), 159);
  SelectUiFont(dc, slot, "", 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(Surface->TextWidth("Hello world"), plain) << "the context's own font is back";
  SelectUiFont(dc, slot, "", 0); // nothing to restore: harmless
  EXPECT_EQ(slot, nullptr);
}

TEST_F(SurfaceStateTest, UiFontTakesTheBooksCharacterSet) {
  // A Russian book's interface texts are cp1251 bytes: its message windows
  // must read them so whatever the system's code page.
  struct Restore {
    // The character set outlives the test, and a failed ASSERT leaves the function early, so a
    // destructor puts the default back on either path.
    ~Restore() { SetFontCharset(DEFAULT_CHARSET); }
  } restore;
  HDC dc = Surface->Dc();
  HGDIOBJ slot = nullptr;
  for (uint8_t charset : {uint8_t(RUSSIAN_CHARSET), uint8_t(EASTEUROPE_CHARSET), uint8_t(ANSI_CHARSET)}) {
    SetFontCharset(charset);
    SelectUiFont(dc, slot, "Arial", 10);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // GDI reports the character set of the font it really chose, which can differ from the one
    // requested.
    EXPECT_EQ(tm.tmCharSet, charset);
  }
  SelectUiFont(dc, slot, "", 0);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(SurfaceStateTest, FillBoxAndPixelAtGoThroughTheView) {
  // Both corners belong to the box: columns 3 to 5 by rows 4 to 6 make the nine pixels counted
  // below.
  Surface->FillBox(3, 4, 5, 6, 0x00ABCDEF);
  EXPECT_EQ(Surface->PixelAt(3, 4), 0x00ABCDEFu);
  EXPECT_EQ(Surface->PixelAt(5, 6), 0x00ABCDEFu);
  EXPECT_EQ(Surface->PixelAt(6, 6), 0x00FFFFFFu);
  EXPECT_EQ(Ink(), 9);
}

TEST_F(SurfaceStateTest, ActiveSurfaceIsForgottenWhenItGoes) {
  auto other = std::make_unique<TSurface>(5, 5);
  SetActiveSurface(other.get());
  // Destroying the active surface clears the pointer to it, so later calls meet null or an error
  // instead of freed memory.
  other.reset();
  EXPECT_EQ(ActiveSurface(), nullptr);
  EXPECT_THROW(RequireActiveSurface(), ERangeError);
  SetActiveSurface(Surface.get());
}
