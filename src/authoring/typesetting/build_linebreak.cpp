#include "authoring/typesetting/build_linebreak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

double LineBadness(int32_t natural, int32_t stretch, int32_t available) {
  int32_t spare = available - natural;
  if (spare <= 0) return 0;
  if (stretch <= 0) return 10000;
  double r = static_cast<double>(spare) / stretch;
  return std::min(10000.0, 100.0 * r * r * r);
}

namespace {

// A paragraph of megabytes has millions of them: kept small (32 bytes).
struct TNode {
  double Demerits;
  uint32_t Position; // the break (element index); a virtual node before element 0 uses UINT32_MAX
  uint32_t Start;    // first element of the line that follows the break
  int32_t Line;      // lines before this break
  int32_t Previous;  // index into the node store, -1 for the paragraph start
  int8_t Fitness;
  bool Flagged;
  int Run;           // lines in a row ending in a hyphen, up to this break
};

// Drops the nodes no active node leads back to: a paragraph of millions of
// break points otherwise keeps a node for every one of them. Node 0, the
// paragraph's start, stays first; the order of the rest is kept.
void Compact(std::vector<TNode> &store, std::vector<int> &active) {
  std::vector<char> live(store.size(), 0);
  for (int a : active)
    for (int k = a; k >= 0 && !live[static_cast<size_t>(k)]; k = store[static_cast<size_t>(k)].Previous)
      live[static_cast<size_t>(k)] = 1;
  std::vector<int32_t> moved(store.size(), -1);
  size_t kept = 0;
  for (size_t i = 0; i < store.size(); ++i) {
    if (!live[i]) continue;
    TNode node = store[i];
    if (node.Previous >= 0) node.Previous = moved[static_cast<size_t>(node.Previous)];
    moved[i] = static_cast<int32_t>(kept);
    store[kept++] = node;
  }
  store.resize(kept);
  store.shrink_to_fit();
  for (int &a : active) a = moved[static_cast<size_t>(a)];
}

int FitnessOf(double ratio) {
  if (ratio < -0.5) return 0;
  if (ratio <= 0.5) return 1;
  if (ratio <= 1.0) return 2;
  return 3;
}

} // namespace

