// quorlin-book spacing: how much a book's justified lines widen their spaces
// and how many lines in a row end in a hyphen.
#include "cmd_info.h"
#include "command.h"

#include "authoring/output/spacing.h"
#include "bookdata/bookclass.h"

#include <cstdio>

namespace {

int Spacing(const std::vector<std::string> &args) {
  // A leading dash is refused, so a mistyped option is reported as a usage error instead of being
  // opened as a book.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') throw UsageError{"one BOOK"};
  TBook book;
  OpenBookForTool(book, args[0]);
  TSpacing s = MeasureSpacing(book);
  std::printf("Justified lines:      %d of %d\n", s.JustifiedLines, s.Lines);
  std::printf("Extra space a space:  median %.1f px, 95th percentile %.1f px, worst %.1f px\n", s.Median,
              s.Percentile95, s.Worst);
  // A negative page means that there is no worst line to show, and the row is then left out.
  if (s.WorstPage >= 0)
    std::printf("Worst line:           page %d: %s\n", s.WorstPage, ShownText(s.WorstLine).c_str());
  std::printf("Hyphenated lines:     %d, longest run %d", s.HyphenatedLines, s.LongestHyphenRun);
  // This ends the row begun above, which is why the newline is printed separately: it is needed
  // whether or not there is a page to name.
  if (s.LongestHyphenRunPage >= 0) std::printf(" (ending on page %d)", s.LongestHyphenRunPage);
  std::printf("\n");
  return 0;
}

} // namespace

QUORLIN_COMMAND("spacing",
                "BOOK  how much the justified lines widen their spaces (median, 95th percentile, worst, per line) "
                "and the longest run of lines ending in a hyphen",
                Spacing);
