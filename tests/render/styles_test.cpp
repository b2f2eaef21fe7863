// Styles, the style table and the system font of a style.
#include "authoring/output/records.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using renderfixture::CharStyle;
using renderfixture::PictureStyle;

namespace {
// These tests drive the global style table: they build TStyle values with CharStyle and
// PictureStyle, encode them into byte blocks, load those from a TMemFile and look the results up
// by index. The table is shared state, so the fixture resets it before and after each of its
// tests. Equality decides which loaded records become new entries and what FindStyle returns. The
// later tests turn a style's font into a LOGFONTA and check ascent and descent, which are measured
// on a surface and then kept in the style.
class StyleTableTest : public ::testing::Test {
protected:
  void SetUp() override { ResetStyles(); }
  void TearDown() override { ResetStyles(); }
};

// Builds the byte form that LoadStyles reads: a four-byte count in the machine's byte order, then
// the encoded records back to back. Nothing separates the records, so each must be consumed
// exactly for the next to be found.
std::string Block(const std::vector<TStyle> &styles) {
  uint32_t n = static_cast<uint32_t>(styles.size());
  std::string out(reinterpret_cast<const char *>(&n), 4);
  for (auto &s : styles) out += EncodeStyle(s);
  return out;
}

// The five presets are copied by value, so the block built from them does not change with the
// table. Call it while the table still holds them.
std::vector<TStyle> Presets() {
  std::vector<TStyle> out;
  for (int i = 0; i < 5; i++) out.push_back(StyleAt(i));
  return out;
}
} // namespace

TEST_F(StyleTableTest, PresetsExistBeforeAnyBook) {
  ASSERT_EQ(StyleCount(), 5);
  // Index 1 is the image preset and 2 the image character. Other tests build on this: a plain
  // PictureStyle(skImage) in a block counts as already present because it equals preset 1.
  const uint8_t kinds[] = {skNone, skImage, skImgChar, skNone, skNone};
  for (int i = 0; i < 5; i++) {
    TStyle &s = StyleAt(i);
    EXPECT_EQ(s.Kind, kinds[i]) << i;
    EXPECT_EQ(s.Font.Name(), "");
    EXPECT_EQ(s.Font.Flags, 0);
    EXPECT_EQ(s.Font.Size, 0);
    EXPECT_EQ(s.Font.Color, 0u);
    EXPECT_EQ(s.Font.NameSum, 0);
    EXPECT_EQ(s.Link, "");
    EXPECT_EQ(s.Ascent, -1);
    EXPECT_EQ(s.Descent, -1);
  }
  EXPECT_THROW(StyleAt(5), ERangeError);
  EXPECT_THROW(StyleAt(-1), ERangeError);
  EXPECT_THROW(StyleKind(9), ERangeError);
}

TEST_F(StyleTableTest, EqualityRules) {
  TStyle base = CharStyle(10, ffBold, 0x00112233);
  TStyle sameSum = base;
  // Both spellings sum to 65 + 114 + 105 + 97 + 108 = 489. Equals compares NameSum and not the
  // letters, so two faces with the same sum count as one.
  sameSum.Font.SetName("Arail"); // other letters, same byte sum
  ASSERT_EQ(sameSum.Font.NameSum, base.Font.NameSum);
  struct Case {
    const char *name;
    TStyle other;
    bool equal;
  } cases[] = {
      {"copy", base, true},
      {"same byte sum, other face", sameSum, true},
      {"other size", CharStyle(11, ffBold, 0x00112233), false},
      {"other flags", CharStyle(10, ffItalic, 0x00112233), false},
      {"other colour", CharStyle(10, ffBold, 0x00112234), false},
      {"other face sum", CharStyle(10, ffBold, 0x00112233, "", "Times"), false},
      {"only the link differs", CharStyle(10, ffBold, 0x00112233, "#a"), false},
      {"other kind", [&] { TStyle s = base; s.Kind = skImgChar; return s; }(), false},
  };
  for (auto &c : cases) EXPECT_EQ(base.Equals(c.other), c.equal) << c.name;

  TStyle pictureA = PictureStyle(skImage), pictureB = PictureStyle(skImage);
  pictureB.Font.SetName("Whatever");
  pictureB.Font.Size = 40;
  EXPECT_TRUE(pictureA.Equals(pictureB)) << "image styles ignore their fonts";
  // Only the font is left out for images; the link still tells two image styles apart.
  pictureB.Link = "http://x";
  EXPECT_FALSE(pictureA.Equals(pictureB));
  TStyle imgCharA = PictureStyle(skImgChar), imgCharB = PictureStyle(skImgChar);
  imgCharB.Font.Size = 3;
  EXPECT_FALSE(imgCharA.Equals(imgCharB)) << "only kind 2 ignores the font";
}

