// quorlin-book build, end to end: books built from sources are read back
// through the reader's own loader and measured with the reader's own code.
#include "base/codepages.h"
#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "bookdata/localetexts.h"
#include "bookdata/myclasses.h"
#include "bookdata/outline.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/imageclass.h"
#include "render/paraclasses.h"
#include "render/surfaces.h"
#include "built_book.h"
#include "bookdata/outline.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace testsupport;
using namespace builtbook;

namespace {

// A letter of the 1252 or 1251 code page (both have their letters from 0xC0).
bool IsAlpha(unsigned char c) { return std::isalpha(c) || c >= 0xC0; }

// Gives each test a temporary folder and one output path. A test writes a source folder or takes a
// ready one, runs Build on it, opens the result with TOpenBook and then asks the reader's own
// functions about it. Anchors(), StyleAt(), ImageAt() and FontCharset() take no book argument, so
// they are asked only after the book is open, and Translate() only after LoadTexts() has been
// given that book's locale entry. Tests of faults stop at the exit code and the messages.
class BuildBookTest : public ::testing::Test {
protected:
  // gtest makes a new fixture object for each test, so no files carry over from one test to the
  // next. The folder goes after the test body has ended, when the TOpenBook objects local to it
  // are already destroyed.
  TempDir Dir;
  // The path is the same for the whole test, so a second Build in one test writes to the place of
  // the first.
  std::string Out() { return Dir.File("book.bin"); }
};

// Follows one small book through its parts: header, lines, anchors, page references, interface
// texts, page turn and digit pictures. ASSERT is used where later steps would make no sense
// without the result, EXPECT elsewhere.
TEST_F(BuildBookTest, SmallBookReadsBackThroughTheLoader) {
  std::string out, err;
  ASSERT_EQ(Build(DataDir() + "/books/basic", Out(), &out, &err), 0) << err;
  TOpenBook b(Out());
  const TBookHeader &h = b.Book.Header;
  EXPECT_EQ(h.TitleText(), "Basic Test Book");
  EXPECT_EQ(h.AuthorText(), "Test Author");
  EXPECT_EQ(h.PublisherText(), "Test Press");
  // The unary plus passes gtest a plain promoted value, not a reference to the header field
  // itself.
  EXPECT_EQ(+h.ViewWidth, 864);
  EXPECT_EQ(+h.ViewHeight, 550);
  EXPECT_EQ(h.ColumnWidth(), 372);
  EXPECT_TRUE(h.IsTwoPage());
  EXPECT_EQ(+h.FirstSpreadPage, 1);
  EXPECT_EQ(+h.CoverImage, -1);
  // 432 is half of the view width of 864.
  EXPECT_EQ(+h.Reserved400, 432);
  ExpectEveryLineFits(b);

  // Page 0 is the title page (no cover picture), the contents follow.
  EXPECT_EQ(LineText(*b.Page(0).Lines[0]), "Basic Test Book");
  // Anchors: headings by slug or {#id}; each marks the page with its heading.
  std::map<std::string, int32_t> anchors;
  for (auto &a : Anchors()) anchors[a.Name] = a.Page;
  // These stop the test before the lookups below, because operator[] on a map would quietly insert
  // page 0 for a name that is not there.
  ASSERT_TRUE(anchors.count("first"));
  ASSERT_TRUE(anchors.count("second-chapter"));
  ASSERT_TRUE(anchors.count("a-section"));
  bool found = false;
  for (auto &l : b.Page(anchors["second-chapter"]).Lines) found |= LineText(*l) == "Second Chapter";
  EXPECT_TRUE(found);
  EXPECT_GT(anchors["second-chapter"], anchors["first"]);

  // The reference in running text shows the page as digits, linked.
  bool digits = false;
  for (int32_t p = 0; p < b.Book.PageCount(); ++p) {
    std::string text;
    // A space is put between lines so that the phrase is found even where it wraps. The comma in
    // the searched text closes the number: page 1 would not match "on page 12,".
    for (auto &l : b.Page(p).Lines) text += LineText(*l) + " ";
    digits |= text.find("on page " + std::to_string(anchors["second-chapter"]) + ",") != std::string::npos;
  }
  EXPECT_TRUE(digits);

  // Interface texts: every name the reader asks for.
  LoadTexts(b.Entry("locale"));
  EXPECT_EQ(Translate("Ok"), "Ok");
  // Both spellings of the name have to lead to the same caption.
  EXPECT_EQ(Translate("OK"), "Ok");
  EXPECT_EQ(Translate("Information"), "Information");
  EXPECT_EQ(Translate("Publisher"), "Publisher");
  EXPECT_EQ(Translate("About"), "About");
  EXPECT_EQ(Translate("TheEnd"), "THE END");
  EXPECT_EQ(Translate("Congratulations2"), "Congratulations!");
  // The longer message must hold at least one line break, stored as CR LF. The test of the
  // translated texts splits messages at the same pair.
  EXPECT_NE(Translate("Congratulations").find("\r\n"), std::string::npos);
  EXPECT_EQ(Translate("Continue"), "Continue");
  EXPECT_EQ(Translate("PrintingDocumentTitle"), "Basic Test Book");
  EXPECT_FALSE(Translate("PrintingCompleted").empty());
  EXPECT_EQ(Translate("PrintingFailed"), "Printing failed.");
  EXPECT_EQ(Translate("LinkNotOpened"), "The reader does not open this link:");
  EXPECT_EQ(Translate("PrintedToFile"), "The book was printed to the file:");
  // The second argument names a group of texts. The value lists both button captions in capitals,
  // each closed by a colon: "Ok" and "Continue" give "OK:CONTINUE:".
  EXPECT_EQ(Translate("Enter", "WasPresses"), "OK:CONTINUE:");

  // The page turn.
  EXPECT_EQ(b.Entry("pageturn_animation"), "True");
  ttable anime;
  ParseSettings(b.Entry("anime"), anime);
  // Frames count from 0, so the last of 32 is frame 31. A key is frame, dot, point: "0.0" is the
  // fixed point at the spine and "31.1" the far end of the leaf once it lies on the left page.
  EXPECT_EQ(ValueOf(anime, "framecount"), "32");
  EXPECT_EQ(ValueOf(anime, "0.0"), "440,100");
  EXPECT_EQ(ValueOf(anime, "31.1"), "100,100");
  EXPECT_EQ(b.Entry("anix"), "0");

  // Digit pictures for the footer: ten image-characters with the key colour
  // around the digit.
  ASSERT_GE(ImageCount(), +h.DigitBase + 10);
  // DigitBase is the picture index of the digit 0, and the other nine follow it, which is why ten
  // pictures are required from there on.
  TImageItem &zero = ImageAt(h.DigitBase);
  EXPECT_GT(zero.PictureWidth(), 3);
  // The corner pixel must be background, and the loop then needs one pixel of another colour, so
  // neither an empty picture nor one without its key colour around the digit passes.
  EXPECT_EQ(zero.Picture->PixelAt(0, 0), h.KeyColorPixel());
  bool ink = false;
  for (int32_t y = 0; y < zero.PictureHeight(); ++y)
    for (int32_t x = 0; x < zero.PictureWidth(); ++x) ink |= zero.Picture->PixelAt(x, y) != h.KeyColorPixel();
  EXPECT_TRUE(ink);
}

// The contents' numbers are number fields whose digits end at the column's edge.
TEST_F(BuildBookTest, ContentsNumbersStandFlushRight) {
  ASSERT_EQ(Build(DataDir() + "/books/basic", Out()), 0);
  TOpenBook b(Out());
  const int32_t column = b.Book.Header.ColumnWidth();
  int fields = 0;
  for (int32_t p = 0; p < b.Book.PageCount(); ++p) {
    TPage &page = b.Page(p);
    for (size_t n = 0; n < page.Lines.size(); ++n) {
      TLine &line = *page.Lines[n];
      // A number field's line holds exactly one item before its end mark, and that item has the
      // number field preset. Other lines are passed over, and the total at the end guards against
      // finding none.
      if (ItemsBeforeMark(line) != 1 || line.Items[0]->Style != PresetNumberField) continue;
      ++fields;
      // n is unsigned, so n - 1 on the first line would wrap round to a huge index.
      ASSERT_GT(n, 0u);
      TLine &title = *page.Lines[n - 1];
      // The title's line takes no height: both share one baseline.
      EXPECT_EQ(title.Height + line.Ascent, title.Ascent);
      EXPECT_EQ(line.Alignment, AlignRight);
      // The item's code is an index into the anchors, not a digit. The page number to show comes
      // from that anchor, and its count of digits decides the indent.
      int32_t pageShown = Anchors()[line.Items[0]->Code].Page;
      int32_t digits = static_cast<int32_t>(std::to_string(pageShown).size());
      // The field is four digits wide. For a field 28 wide one digit is 7, so a one-digit page
      // needs an indent of 21: 21 + 372 - 28 + 7 = 372, the column's right edge.
      int32_t digit = line.Width / 4;
      EXPECT_EQ(line.LeftIndent + column - line.Width + digits * digit, column);
      EXPECT_EQ(LinkOf(*line.Items[0]), "#" + Anchors()[line.Items[0]->Code].Name);
      // The title must be a link too, not only the number beside it.
      EXPECT_FALSE(StyleAt(title.Items[0]->Style).Link.empty());
    }
  }
  EXPECT_EQ(fields, 3); // First Chapter, A Section, Second Chapter: the headings after the list's place
}

// Checks rules of good setting on a book of at least 40 pages, where page breaks fall in many
// different places. The paragraph's role is not stored with a line, so the checks below read it
// from alignment, indent and font.
TEST_F(BuildBookTest, SampleBook) {
  std::string out, err;
  ASSERT_EQ(Build(SourceDir() + "/examples/sample", Out(), &out, &err), 0) << err;
  TOpenBook b(Out());
  const TBookHeader &h = b.Book.Header;
  EXPECT_GE(b.Book.PageCount(), 40);
  EXPECT_GE(+h.CoverImage, 0);
  EXPECT_GE(+h.BackgroundImage, 0);
  EXPECT_TRUE(h.IsTwoPage());
  EXPECT_EQ(+h.FirstSpreadPage, 1);
  EXPECT_EQ(b.Page(0).Lines.size(), 0u); // the cover page shows its picture only
  EXPECT_EQ(b.Entry("pageturn_animation"), "True");
  // Both stored picture forms.
  EXPECT_NE(out.find("in HWL form"), std::string::npos);
  // The search before this one would also be satisfied by a count of zero, so that case is ruled
  // out separately.
  EXPECT_EQ(out.find("(0 in HWL form)"), std::string::npos);
  ExpectEveryLineFits(b);

  // An outside link, links to anchors, and contents numbers on page 1.
  bool outside = false, inside = false;
  // A link belongs to a style, not to a character, so going through the style table finds the
  // links without reading the pages. rfind with position 0 tests for a prefix.
  for (int32_t i = 0; i < StyleCount(); ++i) {
    outside |= StyleAt(i).Link.rfind("https://", 0) == 0;
    inside |= StyleAt(i).Link.rfind("#", 0) == 0;
  }
  EXPECT_TRUE(outside);
  EXPECT_TRUE(inside);
  int fields = 0;
  // Each comparison adds 1 or 0, which makes the sum the number of contents entries on page 1.
  for (auto &l : b.Page(1).Lines)
    for (auto &it : l->Items) fields += it->Style == PresetNumberField;
  EXPECT_GE(fields, 10);

  // A heading never ends a page: it stays with what follows.
  for (int32_t p = 1; p < b.Book.PageCount(); ++p) {
    TPage &page = b.Page(p);
    // The code below looks at the first item of the last line, so pages without lines and lines
    // without items have to be left out first.
    if (page.Lines.empty() || page.Lines.back()->Items.empty()) continue;
    const TStyle &st = StyleAt(page.Lines.back()->Items[0]->Style);
    // A heading is known by its look: bold, at least 12 in size and centred. The kind is tested
    // first because only a character style is judged by its font here.
    EXPECT_FALSE(st.Kind == skCharacter && (st.Font.Flags & ffBold) && st.Font.Size >= 12 &&
                 page.Lines.back()->Alignment == AlignCentre)
        << "heading at the foot of page " << p << ": " << LineText(*page.Lines.back());
  }

  // Widows and orphans: no page ends on the first line of a paragraph that
  // goes on, and none starts with the last line of one that began before.
  for (int32_t p = 2; p < b.Book.PageCount(); ++p) {
    // Starts at 2 so that the previous page is at least page 1, which leaves the cover out of the
    // comparison.
    TPage &prev = b.Page(p - 1), &page = b.Page(p);
    if (prev.Lines.empty() || page.Lines.empty()) continue;
    TLine &last = *prev.Lines.back(), &first = *page.Lines.front();
    // The first line of a paragraph is indented, and a justified line is one that the paragraph
    // continues after. Both together at the foot of a page mean that the opening line stands
    // alone.
    EXPECT_FALSE(last.Alignment == AlignJustify && last.LeftIndent > 0) << "orphan at the foot of page " << p - 1;
    bool continues = last.Alignment == AlignJustify;
    // The closing line of a paragraph is set left without an indent. It is alone at the head of
    // the page when nothing follows it, or when the next line opens a new paragraph or is not
    // justified text. It counts as a widow only if the previous page ended in the middle of a
    // paragraph.
    bool ends = first.Alignment == AlignLeft && first.LeftIndent == 0 &&
                (page.Lines.size() == 1 || page.Lines[1]->LeftIndent > 0 || page.Lines[1]->Alignment != AlignJustify);
    EXPECT_FALSE(continues && ends) << "widow at the head of page " << p;
  }
}

// The book's own file gives some texts, and the rest keep their defaults: "About" is not in
// texts.txt and still comes back as "About".
TEST_F(BuildBookTest, OwnInterfaceTexts) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = T\nlocale = texts.txt\n");
  WriteText(src + "/text.md", "Text.\n");
  // The doubled backslash writes a backslash and an n into the file. The builder turns the pair
  // into a line break, which the reader then gets as CR LF.
  WriteText(src + "/texts.txt", "dlg_Ok = D'accord\nreader_theend = FIN\nreader_congratulations = Bonjour\\nLigne\n");
  ASSERT_EQ(Build(src, Out()), 0);
  TOpenBook b(Out());
  LoadTexts(b.Entry("locale"));
  EXPECT_EQ(Translate("Ok"), "D'accord");
  EXPECT_EQ(Translate("TheEnd"), "FIN");
  EXPECT_EQ(Translate("Congratulations"), "Bonjour\r\nLigne");
  EXPECT_EQ(Translate("About"), "About");
}

