// The source side of the builder: code pages and the settings file.
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_settings.h"
#include "authoring/typesetting/build_hyphenate.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

std::string ErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const BuildError &e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BuildCodePage, Converts) {
  struct TCase {
    const char *Utf8;
    int Codepage;
    const char *Bytes;
  } cases[] = {
      {"plain", 1252, "plain"},
      {"\xE2\x80\x9Cq\xE2\x80\x9D", 1252, "\x93q\x94"},       // typographic quotes
      {"\xE2\x80\x94 \xE2\x80\xA6 \xE2\x82\xAC", 1252, "\x97 \x85 \x80"}, // em dash, ellipsis, euro
      {"caf\xC3\xA9", 1252, "caf\xE9"},
      {"\xEF\xBB\xBFx", 1252, "x"},                             // a byte-order mark is dropped
      {"\xD0\x9F\xD1\x80\xD0\xB8", 1251, "\xCF\xF0\xE8"},      // Cyrillic
      {"\xD1\x91", 1251, "\xB8"},
  };
  for (auto &c : cases) EXPECT_EQ(ToCodePage(c.Utf8, c.Codepage, "f", 1), c.Bytes) << c.Utf8;
  for (int b = 0x20; b < 0x100; ++b)
    if (uint32_t cp = FromCodePage(static_cast<uint8_t>(b), 1252)) {
      std::string u;
      if (cp < 0x80) u = std::string(1, static_cast<char>(cp));
      else if (cp < 0x800) u = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
      else
        u = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))};
      EXPECT_EQ(ToCodePage(u, 1252, "f", 1), std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(BuildCodePage, FaultsNameFileAndLine) {
  struct TCase {
    std::string Utf8;
    int Codepage;
    std::string Message;
  } cases[] = {
      {"a\nb\n\xF0\x9F\x98\x80", 1252, "t.md:3: character U+1F600"},
      {"a\n\xD0\x96", 1252, "t.md:2: character U+0416"},
      {"\xC3", 1252, "t.md:1: the text is not UTF-8"},
      {"\xC0\xAF", 1252, "t.md:1: the text is not UTF-8"},   // overlong
      {"\xED\xA0\x80", 1252, "t.md:1: the text is not UTF-8"}, // surrogate
      {"\xFF", 1252, "t.md:1: the text is not UTF-8 (byte 0xFF)"},
      {"\xC5\x93", 1251, "t.md:1: character U+0153"}, // oe ligature: 1252 has it, 1251 not
  };
  for (auto &c : cases)
    EXPECT_NE(ErrorOf([&] { ToCodePage(c.Utf8, c.Codepage, "t.md", 1); }).find(c.Message), std::string::npos)
        << c.Message << " / " << ErrorOf([&] { ToCodePage(c.Utf8, c.Codepage, "t.md", 1); });
}

TEST(BuildSettings, DefaultsMakeTheExampleGeometry) {
  TBookSettings s = ParseBookSettings("title = Only a Title\n", "/x/folder", "book.txt");
  EXPECT_EQ(s.Title, "Only a Title");
  EXPECT_EQ(s.ViewWidth, 864);
  EXPECT_EQ(s.ViewHeight, 550);
  EXPECT_EQ(s.LeftMargin, 30);
  EXPECT_EQ(s.TopMargin, 30);
  EXPECT_EQ(s.RightOffset, 462);
  EXPECT_EQ(s.BottomBand, 45);
  EXPECT_EQ(s.ColumnWidth(), 372);
  EXPECT_TRUE(s.TwoPage);
  EXPECT_EQ(s.FirstSpreadPage, 1);
  // Without a title the folder's name is used.
  EXPECT_EQ(ParseBookSettings("", "/x/My Book/", "book.txt").Title, "My Book");
}

TEST(BuildSettings, ValuesAndDerivedGeometry) {
  TBookSettings s = ParseBookSettings("two_page = no\nview_width = 432\nleft_margin = 20\n"
                                      "text_colour = #102030\ndivider_colour=#405060\n"
                                      "title = \"Caf\xC3\xA9 \xE2\x80\x94 Notes\"\ntext = a.md, b/c.md\n",
                                      "d", "book.txt");
  EXPECT_FALSE(s.TwoPage);
  EXPECT_EQ(s.RightOffset, 20); // one page: the right margin mirrors the left
  EXPECT_EQ(s.ColumnWidth(), 392);
  EXPECT_EQ(s.TextColour, 0x00302010u);    // a Windows colour value: red in the low byte
  EXPECT_EQ(s.DividerColour, 0x00405060u); // a pixel value as written
  EXPECT_EQ(s.Title, "Caf\xE9 \x97 Notes");
  EXPECT_EQ(s.TextFiles, (std::vector<std::string>{"a.md", "b/c.md"}));
  EXPECT_EQ(ParseBookSettings("column_width = 300\n", "d", "b").RightOffset, 864 - 30 - 300);
  // The faces with metric-compatible stand-ins, in any case.
  TBookSettings faces =
      ParseBookSettings("body_font = Times New Roman\nheading_font = arial\ncode_font = Courier New\n", "d", "b");
  EXPECT_EQ(faces.BodyFont, "Times New Roman");
  EXPECT_EQ(faces.HeadingFont, "arial");
  // language and hyphenation: "yes" takes the language's patterns.
  TBookSettings lang = ParseBookSettings("hyphenation = yes\nlanguage = de_DE\n", "d", "b");
  EXPECT_EQ(lang.Hyphenation, "de_DE");
  EXPECT_EQ(ParseBookSettings("language = ru\n", "d", "b").Hyphenation, "");
  EXPECT_EQ(ParseBookSettings("hyphenation = en_GB\n", "d", "b").Hyphenation, "en_GB");
}

// The headings the builder makes follow the book's language, in its code
// page; a code page without the letters keeps the English word.
TEST(BuildSettings, NotesHeadingInTheBooksLanguage) {
  struct Case {
    const char *Settings, *Notes;
  } cases[] = {
      {"", "Notes"},
      {"language = de_DE\n", "Anmerkungen"},
      {"language = ru_RU\ncodepage = 1251\n", "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xFF"},
      {"language = ru_RU\ncodepage = 1252\n", "Notes"},
      {"language = fr\nnotes_heading = Renvois\n", "Renvois"},
      {"language = xx_YY\n", "Notes"},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseBookSettings(c.Settings, "d", "b").NotesHeading, c.Notes) << c.Settings;
  EXPECT_STREQ(WordsOfLanguage("pt-BR").Contents, "\u00CDndice");
  EXPECT_STREQ(WordsOfLanguage("DE").Contents, "Inhalt");
  EXPECT_STREQ(WordsOfLanguage("").Contents, "Contents");
}

TEST(BuildSettings, FaultsNameTheLine) {
  struct TCase {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"title = x\n\ncolour = red\n", "book.txt:3: setting \"colour\": unknown setting"},
      {"view_width = wide\n", "book.txt:1: setting \"view_width\": \"wide\" is not a whole number"},
      {"# note\nbody_size = 100\n", "book.txt:2: setting \"body_size\": 100 is outside"},
      {"two_page = perhaps\n", "book.txt:1: setting \"two_page\": \"perhaps\" is neither yes nor no"},
      {"link_colour = #12345\n", "book.txt:1: setting \"link_colour\": \"#12345\" is not a colour"},
      {"cover = /etc/passwd\n", "book.txt:1: setting \"cover\": \"/etc/passwd\" must be a path relative"},
      {"cover = ../../secret.png\n", "book.txt:1: setting \"cover\": \"../../secret.png\" leaves the book folder"},
      {"codepage = 437\n", "book.txt:1: setting \"codepage\": code page 437 is not supported"},
      {"x = 1\nleft_margin = 300\n", "book.txt:1: setting \"x\": unknown setting"},
      {"left_margin = 300\n", "book.txt:1: the text column is only"},
      {"two_page = no\nview_width = 800\nleft_margin = 250\n", "book.txt:1: a column of 300 pixels"},
      {"column_width = 300\nright_offset = 400\n", "book.txt:1: give either column_width or right_offset"},
      {"title = \xC3\n", "book.txt:1: the text is not UTF-8"},
      {"body_font = Georgia\n", "book.txt:1: setting \"body_font\": font \"Georgia\" has no metric-compatible stand-in on "
                                 "Linux, so the book would be measured in one face and shown in another; use Arial, "
                                 "Times New Roman or Courier New"},
      {"code_font = Consolas\n", "font \"Consolas\" has no metric-compatible stand-in"},
      {"language = ../x\n", "is not a language like en_US"},
      {"hyphenation = maybe!\n", "is not yes, no, or a language like en_US"},
      {"heading_font = Tahoma\n", "font \"Tahoma\" has no metric-compatible stand-in"},
      // Right-to-left text is refused, never set left to right without a word.
      {"title = x\ncodepage = 1255\n", "book.txt:2: code page 1255 (Hebrew) is for text written right to left, which "
                                        "the builder does not lay out"},
      {"codepage = 1256\n", "book.txt:1: code page 1256 (Arabic) is for text written right to left"},
      {"title = x\nlanguage = ar_EG\n", "book.txt:2: language \"ar_EG\" is written right to left"},
      {"language = he\n", "book.txt:1: language \"he\" is written right to left"},
      {"max_stretch = -1\n", "book.txt:1: setting \"max_stretch\": -1 is outside"},
      {"code_size = 99\n", "book.txt:1: setting \"code_size\": 99 is outside"},
  };
  for (auto &c : cases) {
    std::string got = ErrorOf([&] { ParseBookSettings(c.Text, "d", "book.txt"); });
    EXPECT_NE(got.find(c.Message), std::string::npos) << c.Text << "\n got: " << got;
  }
}

