// Total-fit line breaking: every line fits, forced breaks hold, and the
// whole paragraph is spaced more evenly than first-fit breaking manages.
#include "authoring/typesetting/build_linebreak.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Words of the given widths separated by spaces of width 4, ended as a
// paragraph is ended.
std::vector<TBreakElement> Words(const std::vector<int32_t> &widths, bool justified = true) {
  std::vector<TBreakElement> e;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) e.push_back({TBreakElement::Glue, 4, justified ? 4 : 0, 0, false});
    e.push_back({TBreakElement::Box, widths[i], 0, 0, false});
  }
  e.push_back({TBreakElement::Glue, 0, StretchFill, 0, false});
  e.push_back({TBreakElement::Penalty, 0, 0, PenaltyForce, false});
  return e;
}

struct TLineMeasure {
  int32_t Natural;
  int32_t Stretch;
};

std::vector<TLineMeasure> Measure(const std::vector<TBreakElement> &e, const std::vector<size_t> &breaks) {
  std::vector<TLineMeasure> out;
  size_t start = 0;
  for (size_t b : breaks) {
    while (start < b && e[start].Kind != TBreakElement::Box) ++start;
    TLineMeasure m{0, 0};
    for (size_t k = start; k < b; ++k) {
      if (e[k].Kind == TBreakElement::Penalty) continue;
      m.Natural += e[k].Width;
      if (e[k].Kind == TBreakElement::Glue) m.Stretch += e[k].Stretch;
    }
    if (e[b].Kind == TBreakElement::Penalty) m.Natural += e[b].Width;
    out.push_back(m);
    start = b + 1;
  }
  return out;
}

// First fit: as many words as fit on each line.
std::vector<size_t> Greedy(const std::vector<TBreakElement> &e, int32_t width) {
  std::vector<size_t> breaks;
  int32_t used = 0;
  size_t lastGlue = SIZE_MAX;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].Kind == TBreakElement::Penalty && e[i].Cost <= PenaltyForce) {
      breaks.push_back(i);
      break;
    }
    if (e[i].Kind == TBreakElement::Glue && e[i].Stretch < StretchFill) lastGlue = i;
    if (e[i].Kind != TBreakElement::Penalty) used += e[i].Width;
    if (e[i].Kind == TBreakElement::Box && used > width) {
      breaks.push_back(lastGlue);
      used = 0;
      for (size_t k = lastGlue + 1; k <= i; ++k) used += e[k].Width;
    }
  }
  return breaks;
}

double WorstRatio(const std::vector<TBreakElement> &e, const std::vector<size_t> &breaks, int32_t width) {
  auto lines = Measure(e, breaks);
  double worst = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    worst = std::max(worst, double(width - lines[i].Natural) / std::max(1, lines[i].Stretch));
  return worst;
}

TEST(BuildLineBreak, EveryLineFitsItsWidth) {
  // A table of paragraphs and line widths, including a narrower first line.
  struct TCase {
    std::vector<int32_t> Widths;
    std::vector<int32_t> Lines;
  } cases[] = {
      {{30, 20, 50, 12, 40, 33, 21, 18, 60, 25, 30, 44, 17, 9, 35}, {120}},
      {{30, 20, 50, 12, 40, 33, 21, 18, 60, 25, 30, 44, 17, 9, 35}, {90, 120}},
      {{100}, {100}},
      {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {20}},
  };
  for (auto &c : cases) {
    auto e = Words(c.Widths);
    TBreakParams p;
    p.LineWidths = c.Lines;
    auto breaks = BreakLines(e, p);
    ASSERT_FALSE(breaks.empty());
    EXPECT_EQ(breaks.back(), e.size() - 1);
    auto lines = Measure(e, breaks);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_LE(lines[i].Natural, c.Lines[std::min(i, c.Lines.size() - 1)]) << "line " << i;
  }
}

TEST(BuildLineBreak, TotalFitSpacesMoreEvenlyThanFirstFit) {
  // First fit fills the first line and leaves the second one very loose;
  // total fit moves a word down and balances the two.
  std::vector<int32_t> widths = {40, 40, 40, 10, 70, 40, 40, 40, 10, 12};
  auto e = Words(widths);
  TBreakParams p;
  p.LineWidths = {150};
  auto best = BreakLines(e, p);
  auto greedy = Greedy(e, 150);
  ASSERT_FALSE(best.empty());
  ASSERT_FALSE(greedy.empty());
  EXPECT_NE(best, greedy);
  EXPECT_LT(WorstRatio(e, best, 150), WorstRatio(e, greedy, 150));
}