TEST_F(StyleTableTest, NameSumFollowsTheSetterAndIsChecked) {
  TStyleFont font;
  font.SetName("Ab");
  EXPECT_EQ(font.NameSum, 'A' + 'b');
  // With signed chars the sum would be -2; as unsigned bytes it is 255 + 255 = 510.
  font.SetName("\xff\xff");
  EXPECT_EQ(font.NameSum, 510) << "bytes count unsigned";
  font.SetName("");
  EXPECT_EQ(font.NameSum, 0);
  // The sum is 2147483775, which is 128 above the largest int32_t. One byte fewer would give
  // 2147483520 and still fit.
  std::string huge(8421505, '\xff'); // 255 x 8421505 > 2^31 - 1
  EXPECT_THROW(font.SetName(huge), EOverflowError);
  EXPECT_EQ(font.Name(), "") << "a failed set changes nothing";
}

TEST_F(StyleTableTest, AssignRecomputesTheSumAndCopiesTheRest) {
  TStyle source = CharStyle(12, ffUnderline, 0x00010203, "#here");
  // The stored sum is deliberately not the real one, which is 489. A copy that took the field over
  // would show 12345, so the check below proves that Assign sums the name again.
  source.Font.SetStored("Arial", 12345);
  source.Ascent = 7;
  source.Descent = 2;
  TStyle copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Font.Name(), "Arial");
  EXPECT_EQ(copy.Font.NameSum, 'A' + 'r' + 'i' + 'a' + 'l');
  EXPECT_EQ(copy.Font.Size, 12);
  EXPECT_EQ(copy.Font.Flags, ffUnderline);
  EXPECT_EQ(copy.Font.Color, 0x00010203u);
  EXPECT_EQ(copy.Link, "#here");
  EXPECT_EQ(copy.Kind, skCharacter);
  EXPECT_EQ(copy.Ascent, 7);
  EXPECT_EQ(copy.Descent, 2);
}

TEST_F(StyleTableTest, ReadFromTakesTheStoredSumAndKeepsMetrics) {
  TStyle stored = CharStyle(9, ffItalic | ffStrikeOut, 0x00AABBCC, "http://example.org/");
  // Here the false sum must survive: the letters of Verdana add up to 705, but ReadFrom keeps the
  // 99 found in the record.
  stored.Font.SetStored("Verdana", 99);
  TMemFile file(EncodeStyle(stored));
  TStyle into;
  into.Ascent = 11;
  into.Descent = 4;
  into.ReadFrom(file);
  EXPECT_EQ(file.GetPosition(), file.GetSize());
  EXPECT_EQ(into.Font.Name(), "Verdana");
  EXPECT_EQ(into.Font.NameSum, 99);
  EXPECT_EQ(into.Font.Flags, ffItalic | ffStrikeOut);
  EXPECT_EQ(into.Font.Size, 9);
  EXPECT_EQ(into.Font.Color, 0x00AABBCCu);
  EXPECT_EQ(into.Kind, skCharacter);
  EXPECT_EQ(into.Link, "http://example.org/");
  EXPECT_EQ(into.Ascent, 11);
  EXPECT_EQ(into.Descent, 4);
}

TEST_F(StyleTableTest, StyleBlockOfPresetsOnlyLeavesFive) {
  TMemFile file(Block(Presets()));
  LoadStyles(file);
  EXPECT_EQ(StyleCount(), 5);
}