// The reader's interface in the book's language, where the builder has it
// and the code page can write it; English otherwise. Every message line fits
// the message window's text area and every caption its button, measured as
// the window draws them (Arial 10 in the book's character set).
TEST_F(BuildBookTest, InterfaceTextsInTheBooksLanguage) {
  const struct {
    const char *Language, *Codepage, *Ok, *Continue, *TheEnd; // the last three in UTF-8
  } cases[] = {
      {"en_US", "1252", "Ok", "Continue", "THE END"},
      {"de", "1252", "OK", "Weiter", "ENDE"},
      {"de_AT", "1252", "OK", "Weiter", "ENDE"},
      {"fr_FR", "1252", "OK", "Continuer", "FIN"},
      {"es", "1252", "Aceptar", "Continuar", "FIN"},
      {"it", "1252", "OK", "Continua", "FINE"},
      {"nl", "1252", "OK", "Doorgaan", "EINDE"},
      {"pt_BR", "1252", "OK", "Continuar", "FIM"},
      {"pl", "1250", "OK", "Dalej", "KONIEC"},
      {"ru", "1251", "\u041E\u041A", "\u0414\u0430\u043B\u0435\u0435", "\u041A\u041E\u041D\u0415\u0426"},
      // The code page lacks the letters, or the builder has no words: English.
      {"ru", "1252", "Ok", "Continue", "THE END"},
      {"pl", "1252", "Ok", "Continue", "THE END"},
      {"sv", "1252", "Ok", "Continue", "THE END"},
  };
  // Zero stands for "not measured yet". The first case is English, so it sets the number of lines
  // that the other languages must match.
  size_t englishLines = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " in " + c.Codepage);
    // Russian and Polish each appear with two code pages, so the folder name carries both values
    // to keep the cases apart.
    std::string src = Dir.File(std::string("src-") + c.Language + "-" + c.Codepage);
    WriteText(src + "/book.txt", std::string("title = T\nlanguage = ") + c.Language + "\ncodepage = " + c.Codepage + "\n");
    WriteText(src + "/text.md", "Text.\n");
    ASSERT_EQ(Build(src, Out()), 0);
    TOpenBook b(Out());
    LoadTexts(b.Entry("locale"));
    const int codepage = std::stoi(c.Codepage);
    // Texts are stored in the book's code page, while the expectations are UTF-8, so they are
    // converted before comparing. The width checks further down need the stored bytes and call
    // Translate directly.
    auto shown = [codepage](const std::string &name, const std::string &group = "") {
      return CodePageToUtf8(codepage, Translate(name, group));
    };
    EXPECT_EQ(shown("Ok"), c.Ok);
    EXPECT_EQ(shown("Continue"), c.Continue);
    EXPECT_EQ(shown("TheEnd"), c.TheEnd);
    // What screen readers say comes in the same language, English where the
    // interface is English.
    const bool english = std::string(c.Ok) == "Ok";
    // Only the first two letters count, so "de_AT" is checked against the same German words as
    // "de".
    const std::string language = std::string(c.Language).substr(0, 2);
    // Compares two truth values, so it works both ways: an English book must say "Next page" and
    // any other must not. The flag rests on letter case, since only the English rows expect "Ok"
    // and the others "OK" or another word.
    EXPECT_EQ(shown("AccessNextPage") == "Next page", english) << shown("AccessNextPage");
    // The reader's placeholders have to survive translation in each language.
    EXPECT_NE(shown("AccessPages").find("%1"), std::string::npos);
    if (language == "en") {
      EXPECT_EQ(shown("AccessPages"), "Pages %1\u2013%2 of %3");
    }
    if (language == "de" && !english) {
      EXPECT_EQ(shown("AccessPages"), "Seiten %1\u2013%2 von %3");
    }
    if (language == "ru" && !english) {
      EXPECT_EQ(shown("AccessPage"), "\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430 %1 \u0438\u0437 %2");
    }
    // Enter, Y and N choose either button by its caption.
    const std::string choices = Translate("Ok") + ":" + Translate("Continue") + ":";
    // The expected value is built from the captions just checked, so German gives "OK:WEITER:" and
    // Spanish "ACEPTAR:CONTINUAR:" for all three keys.
    for (const char *key : {"Enter", "Y", "N"}) EXPECT_EQ(Translate(key, "WasPresses"), ToUpperAscii(choices));

    HDC dc = b.Surface->Dc();
    HGDIOBJ slot = nullptr;
    // The font must be in the device context before anything is measured, as GetTextExtentPoint32A
    // uses whichever font is selected there. It comes after the book is opened because the
    // character set is the book's.
    SelectUiFont(dc, slot, "Arial", 10);
    auto width = [dc](const std::string &text) {
      SIZE e{0, 0};
      // The A form of the call takes bytes and their count, so the text goes in as stored, in the
      // book's code page.
      GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &e);
      return e.cx;
    };
    std::vector<std::string> lines;
    for (const char *name :
         {"Congratulations", "TheEnd", "PrintingCompleted", "PrintingFailed", "LinkNotOpened", "PrintedToFile"}) {
      std::string text = Translate(name);
      ASSERT_FALSE(text.empty()) << name;
      // Splits at CR LF: "A\r\nB" gives "A", then continues at 3 and gives "B". A text without a
      // break gives one line, and the piece after the last break is added before the loop ends.
      for (size_t at = 0;;) {
        size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
      }
    }
    // The limits are 378 - 20 = 358 pixels for a message line and 80 - 4 = 76 for a button
    // caption. The failing line is shown in UTF-8.
    for (const std::string &line : lines) EXPECT_LE(width(line), 378 - 20) << CodePageToUtf8(codepage, line);
    for (const char *name : {"Ok", "Continue"}) EXPECT_LE(width(Translate(name)), 80 - 4) << name;
    if (englishLines == 0) englishLines = lines.size();
    EXPECT_EQ(lines.size(), englishLines) << "the hint keeps its number of lines";
    // dc belongs to the surface of b, so this last use of it has to come before b goes out of
    // scope at the end of the round.
    SelectUiFont(dc, slot, "", 0);
  }
}

