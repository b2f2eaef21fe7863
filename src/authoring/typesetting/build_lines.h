// Line breaking: a paragraph's elements into lines of items, with their
// widths, metrics and anchors, each checked against its column.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/typesetting/build_elements.h"

#include <string>
#include <vector>

struct TRawLine {
  std::vector<TBuiltItem> Items;
  int32_t Width = 0;
  int32_t Ascent = 0, Descent = 0;
  bool Forced = false; // ends at a forced break (hard break or paragraph end)
  bool Last = false;
  std::vector<std::string> Anchors;
};

// Breaks elements into lines; widths per line as for the breaker. Words wider
// than the narrowest line are split first.
std::vector<TRawLine> BreakIntoLines(std::vector<TElement> &els, const std::vector<int32_t> &widths, bool justified,
                                     const TSourcePos &pos, bool balance = false,
                                     const TBuiltItem *continuation = nullptr, int32_t continuationWidth = 0,
                                     int32_t maxHyphenRun = 0);
