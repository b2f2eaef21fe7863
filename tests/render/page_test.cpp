// The page model: item measuring, building lines, decoding stored pages.
#include "authoring/output/records.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/paraclasses.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

using renderfixture::AddPicture;
using renderfixture::CharStyle;

namespace {
// Fixture for tests of items, lines and pages. The base class clears the shared style, image and
// anchor tables around each test, so a position from AddStyle or AddPicture holds for the running
// test alone.
class PageModelTest : public renderfixture::SurfaceTest {
protected:
  void SetUp() override {
    // The base set-up has to run first: it resets the style table, which would wipe out a style
    // added before it.
    SurfaceTest::SetUp();
    Text = AddStyle(CharStyle(10));
  }
  std::unique_ptr<TViewItem> Item(uint16_t code, uint16_t style) { return std::make_unique<TViewItem>(code, style); }
  // A line of characters in the text style, measured.
  TLine Line(const std::string &text, uint8_t alignment = AlignLeft) {
    TLine line(alignment);
    for (unsigned char c : text) line.Items.push_back(Item(c, static_cast<uint16_t>(Text)));
    line.MeasureWidth();
    return line;
  }
  int32_t Text = 0;
};

std::string I16(int16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); }
std::string I32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
} // namespace

TEST_F(PageModelTest, CharacterWidthsAreMeasuredOnceAndCached) {
  TViewItem h('H', static_cast<uint16_t>(Text));
  EXPECT_EQ(h.WidthCache, -1);
  int32_t w = h.ItemWidth();
  EXPECT_GT(w, 0);
  EXPECT_EQ(h.WidthCache, w);
  h.WidthCache = 42; // a cached width is answered as it stands
  EXPECT_EQ(h.ItemWidth(), 42);
  h.SetItemCode('i');
  EXPECT_EQ(h.WidthCache, -1);
  // Measuring here also fills the cache again, so the -1 after SetItemStyle can come from the
  // style change alone.
  EXPECT_LT(h.ItemWidth(), w);
  h.SetItemStyle(static_cast<uint16_t>(AddStyle(CharStyle(24))));
  EXPECT_EQ(h.WidthCache, -1);
}

TEST_F(PageModelTest, SpecialCharacterCodes) {
  TViewItem invisible(CodeInvisible, static_cast<uint16_t>(Text));
  EXPECT_EQ(invisible.ItemWidth(), 0);
  EXPECT_EQ(invisible.ItemWidth(), 0);
  EXPECT_EQ(invisible.WidthCache, -1) << "code 150 is never cached";
  TViewItem gap(CodeGap, static_cast<uint16_t>(Text)), space(CodeSpace, static_cast<uint16_t>(Text));
  EXPECT_EQ(gap.ItemWidth(), space.ItemWidth()) << "code 31 measures as a space";
  // 0x0141 has the low byte 0x41, which is 'A', so both items measure the same glyph.
  TViewItem high(0x0141, static_cast<uint16_t>(Text)), low('A', static_cast<uint16_t>(Text));
  EXPECT_EQ(high.ItemWidth(), low.ItemWidth()) << "only the low byte counts";
}

TEST_F(PageModelTest, PictureWidthsFollowThePictureAndAreNotCached) {
  int32_t pic = AddPicture(17, 9, 0, 7);
  TViewItem item(static_cast<uint16_t>(pic), PresetImage), imgChar(static_cast<uint16_t>(pic), PresetImgChar);
  EXPECT_EQ(item.ItemWidth(), 17);
  EXPECT_EQ(item.WidthCache, -1);
  EXPECT_EQ(imgChar.ItemWidth(), 17);
  EXPECT_EQ(item.ItemHeight(), 9);
  EXPECT_EQ(item.ItemAscent(), 7);
  // Resizing the picture behind the item must show in the next ItemWidth call; a width cached
  // earlier would still say 17.
  ImageAt(pic).Picture->Reallocate(30, 2, false);
  EXPECT_EQ(item.ItemWidth(), 30);
  TViewItem missing(99, PresetImage);
  EXPECT_THROW(missing.ItemWidth(), ERangeError);
}

TEST_F(PageModelTest, NumberFieldsAndControlItems) {
  // A number field is measured in the font selected at the time, so a style is selected before the
  // item and the expected text are measured.
  Surface->SelectStyle(Text);
  TViewItem number(0, PresetNumberField);
  // The anchor list is empty here, yet the field has a width: that of four zeros, with no anchor
  // looked up. It is cached, unlike a picture's.
  EXPECT_EQ(number.ItemWidth(), Surface->TextWidth("0000"));
  EXPECT_EQ(number.WidthCache, Surface->TextWidth("0000"));
  TViewItem control(ControlLeft, PresetControl), other(77, 3);
  EXPECT_EQ(control.ItemWidth(), 0);
  EXPECT_EQ(control.WidthCache, 0);
  EXPECT_EQ(other.ItemWidth(), 0);
  EXPECT_EQ(control.ItemHeight(), 0);
  EXPECT_EQ(control.ItemAscent(), 0);
  TViewItem unknown('a', 500);
  EXPECT_THROW(unknown.ItemWidth(), ERangeError);
}