// Changes many settings at once and looks for each in the header or entries of the built book.
TEST_F(BuildBookTest, SinglePageBookAndSettings) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt",
            "title = One\ntwo_page = no\nview_width = 480\nview_height = 600\njustify = no\n"
            "pageturn_animation = no\nprint_button = no\nhide_information = yes\nkey_colour = #00FF00\n");
  std::string text;
  // Sixty short paragraphs fill more than the title page, so the loop over alignments at the end
  // has real lines to look at.
  for (int i = 0; i < 60; ++i) text += "Paragraph " + std::to_string(i) + " with a handful of words in it.\n\n";
  WriteText(src + "/text.md", text);
  ASSERT_EQ(Build(src, Out()), 0);
  TOpenBook b(Out());
  const TBookHeader &h = b.Book.Header;
  EXPECT_FALSE(h.IsTwoPage());
  EXPECT_EQ(+h.RightOffset, 30);
  EXPECT_EQ(+h.PrintButton, 0);
  EXPECT_EQ(+h.HideInformation, 1);
  EXPECT_EQ(h.KeyColorPixel(), 0x0000FF00u);
  EXPECT_EQ(b.Entry("pageturn_animation"), "False");
  ExpectEveryLineFits(b);
  // Page 0 holds the title and is left out. On the text pages no line may be justified, since the
  // settings say justify = no.
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) EXPECT_NE(l->Alignment, AlignJustify);
}