TEST(BuildHyphenate, LiangPatterns) {
  // The patterns Liang's thesis uses for "hyphenation".
  THyphenator h("UTF-8\nLEFTHYPHENMIN 2\nRIGHTHYPHENMIN 3\nhy3ph\nhe2n\nhena4\nhen5at\n1na\nn2at\n1tio\n2io\no2n\n",
                1252, true);
  EXPECT_EQ(h.Show("hyphenation"), "hy-phen-ation");
  EXPECT_EQ(h.Show("Hyphenation"), "Hy-phen-ation"); // looked up in lower case, kept as written
  EXPECT_EQ(h.Show("hyp"), "hyp");                   // shorter than the two minimums
  // Patterns with letters the code page lacks are left out, not an error.
  THyphenator lig("UTF-8\na1\xEF\xAC\x81\n", 1252, true);
  EXPECT_EQ(lig.Show("abc"), "abc");
}

// TeX's patterns become a libhyphen dictionary: each pattern takes in the
// numbers of those inside it, comments are dropped; Turkish, which has only
// TeX's patterns in Debian, hyphenates by its syllables.
TEST(BuildHyphenate, TexPatternsConverted) {
  EXPECT_EQ(TexPatternsToDictionary("% comment 1x\n1na\nn2at hen5at\n"),
            "UTF-8\nLEFTHYPHENMIN 2\nRIGHTHYPHENMIN 2\n1na\n1n2at\nhe1n5at\n");
  THyphenator liang(TexPatternsToDictionary("hy3ph he2n hena4 hen5at 1na n2at 1tio 2io o2n"), 1252, true);
  EXPECT_EQ(liang.Show("hyphenation"), "hy-phen-ation");
  if (TexPatternsPath("tr").empty()) GTEST_SKIP() << "no TeX patterns for Turkish (scripts/setup.sh takes them)";
  THyphenator tr("tr_TR", 1254);
  // "kolayca", "değiştirecektir", "öğrenmek" in code page 1254.
  EXPECT_EQ(tr.Show("kolayca"), "ko-layca") << "never two letters alone at the end";
  EXPECT_EQ(tr.Show("de\xF0i\xFEtirecektir"), "de-\xF0i\xFE-ti-re-cek-tir");
  EXPECT_EQ(tr.Show("\xF6\xF0renmek"), "\xF6\xF0-ren-mek");
  EXPECT_EQ(HyphenationPackage("tr"), "texlive-lang-european");
}

