// The text of a page: reading order, paragraphs, added hyphens, the rule for
// books without marks, folding for the search, and the boxes of characters
// against what page drawing puts on the surface at 1 x and 2 x.
#include "base/codepages.h"
#include "base/errors.h"
#include "render/drawing.h"
#include "render/pagetext.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

using namespace renderfixture;

namespace {

std::u32string U(const char *utf8) { return Utf8ToText(utf8); }

class PageTextTest : public SurfaceTest {
public:
  void SetUp() override {
    SurfaceTest::SetUp();
    Body = AddStyle(CharStyle(12));
    Rules.CodePage = 1252;
  }
  // A line of text in the body style: '|' stands for the hyphen mark (code 150)
  // and '#' for the paragraph mark (style 0, code 13).
  void Line(const std::string &bytes, uint8_t alignment = AlignLeft, int32_t indent = 0, int32_t descent = 4) {
    TTextLine l;
    l.Ascent = 12, l.Descent = descent, l.Height = 12 + descent, l.LeftIndent = indent, l.Alignment = alignment;
    l.First = static_cast<uint32_t>(Lines.Items.size());
    for (char c : bytes) {
      if (c == '|') Lines.Items.push_back({CodeInvisible, static_cast<uint16_t>(Body)});
      else if (c == '#') Lines.Items.push_back({ControlEnd, PresetControl});
      else Lines.Items.push_back({static_cast<uint8_t>(c), static_cast<uint16_t>(Body)});
    }
    l.Count = static_cast<uint32_t>(Lines.Items.size()) - l.First;
    Lines.Lines.push_back(l);
  }
  std::string Text() { return PageText(Lines, Rules).Utf8(); }

