#include "build_pages.h"

#include <utility>

std::vector<TBuiltPage> Paginate(const std::vector<TFlowLine> &flow, const TBookSettings &s,
                                 std::vector<std::vector<int32_t>> &linePages) {
  const int32_t pageRoom = s.ViewHeight - s.BottomBand - s.TopMargin;
  std::vector<TBuiltPage> pages(1);
  struct TPlaced {
    size_t Flow;
    bool Top;
  };
  std::vector<std::vector<TPlaced>> placed(1);
  int32_t y = s.TopMargin;
  const int32_t bottom = s.ViewHeight - s.BottomBand;
  linePages.assign(flow.size(), {});

  auto newPage = [&]() {
    pages.emplace_back();
    placed.emplace_back();
    y = s.TopMargin;
  };
  auto ascentAt = [&](const TFlowLine &f, bool top) {
    return f.Line.Ascent + f.TopSpace + (top ? 0 : f.SpaceBefore);
  };
  // Height a run of lines needs from the given y, the last one without its
  // extra space.
  auto runHeight = [&](size_t a, size_t b, bool top) {
    int64_t h = 0;
    for (size_t k = a; k < b; ++k) {
      const TFlowLine &f = flow[k];
      bool isTop = top && k == a;
      h += ascentAt(f, isTop) + (f.OverlapNext ? -flow[k + 1].Line.Ascent : f.Line.Descent);
      if (k + 1 < b && !f.OverlapNext) h += f.Extra;
    }
    return h;
  };

  // Places the lines i .. j-1 from the current position; a group longer
  // than a page breaks where it must.
  auto place = [&](size_t i, size_t j) {
    for (size_t k = i; k < j; ++k) {
      bool top = placed.back().empty();
      const TFlowLine &f = flow[k];
      // Lines drawn on one baseline (a table's cells) go together.
      size_t pairEnd = k + 1;
      while (pairEnd < flow.size() && flow[pairEnd - 1].OverlapNext) ++pairEnd;
      if (y + runHeight(k, pairEnd, top) > bottom) {
        if (top)
          throw BuildError(f.Pos.File, f.Pos.Line, "this text cannot fit a page (" +
                                                       std::to_string(runHeight(k, pairEnd, true)) +
                                                       " pixels high; a page has room for " +
                                                       std::to_string(pageRoom) + ")");
        newPage();
        top = true;
      }
      placed.back().push_back({k, top});
      y += ascentAt(f, top) + (f.OverlapNext ? -flow[k + 1].Line.Ascent : f.Line.Descent + f.Extra);
      linePages[k].push_back(static_cast<int32_t>(pages.size() - 1));
    }
  };
  // Pictures that did not fit wait for the top of the next page while the
  // text goes on around them; they keep their order, share a page where
  // they fit and never part from their captions.
  std::vector<std::pair<size_t, size_t>> deferred;
  auto placeWaiting = [&]() {
    auto waiting = std::move(deferred);
    deferred.clear();
    for (auto &g : waiting) {
      if (!placed.back().empty() && y + runHeight(g.first, g.second, false) > bottom) newPage();
      place(g.first, g.second);
    }
  };
  auto flushDeferred = [&]() {
    if (deferred.empty()) return;
    newPage();
    placeWaiting();
  };

  size_t i = 0;
  while (i < flow.size()) {
    // A group: lines held together by KeepWithNext, up to a line that must
    // start a page (a page break after a heading still breaks).
    size_t j = i;
    while (j + 1 < flow.size() && flow[j].KeepWithNext && !flow[j + 1].BreakBefore) ++j;
    ++j;
    if (flow[i].BreakBefore) flushDeferred();
    bool empty = placed.back().empty();
    if (flow[i].BreakBefore && !empty) {
      newPage();
      empty = true;
    }
    bool fits = y + runHeight(i, j, empty) <= bottom;
    // A picture waits when it does not fit, and behind one that waits.
    if (!empty && flow[i].Float && (!fits || !deferred.empty())) {
      deferred.push_back({i, j});
      i = j;
      continue;
    }
    if (!fits && !empty) {
      newPage();
      // What waited goes first on the new page.
      if (!deferred.empty()) {
        placeWaiting();
        if (y + runHeight(i, j, placed.back().empty()) > bottom && !placed.back().empty()) newPage();
      }
    }
    place(i, j);
    i = j;
  }
  flushDeferred();

  // Final metrics: the extra space of a page's last line is dropped where
  // it would not fit.
  for (size_t p = 0; p < pages.size(); ++p) {
    int32_t yy = s.TopMargin;
    for (size_t n = 0; n < placed[p].size(); ++n) {
      const TFlowLine &f = flow[placed[p][n].Flow];
      TBuiltLine line = f.Line;
      line.Ascent = ascentAt(f, placed[p][n].Top);
      if (f.OverlapNext) {
        line.Descent = -flow[placed[p][n].Flow + 1].Line.Ascent;
      } else {
        line.Descent = f.Line.Descent + f.Extra;
        if (yy + line.Ascent + line.Descent > bottom) line.Descent = f.Line.Descent;
      }
      line.Height = line.Ascent + line.Descent;
      if (yy + line.Height > bottom)
        throw BuildError(f.Pos.File, f.Pos.Line, "internal: a line runs into the bottom band");
      yy += line.Height;
      pages[p].Lines.push_back(std::move(line));
    }
  }
  return pages;
}