TEST_F(PageModelTest, CharacterHeightAndAscentComeFromTheFont) {
  TViewItem a('a', static_cast<uint16_t>(Text));
  EXPECT_EQ(a.ItemHeight(), 15);
  EXPECT_EQ(a.ItemAscent(), 12);
  // This item names no font of its own and the test selects none explicitly, so the result depends
  // on the measuring of a just above. Reordering the lines could change it.
  TViewItem number(0, PresetNumberField);
  EXPECT_EQ(number.ItemHeight(), 15) << "in the font selected last";
}

TEST_F(PageModelTest, ACharacterWiderThanTheCacheIsARangeError) {
  TViewItem w('W', static_cast<uint16_t>(AddStyle(CharStyle(150))));
  EXPECT_THROW(w.ItemWidth(), ERangeError);
}

TEST_F(PageModelTest, MeasureWidthLeavesOutATrailingCharacterSpace) {
  TLine empty(AlignJustify);
  empty.MeasureWidth();
  EXPECT_EQ(empty.Width, 0);
  EXPECT_EQ(Line(" ").Width, 0) << "a line of a single space measures 0";
  EXPECT_EQ(Line("ab ").Width, Line("ab").Width);
  EXPECT_GT(Line("a b").Width, Line("ab").Width);

  // Image 32 makes an image-character item whose code equals a space.
  while (ImageCount() <= 32) AddPicture(5, 5, 0, 5);
  // The table now has 33 pictures, so code 32 is a valid position and the item is 5 wide. A
  // trailing-space check on the code alone would drop it and give the width of 'a'.
  TLine imgSpace;
  imgSpace.Items.push_back(Item('a', static_cast<uint16_t>(Text)));
  imgSpace.Items.push_back(Item(32, PresetImgChar));
  imgSpace.MeasureWidth();
  EXPECT_EQ(imgSpace.Width, Line("a").Width + 5) << "only Character spaces are left out";
}

TEST_F(PageModelTest, FullWidthAddsTheIndents) {
  TLine line = Line("abc");
  line.LeftIndent = 7;
  line.RightIndent = 5;
  EXPECT_EQ(line.FullWidth(), line.Width + 12);
}

TEST_F(PageModelTest, AddItemActsOnControlCodes) {
  struct Case {
    std::vector<uint16_t> codes;
    uint8_t alignment;
    size_t items;
  } cases[] = {
      {{ControlLeft}, AlignLeft, 1},
      {{ControlRight}, AlignRight, 1},
      {{ControlCentre}, AlignCentre, 1},
      {{ControlJustify}, AlignJustify, 1},
      {{ControlLeft, ControlRight}, AlignRight, 2}, // the last code wins
      {{ControlEnd}, AlignCentre, 0},              // 13 is dropped, the line unchanged
      {{9}, AlignCentre, 1},                       // other codes only appended
  };
  for (auto &c : cases) {
    // The line starts centred, so the rows with 13 and 9 show that these codes leave the alignment
    // as it was.
    TLine line(AlignCentre);
    for (uint16_t code : c.codes) line.AddItem(Item(code, PresetControl));
    EXPECT_EQ(line.Alignment, c.alignment);
    EXPECT_EQ(line.Items.size(), c.items);
    EXPECT_EQ(line.Width, 0);
  }
  TLine text(AlignLeft);
  text.AddItem(Item('a', static_cast<uint16_t>(Text)));
  text.AddItem(Item(ControlRight, static_cast<uint16_t>(Text))); // a character, not a control item
  EXPECT_EQ(text.Alignment, AlignLeft);
  // MeasureWidth is not called on this line: AddItem itself adds the item's width to Width as it
  // appends.
  EXPECT_EQ(text.Width, Line("a").Width + text.Items[1]->ItemWidth());
}

namespace {
// Builds a stored line: six 4-byte measures, the alignment byte at offset 24, the item count at
// 25, then 4 bytes an item from offset 29. Two items make 29 + 8 = 37 bytes. The measures are
// taken as given, not computed from the items.
std::string LineRecord(int32_t width, int32_t height, int32_t ascent, int32_t descent, int32_t left, int32_t right,
                       uint8_t alignment, const std::vector<std::pair<uint16_t, uint16_t>> &items) {
  std::string out = I32(width) + I32(height) + I32(ascent) + I32(descent) + I32(left) + I32(right);
  out.push_back(static_cast<char>(alignment));
  out += I32(static_cast<int32_t>(items.size()));
  for (auto &[code, style] : items) out += I16(static_cast<int16_t>(code)) + I16(static_cast<int16_t>(style));
  return out;
}
} // namespace