  int32_t Body = 0;
  TTextLines Lines;
  TTextRules Rules;
};

TEST_F(PageTextTest, MarkedBookJoinsLinesAndDropsAddedHyphens) {
  Rules.Marked = true;
  Line("The quick brown fox jum-|", AlignJustify);
  Line("ped over the well-", AlignJustify);
  Line("known lazy dog.#");
  Line("A new paragraph #");
  Line("ends here \x97");
  Line("and runs on");
  const TPageText t = PageText(Lines, Rules);
  EXPECT_EQ(t.Utf8(), "The quick brown fox jumped over the well-known lazy dog.\n\nA new paragraph\n\nends here —and runs on");
  EXPECT_TRUE(t.RunsOn);
  EXPECT_FALSE(t.EndsHyphen);
  ASSERT_EQ(t.Text.size(), t.Source.size());
  // The joining space is the text's own; the letters come from their items.
  const size_t space = t.Utf8().find("fox ") + 3;
  EXPECT_EQ(t.Source[space].Item, 19);
  const size_t joinAt = U("The quick brown fox jumped over").find(U"ped");
  EXPECT_EQ(t.Source[joinAt].Line, 1);
  EXPECT_EQ(t.Source[joinAt].Item, 0);
}

TEST_F(PageTextTest, MarkedPageThatEndsInAnAddedHyphenJoinsTheNextPage) {
  Rules.Marked = true;
  Line("first page ends in a hy-|", AlignJustify);
  TPageText a = PageText(Lines, Rules);
  EXPECT_TRUE(a.RunsOn);
  EXPECT_TRUE(a.EndsHyphen);
  EXPECT_EQ(a.Utf8(), "first page ends in a hy-"); // alone, the page shows its hyphen
  Lines = {};
  Line("phen and goes on.#");
  Line("Next.#");
  const TPageText b = PageText(Lines, Rules);
  JoinPageText(a, b, 100);
  EXPECT_EQ(a.Utf8(), "first page ends in a hyphen and goes on.\n\nNext.");
  EXPECT_EQ(a.Source.back().Line, 101);
  EXPECT_FALSE(a.RunsOn);
  // A page that does not run on is a paragraph of its own.
  TPageText c = PageText(Lines, Rules);
  JoinPageText(c, b);
  EXPECT_EQ(c.Utf8(), "phen and goes on.\n\nNext.\n\nphen and goes on.\n\nNext.");
}

TEST_F(PageTextTest, UnmarkedBookFollowsTheStatedRule) {
  struct Case {
    const char *Name;
    std::function<void(PageTextTest &)> Lines;
    const char *Expected;
  };
  const Case cases[] = {
      {"a justified paragraph ends at its left-aligned line",
       [](PageTextTest &t) {
         t.Line("one two three", AlignJustify);
         t.Line("four.");
         t.Line("five six", AlignJustify);
         t.Line("seven.");
       },
       "one two three four.\n\nfive six seven."},
      {"a first-line indent starts a paragraph",
       [](PageTextTest &t) {
         t.Line("one two", AlignLeft, 20);
         t.Line("three");
         t.Line("four", AlignLeft, 20);
         t.Line("five");
       },
       "one two three\n\nfour five"},
      {"a wider gap starts a paragraph",
       [](PageTextTest &t) {
         t.Line("one");
         t.Line("two");
         t.Line("three", AlignLeft, 0, 14);
         t.Line("four");
         t.Line("five");
       },
       "one two three\n\nfour five"},
      {"centred heading, then the text",
       [](PageTextTest &t) {
         t.Line("Heading", AlignCentre);
         t.Line("text", AlignJustify);
         t.Line("end.");
       },
       "Heading\n\ntext end."},
      {"a hyphen before a lower-case line is the producer's",
       [](PageTextTest &t) {
         t.Line("exam-", AlignJustify);
         t.Line("ple and Anglo-", AlignJustify);
         t.Line("Saxon end.");
       },
       "example and Anglo-Saxon end."},
      {"a soft hyphen at a line end is a break, inside a line nothing",
       [](PageTextTest &t) {
         t.Line("ex\xADtra\xAD", AlignJustify);
         t.Line("ordinary.");
       },
       "extraordinary."},
      {"empty lines and spaces", [](PageTextTest &t) {
         t.Line("  one  ");
         t.Line("");
         t.Line("   ");
         t.Line("two");
       },
       "one\n\ntwo"},
  };
  for (const Case &c : cases) {
    Lines = {};
    c.Lines(*this);
    EXPECT_EQ(Text(), c.Expected) << c.Name;
  }
}

TEST_F(PageTextTest, CodePagesNumberFieldsAndOtherItems) {
  Rules.CodePage = 1251;
  Line("\xC5\xB8\xE6\xE8\xEA ");  // "Еёжик" in 1251
  Anchors().push_back({"a", 123});
  Lines.Items.push_back({0, PresetNumberField});
  Lines.Items.push_back({7, 999});                 // a style the table does not have
  Lines.Items.push_back({0, PresetImgChar});       // a picture
  Lines.Items.push_back({5, PresetNumberField});   // an anchor the list does not have
  Lines.Lines.back().Count += 4;
  const TPageText t = PageText(Lines, Rules);
  EXPECT_EQ(t.Utf8(), "Еёжик 123");
}

TEST_F(PageTextTest, DrawnLinesOnly) {
  Line("one");
  Line("two");
  Line("three");
  EXPECT_EQ(DrawnLineCount(Lines, 10, 10 + 16 * 2), 2);
  EXPECT_EQ(PageText(Lines, Rules, 2).Utf8(), "one two");
  EXPECT_EQ(DrawnLineCount(Lines, 10, 9), 0);
}

TEST_F(PageTextTest, FoldingDropsCaseAndAccentsAndJoinsSpaces) {
  struct Case {
    const char *Text, *Query;
    size_t Hits;
  } cases[] = {
      {"Café CAFE cafe", "café", 3},
      {"Straße STRASSE", "strasse", 2},
      {"Straße", "STRAßE", 1},
      {"Müller MULLER", "muller", 2},
      {"Ёжик ежик ЕЖИК", "ёжик", 3},
      {"Œuvre œuvre", "oeuvre", 2},
      {"Ελλάδα ΕΛΛΑΔΑ", "ελλαδα", 2},
      {"over  the\n\nlazy", "over the lazy", 1},
      {"it’s", "it's", 1},
      {"word", "", 0},
      {"word", "   ", 0},
      {"aaaa", "aa", 2}, // hits do not overlap
  };
  for (const Case &c : cases) {
    TFoldedText folded;
    FoldText(U(c.Text), folded);
    EXPECT_EQ(FindInText(folded, FoldQuery(U(c.Query))).size(), c.Hits) << c.Text << " / " << c.Query;
  }
  // A hit covers its source characters, ß and all.
  TFoldedText folded;
  FoldText(U("x Straße y"), folded);
  const auto hits = FindInText(folded, FoldQuery(U("strasse")));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Start, 2u);
  EXPECT_EQ(hits[0].Length, 6u);
}