// The reader's extras: on by default, each can be switched off, "none" writes
// no entry at all (the plain reader), a wrong word is an error with its line.
TEST_F(BuildBookTest, ReaderFeaturesSetting) {
  struct {
    const char *Setting; // empty: not given
    bool Builds;
    const char *Entry;   // expected entry value; empty: no entry
  } cases[] = {
      {"", true, "find copy goto contents bookmarks fullscreen keys help"},
      {"reader_features = all", true, "find copy goto contents bookmarks fullscreen keys help"},
      {"reader_features = none", true, ""},
      {"reader_features = find, copy", true, "find copy"},
      {"reader_features = all -copy no-help", true, "find goto contents bookmarks fullscreen keys"},
      {"reader_features = find teleport", false, ""},
      {"reader_features = ,", false, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Setting);
    // c is a reference into the array, so the difference of the addresses is the case's index. It
    // gives each case its own source folder.
    std::string src = Dir.File(std::string("features") + std::to_string(&c - cases));
    WriteText(src + "/book.txt", std::string("title = Extras\n\n") + c.Setting + "\n");
    WriteText(src + "/text.md", "# One\n\nSome words.\n");
    std::string err;
    int rc = Build(src, Out(), nullptr, &err);
    // A case that must fail ends here, since there is no new book to open.
    if (!c.Builds) {
      EXPECT_NE(rc, 0);
      EXPECT_NE(err.find("book.txt:3"), std::string::npos) << err;
      EXPECT_NE(err.find("reader feature"), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(rc, 0) << err;
    TOpenBook b(Out());
    // Entry() gives an empty text for a missing entry, so it cannot tell "absent" from "empty".
    // FindRow can: it returns a negative number when there is no such row.
    EXPECT_EQ(FindRow(b.Book.Entries, "reader_features") >= 0, *c.Entry != 0);
    EXPECT_EQ(b.Entry("reader_features"), c.Entry);
    std::string out;
    ASSERT_EQ(RunCommand(Tool() + " info " + Quote(Out()), &out, &err), 0) << err;
    // The info command prints the word "none" where the book has no entry, so the empty
    // expectation is swapped for it.
    EXPECT_NE(out.find(std::string("Extras:       ") + (*c.Entry ? c.Entry : "none")), std::string::npos) << out;
  }
}

// Checks order, level, title and page of the outline, then that it is left out together with the
// contents extra.
TEST_F(BuildBookTest, OutlineEntryHoldsEveryHeadingWithItsPage) {
  std::string src = Dir.File("outline");
  WriteText(src + "/book.txt", "title = Outline\n");
  // The page breaks fix the layout: the first two headings share a page, and the third and fourth
  // each begin a later one. In the file the asterisks of "Deep" are escaped with backslashes, so
  // the title must show them as plain characters.
  std::string md = "# First chapter\n\nWords.\n\n## A section\n\nMore words.\n\n<!-- pagebreak -->\n\n"
                   "### Deep \\*part\\*\n\nText.\n\n<!-- pagebreak -->\n\n# Second chapter\n\nEnd.\n";
  WriteText(src + "/text.md", md);
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  const std::vector<TOutlineEntry> outline = OutlineOf(b.Book.Entries);
  // An assertion, because the lines below index the first four entries.
  ASSERT_EQ(outline.size(), 4u) << b.Entry("outline");
  EXPECT_EQ(outline[0].Title, "First chapter");
  EXPECT_EQ(outline[0].Level, 1);
  EXPECT_EQ(outline[1].Level, 2);
  EXPECT_EQ(outline[2].Level, 3);
  EXPECT_EQ(outline[2].Title, "Deep *part*");
  EXPECT_EQ(outline[3].Title, "Second chapter");
  // Each entry's page is where its heading's anchor lands.
  for (const TOutlineEntry &e : outline) EXPECT_LT(e.Page, b.Book.PageCount());
  EXPECT_EQ(outline[0].Page, outline[1].Page);
  EXPECT_LT(outline[1].Page, outline[2].Page);
  EXPECT_LT(outline[2].Page, outline[3].Page);

  // Without the contents extra the book carries no outline.
  WriteText(src + "/book.txt", "title = Outline\nreader_features = none\n");
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  // The second build wrote to the same path, so the new file is opened through an object of its
  // own while b is still in scope.
  TOpenBook plain(Out());
  EXPECT_LT(FindRow(plain.Book.Entries, "outline"), 0);
}

// Runs the tool itself on a finished book and looks for a few landmarks in its JSON, without tying
// the test to the full output.
TEST_F(BuildBookTest, InfoAndPageCommandsReadTheBook) {
  ASSERT_EQ(Build(DataDir() + "/books/basic", Out()), 0);
  std::string out, err;
  ASSERT_EQ(RunCommand(Tool() + " info " + Quote(Out()) + " --json", &out, &err), 0) << err;
  EXPECT_NE(out.find("\"title\": \"Basic Test Book\""), std::string::npos) << out.substr(0, 300);
  ASSERT_EQ(RunCommand(Tool() + " page " + Quote(Out()) + " 1 --json", &out, &err), 0) << err;
  EXPECT_NE(out.find("\"lines\""), std::string::npos);
}

// What the Markdown extensions store.
TEST_F(BuildBookTest, MarkdownFeaturesLandInTheBook) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = Features\n");
  std::filesystem::copy_file(DataDir() + "/books/basic/pic.png", src + "/pic.png");
  // Each block is one feature and has its own check in the loop below: right-set line, picture in
  // a line, hanging list item, code block, overlong word, page break, and anchor with page
  // reference. Changing a text here means changing the text that is searched for.
  WriteText(src + "/t.md",
            "# Features\n\n"
            "<!-- right -->\nSet to the right.\n\n"
            "Pages 10--12 and a pic ![p](pic.png) in the line.\n\n"
            "- an item long enough to wrap onto a second line under the text of the item and not under its bullet\n\n"
            "```\ncode  line\n```\n\n"
            "Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordthatcannotfit here.\n\n"
            "\\newpage\n\n"
            "Top of a new page <a id=\"mark\"></a>with an anchor, and its page [](#mark \"page\") as digits.\n");
  ASSERT_EQ(Build(src, Out()), 0);
  TOpenBook b(Out());
  ExpectEveryLineFits(b);
  std::map<std::string, int32_t> anchors;
  for (auto &a : Anchors()) anchors[a.Name] = a.Page;
  ASSERT_TRUE(anchors.count("mark"));

  bool right = false, heading = false, picture = false, code = false, broken = false;
  // These point at lines inside b's pages and are read after the loop. They stay null if no bullet
  // is found, which the assertions after the loop catch.
  TLine *bulletLine = nullptr, *afterBullet = nullptr;
  int32_t breakPage = -1;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p) {
    TPage &page = b.Page(p);
    for (size_t n = 0; n < page.Lines.size(); ++n) {
      TLine &l = *page.Lines[n];
      std::string t = LineText(l);
      right |= t == "Set to the right." && l.Alignment == AlignRight;
      heading |= t == "Features" && l.Alignment == AlignCentre;
      for (auto &it : l.Items) {
        // In code page 1252 the en dash is byte 150, the value barred here. A range typed as
        // 10--12 must therefore be stored with a plain hyphen, as the check for "10-12" below
        // expects.
        EXPECT_NE(it->Code, 150) << "the reader's invisible marker in the text";
        // An item's code is a picture index only when its style is an image style, so the kind is
        // tested before ImageAt is called. A width of 64 picks out pic.png.
        if (StyleKind(it->Style) == skImage) picture |= ImageAt(it->Code).PictureWidth() == 64;
        // The font is looked at only for character styles. The two spaces in "code  line" must
        // both survive, and the line must not be justified.
        if (StyleKind(it->Style) == skCharacter && StyleAt(it->Style).Font.Name() == "Courier New")
          code |= t == "code  line" && l.Alignment == AlignLeft;
      }
      if (t.find("10-12") != std::string::npos) {
        EXPECT_NE(t.find("Pages 10-12"), std::string::npos);
      }
      // 0x95 is the bullet in code page 1252. Plain char may be signed, and then the byte would be
      // negative and not equal to 0x95 without the cast.
      if (!t.empty() && static_cast<unsigned char>(t[0]) == 0x95) {
        bulletLine = &l;
        // The next line is taken only from the same page. The item is written long enough to wrap,
        // so it has a second line to compare.
        if (n + 1 < page.Lines.size()) afterBullet = page.Lines[n + 1].get();
      }
      // The word is wider than the column and has to be cut: a line that begins with it must still
      // be no wider than the column.
      broken |= t.rfind("Averyvery", 0) == 0 && l.FullWidth() <= b.Book.Header.ColumnWidth();
      if (t.rfind("Top of a new page", 0) == 0) {
        breakPage = p;
        EXPECT_EQ(n, 0u) << "a page break starts a new page";
      }
      if (t.find("as digits") != std::string::npos) {
        // The reference is written with empty link text and must come out as the number of the
        // page where the anchor landed.
        EXPECT_NE(t.find("its page " + std::to_string(anchors["mark"]) + " as"), std::string::npos) << t;
      }
    }
  }
  EXPECT_TRUE(right);
  EXPECT_TRUE(heading);
  EXPECT_TRUE(picture);
  EXPECT_TRUE(code);
  EXPECT_TRUE(broken);
  ASSERT_NE(bulletLine, nullptr);
  ASSERT_NE(afterBullet, nullptr);
  // The second line hangs under the text: indented by the marker's width.
  EXPECT_GT(afterBullet->LeftIndent, bulletLine->LeftIndent);
  // The anchor stands in the paragraph after the page break, so it must point at the page that the
  // paragraph starts.
  EXPECT_EQ(anchors["mark"], breakPage);
}