TEST_F(PageModelTest, DecodeReadsEveryFieldInRecordOrder) {
  std::string record = I16(3) + I32(2) + LineRecord(100, 20, 15, 5, 7, 9, AlignCentre, {{'H', 5}, {'i', 5}}) +
                       LineRecord(0, 0, 0, 0, 0, 0, AlignJustify, {});
  TMemFile file(record);
  TPage page;
  page.DecodeRecord(file);
  EXPECT_EQ(page.Background, 3);
  ASSERT_EQ(page.Lines.size(), 2u);
  TLine &first = *page.Lines[0];
  EXPECT_EQ(first.Width, 100);
  EXPECT_EQ(first.Height, 20);
  EXPECT_EQ(first.Ascent, 15);
  EXPECT_EQ(first.Descent, 5);
  EXPECT_EQ(first.LeftIndent, 7);
  EXPECT_EQ(first.RightIndent, 9);
  EXPECT_EQ(first.Alignment, AlignCentre);
  ASSERT_EQ(first.Items.size(), 2u);
  EXPECT_EQ(first.Items[1]->Code, 'i');
  EXPECT_EQ(first.Items[1]->Style, 5);
  EXPECT_EQ(first.Items[1]->WidthCache, -1) << "items read start unmeasured";
  EXPECT_TRUE(page.Lines[1]->Items.empty());
  // Nothing may be left unread, and encoding the result must give the same bytes back, which also
  // shows that the stored width of 100 is kept rather than measured again.
  EXPECT_EQ(file.GetPosition(), file.GetSize());
  EXPECT_EQ(EncodePageRecord(page), record);
}

TEST_F(PageModelTest, AnEmptyPageRecordDecodesToNoLines) {
  TMemFile file(I16(-1) + I32(0));
  TPage page;
  page.DecodeRecord(file);
  EXPECT_EQ(page.Background, -1);
  EXPECT_TRUE(page.Lines.empty());
}

TEST_F(PageModelTest, DamagedPageRecordsAreErrors) {
  // This line is 37 bytes long, so the cuts below fall at known places: 20 bytes stop before the
  // right indent, 25 just before the item count, and 30 one byte into the items.
  std::string line = LineRecord(1, 2, 3, 4, 5, 6, AlignLeft, {{'a', 5}, {'b', 5}});
  // An item count of 0x40000000 at 4 bytes each comes to 2^32, which is 0 in 32 bits, so a check
  // that multiplied in 32 bits would let it pass. In the last row the first line is complete and
  // stays on the page after the throw.
  struct Case {
    const char *name;
    std::string bytes;
    size_t linesKept;
  } cases[] = {
      {"too short for the header", I16(0) + std::string(2, '\0'), 0},
      {"line count beyond the bytes", I16(0) + I32(1000000) + line, 0},
      {"negative line count", I16(0) + I32(-1) + line, 0},
      {"cut inside a line", I16(0) + I32(1) + line.substr(0, 20), 0},
      {"item count beyond the bytes", I16(0) + I32(1) + line.substr(0, 25) + I32(0x40000000), 0},
      {"second line cut", I16(0) + I32(2) + line + line.substr(0, 30), 1},
  };
  for (auto &c : cases) {
    TMemFile file(c.bytes);
    TPage page;
    EXPECT_THROW(page.DecodeRecord(file), ERangeError) << c.name;
    EXPECT_EQ(page.Lines.size(), c.linesKept) << c.name << ": lines read before the failure stay";
  }
}

TEST_F(PageModelTest, UnloadKeepsPagesWithoutAStoredRecord) {
  TPage page;
  page.Lines.push_back(std::make_unique<TLine>());
  page.UnloadPage();
  EXPECT_EQ(page.Lines.size(), 1u) << "Offset 0: nothing to read back, so the lines stay";
  EXPECT_EQ(page.Unloaded, 0);
  page.Offset = 1603;
  page.UnloadPage();
  EXPECT_TRUE(page.Lines.empty());
  EXPECT_EQ(page.Unloaded, 1);
  // A line is put back so that the second unload has something to lose; the Unloaded flag is what
  // protects it.
  page.Lines.push_back(std::make_unique<TLine>());
  page.UnloadPage(); // already unloaded: nothing happens
  EXPECT_EQ(page.Lines.size(), 1u);
}

TEST_F(PageModelTest, FreshPageIsEmptyAndOnDefaultBackground) {
  TPage page;
  EXPECT_TRUE(page.Lines.empty());
  // Offset 0 is what UnloadPage takes for no stored record, so a page built in memory keeps its
  // lines until it is given an offset.
  EXPECT_EQ(page.Offset, 0u);
  EXPECT_EQ(page.Unloaded, 0);
  EXPECT_EQ(page.Background, -1);
  TLine line(AlignRight);
  EXPECT_EQ(line.Alignment, AlignRight);
  EXPECT_EQ(line.Width, 0);
  EXPECT_EQ(line.Height, 0);
  EXPECT_EQ(line.LeftIndent, 0);
}
