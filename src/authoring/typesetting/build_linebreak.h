// Total-fit line breaking (Knuth and Plass) over boxes, glue and penalties,
// for a reader that can only widen spaces: glue never shrinks, so a line is
// feasible only when its natural width fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TBreakElement {
  enum TKind : uint8_t { Box, Glue, Penalty };
  TKind Kind = Box;
  int32_t Width = 0;   // box and glue: natural width; penalty: width added when broken here
  int32_t Stretch = 0; // glue only
  int32_t Cost = 0;    // penalty only: >= PenaltyNever forbids, <= PenaltyForce forces
  bool Flagged = false; // penalty only: a hyphen
};

constexpr int32_t PenaltyNever = 10000;
constexpr int32_t PenaltyForce = -10000;
// Glue that ends a paragraph or a forced line: fills any amount of space.
constexpr int32_t StretchFill = 1 << 24;

struct TBreakParams {
  // Width available to line 1, 2, ...; the last entry serves every later line.
  std::vector<int32_t> LineWidths;
  // Justified lines are judged by how much their spaces widen; ragged lines
  // by how much room is left at their end (RaggedStretch pixels count as 1).
  bool Justified = true;
  int32_t RaggedStretch = 60;
  // Centred text: the last line is judged like the others, so that a lone
  // word does not end a heading or a caption.
  bool BalanceLast = false;
  // At most this many lines in a row may end in a hyphen where the
  // paragraph can be set otherwise (0: no limit).
  int32_t MaxHyphenRun = 0;
  int32_t LinePenalty = 10;
  int32_t FlaggedDemerits = 3000;
  int32_t FitnessDemerits = 100;
};

// Positions of the elements where lines end (a glue or a penalty; the last
// is the final element). Empty when no set of lines fits, which happens only
// when a single box is wider than its line.
std::vector<size_t> BreakLines(const std::vector<TBreakElement> &elements, const TBreakParams &params);

// The badness the breaker gives a line of the given natural width, stretch
// and available width (exposed for tests): 100 r^3, capped at 10000.
double LineBadness(int32_t natural, int32_t stretch, int32_t available);
