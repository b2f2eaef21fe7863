#include "authoring/typesetting/build_lines.h"

#include "render/bookstyle.h"

#include <algorithm>

std::vector<TRawLine> BreakIntoLines(std::vector<TElement> &els, const std::vector<int32_t> &widths, bool justified,
                                     const TSourcePos &pos, bool balance, const TBuiltItem *continuation,
                                     int32_t continuationWidth, int32_t maxHyphenRun) {
  int32_t narrowest = *std::min_element(widths.begin(), widths.end());
  // A code line's rest hangs deeper than its first line: a piece that fits
  // the first line stays whole (the last resort below still splits it).
  SplitLongWords(els, continuation ? *std::max_element(widths.begin(), widths.end()) : narrowest, continuation,
                 continuationWidth);
  std::vector<TBreakElement> be;
  be.reserve(els.size());
  for (auto &e : els) be.push_back(e.E);
  TBreakParams params;
  params.LineWidths = widths;
  params.Justified = justified;
  params.RaggedStretch = std::max(30, narrowest / 6);
  params.BalanceLast = balance;
  params.MaxHyphenRun = maxHyphenRun;
  std::vector<size_t> breaks = BreakLines(be, params);
  if (breaks.empty()) {
    // No way to set it at its own break points (an indented code line whose
    // indent and next word overrun the column): as a last resort every piece
    // may break between its characters, with the continuation sign if any.
    SplitLongWords(els, 0, continuation, continuationWidth);
    be.clear();
    for (auto &e : els) be.push_back(e.E);
    breaks = BreakLines(be, params);
  }
  if (breaks.empty())
    throw BuildError(pos.File, pos.Line, "a character or picture is wider than the text column");
  std::vector<TRawLine> lines;
  size_t start = 0;
  for (size_t bi = 0; bi < breaks.size(); ++bi) {
    size_t b = breaks[bi];
    TRawLine line;
    // Skip what vanishes after the previous break.
    while (start < b && els[start].E.Kind != TBreakElement::Box) {
      for (auto &a : els[start].Anchors) line.Anchors.push_back(a);
      ++start;
    }
    std::vector<int32_t> widthsOf;
    for (size_t k = start; k < b; ++k) {
      const TElement &el = els[k];
      for (auto &a : el.Anchors) line.Anchors.push_back(a);
      if (el.E.Kind == TBreakElement::Penalty) continue;
      for (size_t t = 0; t < el.Items.size(); ++t) {
        line.Items.push_back(el.Items[t]);
        widthsOf.push_back(el.ItemWidths[t]);
        line.Ascent = std::max(line.Ascent, el.Ascents[t]);
        line.Descent = std::max(line.Descent, el.Descents[t]);
      }
    }
    if (els[b].HasBreakItem) {
      // The sign the break shows (a hyphen, the continuation sign), then the
      // mark that tells readers of the text it is not the author's: a
      // character of code 150, which takes no width and is never drawn.
      line.Items.push_back(els[b].BreakItem);
      widthsOf.push_back(els[b].E.Width);
      line.Items.push_back({CodeInvisible, els[b].BreakItem.Style});
      widthsOf.push_back(0);
    }
    for (auto &a : els[b].Anchors) line.Anchors.push_back(a);
    // Trailing spaces take no part in the line.
    while (!line.Items.empty() && line.Items.back().Code == ' ' &&
           StyleKind(line.Items.back().Style) == skCharacter) {
      line.Items.pop_back();
      widthsOf.pop_back();
    }
    for (int32_t w : widthsOf) line.Width += w;
    line.Forced = els[b].E.Kind == TBreakElement::Penalty && els[b].E.Cost <= PenaltyForce;
    int32_t avail = widths[std::min(bi, widths.size() - 1)];
    if (line.Width > avail)
      throw BuildError(pos.File, pos.Line, "internal: a line of " + std::to_string(line.Width) +
                                               " pixels in a column of " + std::to_string(avail));
    lines.push_back(std::move(line));
    start = b + 1;
  }
  if (!lines.empty()) lines.back().Last = true;
  // Anchors after the last break belong to the last line.
  for (size_t k = start; k < els.size(); ++k)
    for (auto &a : els[k].Anchors) lines.back().Anchors.push_back(a);
  return lines;
}
