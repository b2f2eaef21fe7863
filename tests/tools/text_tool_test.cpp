// quorlin-book text and find on German and Russian books the tool builds:
// the text reads as the source (added hyphens gone, paragraphs apart), and
// find matches without case and accents, hyphenated words whole.
#include "base/codepages.h"
#include "bookdata/booktext.h"
#include "bookdata/localetexts.h"
#include "built_book.h"
#include "render/pagetext.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

using namespace testsupport;
using namespace builtbook;

namespace {

const char *const German[] = {
    "Die Donaudampfschifffahrtsgesellschaft unterhielt an jeder Straßenbahnhaltestelle eine kleine Geschäftsstelle, "
    "in der Fräulein Müller die Fahrkarten verkaufte und über die Verspätungen der Dampfer Auskunft gab.",
    "Größere Äpfel wuchsen nur in den Gärten der Überlandwerke, deren Betriebsangehörige sonntags an der "
    "Straßenbahnhaltestelle warteten, um mit der Donaudampfschifffahrtsgesellschaft ans andere Ufer zu fahren.",
    "Schließlich übernahm die Straßenbahnhaltestellenverwaltung auch die Wartung der Uferbefestigungen.",
};

const char *const Russian[] = {
    "Ёжик шёл через лес к достопримечательностям старого города, где электрификация началась раньше, чем в "
    "соседних деревнях, и где каждый житель гордился своими достопримечательностями.",
    "Воспользовавшись хорошей погодой, Ёжик отправился в путешествие по электрифицированным железным дорогам "
    "и увидел много достопримечательностей, о которых раньше только читал.",
};

class TextToolTest : public ::testing::Test {
protected:
  TempDir Dir;

  // A book of the paragraphs in narrow justified columns, hyphenated.
  std::string MakeBook(const char *language, const char *hyphenation, const char *const *paragraphs, size_t n,
                       const std::string &extra = "") {
    std::string md = "# Kapitel\n\n";
    for (size_t i = 0; i < n; i++) md += std::string(paragraphs[i]) + "\n\n";
    WriteText(Dir.File("src/text.md"), md);
    WriteText(Dir.File("src/book.txt"), std::string("title = T\nauthor = A\nlanguage = ") + language +
                                            "\nhyphenation = " + hyphenation +
                                            "\nview_width = 560\nview_height = 420\nleft_margin = 24\n"
                                            "column_width = 230\ntwo_page = yes\nfirst_spread_page = 1\n"
                                            "body_size = 11\ntext = text.md\n" + extra);
    std::string err;
    EXPECT_EQ(Build(Dir.File("src"), Dir.File("book.bin"), nullptr, &err), 0) << err;
    return Dir.File("book.bin");
  }

  std::string Run(const std::string &args, int expect = 0) {
    std::string out, err;
    EXPECT_EQ(RunCommand(Tool() + " " + args, &out, &err), expect) << err;
    return out;
  }
};

// The added hyphens of a built book: lines that end in '-' and the mark.
int MarkedHyphens(TOpenBook &b) {
  int n = 0;
  for (int32_t p = 0; p < b.Book.PageCount(); p++)
    for (auto &line : b.Page(p).Lines) {
      auto &items = line->Items;
      for (size_t k = 1; k < items.size(); k++)
        if (items[k]->Code == CodeInvisible && items[k - 1]->Code == '-') n++;
    }
  return n;
}

std::string Collapse(const std::string &s) { return std::regex_replace(s, std::regex("\\s+"), " "); }

TEST_F(TextToolTest, GermanTextReadsAsTheSourceAndFindMatchesWithoutCaseOrAccents) {
  const std::string book = MakeBook("de", "de_DE", German, 3);
  {
    TOpenBook b(book);
    ASSERT_GT(MarkedHyphens(b), 3) << "the columns should be narrow enough to hyphenate";
    EXPECT_EQ(ValueOf(b.Book.Entries, TextMarksEntry), TextMarksValue);
  }
  const std::string all = Run("text " + ShellQuote(book));
  std::string expected = "Kapitel";
  for (const char *p : German) expected += "\n\n" + std::string(p);
  // The title page comes first; the chapter's text follows as written.
  const size_t at = all.find("Kapitel\n\n");
  ASSERT_NE(at, std::string::npos) << all;
  EXPECT_EQ(all.substr(at), expected + "\n");

  // Case, accents and ß folded; a word hyphenated at a line end found whole.
  const std::string json = Run("find " + ShellQuote(book) + " --json STRASSENBAHNHALTESTELLE");
  EXPECT_NE(json.find("\"count\": 3"), std::string::npos) << json;
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json muller").find("\"count\": 1"), std::string::npos);
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json 'GROSSERE   apfel'").find("\"count\": 1"), std::string::npos);
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json Donaudampfschifffahrtsgesellschaft").find("\"count\": 2"),
            std::string::npos);
  const std::string none = Run("find " + ShellQuote(book) + " Zeppelin");
  EXPECT_EQ(none, "0 hits\n");
  // A hyphenated hit has a rectangle on each of its lines.
  EXPECT_TRUE(std::regex_search(json, std::regex("\"rects\": \\[\\[[0-9, ]+\\], \\[")))
      << "no hit of a hyphenated word in\n" << json;
}