TEST(BuildHyphenate, SystemDictionary) {
  if (!std::filesystem::exists("/usr/share/hyphen/hyph_en_US.dic")) GTEST_SKIP() << "hyphen-en-us is not installed";
  THyphenator h("en_US", 1252);
  EXPECT_EQ(h.Show("hyphenation"), "hy-phen-ation");
  EXPECT_EQ(h.Show("lighthouse"), "light-house");
  EXPECT_NE(ErrorOf([] { THyphenator("xx_YY", 1252); }).find("(Debian has no package of them; set hyphenation = no)"),
            std::string::npos);
  // The hint names only packages Debian has.
  for (auto [language, package] : std::vector<std::pair<const char *, const char *>>{
           {"de_AT", "hyphen-de"}, {"en", "hyphen-en-us"}, {"en_GB", "hyphen-en-gb"}, {"pt_BR", "hyphen-pt-br"},
           {"pt", "hyphen-pt-pt"}, {"nb_NO", "hyphen-no"}, {"ru_RU", "hyphen-ru"}, {"he", ""}, {"xx", ""}})
    EXPECT_EQ(HyphenationPackage(language), package) << language;
  EXPECT_NE(ErrorOf([] { THyphenator("../etc", 1252); }).find("is not a language name"), std::string::npos);
  // A language without a region finds the dictionary of its own country.
  EXPECT_EQ(THyphenator("ru", 1251).Show(ToCodePage("переносы", 1251, "", 0)), ToCodePage("пе-ре-носы", 1251, "", 0));
}

