/*
 * Checks the stored book format from the header's byte offsets up to a complete load, and that
 * damaged input ends in the program's own errors. Most loading tests take a small book from the
 * fixture, change its content, turn it into bytes with WriteBook and read those back through
 * LoadBookFrom over a memory stream. Others cut or patch the finished bytes, which changes one
 * spot and leaves the rest as written. Styles, anchors, images, interface texts and the font
 * character set are reached through free functions and outlive a TBook, so several tests check
 * that a load replaces what an earlier one left.
 */
#include "authoring/output/records.h"
#include "base/bzblock.h"
#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "authoring/output/bookwriter.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "bookdata/localetexts.h"
#include "bookfixture.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/Views.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the four bytes instead of casting the pointer, because stored integers need not be
// aligned: 0x636 is not a multiple of 4. The caller must leave at least four bytes after the
// offset.
int32_t IntAt(const std::string &s, size_t at) {
  int32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

std::unique_ptr<TFile> Stream(const std::string &bytes) { return std::make_unique<TMemFile>(bytes); }

TEST(Container, HeaderFieldsAtTheirOffsets) {
  TBookHeader h = TBookContent::DefaultHeader();
  TBookHeader::SetShortText(h.Title, "Title");
  h.ViewWidth = 864;
  h.FirstSpreadPage = 7;
  h.KeyColor[0] = 0x11;
  h.KeyColor[1] = 0x22;
  h.KeyColor[2] = 0x33;
  h.KeyColor[3] = 0x44;
  h.HideInformation = 1;
  std::string raw(reinterpret_cast<const char *>(&h), sizeof h);
  // A short text is stored as a length byte followed by its characters, so "Title" gives 5 and
  // then the five letters.
  EXPECT_EQ(raw[0], 5);
  EXPECT_EQ(raw.substr(1, 5), "Title");
  EXPECT_EQ(IntAt(raw, 0x404), 864);
  EXPECT_EQ(IntAt(raw, 0x41C), -1);
  EXPECT_EQ(IntAt(raw, 0x636), 7);
  // These four bytes are the header's last: 0x63F + 4 is 1603, where the first block begins.
  // Padding added between fields would shift the offsets checked here.
  EXPECT_EQ(IntAt(raw, 0x63F), 1);
  EXPECT_EQ(static_cast<uint8_t>(raw[0x431]), 0x11);
  // The first byte is the lowest one: 0x11 + (0x22 << 8) + (0x33 << 16) = 0x332211.
  EXPECT_EQ(h.KeyColorPixel(), 0x332211u); // the fourth byte is not used
  // The length byte can count to 255, so 256 characters are refused rather than cut.
  EXPECT_THROW(TBookHeader::SetShortText(h.Title, std::string(256, 'x')), ERangeError);
}

TEST(Container, ShortTextPaddingIsIgnored) {
  TBookHeader h = TBookContent::DefaultHeader();
  // Fills the field with letters so that reading past the stored length would show up as extra Z
  // characters.
  std::memset(h.Author, 'Z', sizeof h.Author);
  h.Author[0] = 3;
  h.Author[1] = 'a';
  h.Author[2] = 'b';
  h.Author[3] = 'c';
  EXPECT_EQ(h.AuthorText(), "abc");
  h.Author[0] = 255;
  EXPECT_EQ(h.AuthorText().size(), 255u);
}

// The column is ViewWidth - LeftMargin - RightOffset: 864 - 30 - 462 = 372. Two pages are shown
// when twice the column is less than the view width: 744 < 864 is a spread, while 800 < 800 is
// not.
TEST(Container, Geometry) {
  struct Case {
    int32_t ViewWidth, LeftMargin, RightOffset;
    int32_t Column;
    bool TwoPage;
  } cases[] = {
      {864, 30, 462, 372, true}, // the stored two-page example
      {400, 20, 20, 360, false},
      {800, 200, 200, 400, false}, // exactly half: one page at a time
      {801, 200, 200, 401, false},
      {799, 200, 200, 399, true},
  };
  for (const Case &c : cases) {
    TBookHeader h = TBookContent::DefaultHeader();
    h.ViewWidth = c.ViewWidth;
    h.LeftMargin = c.LeftMargin;
    h.RightOffset = c.RightOffset;
    EXPECT_EQ(h.ColumnWidth(), c.Column);
    EXPECT_EQ(h.IsTwoPage(), c.TwoPage);
  }
  TBookHeader h = TBookContent::DefaultHeader();
  // The two margins add up to 2147483648, one more than an int32_t holds, and this must be
  // reported instead of wrapping to a negative width.
  h.LeftMargin = INT32_MAX;
  h.RightOffset = 1;
  EXPECT_THROW(h.ColumnWidth(), EOverflowError);
  // Here the subtraction overflows: 100 - (INT32_MIN + 10) is 2147483738, which is 91 too large.
  h.LeftMargin = INT32_MIN + 10;
  h.RightOffset = 0;
  h.ViewWidth = 100;
  EXPECT_THROW(h.ColumnWidth(), EOverflowError);
  // The column itself still fits, at 1500000000. Only the doubling to 3000000000 in the two-page
  // test does not.
  h.LeftMargin = -1500000000;
  h.ViewWidth = 0;
  EXPECT_THROW(h.IsTwoPage(), EOverflowError); // twice the column overflows
}

TEST(Container, UnpackBlock) {
  std::string payload(100000, 'q'); // unpacks to far more than 10 x its packed size
  std::string block;
  AppendBlock(block, payload);
  // The first four bytes are the packed length, and the bzip2 stream starts right after them.
  EXPECT_EQ(block.substr(4, 4), "BZh9");
  TMemFile from(block);
  TMemFile into;
  // Old content in the target must be replaced, not appended to.
  into.Write("old", 3);
  UnpackBlock(from, into);
  EXPECT_EQ(into.Bytes(), payload);
  // The target is rewound so the caller can read it from the start, while the source stops just
  // after the block, where the next one begins.
  EXPECT_EQ(into.GetPosition(), 0);
  EXPECT_EQ(from.GetPosition(), static_cast<int32_t>(block.size()));

  std::string empty;
  // Empty text still packs to a non-empty bzip2 stream, so its stored length is not zero. A stored
  // length of zero is an error, as the next test shows.
  AppendBlock(empty, "");
  TMemFile e(empty);
  UnpackBlock(e, into);
  EXPECT_EQ(into.GetSize(), 0);
}

// A stored length that cannot be right is a range error, found before unpacking. A plausible
// length over bad contents is an unpack error.
TEST(Container, UnpackFailures) {
  std::string packed = PackBlock("some text to pack, some text to pack");
  std::string withLength;
  AppendString(withLength, packed);
  struct Case {
    const char *Name;
    std::string Block;
    bool Range; // range error rather than unpack error
  } cases[] = {
      {"zero length", std::string(4, '\0'), true},
      {"negative length", "\xFF\xFF\xFF\xFF", true},
      {"length past end", withLength.substr(0, withLength.size() - 1), true},
      {"no length", "\x01\x00", true},
      {"not bzip2", std::string("\x05\x00\x00\x00hello", 9), false},
      {"truncated stream", [&] {
         std::string s;
         // The length is written for the shortened stream, so the length check passes and only the
         // unpacker can notice the missing end.
         AppendString(s, packed.substr(0, packed.size() - 4));
         return s;
       }(), false},
      {"corrupt stream", [&] {
         std::string p = packed;
         p[p.size() / 2] ^= 0x55;
         std::string s;
         AppendString(s, p);
         return s;
       }(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TMemFile from(c.Block);
    TMemFile into;
    if (c.Range) EXPECT_THROW(UnpackBlock(from, into), ERangeError);
    else EXPECT_THROW(UnpackBlock(from, into), EUnpackError);
  }
}

TEST(Container, UnpackIsBounded) {
  std::string bomb = PackBlock(std::string(1 << 20, '\0'));
  EXPECT_EQ(Unpack(bomb.data(), bomb.size(), 256, 1 << 20).size(), size_t(1) << 20);
  // The last argument is the largest unpacked size allowed, inclusive: 1048576 bytes pass with a
  // limit of 1048576 and fail with 1048575.
  EXPECT_THROW(Unpack(bomb.data(), bomb.size(), 256, (1 << 20) - 1), EUnpackError);
  EXPECT_EQ(UnpackString(PackBlock("abc")), "abc");
}

TEST(Container, ReadPageRecord) {
  std::string c = WriteBook(fixture::SmallBook(2));
  TMemFile src(c);
  // The page table follows the anchor block; find it from the writer's layout.
  TBook book;
  // The load serves only to get the page offsets, which count from the start of the container.
  LoadBookFrom(book, Stream(c));
  TMemFile into;
  ReadPageRecord(*book.Source, static_cast<int32_t>(book.Pages[1]->Offset), into);
  EXPECT_EQ(into.Bytes(), fixture::PageOf("page 1"));
  EXPECT_THROW(ReadPageRecord(*book.Source, static_cast<int32_t>(c.size()) + 10, into), ERangeError);
  EXPECT_THROW(ReadPageRecord(*book.Source, 0, into), EQuorlin); // the header is no page record
}

TEST(Loading, LoadsEverything) {
  TBookContent content = fixture::SmallBook(3);
  TXif picture(3, 2, false);
  content.Images.push_back(EncodeImageRecord(picture, 2, 1));
  content.Images.push_back(EncodeImageRecord(picture, 1, 0));
  std::string c = WriteBook(content) + "trailing junk that is never read";

  TBook book;
  int calls = 0;
  std::string textSeen;
  // Starts at -1 so that the 0 expected below can only come from the callback.
  int32_t imagesSeen = -1;
  LoadBookFrom(book, Stream(c), [&] {
    calls++;
    textSeen = Translate("OK");
    imagesSeen = ImageCount();
    EXPECT_EQ(book.Header.TitleText(), "Small Book");
  });
  // The callback runs once, when the header and the interface texts are ready but the images are
  // not yet read.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(textSeen, "Ok");
  EXPECT_EQ(imagesSeen, 0);
  EXPECT_EQ(ImageCount(), 2);
  EXPECT_EQ(ImageAt(0).ImageAscent, 2);
  EXPECT_EQ(ImageAt(0).PictureWidth(), 3);
  EXPECT_EQ(book.PageCount(), 3); // p - 1: the reserved record is dropped
  for (auto &p : book.Pages) EXPECT_EQ(p->Unloaded, 1);
  EXPECT_EQ(book.Header.AuthorText(), "A. Writer");
  EXPECT_EQ(book.Header.ViewWidth, 400);
  EXPECT_EQ(ValueOf(book.Entries, "anix"), "5");
  EXPECT_EQ(ValueOf(book.Entries, "anime"), "");
  EXPECT_EQ(book.Entries.Cursor, -1);
  ASSERT_EQ(Anchors().size(), 2u);
  EXPECT_EQ(Anchors()[1].Name, "end");
  EXPECT_EQ(Anchors()[1].Page, 2);
  EXPECT_EQ(FindAnchor("end"), 1);
  // Anchor names are compared with their case, and -1 means not found.
  EXPECT_EQ(FindAnchor("End"), -1);
  EXPECT_EQ(StyleCount(), 6); // five presets and one book style
  EXPECT_EQ(StyleAt(5).Font.Name(), "Arial");
  EXPECT_EQ(book.Current, 0);

  // Pages load on demand and unload when left.
  TPage &first = book.CurrentPage();
  EXPECT_EQ(first.Unloaded, 0);
  ASSERT_EQ(first.Lines.size(), 1u);
  // Six items fit the six characters of a fixture page text such as "page 1".
  EXPECT_EQ(first.Lines[0]->Items.size(), 6u);
  // Leaving the page drops its lines but keeps the page object, so the reference taken above still
  // refers to it, now without content.
  book.Next();
  EXPECT_EQ(book.Pages[0]->Unloaded, 1);
  EXPECT_TRUE(book.Pages[0]->Lines.empty());
  EXPECT_EQ(book.CurrentPage().Lines[0]->Items.size(), 6u);
}

TEST(Loading, SecondLoadReplacesTables) {
  TBook a;
  TBookContent first = fixture::SmallBook(2);
  first.Styles.push_back(fixture::CharacterStyle("Times", 9, 0));
  LoadBookFrom(a, Stream(WriteBook(first)));
  // Five presets, the fixture's own style and the one added here make seven. The second book must
  // bring the count back to six, not raise it to eight.
  EXPECT_EQ(StyleCount(), 7);
  TBookContent second = fixture::SmallBook(4);
  second.Anchors.clear();
  // Entry 0 is the locale entry. Its key "x_ok" is found under the short key "ok".
  second.Entries[0].second = EncodeLocale({"x_ok"}, {"Fine"});
  TBook b;
  LoadBookFrom(b, Stream(WriteBook(second)));
  EXPECT_EQ(StyleCount(), 6);
  EXPECT_TRUE(Anchors().empty());
  EXPECT_EQ(Translate("ok"), "Fine");
  EXPECT_EQ(b.PageCount(), 4);
}

// The "codepage" entry gives every font of the book its character set; a
// book without it, or with a value no reader knows, keeps the system's
// default set, and the next book starts from the default again.
TEST(Loading, CodePageEntryChoosesTheFontCharacterSet) {
  const std::pair<const char *, int> cases[] = {
      {nullptr, DEFAULT_CHARSET}, {"1251", 204}, {"1250", 238}, {"1252", 0},      {"1253", 161},
      {"1254", 162},              {"1255", 177}, {"1256", 178}, {"1257", 186},    {"1258", 163},
      {"65001", DEFAULT_CHARSET}, {"", DEFAULT_CHARSET},        {"cp1251", DEFAULT_CHARSET},
      {"1249", DEFAULT_CHARSET},  {" 1251", DEFAULT_CHARSET},
  };
  for (auto [value, charset] : cases) {
    TBookContent content = fixture::SmallBook(1);
    // A null value means no entry at all, which is a different case from an entry with an empty
    // value.
    if (value) content.Entries.push_back({"codepage", value});
    TBook book;
    SetFontCharset(204); // what a book loaded before left
    LoadBookFrom(book, Stream(WriteBook(content)));
    EXPECT_EQ(FontCharset(), charset) << (value ? value : "(no entry)");
    TStyleFont font;
    font.SetName("Arial");
    // Checks that the chosen set also reaches the logical font that text is drawn with, not just
    // the stored setting.
    EXPECT_EQ(LogicalFont(font).lfCharSet, charset);
  }
  // The character set outlives the book, so it is put back for the tests that follow.
  SetFontCharset(DEFAULT_CHARSET);
}

TEST(Loading, DuplicateStylesAndEntries) {
  TBookContent content = fixture::SmallBook(1);
  content.Styles.push_back(content.Styles.back()); // equal record: nothing added
  content.Entries.push_back({"anix", "99"});      // the first row wins
  TBook book;
  LoadBookFrom(book, Stream(WriteBook(content)));
  EXPECT_EQ(StyleCount(), 6);
  EXPECT_EQ(ValueOf(book.Entries, "anix"), "5");
}

TEST(Loading, OnlyTheReservedRecord) {
  TBookContent content = fixture::SmallBook(0);
  content.Anchors.clear();
  TBook book;
  LoadBookFrom(book, Stream(WriteBook(content)));
  EXPECT_EQ(book.PageCount(), 0);
  book.GoTo(3); // nothing to go to: no callback, no error
  book.Next();
  EXPECT_EQ(book.Current, 0);
  // With no pages, asking for the current page is an error, whereas NextPage answers with null.
  EXPECT_THROW(book.CurrentPage(), ERangeError);
  EXPECT_EQ(book.NextPage(), nullptr);
}

// Damage of every kind ends loading with one of the program's errors.
TEST(Loading, DamagedContainers) {
  const std::string good = WriteBook(fixture::SmallBook(3));
  // Changes the content before writing, so the lengths and offsets around the damage are
  // consistent. patchInt instead overwrites four bytes of the finished book and leaves its size
  // unchanged.
  auto with = [&](auto change) {
    TBookContent c = fixture::SmallBook(3);
    change(c);
    return WriteBook(c);
  };
  auto patchInt = [&](size_t at, int32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  // Offsets of the blocks, as the writer lays them out.
  size_t entries = 1603;
  // A block is a four-byte packed length and then that many bytes, so the next block starts at
  // start + 4 + length. The page table is different: a plain count followed by the offsets.
  size_t images = entries + 4 + static_cast<size_t>(IntAt(good, entries));
  size_t anchors = images + 4 + static_cast<size_t>(IntAt(good, images));
  size_t pageTable = anchors + 4 + static_cast<size_t>(IntAt(good, anchors));

  // Blocks replaced by hand-made contents; later offsets then shift, but the
  // damaged block fails first.
  auto replaceImages = [&](const std::string &content) {
    // Keeps the bytes before the image block, packs the new contents properly, and continues with
    // the old anchor block. Unpacking therefore succeeds and the parser of the contents has to
    // find the damage.
    std::string s = good.substr(0, images);
    AppendBlock(s, content);
    return s + good.substr(anchors);
  };
  auto replaceAnchors = [&](const std::string &content) {
    std::string s = good.substr(0, anchors);
    AppendBlock(s, content);
    return s + good.substr(pageTable);
  };
  auto replaceStyles = [&](const std::string &content) {
    TBookContent b = fixture::SmallBook(3);
    b.Styles.clear();
    std::string full = WriteBook(b);
    std::string emptyBlock;
    // The style block is the last in the container. Without styles it holds only a zero count, so
    // its packed bytes are known and can be cut from the end before the damaged block is added.
    AppendBlock(emptyBlock, std::string(4, '\0'));
    EXPECT_EQ(full.substr(full.size() - emptyBlock.size()), emptyBlock);
    std::string s = full.substr(0, full.size() - emptyBlock.size());
    AppendBlock(s, content);
    return s;
  };
  // Builds unpacked block contents from integers and a tail. For example, ints({1, 1}, "a") is
  // nine bytes: one anchor, a name of length 1 and the name, with the page number missing.
  auto ints = [](std::initializer_list<int32_t> values, const std::string &tail = "") {
    std::string s;
    for (int32_t v : values) AppendInt(s, v);
    return s + tail;
  };

  struct Case {
    const char *Name;
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 1603)},
      {"missing locale", with([](TBookContent &c) { c.Entries.erase(c.Entries.begin()); })},
      {"empty locale", with([](TBookContent &c) { c.Entries[0].second.clear(); })},
      {"locale not bzip2", with([](TBookContent &c) { c.Entries[0].second = "plain text"; })},
      {"entry table past end", patchInt(entries, 0x7FFFFFF0)},
      {"negative entry table", patchInt(entries, -4)},
      {"image block past end", patchInt(images, 0x7FFFFFF0)},
      {"image block zero", patchInt(images, 0)},
      {"corrupt image block", [&] {
         std::string s = good;
         // Skips the four length bytes and changes one byte inside the packed stream, so the
         // length stays valid.
         s[images + 4 + 20] ^= 0x5A;
         return s;
       }()},
      {"absurd image count", replaceImages(ints({0x0FFFFFFF}))},
      {"negative image count", replaceImages(ints({-1}))},
      {"image record cut", replaceImages(ints({1, 0}))},
      {"empty image block", replaceImages("")},
      {"anchor name past block", replaceAnchors(ints({1, 1000}, "aaa") + ints({0}))},
      {"absurd anchor count", replaceAnchors(ints({0x20000000}))},
      {"negative anchor count", replaceAnchors(ints({-3}))},
      {"anchor page cut", replaceAnchors(ints({1, 1}, "a"))},
      {"page count zero", patchInt(pageTable, 0)},
      {"page count absurd", patchInt(pageTable, 0x3FFFFFFF)},
      {"page count negative", patchInt(pageTable, -1)},
      {"reserved offset past end", patchInt(pageTable + 4 + 3 * 4, 0x7FFFFF00)},
      {"reserved offset negative", patchInt(pageTable + 4 + 3 * 4, -8)},
      {"reserved payload overflow", [&] {
         std::string s = good;
         // Three pages and the reserved record make four offsets, the reserved one at index 3. Its
         // record has one byte before the payload length, hence off + 1 below.
         int32_t off = IntAt(s, pageTable + 4 + 3 * 4);
         // Positive, but added to the record's position it exceeds the int32_t range, so a bounds
         // check by plain addition would wrap.
         int32_t big = 0x7FFFFFF0;
         std::memcpy(s.data() + off + 1, &big, 4);
         return s;
       }()},
      {"reserved payload negative", [&] {
         std::string s = good;
         int32_t off = IntAt(s, pageTable + 4 + 3 * 4);
         int32_t neg = -5;
         std::memcpy(s.data() + off + 1, &neg, 4);
         return s;
       }()},
      {"style block truncated", good.substr(0, good.size() - 8)},
      {"absurd style count", replaceStyles(ints({0x7F000000}))},
      {"negative style count", replaceStyles(ints({-2}))},
      {"style record cut", with([](TBookContent &c) { c.Styles.back().resize(c.Styles.back().size() - 3); })},
      {"style name past block", replaceStyles(ints({1, 5000}, "Arial"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TBook book;
    EXPECT_THROW(LoadBookFrom(book, Stream(c.Bytes)), EQuorlin);
  }
}

TEST(Loading, EveryTruncationFailsCleanly) {
  const std::string good = WriteBook(fixture::SmallBook(2));
  // Stops one byte short of the full size, because the whole book loads. Even the loss of the last
  // byte must be noticed.
  for (size_t n = 0; n < good.size(); n++) {
    TBook book;
    EXPECT_THROW(LoadBookFrom(book, Stream(good.substr(0, n))), EQuorlin) << "cut at " << n;
  }
}

TEST(Loading, EmptyAnchorBlock) {
  TBookContent c = fixture::SmallBook(1);
  c.Anchors.clear();
  std::string bytes = WriteBook(c);
  TBook book;
  // Puts an entry in the shared list directly, so the test fails if an empty block leaves the old
  // anchors in place.
  Anchors() = {{"stale", 1}};
  LoadBookFrom(book, Stream(bytes));
  EXPECT_TRUE(Anchors().empty());
}

} // namespace