// Sources are UTF-8 and the book stores one byte per letter in code page 1251. The title's five
// letters take ten bytes in the source and five in the header.
TEST_F(BuildBookTest, CyrillicBook) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = \xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\ncodepage = 1251\n");
  WriteText(src + "/t.md", "# \xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0\n\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.\n");
  ASSERT_EQ(Build(src, Out()), 0);
  TOpenBook b(Out());
  EXPECT_EQ(b.Book.Header.TitleText(), "\xCA\xED\xE8\xE3\xE0");
  bool found = false;
  for (int32_t p = 0; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) found |= LineText(*l) == "\xCF\xF0\xE8\xE2\xE5\xF2.";
  EXPECT_TRUE(found);
  EXPECT_EQ(b.Entry("codepage"), "1251");
  // 204 is the Windows character set number for Russian, which goes with code page 1251.
  EXPECT_EQ(FontCharset(), 204);
  // The tool shows the book's texts in its code page.
  std::string out, err;
  ASSERT_EQ(RunCommand(Tool() + " info " + Quote(Out()), &out, &err), 0) << err;
  EXPECT_NE(out.find("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("Code page:    1251"), std::string::npos);
  ASSERT_EQ(RunCommand(Tool() + " info " + Quote(Out()) + " --json", &out, &err), 0) << err;
  EXPECT_NE(out.find("\"title\": \"\\u041A\\u043D\\u0438\\u0433\\u0430\""), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("\"codepage\": 1251"), std::string::npos);
}

// Books in other languages: measured in their code page (every stored width
// is what the reader measures with the book's character set), hyphenated
// with the language's patterns, set with its quotation marks.
// Links between the texts of a book: to another file (its start) and to an
// anchor in it, relative to the linking file's folder.
TEST_F(BuildBookTest, LinksToOtherTextsResolve) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = Links\ntext = a.md, b.md, sub/c.md\n");
  // The links cover three cases: a whole file, an anchor in a file of a subfolder and, from c.md,
  // a path that goes back up.
  WriteText(src + "/a.md", "# One\n\nSee [two](b.md) and [deep](sub/c.md#deep-down).\n");
  WriteText(src + "/b.md", "# Two\n\nText.\n");
  WriteText(src + "/sub/c.md", "# Three\n\nBack to [one](../a.md).\n\n## Deep down\n\nEnd.\n");
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  std::map<std::string, int32_t> anchors;
  for (auto &a : Anchors()) anchors[a.Name] = a.Page;
  // Each text is an anchor under its path from the book folder, beside the anchors made from its
  // headings.
  ASSERT_TRUE(anchors.count("a.md") && anchors.count("b.md") && anchors.count("sub/c.md") && anchors.count("deep-down"));
  // A file's anchor marks its start, so it shares the page of its first heading.
  EXPECT_EQ(anchors["b.md"], anchors["two"]);
  EXPECT_EQ(anchors["sub/c.md"], anchors["three"]);
  std::set<std::string> links;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines)
      for (auto &it : l->Items)
        if (StyleKind(it->Style) == skCharacter && !StyleAt(it->Style).Link.empty()) links.insert(StyleAt(it->Style).Link);
  // A link to a file becomes the file's anchor, and a link with a fragment becomes just the
  // fragment's anchor. "../a.md" is resolved from the folder sub and so ends as "#a.md". The set
  // drops repeats, since every character of a link reports the same target.
  EXPECT_EQ(links, (std::set<std::string>{"#b.md", "#deep-down", "#a.md"}));
}

