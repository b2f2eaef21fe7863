// The spacing of a laid-out book: the reader's own rule for widening the
// spaces of a justified line, read back from the stored pages.
#include "spacing.h"

#include "bookdata/bookclass.h"
#include "render/bookstyle.h"
#include "render/paraclasses.h"

#include <algorithm>
#include <vector>

namespace {

bool IsCharacter(const TViewItem &item) { return StyleKind(item.Style) == skCharacter; }

bool IsLetterByte(uint16_t code) {
  return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xFF) ||
         code == 0x8A || code == 0x8C || code == 0x8E || code == 0x9A || code == 0x9C || code == 0x9E ||
         code == 0x9F;
}

} // namespace

TSpacing MeasureSpacing(TBook &book) {
  TSpacing s;
  std::vector<double> extras;
  const int32_t column = book.Header.ColumnWidth();
  int32_t run = 0;
  for (int32_t p = 0; p < book.PageCount(); ++p) {
    TPage &page = book.PageAt(p);
    for (auto &l : page.Lines) {
      const TLine &line = *l;
      int32_t spaces = 0, characters = 0;
      for (auto &it : line.Items)
        if (IsCharacter(*it)) {
          ++characters;
          spaces += it->Code == ' ';
        }
      if (characters == 0) continue;
      ++s.Lines;
      // Hyphenated: the line's last two characters are a letter and "-"
      // (the marks the reader does not draw left aside).
      size_t n = line.Items.size();
      while (n > 0 && (!IsCharacter(*line.Items[n - 1]) || line.Items[n - 1]->Code == CodeInvisible)) --n;
      bool hyphen = n >= 2 && IsCharacter(*line.Items[n - 1]) && line.Items[n - 1]->Code == '-' &&
                    IsLetterByte(line.Items[n - 2]->Code);
      if (hyphen) {
        ++s.HyphenatedLines;
        if (++run > s.LongestHyphenRun) s.LongestHyphenRun = run, s.LongestHyphenRunPage = p;
      } else {
        run = 0;
      }
      if (line.Alignment != AlignJustify || spaces == 0) continue;
      const int32_t spare = column - line.Width - line.LeftIndent - line.RightIndent;
      const double extra = spare > 0 ? static_cast<double>(spare) / spaces : 0.0;
      ++s.JustifiedLines;
      extras.push_back(extra);
      if (extra > s.Worst || s.WorstPage < 0) {
        s.Worst = extra;
        s.WorstPage = p;
        s.WorstLine.clear();
        for (auto &it : line.Items)
          if (IsCharacter(*it) && it->Code < 256 && it->Code != CodeInvisible) s.WorstLine.push_back(static_cast<char>(it->Code));
      }
    }
  }
  if (!extras.empty()) {
    std::sort(extras.begin(), extras.end());
    auto at = [&](double q) { return extras[std::min(extras.size() - 1, static_cast<size_t>(q * (extras.size() - 1) + 0.5))]; };
    s.Median = at(0.5);
    s.Percentile95 = at(0.95);
  }
  return s;
}