TEST_F(StyleTableTest, StyleBlockAddsOnlyDistinctRecords) {
  std::vector<TStyle> styles = Presets();
  styles.push_back(CharStyle(10));
  TStyle sameSum = CharStyle(10);
  sameSum.Font.SetName("Arail");
  styles.push_back(sameSum);          // equal to the one before: not added
  styles.push_back(CharStyle(10, 0, 0, "#x")); // link differs: added
  styles.push_back(PictureStyle(skImage));     // equals preset 1
  TMemFile file(Block(styles));
  LoadStyles(file);
  // Nine records went in. The five presets match existing entries, the 10 point Arial becomes 5,
  // its twin by sum is dropped, the linked one becomes 6 and the image matches preset 1.
  ASSERT_EQ(StyleCount(), 7);
  EXPECT_EQ(StyleAt(5).Font.Name(), "Arial");
  EXPECT_EQ(StyleAt(6).Link, "#x");
  EXPECT_EQ(FindStyle(sameSum), 5);
  EXPECT_EQ(FindStyle(CharStyle(77)), -1);
  EXPECT_EQ(FindOrAddStyle(CharStyle(77)), 7);
  EXPECT_EQ(AddStyle(CharStyle(77)), 8) << "AddStyle appends even an equal style";
  ResetStyles();
  EXPECT_EQ(StyleCount(), 5);
}

// Lookups go through an index: the first of equal styles is found, as the
// table's order gives it, among tens of thousands, and after a reset.
TEST_F(StyleTableTest, FindFindsTheFirstEqualStyleAmongMany) {
  const int32_t presets = StyleCount();
  std::vector<int32_t> at;
  for (int i = 0; i < 40000; ++i) {
    TStyle s = CharStyle(11, 0, 0, "#note-" + std::to_string(i));
    // Each link is new, so each call appends and at[i] is presets + i, for example 20005 for i =
    // 20000.
    at.push_back(FindOrAddStyle(s));
  }
  EXPECT_EQ(StyleCount(), presets + 40000);
  for (int i : {0, 1, 20000, 39999}) {
    TStyle s = CharStyle(11, 0, 0, "#note-" + std::to_string(i));
    EXPECT_EQ(FindStyle(s), at[size_t(i)]) << i;
    // Another font is another style; an image ignores the font.
    s.Font.Size = 12;
    EXPECT_EQ(FindStyle(s), -1);
  }
  TStyle image = PictureStyle(skImage, "#note-7");
  const int32_t first = AddStyle(image);
  image.Font.SetName("Courier New");
  EXPECT_EQ(FindStyle(image), first);
  // AddStyle does not look for an equal entry, so the table now holds two equal images, and the
  // lookup must go on giving the lower position.
  EXPECT_EQ(AddStyle(image), first + 1);
  EXPECT_EQ(FindStyle(image), first); // the first of the two
  TStyle changed = CharStyle(11, 0, 0, "#note-5");
  EXPECT_EQ(FindStyle(changed), at[5]);
  ResetStyles();
  // The reset must empty the lookup index along with the table; a stale entry would still give
  // position 10 here.
  EXPECT_EQ(FindStyle(changed), -1);
  EXPECT_EQ(FindOrAddStyle(changed), presets);
}

TEST_F(StyleTableTest, DamagedStyleBlocksAreErrors) {
  std::string good = Block({CharStyle(10, 0, 0, "#link")});
  // The strings with zero bytes are built with an explicit length, as a plain literal would end at
  // its first zero. The last case claims a name of 65535 bytes with 30 behind it; the cut at 10
  // keeps the count, the name length and two letters.
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"cut inside the record", good.substr(0, good.size() - 3)},
      {"cut inside the name", good.substr(0, 10)},
      {"count beyond the data", std::string("\xff\xff\xff\x7f", 4) + good.substr(4)},
      {"name length past the end", std::string("\x01\0\0\0\xff\xff\0\0", 8) + std::string(30, 'a')},
  };
  for (auto &c : cases) {
    ResetStyles();
    TMemFile file(c.bytes);
    EXPECT_THROW(LoadStyles(file), ERangeError) << c.name;
  }
}