// Code: spans never hyphenated and their spaces stored as no-break spaces
// (the reader widens only plain spaces); code blocks break at spaces, or
// inside a word with a continuation sign, and stand apart from the text.
TEST_F(BuildBookTest, CodeKeepsItsShape) {
  std::string src = Dir.File("src");
  // The narrow column and the hyphenation make long words break often, which puts the code spans
  // under pressure to be hyphenated too.
  WriteText(src + "/book.txt", "title = Code\ncolumn_width = 200\nhyphenation = en_US\n");
  std::string para;
  // Repeating the sentence shifts the code span to different places in the line, so that it meets
  // line ends as well.
  for (int i = 0; i < 10; ++i) para += "Set `configuration hyphenation` in representative documentation. ";
  WriteText(src + "/t.md", "# Code\n\n" + para +
                               "\n\n```\nshort line\nverylongidentifierwithoutanyspacesthatcannotfitthecolumn x\n"
                               "several words that are wider than the narrow column together\n```\n\nAfter the code.\n\n"
                               "And more text after it.\n");
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  ExpectEveryLineFits(b);
  int codeSpaces = 0, continued = 0, codeLines = 0;
  // The lines of the text pages go into one list, so that a neighbour can be reached by n + 1 even
  // across a page break.
  std::vector<TLine *> lines;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) lines.push_back(l.get());
  // Zero means "not found". That works because the heading comes before the code, so no code line
  // has index 0, and the assertions below rely on it.
  size_t firstCode = 0, afterCode = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    TLine &l = *lines[n];
    bool anyCode = false;
    const bool block = l.LeftIndent > 0; // code blocks are indented, the paragraph is not
    for (size_t k = 0; k < l.Items.size(); ++k) {
      auto &it = l.Items[k];
      if (StyleKind(it->Style) != skCharacter || StyleAt(it->Style).Font.Name() != "Courier New") continue;
      anyCode = true;
      if (!block) {
        // The reader stretches plain spaces in justified lines, so a span's spaces must be stored
        // as 0xA0, the no-break space.
        EXPECT_NE(it->Code, ' ') << "a code span's space the reader would widen: " << LineText(l);
        codeSpaces += it->Code == 0xA0;
        // A hyphenated line ends in '-' followed by one invisible item. The test for k + 2 comes
        // first, so Items[k + 1] is read only where it exists.
        EXPECT_FALSE(k + 2 == l.Items.size() && it->Code == '-' && l.Items[k + 1]->Code == CodeInvisible)
            << "a code span hyphenated: " << LineText(l);
      }
    }
    std::string t = LineText(l);
    if (anyCode && block) {
      if (!firstCode) firstCode = n;
      ++codeLines;
      // 0xAC at the end of a line is the sign that a word goes on in the next. A line without it
      // must not hold the whole long identifier, which would mean that it was not cut.
      if (!t.empty() && static_cast<unsigned char>(t.back()) == 0xAC) ++continued;
      else EXPECT_EQ(t.find("verylongidentifierwithoutanyspacesthatcannotfitthecolumn"), std::string::npos) << t;
    }
    if (t == "After the code.") afterCode = n;
  }
  EXPECT_GT(codeSpaces, 0);
  EXPECT_GE(continued, 1);
  // One short line, at least two for the cut identifier and at least two for the wide line of
  // words make five.
  EXPECT_GE(codeLines, 5);
  ASSERT_GT(firstCode, 0u);
  ASSERT_GT(afterCode, firstCode);
  // Air above the first code line and above the text after the block.
  EXPECT_GT(lines[firstCode]->Ascent, lines[firstCode + 1]->Ascent);
  // The paragraph after this one makes sure that there is a following line to compare with. Extra
  // space is stored as a larger ascent, not as an empty line.
  EXPECT_GT(lines[afterCode]->Ascent, lines[afterCode + 1]->Ascent);
}

// A code line's indent is part of it: kept at the line's start, and an
// indent that with its next word overruns the column still builds (the
// indented title lines of plain-text licences).
TEST_F(BuildBookTest, CodeLinesKeepTheirIndent) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = Code\ncolumn_width = 200\n");
  // The indents are 4 and 20 spaces. The second leaves too little of the 200 wide column for the
  // address, so the address has to be broken.
  WriteText(src + "/t.md", "# Code\n\n```\nif (x)\n    return y;\n"
                           "                    http://www.example.org/licenses/\n```\n");
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  ExpectEveryLineFits(b);
  std::vector<std::string> code;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines)
      if (l->LeftIndent > 0) code.push_back(LineText(*l));
  ASSERT_GE(code.size(), 3u);
  // Only code lines have a LeftIndent here, and the source's own spaces are part of the text: "
  // return y;" keeps its four.
  EXPECT_EQ(code[0], "if (x)");
  EXPECT_EQ(code[1], "    return y;");
  EXPECT_EQ(code[2].rfind(std::string(20, ' '), 0), 0u) << code[2]; // the indent, then the address broken with the sign
}

// A real long text (the GNU GPL of every Debian system, 28 pages):
// hyphenated, every line as the reader measures it, and both pages of every
// spread ending on one baseline (the text is one chapter).
TEST_F(BuildBookTest, LongRealTextSpreadsEndTogether) {
  const std::string gpl = "/usr/share/common-licenses/GPL-3";
  // The skip ends the test at once, so a system without the file does not report a failure.
  if (!std::filesystem::exists(gpl)) GTEST_SKIP() << gpl << " is missing";
  std::string src = Dir.File("src");
  std::string text = ReadText(gpl), md = "# GNU General Public License\n\n";
  // Its centred titles are indented; as Markdown they would be code.
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    size_t lead = line.find_first_not_of(' ');
    // A blank line has no first letter and becomes an empty one, which keeps the paragraphs apart.
    // The test is needed because substr with npos as its start would throw.
    md += (lead == std::string::npos ? "" : line.substr(lead)) + "\n";
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  WriteText(src + "/book.txt", "title = GPL\nhyphenation = yes\n");
  WriteText(src + "/gpl.md", md);
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  ExpectEveryLineFits(b);
  const TBookHeader &h = b.Book.Header;
  ASSERT_GT(b.Book.PageCount(), 20);
  // The last baseline is the top margin, plus the heights of all lines but the last, plus the
  // ascent of the last. With a margin of 30, two lines of height 16 and a last ascent of 12 it is
  // 74. Writing n + 1 < size() keeps the unsigned count from wrapping on an empty page, which
  // gives 0.
  auto lastBaseline = [&](int32_t p) {
    TPage &page = b.Page(p);
    int32_t y = h.TopMargin;
    for (size_t n = 0; n + 1 < page.Lines.size(); ++n) y += page.Lines[n]->Height;
    return page.Lines.empty() ? 0 : y + page.Lines.back()->Ascent;
  };
  int hyphenated = 0;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) {
      std::string t = LineText(*l);
      // A hyphen counts only when a letter stands before it, so rows of dashes are not taken for
      // hyphenated words. The size test comes first because the second last character is read.
      hyphenated += t.size() > 2 && t.back() == '-' && IsAlpha(static_cast<unsigned char>(t[t.size() - 2]));
    }
  EXPECT_GT(hyphenated, 10);
  // The final spread is left out, because the text may end anywhere on it. With 29 pages the last
  // pair compared is 25 and 26, and pages 27 and 28 are not looked at.
  for (int32_t p = h.FirstSpreadPage; p + 2 < b.Book.PageCount(); p += 2)
    EXPECT_EQ(lastBaseline(p), lastBaseline(p + 1)) << "spread of pages " << p << " and " << p + 1;
}

// A picture's caption is set italic.
TEST_F(BuildBookTest, CaptionsAreItalic) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = Captions\n");
  std::filesystem::copy_file(DataDir() + "/books/basic/pic.png", src + "/pic.png");
  WriteText(src + "/t.md", "# Captions\n\nText.\n\n![p](pic.png \"A lighthouse at dusk\")\n\nMore text.\n");
  std::string err;
  ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
  TOpenBook b(Out());
  std::string italic, upright;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) {
      // The caption's line is found by its first words, and its characters are then sorted into
      // two strings by the italic flag. One upright letter would be missing from the first and
      // show up in the second.
      if (LineText(*l).rfind("A lighthouse", 0) != 0) continue;
      for (auto &it : l->Items)
        if (StyleKind(it->Style) == skCharacter)
          ((StyleAt(it->Style).Font.Flags & ffItalic) ? italic : upright).push_back(static_cast<char>(it->Code));
    }
  EXPECT_EQ(italic, "A lighthouse at dusk");
  EXPECT_EQ(upright, "");
}

