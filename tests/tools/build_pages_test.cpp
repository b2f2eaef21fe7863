// Page make-up: a page break, or a chapter's new page, wins over the rule
// that a heading stays with what follows it.
#include "built_book.h"

using namespace builtbook;

namespace {

// The page each line's text starts on, and whether it is the page's first line.
struct TPlace {
  int32_t Page = -1;
  bool First = false;
};

TPlace Find(TOpenBook &b, const std::string &text) {
  for (int32_t p = 0; p < b.Book.PageCount(); ++p) {
    TPage &page = b.Page(p);
    for (size_t n = 0; n < page.Lines.size(); ++n)
      if (LineText(*page.Lines[n]) == text) return {p, n == 0};
  }
  return {};
}

TEST(BuildPages, BreaksAfterAHeadingAreKept) {
  struct TCase {
    const char *Name;
    const char *Markdown;
  } cases[] = {
      {"page break after a heading", "## Alone\n\n<!-- pagebreak -->\n\n## Next\n\nText.\n"},
      {"chapter after a heading", "# Alone\n\n# Next\n\nText.\n"},
      {"newpage after a heading", "### Alone\n\n\\newpage\n\n## Next\n\nText.\n"},
  };
  for (auto &c : cases) {
    TempDir dir;
    WriteText(dir.File("src/book.txt"), "title = Breaks\n");
    WriteText(dir.File("src/a.md"), c.Markdown);
    std::string out, err;
    ASSERT_EQ(Build(dir.File("src"), dir.File("b.bin"), &out, &err), 0) << c.Name << ": " << err;
    TOpenBook b(dir.File("b.bin"));
    TPlace alone = Find(b, "Alone"), next = Find(b, "Next");
    ASSERT_GE(alone.Page, 0) << c.Name;
    EXPECT_EQ(next.Page, alone.Page + 1) << c.Name;
    EXPECT_TRUE(next.First) << c.Name;
  }
}

} // namespace
