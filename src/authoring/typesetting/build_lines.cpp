#include "authoring/typesetting/build_lines.h"

#include "render/bookstyle.h"

#include <algorithm>

namespace {

// One element of the breaker's input: a whole element, one item of a Split
// box, or the emergency break before such an item.
struct TSlot {
  enum TWhat : uint8_t { Whole, OneItem, Emergency };
  uint32_t El = 0;
  uint32_t Item = 0;
  TWhat What = Whole;
};

// The breaker's input for the elements, Split boxes item by item.
void BreakerInput(const std::vector<TElement> &els, int32_t continuationWidth, std::vector<TBreakElement> &be,
                  std::vector<TSlot> &slots) {
  // Sized exactly first: for a word of megabytes these are the largest
  // arrays of the build, and growing them by doubling would waste half.
  size_t count = 0;
  for (const TElement &el : els) count += el.Split ? 2 * el.Items.size() : 1;
  be.clear();
  slots.clear();
  be.shrink_to_fit();
  slots.shrink_to_fit();
  be.reserve(count);
  slots.reserve(count);
  for (size_t k = 0; k < els.size(); ++k) {
    const TElement &el = els[k];
    if (!el.Split) {
      be.push_back(el.E);
      slots.push_back({static_cast<uint32_t>(k), 0, TSlot::Whole});
      continue;
    }
    for (size_t t = 0; t < el.Items.size(); ++t) {
      if (t > 0 || (!be.empty() && be.back().Kind == TBreakElement::Box)) {
        TBreakElement pen;
        pen.Kind = TBreakElement::Penalty;
        pen.Cost = EmergencyBreakCost;
        pen.Width = continuationWidth;
        be.push_back(pen);
        slots.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(t), TSlot::Emergency});
      }
      TBreakElement box;
      box.Kind = TBreakElement::Box;
      box.Width = el.Items[t].Width;
      be.push_back(box);
      slots.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(t), TSlot::OneItem});
    }
  }
}

// The anchors a slot carries: a Split box's go with its first item.
const std::vector<std::string> *AnchorsOf(const std::vector<TElement> &els, const TSlot &s) {
  if (s.What == TSlot::Whole || (s.What == TSlot::OneItem && s.Item == 0)) return &els[s.El].Anchors;
  return nullptr;
}

} // namespace

std::vector<TRawLine> BreakIntoLines(std::vector<TElement> &els, const std::vector<int32_t> &widths, bool justified,
                                     const TSourcePos &pos, bool balance, const TBuiltItem *continuation,
                                     int32_t continuationWidth, int32_t maxHyphenRun) {
  int32_t narrowest = *std::min_element(widths.begin(), widths.end());
  // A code line's rest hangs deeper than its first line: a piece that fits
  // the first line stays whole (the last resort below still splits it).
  SplitLongWords(els, continuation ? *std::max_element(widths.begin(), widths.end()) : narrowest);
  const int32_t emergencyWidth = continuation ? continuationWidth : 0;
  std::vector<TBreakElement> be;
  std::vector<TSlot> slots;
  BreakerInput(els, emergencyWidth, be, slots);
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
    SplitLongWords(els, 0);
    BreakerInput(els, emergencyWidth, be, slots);
    breaks = BreakLines(be, params);
  }
  if (breaks.empty())
    throw BuildError(pos.File, pos.Line, "a character or picture is wider than the text column");
  auto addAnchors = [&](TRawLine &line, const TSlot &s) {
    if (const auto *anchors = AnchorsOf(els, s))
      for (auto &a : *anchors) line.Anchors.push_back(a);
  };
  std::vector<TRawLine> lines;
  size_t start = 0;
  std::vector<int32_t> widthsOf;
  for (size_t bi = 0; bi < breaks.size(); ++bi) {
    size_t b = breaks[bi];
    TRawLine line;
    // Skip what vanishes after the previous break.
    while (start < b && be[start].Kind != TBreakElement::Box) {
      addAnchors(line, slots[start]);
      ++start;
    }
    widthsOf.clear();
    for (size_t k = start; k < b; ++k) {
      const TSlot &s = slots[k];
      addAnchors(line, s);
      if (be[k].Kind == TBreakElement::Penalty) continue;
      const TElement &el = els[s.El];
      const size_t from = s.What == TSlot::Whole ? 0 : s.Item;
      const size_t to = s.What == TSlot::Whole ? el.Items.size() : s.Item + 1;
      for (size_t t = from; t < to; ++t) {
        const TElementItem &item = el.Items[t];
        line.Items.push_back(item.Item);
        widthsOf.push_back(item.Width);
        line.Ascent = std::max(line.Ascent, item.Ascent);
        line.Descent = std::max(line.Descent, item.Descent);
      }
    }
    // The sign the break shows (a hyphen, the continuation sign), then the
    // mark that tells readers of the text it is not the author's: a
    // character of code 150, which takes no width and is never drawn.
    const TSlot &at = slots[b];
    const TBuiltItem *shown = at.What == TSlot::Whole && els[at.El].HasBreakItem ? &els[at.El].BreakItem
                              : at.What == TSlot::Emergency                      ? continuation
                                                                                 : nullptr;
    if (shown) {
      line.Items.push_back(*shown);
      widthsOf.push_back(be[b].Width);
      line.Items.push_back({CodeInvisible, shown->Style});
      widthsOf.push_back(0);
    }
    addAnchors(line, at);
    // Trailing spaces take no part in the line.
    while (!line.Items.empty() && line.Items.back().Code == ' ' &&
           StyleKind(line.Items.back().Style) == skCharacter) {
      line.Items.pop_back();
      widthsOf.pop_back();
    }
    for (int32_t w : widthsOf) line.Width += w;
    line.Forced = be[b].Kind == TBreakElement::Penalty && be[b].Cost <= PenaltyForce;
    int32_t avail = widths[std::min(bi, widths.size() - 1)];
    if (line.Width > avail)
      throw BuildError(pos.File, pos.Line, "internal: a line of " + std::to_string(line.Width) +
                                               " pixels in a column of " + std::to_string(avail));
    lines.push_back(std::move(line));
    start = b + 1;
  }
  if (!lines.empty()) lines.back().Last = true;
  // Anchors after the last break belong to the last line.
  for (size_t k = start; k < slots.size(); ++k) addAnchors(lines.back(), slots[k]);
  return lines;
}