// Each case sets a language and checks what follows from it: code page, character set, quotation
// marks and, where asked for, hyphenation. The last case gives no language and expects the
// defaults.
TEST_F(BuildBookTest, LanguagesChooseCodePagePatternsAndQuotes) {
  struct TCase {
    // The text is UTF-8, while Open and Close are code page bytes. A literal is split after a hex
    // escape when the next letter, such as c, would be read as one more hex digit.
    std::string Settings, Text;
    int Codepage;
    uint8_t Charset;
    std::string Open, Close; // in the book's code page
  } cases[] = {
      {"codepage = 1251\nlanguage = ru\nhyphenation = yes\n",
       "\xD0\x9E\xD0\xBD \xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB: \"\xD0\x94\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD0\xB5\xD0"
       "\xB2\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9\".",
       1251, 204, "\xAB", "\xBB"},
      {"language = de\nhyphenation = yes\n", "Er sagte: \"Silbentrennung\" und ging zur B\xC3\xA4" "ckerei.", 1252, 0, "\x84",
       "\x93"},
      {"language = fr\n", "Il a dit : \"bonjour\" et il est parti.", 1252, 0, "\xAB\xA0", "\xA0\xBB"},
      {"", "He said: \"hello\" and left.", 1252, 0, "\x93", "\x94"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Settings);
    // Three cases share code page 1252, so the opening mark is added to keep their folders apart.
    std::string src = Dir.File("src" + std::to_string(c.Codepage) + c.Open);
    std::string para;
    // Twelve repeats in a column 150 wide give many line ends, so that a hyphenated word is bound
    // to be among them.
    for (int i = 0; i < 12; ++i) para += c.Text + " ";
    WriteText(src + "/book.txt", "title = T\ncolumn_width = 150\n" + c.Settings);
    WriteText(src + "/t.md", "# T\n\n" + para + "\n\n`\"code\"`\n");
    std::string err;
    ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
    TOpenBook b(Out());
    EXPECT_EQ(b.Entry("codepage"), std::to_string(c.Codepage));
    EXPECT_EQ(FontCharset(), c.Charset);
    ExpectEveryLineFits(b);
    std::string all;
    int hyphenated = 0;
    for (int32_t p = 1; p < b.Book.PageCount(); ++p)
      for (auto &l : b.Page(p).Lines) {
        std::string t = LineText(*l);
        all += t + "\n";
        // IsAlpha takes bytes from 0xC0 as letters too, so a Cyrillic letter before the hyphen is
        // counted.
        if (t.size() > 2 && t.back() == '-' && IsAlpha(static_cast<unsigned char>(t[t.size() - 2]))) ++hyphenated;
      }
    EXPECT_NE(all.find(c.Open), std::string::npos) << all;
    EXPECT_NE(all.find(c.Close), std::string::npos) << all;
    EXPECT_NE(all.find("\"code\""), std::string::npos) << "code keeps its straight quotes";
    // Only the cases that switch hyphenation on are held to a count; the others set no
    // expectation.
    if (c.Settings.find("hyphenation = yes") != std::string::npos) {
      EXPECT_GT(hyphenated, 0) << all;
    }
  }
}

// Quotations typed with the language's own marks, or another style's, keep
// them; only English curly and straight quotes take the language's marks.
TEST_F(BuildBookTest, TypedQuotationMarksStayAsTyped) {
  // In the German cases bytes 0x84 and 0x93 are the low opening and high closing marks. The first
  // case types them and keeps them, the second types English curly marks and gets the same result.
  // In the Polish case the typed pair stays, and the straight pair beside it becomes the same
  // marks.
  struct TCase {
    std::string Settings, Text, Expect; // Expect in the book's code page
  } cases[] = {
      {"language = de\n", "Er sagte \xE2\x80\x9EHallo\xE2\x80\x9C und ging.", "Er sagte \x84Hallo\x93 und ging."},
      {"language = de\n", "Er sagte \xE2\x80\x9CHallo\xE2\x80\x9D und ging.", "Er sagte \x84Hallo\x93 und ging."},
      {"codepage = 1251\nlanguage = ru\n", "\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB, \xE2\x80\x9E\xD0\x9D\xD1\x83\xE2\x80\x9C.",
       "\xAB\xC4\xE0\xBB, \x84\xCD\xF3\x93."},
      {"language = pl\n", "On \xE2\x80\x9Etak\xE2\x80\x9D i \"nie\".", "On \x84tak\x94 i \x84nie\x94."},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Settings + c.Text);
    std::string src = Dir.File("q" + std::to_string(&c - cases));
    WriteText(src + "/book.txt", "title = T\n" + c.Settings);
    WriteText(src + "/t.md", "# T\n\n" + c.Text + "\n");
    std::string err;
    ASSERT_EQ(Build(src, Out(), nullptr, &err), 0) << err;
    TOpenBook b(Out());
    std::string all;
    for (int32_t p = 1; p < b.Book.PageCount(); ++p)
      for (auto &l : b.Page(p).Lines) all += LineText(*l);
    EXPECT_NE(all.find(c.Expect), std::string::npos) << all;
  }
}

