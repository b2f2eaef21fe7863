// The spacing of justified books as a typographer measures it: real texts
// nobody here wrote (READMEs from Debian's packages, the Polish vim tutor,
// hyphenated) keep their spaces within max_stretch and at most
// max_hyphenated_lines hyphenated lines in a row; without the limits the
// same books go past them, so the limits are what holds them.
#include "authoring/output/spacing.h"
#include "built_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
using namespace builtbook;

namespace {

TSpacing SpacingOf(const std::string &dir) {
  TempDir out;
  std::string err;
  EXPECT_EQ(Build(dir, out.File("b.bin"), nullptr, &err), 0) << err;
  TOpenBook b(out.File("b.bin"));
  return MeasureSpacing(b.Book);
}

// 11-point Arial's space is 4 pixels: three of them.
constexpr double Limit = 12.0;

TEST(Spacing, ReadmesKeepTheirSpacesWithinTheLimit) {
  TempDir src;
  int texts = 0;
  for (const char *package : {"googletest", "libbenchmark-dev", "libffi8", "man-db", "libgnutls30", "librsvg2-2",
                              "at-spi2-core", "pandoc-data"}) {
    std::string path = std::string("/usr/share/doc/") + package + "/README.md.gz";
    if (!std::filesystem::exists(path)) continue;
    ASSERT_EQ(RunCommand("gzip -dc " + Quote(path) + " > " + Quote(src.File(std::string(package) + ".md"))), 0);
    ++texts;
  }
  if (texts < 3) GTEST_SKIP() << "fewer than three READMEs installed";
  WriteText(src.File("book.txt"), "title = READMEs\n");
  TSpacing s = SpacingOf(src.Path());
  EXPECT_GT(s.JustifiedLines, 300);
  EXPECT_LE(s.Worst, Limit) << "page " << s.WorstPage << ": " << s.WorstLine;
  EXPECT_LT(s.Median, 4.0);
  WriteText(src.File("book.txt"), "title = READMEs\nmax_stretch = 0\n");
  EXPECT_GT(SpacingOf(src.Path()).Worst, Limit) << "the texts need the limit";
}

TEST(Spacing, HyphenatedProseHasShortRuns) {
  std::string tutor;
  for (auto &e : std::filesystem::directory_iterator("/usr/share/vim"))
    if (std::filesystem::exists(e.path() / "tutor/tutor.pl.utf-8")) tutor = (e.path() / "tutor/tutor.pl.utf-8").string();
  if (tutor.empty() || !std::filesystem::exists("/usr/share/hyphen/hyph_pl_PL.dic")) GTEST_SKIP() << "no Polish tutor";
  TempDir src;
  // Its lines as paragraphs of prose, without the characters Markdown reads.
  ASSERT_EQ(RunCommand("{ echo '# Tutor'; echo; sed -e 's/^ *//' -e 's/[*#`_<>]/ /g' -e 's/[][]/ /g' " + Quote(tutor) +
                       "; } > " + Quote(src.File("tutor.md"))),
            0);
  const std::string settings = "title = Tutor\nlanguage = pl\ncodepage = 1250\nhyphenation = yes\n";
  WriteText(src.File("book.txt"), settings);
  TSpacing s = SpacingOf(src.Path());
  EXPECT_GT(s.HyphenatedLines, 20);
  EXPECT_LE(s.LongestHyphenRun, 2) << "ending on page " << s.LongestHyphenRunPage;
  EXPECT_LE(s.Worst, Limit) << "page " << s.WorstPage;
  WriteText(src.File("book.txt"), settings + "max_hyphenated_lines = 0\n");
  EXPECT_GT(SpacingOf(src.Path()).LongestHyphenRun, 2) << "the text needs the limit";
}

} // namespace