TEST_F(PageTextTest, LongQueriesMatchAsShortOnes) {
  std::u32string text;
  for (int i = 0; i < 2000; i++) text += U"lorem ipsum dolor sit amet ";
  TFoldedText folded;
  FoldText(text, folded);
  const std::u32string query = FoldQuery(text.substr(27, 27 * 3 - 1)); // 80 characters, past the short search
  const auto hits = FindInText(folded, query);
  EXPECT_EQ(hits.size(), 666u);
  EXPECT_EQ(hits[0].Start, 0u);
  EXPECT_EQ(FindInText(folded, query, 5).size(), 5u);
}

TEST_F(PageTextTest, HostilePagesAndQueriesStayBounded) {
  // A page of 100 000 characters and a query of 10 000 that almost matches everywhere.
  Line(std::string(100000, 'a'));
  const auto start = std::chrono::steady_clock::now();
  const TPageText t = PageText(Lines, Rules);
  TFoldedText folded;
  FoldText(t.Text, folded);
  std::u32string query(10000, U'a');
  query.back() = U'b';
  EXPECT_TRUE(FindInText(folded, query).empty());
  EXPECT_EQ(FindInText(folded, std::u32string(10000, U'a')).size(), 10u);
  // Not a timing test: a quadratic search would take minutes here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  // Records that lie about their counts are refused before anything is reserved.
  std::string record(6, '\0');
  record[2] = record[3] = record[4] = record[5] = '\xFF';
  TTextLines lines;
  EXPECT_THROW(DecodeTextLines(record, lines), ERangeError);
  EXPECT_THROW(DecodeTextLines(std::string(3, '\0'), lines), ERangeError);
  std::string oneLine(6 + 29, '\0');
  oneLine[2] = 1;
  oneLine[6 + 25] = '\x7F', oneLine[6 + 26] = '\x7F', oneLine[6 + 27] = '\x7F', oneLine[6 + 28] = '\x7F';
  EXPECT_THROW(DecodeTextLines(oneLine, lines), ERangeError);
  oneLine[6 + 25] = 1, oneLine[6 + 26] = oneLine[6 + 27] = oneLine[6 + 28] = 0;
  oneLine += std::string("A\0\x05\0", 4);
  DecodeTextLines(oneLine, lines);
  ASSERT_EQ(lines.Lines.size(), 1u);
  ASSERT_EQ(lines.Items.size(), 1u);
  EXPECT_EQ(lines.Items[0].Code, 'A');
  EXPECT_EQ(lines.Items[0].Style, 5);
  // Bad UTF-8 in a query reads as replacement characters.
  EXPECT_EQ(Utf8ToText("a\xC3"), U"a\uFFFD");
  EXPECT_EQ(Utf8ToText("\xE0\x80\x80z"), U"\uFFFD\uFFFD\uFFFDz");
  EXPECT_EQ(Utf8ToText("ё€😀"), U"ё€😀");
}