// Faults in the sources: a line "file:line: error: what" each, a count at
// the end, no book written.
TEST_F(BuildBookTest, FaultsInTheSources) {
  // Files maps a name to its contents, so a case holds just what its fault needs, often without a
  // book.txt. Message is only part of the line, since the folder's path comes before it. The
  // largest case writes 17 << 20 bytes, one MiB over the limit.
  struct TCase {
    std::string Name;
    std::map<std::string, std::string> Files;
    std::string Message;
  } cases[] = {
      {"unknown setting", {{"book.txt", "title = x\ncolour = red\n"}, {"t.md", "x\n"}}, "book.txt:2: error: setting \"colour\": unknown setting"},
      {"setting without =", {{"book.txt", "title = x\nview_width 600\n"}, {"t.md", "x\n"}}, "book.txt:2: error: \"view_width 600\" is not a setting of the form name = value"},
      {"missing picture", {{"t.md", "One.\n\nTwo.\n![p](nothere.png)\n"}}, "t.md:4: error: picture cannot be read"},
      {"missing anchor", {{"t.md", "See [there](#nowhere).\n"}}, "t.md:1: error: link to anchor \"#nowhere\", which the book does not have"},
      {"missing page reference", {{"t.md", "# A\n\nOn page {{page:b}}.\n"}}, "t.md:3: error: link to anchor \"#b\""},
      {"outside code page", {{"t.md", "Fine.\n\n\xE4\xB8\xAD\n"}}, "t.md:3:1: error: character U+4E2D"},
      {"duplicate anchor", {{"t.md", "# A {#x}\n\n# B {#x}\n"}}, "t.md:3: error: anchor \"x\" is already defined at"},
      {"shell link", {{"t.md", "[run](file:///bin/sh)\n"}}, "t.md:1: error: link target \"file:///bin/sh\" is neither an anchor"},
      {"no text", {{"book.txt", "title = x\n"}}, "error: the book folder holds no text"},
      {"missing text file", {{"book.txt", "text = a.md\n"}}, "/a.md: error: cannot be read"},
      {"picture outside", {{"t.md", "![x](../x.png)\n"}}, "t.md:1: error: picture \"../x.png\" lies outside the book folder"},
      {"control character", {{"t.md", "a\x01" "b\n"}}, "t.md:1: error: control character 1 in the text"},
      {"directive slip", {{"t.md", "A.\n\n{{pages:a}}\n"}}, "t.md:3: error: unknown directive \"{{pages:a}}\"; did you mean \"{{page:a}}\"?"},
      {"comment directive slip", {{"t.md", "A.\n\n<!-- centr -->\nB.\n"}}, "t.md:3: error: unknown directive <!-- centr -->; did you mean <!-- center -->?"},
      // Nesting that would run the builder out of stack, and a file too large to parse.
      {"deep quotations", {{"t.md", std::string(12000, '>') + " x\n"}}, "t.md:1: error: quotations, lists or emphasis nested deeper than 48 levels"},
      {"deep lists", {{"t.md", [] { std::string l; for (int i = 0; i < 100000; ++i) l += "- "; return l + "x\n"; }()}}, "t.md:1: error: quotations, lists or emphasis nested deeper than 48 levels"},
      {"deep emphasis", {{"t.md", "a " + std::string(100000, '*') + "x" + std::string(100000, '*') + "\n"}}, "t.md:1: error: quotations, lists or emphasis nested deeper than 48 levels"},
      {"huge file", {{"t.md", std::string(17u << 20, 'a')}}, "t.md: error: the file is 17 MiB; a source file may have at most 16 MiB"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // A folder per case keeps one case's t.md or book.txt from becoming a source of the next.
    TempDir src;
    std::filesystem::copy_file(DataDir() + "/books/tall.png", src.File("tall.png"));
    for (auto &f : c.Files) WriteText(src.File(f.first), f.second);
    // The output path is shared by all cases, so any earlier file goes first. The check at the end
    // then speaks of this run alone.
    std::filesystem::remove(Out());
    std::string out, err;
    EXPECT_EQ(Build(src.Path(), Out(), &out, &err), 1);
    // The problem's own line, then the count (sanitizer builds may add their
    // own report after it).
    std::string first = err.substr(0, err.find('\n'));
    EXPECT_NE(first.find(c.Message), std::string::npos) << err;
    // The line break in front ties the count to the start of a line. The numbers are exact, so a
    // case may hold one fault only and must not set off a second message.
    EXPECT_NE(err.find("\nquorlin-book build: 1 error, 0 warnings\n"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

// One run lists every problem of every file, sorted by file and line.
TEST_F(BuildBookTest, EveryProblemInOneRun) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = x\nno equals sign\nview_width = wide\ndigits = nodigits\n");
  WriteText(src + "/a.md", "# A\n\nSee [b](#nowhere).\n\n<!-- pagebrake -->\n\n<div>kept text</div>\n\n\xE4\xB8\xAD and "
                           "\xE2\x98\x83, \xE4\xB8\xAD again\n\n{{tco}}\n\n<a id=\"x\"></a><a id=\"x\"></a>\n");
  WriteText(src + "/b.md", "Fine.\n\n![p](missing.png)\n\n{{TOC}}\n\n[c](#a-1)\n");
  std::string out, err;
  EXPECT_EQ(Build(src, Out(), &out, &err), 1);
  std::vector<std::string> lines;
  for (size_t at = 0; at < err.size();) {
    // Without a final line break nl is npos, and npos - at is still large enough to take the rest
    // of the text.
    size_t nl = err.find('\n', at);
    lines.push_back(err.substr(at, nl - at));
    at = nl == std::string::npos ? err.size() : nl + 1;
  }
  std::vector<std::string> expected = {
      src + "/a.md:3: error: link to anchor \"#nowhere\", which the book does not have",
      src + "/a.md:5: error: unknown directive <!-- pagebrake -->; did you mean <!-- pagebreak -->?",
      src + "/a.md:7: warning: HTML block <div> is not rendered: only its text is shown",
      src + "/a.md:9:1: error: character U+4E2D",
      src + "/a.md:9:7: error: character U+2603",
      src + "/a.md:11: error: unknown directive \"{{tco}}\"; did you mean \"{{toc}}\"?",
      src + "/a.md:13: error: anchor \"x\" is already defined at",
      src + "/b.md:3: error: picture cannot be read",
      src + "/b.md:7: error: link to anchor \"#a-1\", which the book does not have",
      src + "/book.txt:2: error: \"no equals sign\" is not a setting of the form name = value",
      src + "/book.txt:3: error: setting \"view_width\": \"wide\" is not a whole number",
      src + "/book.txt:4: error: picture cannot be read",
      "quorlin-book build: 11 errors, 1 warning",
  };
  ASSERT_GE(lines.size(), expected.size()) << err;
  // Each expected text must begin its line; some messages go on after it. More lines than expected
  // are allowed at the end only, so an extra message in between would shift the rest and fail.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

// check lists what build lists, and writes nothing.
TEST_F(BuildBookTest, CheckListsTheProblemsOfASourceFolder) {
  std::string src = Dir.File("src");
  WriteText(src + "/book.txt", "title = x\nnot a setting\n");
  WriteText(src + "/t.md", "See [b](#nowhere).\n\n<div>text</div>\n");
  std::string out, err;
  // The exit status tells the outcomes apart: 1 for errors in the sources, 0 when there are at
  // most warnings, and 2 when the command line itself is wrong.
  EXPECT_EQ(RunCommand(Tool() + " check " + Quote(src), &out, &err), 1);
  EXPECT_NE(err.find(src + "/book.txt:2: error: \"not a setting\" is not a setting of the form name = value"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(src + "/t.md:1: error: link to anchor \"#nowhere\""), std::string::npos) << err;
  EXPECT_NE(err.find(src + "/t.md:3: warning: HTML block <div>"), std::string::npos) << err;
  EXPECT_NE(err.find("quorlin-book check: 2 errors, 1 warning"), std::string::npos) << err;
  // Fixed, the folder checks clean but for its warning; no book appears.
  WriteText(src + "/book.txt", "title = x\n");
  WriteText(src + "/t.md", "# B\n\nSee [b](#b).\n\n<div>text</div>\n");
  EXPECT_EQ(RunCommand(Tool() + " check " + Quote(src), &out, &err), 0) << err;
  // With no errors the summary goes to stdout and names the folder; with errors the count above is
  // looked for in stderr.
  EXPECT_EQ(out, src + ": no errors, 1 warning\n");
  // Searches the whole temporary folder, not just the source folder, so a book written beside the
  // sources would be found too.
  for (auto &e : std::filesystem::recursive_directory_iterator(Dir.Path()))
    EXPECT_NE(e.path().extension(), ".bin") << e.path();
  // The argument has to be a folder: a single text file is refused in the same way as no argument
  // at all.
  EXPECT_EQ(RunCommand(Tool() + " check " + Quote(src + "/t.md"), &out, &err), 2);
  EXPECT_EQ(RunCommand(Tool() + " check", &out, &err), 2);
}

// The builder does not create missing folders for its output. That is a failed build with status 1
// and the system's own reason, while missing arguments give status 2.
TEST_F(BuildBookTest, UnwritableOutputLeavesNothing) {
  std::string err;
  EXPECT_EQ(Build(DataDir() + "/books/basic", Dir.File("no/such/dir/book.bin"), nullptr, &err), 1);
  EXPECT_NE(err.find("cannot write " + Dir.File("no/such/dir/book.bin") + ": No such file or directory"),
            std::string::npos)
      << err;
  EXPECT_EQ(RunCommand(Tool() + " build", nullptr, &err), 2);
  EXPECT_EQ(RunCommand(Tool() + " build " + Quote(DataDir() + "/books/basic"), nullptr, &err), 2);
}

} // namespace