// Each dictionary in the character set its first line declares (UTF-8,
// ISO-8859-1, KOI8-R), read for words in the book's code page; capitals are
// looked up in lower case.
TEST(BuildHyphenate, DictionariesInTheirOwnCharacterSets) {
  struct TCase {
    const char *Language;
    int Codepage;
    const char *Utf8Word, *Utf8Shown;
  } cases[] = {
      {"de_DE", 1252, "Silbentrennung", "Sil-ben-tren-nung"},
      {"de_DE", 1252, "Bäckerei", "Bä-cke-rei"},
      {"de_DE", 1252, "Übersetzungsprogramm", "Über-set-zungs-pro-gramm"},
      {"ru_RU", 1251, "переносы", "пе-ре-носы"}, // three letters at least after a break
      {"ru_RU", 1251, "Достоевский", "До-стоев-ский"},
      {"ru_RU", 1251, "зелёный", "зе-лё-ный"}, // the patterns have no "ё": read as "е"
      {"ru_RU", 1251, "Учёный", "Учё-ный"},
      {"be_BY", 1251, "зялёныя", "зя-лё-ныя"}, // Belarusian patterns hold "ё" themselves
      {"fr", 1252, "électricité", "élec-tri-cité"},
      {"en_US", 1252, "Hyphenation", "Hy-phen-ation"},
  };
  std::map<std::string, std::unique_ptr<THyphenator>> loaded; // de_DE takes seconds to load
  for (const TCase &c : cases) {
    auto &h = loaded[c.Language];
    if (!h) h = std::make_unique<THyphenator>(c.Language, c.Codepage);
    std::string word = ToCodePage(c.Utf8Word, c.Codepage, "", 0);
    std::string shown = ToCodePage(c.Utf8Shown, c.Codepage, "", 0);
    EXPECT_EQ(h->Show(word), shown) << c.Language << " " << c.Utf8Word;
  }
}

// The letters of words, by code page: Cyrillic letters in 1251, Greek in
// 1253, Latin letters with accents in 1250; never punctuation or digits.
TEST(BuildHyphenate, WordLettersFollowTheCodePage) {
  struct TCase {
    int Codepage;
    unsigned char Byte;
    bool Letter;
  } cases[] = {
      {1252, 'a', true},   {1252, 0xE9, true},  {1252, 0xD7, false}, {1252, 0x93, false}, {1252, '7', false},
      {1251, 0xC0, true},  {1251, 0xFF, true},  {1251, 0xA8, true},  {1251, 0xAB, false}, {1251, 0xB9, false},
      {1253, 0xC1, true},  {1253, 0xA2, true},  {1253, 0xB7, false}, {1250, 0x8A, true},  {1250, 0xB9, true},
      {1250, 0x84, false}, {1252, 0x81, false}, {1255, 0xE0, true},  {1255, 0xD9, false},
  };
  for (const TCase &c : cases) EXPECT_EQ(IsWordLetter(c.Byte, c.Codepage), c.Letter) << c.Codepage << " " << int(c.Byte);
}

} // namespace