// Boxes against a render: every pixel of ink lies in a character's box, and
// every letter's box holds ink.
class PageTextBoxTest : public PageTextTest, public ::testing::WithParamInterface<double> {};

TEST_P(PageTextBoxTest, BoxesHoldTheInkOfTheirGlyphs) {
  const double scale = GetParam();
  Surface = std::make_unique<TSurface>(400, 300);
  if (scale != 1.0) Surface->SetScale(scale);
  Surface->Target().FillAll(0x00FFFFFF);
  SetActiveSurface(Surface.get());
  TPage page;
  auto line = [&](const std::string &s, uint8_t alignment) {
    auto l = std::make_unique<TLine>(alignment);
    for (char c : s) l->Items.push_back(std::make_unique<TViewItem>(static_cast<uint8_t>(c), Body));
    l->Ascent = StyleAt(Body).MeasuredAscent();
    l->Descent = StyleAt(Body).MeasuredDescent() + 3;
    l->Height = l->Ascent + l->Descent;
    page.Lines.push_back(std::move(l));
  };
  line("Justified lines widen their spaces a bit", AlignJustify);
  line("centred text", AlignCentre);
  line("right", AlignRight);
  line("Wide WWW mmm lll iii", AlignLeft);
  page.Lines[3]->LeftIndent = 17;
  TTextLines lines;
  TextLinesOf(page, lines);
  const TPageText text = PageText(lines, Rules);
  DrawPage(20, 10, &page, 0, 0, 360);
  const std::vector<TTextBox> boxes = PageTextBoxes(page, text, 20, 10, 360);
  ASSERT_EQ(boxes.size(), text.Text.size());

  const TXif &target = Surface->Target();
  auto toTarget = [&](int32_t v) { return static_cast<int32_t>(std::lround(v * scale)); };
  // Glyphs may overhang their advance by a pixel or two (italic-free Arial
  // hardly does); the box is the cell drawing gives the character.
  const int slack = static_cast<int>(std::ceil(scale)) + 1;
  std::vector<bool> covered(size_t(target.Width) * target.Height, false);
  for (size_t c = 0; c < boxes.size(); c++) {
    const TTextBox &b = boxes[c];
    if (b.Empty()) continue;
    const int32_t l = toTarget(b.Left), t = toTarget(b.Top), r = toTarget(b.Right), btm = toTarget(b.Bottom);
    int ink = 0;
    for (int32_t y = std::max(0, t - slack); y < std::min(target.Height, btm + slack); y++)
      for (int32_t x = std::max(0, l - slack); x < std::min(target.Width, r + slack); x++) {
        covered[size_t(y) * target.Width + x] = true;
        if (y >= t && y < btm && x >= l && x < r) ink += (target.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
      }
    if (text.Text[c] != U' ') {
      EXPECT_GT(ink, 0) << "no ink in the box of character " << c << " at scale " << scale;
    }
  }
  int stray = 0;
  for (int32_t y = 0; y < target.Height; y++)
    for (int32_t x = 0; x < target.Width; x++)
      if ((target.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF && !covered[size_t(y) * target.Width + x]) stray++;
  EXPECT_EQ(stray, 0) << "ink outside every box at scale " << scale;
  // The justified line reaches the column's right edge.
  const size_t lastOfFirst = text.Utf8().find("\n\ncentred") - 1;
  EXPECT_EQ(boxes[lastOfFirst].Right, 20 + 360);
  // Boxes run left to right without gaps within a line.
  for (size_t c = 1; c < lastOfFirst; c++) EXPECT_EQ(boxes[c].Left, boxes[c - 1].Right) << c;
}

INSTANTIATE_TEST_SUITE_P(Scales, PageTextBoxTest, ::testing::Values(1.0, 2.0));

} // namespace