TEST_F(TextToolTest, RussianTextFoldsCyrillicCaseAndYo) {
  const std::string book = MakeBook("ru", "ru_RU", Russian, 2, "codepage = 1251\n");
  {
    TOpenBook b(book);
    ASSERT_GT(MarkedHyphens(b), 2);
  }
  const std::string all = Run("text " + ShellQuote(book));
  for (const char *p : Russian) EXPECT_NE(all.find(p), std::string::npos) << all;
  // "-ям" and "-ями" both hold it.
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json ДОСТОПРИМЕЧАТЕЛЬНОСТЯМ").find("\"count\": 2"),
            std::string::npos);
  // "достопримечательност" in three forms.
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json Достопримечательност").find("\"count\": 3"), std::string::npos);
  // ё as е.
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json 'ежик шел'").find("\"count\": 1"), std::string::npos);
  EXPECT_NE(Run("find " + ShellQuote(book) + " --json ЁЖИК").find("\"count\": 2"), std::string::npos);
  // The find field's words in the book's language and code page.
  TOpenBook b(book);
  EXPECT_EQ(CodePageToUtf8(1251, Translate("FindCount")), "%1 из %2");
  EXPECT_EQ(CodePageToUtf8(1251, Translate("FindNone")), "не найдено");
}

TEST_F(TextToolTest, TextOfPagesAndErrors) {
  const std::string book = MakeBook("de", "de_DE", German, 3);
  // Pages one by one, joined, give the whole text.
  TOpenBook b(book);
  const TTextRules rules = TextRulesOf(b.Book.Entries);
  std::string joined = BookPagesText(b.Book, 0, b.Book.PageCount() - 1, rules).Utf8() + "\n";
  EXPECT_EQ(Run("text " + ShellQuote(book)), joined);
  EXPECT_EQ(Run("text " + ShellQuote(book) + " --pages 1-2"), BookPagesText(b.Book, 1, 2, rules).Utf8() + "\n");
  Run("text " + ShellQuote(book) + " -o " + ShellQuote(Dir.File("out.txt")));
  EXPECT_EQ(ReadText(Dir.File("out.txt")), joined);
  Run("text " + ShellQuote(book) + " --pages 9-2", 2);
  Run("text " + ShellQuote(book) + " --pages x", 2);
  Run("text " + ShellQuote(book) + " --pages 999", 1);
  Run("find " + ShellQuote(book) + " '   '", 2);
  Run("find " + ShellQuote(book), 2);
}

TEST_F(TextToolTest, DamagedPagesAreNamedAndTheRestIsKept) {
  const std::string book = MakeBook("de", "de_DE", German, 3);
  std::vector<uint8_t> bytes = ReadFileBytes(book);
  {
    TOpenBook b(book);
    for (int32_t p = 0; p < b.Book.PageCount(); p++) ASSERT_TRUE(DamagePageRecord(bytes, p));
  }
  WriteFileBytes(Dir.File("damaged.bin"), bytes);
  std::string out, err;
  EXPECT_EQ(RunCommand(Tool() + " text " + ShellQuote(Dir.File("damaged.bin")), &out, &err), 1);
  EXPECT_NE(err.find("page 0 left out"), std::string::npos) << err;
  EXPECT_EQ(RunCommand(Tool() + " find " + ShellQuote(Dir.File("damaged.bin")) + " Müller", &out, &err), 1);
  EXPECT_NE(err.find("damaged page"), std::string::npos) << err;
  EXPECT_EQ(out, "0 hits\n");
}

TEST_F(TextToolTest, BookWithoutMarksReadsByTheStatedRule) {
  // The same book with its marks stripped: the rule for other producers
  // still joins hyphenated words (the next line goes on in lower case).
  const std::string book = MakeBook("de", "de_DE", German, 3);
  TOpenBook b(book);
  TTextRules rules = TextRulesOf(b.Book.Entries);
  const std::string marked = BookPagesText(b.Book, 0, b.Book.PageCount() - 1, rules).Utf8();
  rules.Marked = false;
  // Drop the marks from the loaded pages, as another producer would store them.
  for (int32_t p = 0; p < b.Book.PageCount(); p++)
    for (auto &line : b.Page(p).Lines) {
      auto &items = line->Items;
      items.erase(std::remove_if(items.begin(), items.end(),
                                 [](const std::unique_ptr<TViewItem> &it) {
                                   return it->Code == CodeInvisible ||
                                          (it->Style == PresetControl && it->Code == ControlEnd);
                                 }),
                  items.end());
    }
  const std::string unmarked = BookPagesText(b.Book, 0, b.Book.PageCount() - 1, rules).Utf8();
  // Nouns start in upper case in German, so a word broken before one keeps
  // its hyphen by the rule; every other word reads whole.
  EXPECT_EQ(Collapse(unmarked), Collapse(marked));
}

} // namespace