TEST(BuildLineBreak, ForcedBreaksEndLines) {
  std::vector<TBreakElement> e = {
      {TBreakElement::Box, 10, 0, 0, false},
      {TBreakElement::Glue, 0, StretchFill, 0, false},
      {TBreakElement::Penalty, 0, 0, PenaltyForce, false},
      {TBreakElement::Box, 10, 0, 0, false},
      {TBreakElement::Glue, 0, StretchFill, 0, false},
      {TBreakElement::Penalty, 0, 0, PenaltyForce, false},
  };
  TBreakParams p;
  p.LineWidths = {500};
  EXPECT_EQ(BreakLines(e, p), (std::vector<size_t>{2, 5}));
}

TEST(BuildLineBreak, ForbiddenBreaksAreNeverTaken) {
  // A penalty of PenaltyNever before the glue takes away its break: the two
  // words stay together even though apart each line would fit exactly.
  std::vector<TBreakElement> e = {
      {TBreakElement::Box, 50, 0, 0, false},   {TBreakElement::Glue, 4, 4, 0, false},
      {TBreakElement::Box, 30, 0, 0, false},   {TBreakElement::Penalty, 0, 0, PenaltyNever, false},
      {TBreakElement::Glue, 4, 4, 0, false},   {TBreakElement::Box, 30, 0, 0, false},
      {TBreakElement::Glue, 0, StretchFill, 0, false}, {TBreakElement::Penalty, 0, 0, PenaltyForce, false},
  };
  TBreakParams p;
  p.LineWidths = {84};
  auto breaks = BreakLines(e, p);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[0], 1u);
}

TEST(BuildLineBreak, HyphenWidthCountsWhenBrokenThere) {
  // "aaaa-" fits only without its hyphen: the breaker must not break there.
  std::vector<TBreakElement> e = {
      {TBreakElement::Box, 40, 0, 0, false},
      {TBreakElement::Penalty, 6, 0, 50, true},
      {TBreakElement::Box, 40, 0, 0, false},
      {TBreakElement::Glue, 0, StretchFill, 0, false},
      {TBreakElement::Penalty, 0, 0, PenaltyForce, false},
  };
  TBreakParams p;
  p.LineWidths = {44};
  EXPECT_TRUE(BreakLines(e, p).empty()); // 40 + 6 > 44 and 80 > 44: nothing fits
  p.LineWidths = {46};
  auto breaks = BreakLines(e, p);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[0], 1u);
}

TEST(BuildLineBreak, BoxWiderThanTheLineHasNoSolution) {
  auto e = Words({10, 200, 10});
  TBreakParams p;
  p.LineWidths = {100};
  EXPECT_TRUE(BreakLines(e, p).empty());
}

TEST(BuildLineBreak, BalancedLastLineForCentredText) {
  // Nine words fill a line exactly and leave the tenth alone on the last.
  auto e = Words({30, 30, 30, 30, 30, 30, 30, 30, 30, 30}, false);
  TBreakParams p;
  p.LineWidths = {9 * 30 + 8 * 4};
  p.Justified = false;
  p.RaggedStretch = 60;
  auto plain = Measure(e, BreakLines(e, p));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1].Natural, 30); // one word alone
  p.BalanceLast = true;
  auto balanced = Measure(e, BreakLines(e, p));
  ASSERT_EQ(balanced.size(), 2u);
  EXPECT_GT(balanced[1].Natural, 90);
}

TEST(BuildLineBreak, Badness) {
  EXPECT_EQ(LineBadness(100, 10, 100), 0);
  EXPECT_EQ(LineBadness(110, 10, 100), 0); // overfull lines are the caller's business
  EXPECT_DOUBLE_EQ(LineBadness(90, 10, 100), 100);
  EXPECT_DOUBLE_EQ(LineBadness(95, 10, 100), 12.5);
  EXPECT_EQ(LineBadness(50, 0, 100), 10000);
  EXPECT_EQ(LineBadness(0, 1, 100), 10000);
}

} // namespace

namespace {

// Long words between few spaces (a Russian list of section names in bold):
// every justified line is past the badness limit, and a first line of one
// word, which cannot be justified at all, must not tie with loose ones.
TEST(LineBreaking, LongWordsNeverLeaveAWordAloneOnAJustifiedLine) {
  std::vector<TBreakElement> e = Words({88, 42, 65, 78, 55, 88, 84, 88, 133, 80, 109, 92, 77});
  TBreakParams p;
  p.LineWidths = {372};
  std::vector<size_t> breaks = BreakLines(e, p);
  ASSERT_FALSE(breaks.empty());
  std::vector<TLineMeasure> lines = Measure(e, breaks);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_GT(lines[i].Stretch, 0) << "line " << i << " has no space to widen";
    EXPECT_GT(lines[i].Natural, 372 / 2) << "line " << i;
  }
}

} // namespace