TEST(LogicalFontTest, FollowsTheStyleFont) {
  // The heights equal -Size * 96 / 72 cut toward zero: 14 gives -18.67 and so -18, and -10 gives
  // 13.33 and so 13.
  struct Case {
    int32_t size;
    uint8_t flags;
    LONG height, weight;
    BYTE italic, underline, strike;
  } cases[] = {
      {10, 0, -13, 400, 0, 0, 0},
      {14, ffBold, -18, 700, 0, 0, 0},
      {24, ffItalic, -32, 400, 1, 0, 0},
      {7, ffUnderline | ffStrikeOut, -9, 400, 0, 1, 1},
      {-10, 0xF0, 13, 400, 0, 0, 0}, // truncation toward zero; other bits ignored
      {0, ffBold | ffItalic, 0, 700, 1, 0, 0},
  };
  for (auto &c : cases) {
    TStyleFont font;
    font.SetName("Arial");
    font.Size = c.size;
    font.Flags = c.flags;
    font.Color = 0x00FF0000;
    LOGFONTA lf = LogicalFont(font);
    EXPECT_EQ(lf.lfHeight, c.height) << c.size;
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfItalic, c.italic);
    EXPECT_EQ(lf.lfUnderline, c.underline);
    EXPECT_EQ(lf.lfStrikeOut, c.strike);
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, 0);
    EXPECT_EQ(lf.lfQuality, 0);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
  }
  TStyleFont huge;
  // 30000000 * 96 is 2880000000, beyond int32_t, although the quotient of 40000000 would fit. The
  // error is expected instead of a wrapped height.
  huge.Size = 30000000;
  EXPECT_THROW(LogicalFont(huge), EOverflowError);
}

TEST(LogicalFontTest, FaceNamesAreCutToThirtyOneBytes) {
  TStyleFont font;
  std::string exact(31, 'n'), longer = std::string(31, 'm') + "TAIL";
  // Starts as true so that the first call is seen to write false, not just to leave the flag
  // alone.
  bool cut = true;
  font.SetName(exact);
  EXPECT_EQ(std::string(LogicalFont(font, &cut).lfFaceName), exact);
  EXPECT_FALSE(cut);
  font.SetName(longer);
  // lfFaceName has 32 bytes and the last one is needed for the terminating zero, so 31 remain for
  // the name.
  LOGFONTA lf = LogicalFont(font, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(std::string(lf.lfFaceName), std::string(31, 'm'));
  EXPECT_EQ(lf.lfFaceName[31], 0);
}

class StyleMeasureTest : public renderfixture::SurfaceTest {};

TEST_F(StyleMeasureTest, MeasuringFillsAscentAndDescentOnce) {
  int32_t pos = AddStyle(CharStyle(10));
  TStyle &style = StyleAt(pos);
  EXPECT_EQ(style.MeasuredAscent(), 12); // Liberation Sans at 13 px
  // Descent is read as a plain field here: asking for the ascent alone has filled both, and has
  // left this style selected on the surface.
  EXPECT_EQ(style.Descent, 3);
  EXPECT_EQ(Surface->CurrentStyle, pos);
  // The reference taken above is used again after this call, so the test relies on AddStyle
  // leaving existing styles where they are.
  int32_t bigger = AddStyle(CharStyle(24));
  Surface->SelectStyle(bigger);
  EXPECT_EQ(style.MeasuredAscent(), 12) << "cached in the style";
  EXPECT_EQ(style.MeasuredDescent(), 3);
}

TEST_F(StyleMeasureTest, NumberFieldAfterALargeStyleTakesItsMetrics) {
  int32_t big = AddStyle(CharStyle(24));
  Surface->SelectStyle(big);
  TStyle &number = StyleAt(PresetNumberField);
  // This preset has no face and size 0, so it takes the metrics of the font selected at that
  // moment, the 24 point one. Whatever was selected at the first measuring decides the value for
  // good.
  EXPECT_EQ(number.MeasuredAscent(), 29);
  EXPECT_EQ(number.Descent, 7);
  Surface->SelectStyle(AddStyle(CharStyle(10)));
  EXPECT_EQ(number.MeasuredAscent(), 29) << "and keeps it";
}

TEST_F(StyleMeasureTest, MeasuringAStyleOutsideTheTableAddsIt) {
  TStyle loose = CharStyle(14);
  // Measuring works by table position, so a style that is not in the table is appended first, here
  // at index 5 after the presets.
  EXPECT_EQ(loose.MeasuredAscent(), 16);
  EXPECT_EQ(StyleCount(), 6);
  EXPECT_TRUE(StyleAt(5).Equals(loose));
}