std::vector<size_t> BreakLines(const std::vector<TBreakElement> &e, const TBreakParams &p) {
  const size_t n = e.size();
  if (n == 0) return {};
  // Prefix sums of widths and stretch (boxes and glue; penalties take none).
  std::vector<int64_t> width(n + 1, 0), stretch(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    width[i + 1] = width[i] + (e[i].Kind == TBreakElement::Penalty ? 0 : e[i].Width);
    stretch[i + 1] = stretch[i] + (e[i].Kind == TBreakElement::Glue ? e[i].Stretch : 0);
  }
  auto lineWidth = [&](int32_t line) {
    if (p.LineWidths.empty()) return int32_t(0);
    return p.LineWidths[std::min<size_t>(static_cast<size_t>(line), p.LineWidths.size() - 1)];
  };
  // After a break, glue and penalties up to the next box vanish.
  auto startAfter = [&](size_t brk) {
    size_t s = brk + 1;
    while (s < n && e[s].Kind != TBreakElement::Box) {
      if (e[s].Kind == TBreakElement::Penalty && e[s].Cost <= PenaltyForce) break;
      ++s;
    }
    return s;
  };

  std::vector<TNode> store;
  std::vector<int> active;
  // Positions are 32-bit: no paragraph comes near 4 G elements (a source
  // file has at most 16 MiB).
  if (n >= UINT32_MAX) return {};
  store.push_back({0.0, UINT32_MAX, 0, 0, -1, 1, false, 0});
  active.push_back(0);

  // The nodes still active after a break; its buffer and active's trade places at every break.
  std::vector<int> keep;
  size_t compactAt = 1 << 16;
  for (size_t b = 0; b < n; ++b) {
    const TBreakElement &el = e[b];
    bool legal = false;
    if (el.Kind == TBreakElement::Penalty) legal = el.Cost < PenaltyNever;
    else if (el.Kind == TBreakElement::Glue) legal = b > 0 && e[b - 1].Kind == TBreakElement::Box;
    if (!legal) continue;
    bool forced = el.Kind == TBreakElement::Penalty && el.Cost <= PenaltyForce;
    int32_t penaltyWidth = el.Kind == TBreakElement::Penalty ? el.Width : 0;
    int32_t cost = el.Kind == TBreakElement::Penalty ? el.Cost : 0;
    bool flagged = el.Kind == TBreakElement::Penalty && el.Flagged;

    // Best candidate per fitness class.
    double best[4];
    int bestFrom[4];
    for (int f = 0; f < 4; ++f) best[f] = std::numeric_limits<double>::infinity(), bestFrom[f] = -1;

    keep.clear();
    for (int a : active) {
      const TNode &node = store[a];
      if (node.Start > b) {
        keep.push_back(a);
        continue;
      }
      int64_t natural = width[b] - width[node.Start] + penaltyWidth;
      int64_t str = stretch[b] - stretch[node.Start];
      int32_t avail = lineWidth(node.Line);
      if (natural > avail) {
        // Every later line from this break is longer still.
        continue;
      }
      keep.push_back(a);
      double badness, ratio;
      bool fill = str >= StretchFill;
      if (fill && p.BalanceLast && !p.Justified) {
        fill = false;
        str -= StretchFill;
      }
      if (fill) {
        badness = 0;
        ratio = 0;
      } else if (p.Justified) {
        badness = LineBadness(static_cast<int32_t>(natural), static_cast<int32_t>(str), avail);
        // Past the badness limit lines still differ in how loose they are:
        // without this a paragraph of long words between few spaces ties a
        // one-word line (no space to widen at all) with a merely loose one.
        if (natural < avail && badness >= LineBadness(0, 0, 1)) {
          const double r = str > 0 ? static_cast<double>(avail - natural) / str : 1000.0;
          badness = std::min(1e9, 100.0 * r * r * r);
        }
        ratio = str > 0 ? static_cast<double>(avail - natural) / str : (avail > natural ? 100.0 : 0.0);
      } else {
        badness = LineBadness(static_cast<int32_t>(natural), p.RaggedStretch, avail);
        ratio = static_cast<double>(avail - natural) / p.RaggedStretch;
      }
      double d = p.LinePenalty + badness;
      d = d * d;
      if (cost > 0) d += static_cast<double>(cost) * cost;
      else if (cost > PenaltyForce) d -= static_cast<double>(cost) * cost;
      if (flagged && node.Flagged) d += p.FlaggedDemerits;
      // One hyphenated line more than allowed costs as much as the worst line.
      if (flagged && p.MaxHyphenRun > 0 && node.Run >= p.MaxHyphenRun) d += 1e8;
      int fit = FitnessOf(ratio);
      if (std::abs(fit - node.Fitness) > 1 && !fill) d += p.FitnessDemerits;
      d += node.Demerits;
      if (d < best[fit]) best[fit] = d, bestFrom[fit] = a;
    }
    active.swap(keep);
    if (forced) active.clear();
    for (int f = 0; f < 4; ++f) {
      if (bestFrom[f] < 0) continue;
      const TNode &from = store[bestFrom[f]];
      store.push_back({best[f], static_cast<uint32_t>(b), static_cast<uint32_t>(startAfter(b)), from.Line + 1,
                       bestFrom[f], static_cast<int8_t>(f), flagged, flagged ? from.Run + 1 : 0});
      active.push_back(static_cast<int>(store.size() - 1));
    }
    if (active.empty()) return {}; // nothing fits: a box wider than its line
    if (store.size() >= compactAt) {
      Compact(store, active);
      compactAt = std::max<size_t>(2 * store.size(), 1 << 16);
    }
  }

  // The final element must be a forced break; take the best node there.
  int best = -1;
  for (int a : active)
    if (store[a].Position == n - 1 && (best < 0 || store[a].Demerits < store[best].Demerits)) best = a;
  if (best < 0) return {};
  std::vector<size_t> breaks;
  for (int k = best; k > 0; k = store[k].Previous) breaks.push_back(store[k].Position);
  std::reverse(breaks.begin(), breaks.end());
  return breaks;
}
