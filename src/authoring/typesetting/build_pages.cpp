#include "authoring/typesetting/build_pages.h"

#include <algorithm>
#include <map>
#include <utility>

std::vector<TBuiltPage> Paginate(const std::vector<TFlowLine> &flow, const TBookSettings &s,
                                 std::vector<std::vector<int32_t>> &linePages, int32_t firstPage) {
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

  // Facing pages end on one baseline: the shorter page of a spread gets the
  // difference spread over its line gaps (never more than one line pitch).
  auto lastBaseline = [&](const TBuiltPage &page) {
    int64_t y0 = s.TopMargin;
    for (size_t n = 0; n + 1 < page.Lines.size(); ++n) y0 += page.Lines[n].Height;
    return y0 + (page.Lines.empty() ? 0 : page.Lines.back().Ascent);
  };
  // A page after which a chapter or a forced break starts ends short.
  auto endsSection = [&](size_t p) {
    return p + 1 >= pages.size() || placed[p + 1].empty() || flow[placed[p + 1].front().Flow].BreakBefore;
  };
  auto stretch = [&](size_t p, int64_t delta) {
    TBuiltPage &page = pages[p];
    std::vector<size_t> gaps;
    for (size_t n = 0; n + 1 < page.Lines.size(); ++n)
      if (!flow[placed[p][n].Flow].OverlapNext) gaps.push_back(n);
    if (gaps.empty()) return;
    TBuiltPage saved = page;
    for (size_t g = 0; g < gaps.size(); ++g) {
      int64_t add = delta / static_cast<int64_t>(gaps.size()) + (static_cast<int64_t>(g) < delta % static_cast<int64_t>(gaps.size()) ? 1 : 0);
      page.Lines[gaps[g]].Descent += static_cast<int32_t>(add);
      page.Lines[gaps[g]].Height += static_cast<int32_t>(add);
    }
    auto total = [&]() {
      int64_t yy = s.TopMargin;
      for (const TBuiltLine &l : page.Lines) yy += l.Height;
      return yy;
    };
    if (total() > bottom) {
      // The last line gives up the leading after it, as at any page's end.
      TBuiltLine &last = page.Lines.back();
      last.Descent = flow[placed[p].back().Flow].Line.Descent;
      last.Height = last.Ascent + last.Descent;
    }
    if (total() > bottom) page = saved; // the last line would run into the bottom band
  };
  if (s.TwoPage) {
    for (size_t p = 0; p + 1 < pages.size(); ++p) {
      int64_t book = static_cast<int64_t>(p) + firstPage;
      if (book < s.FirstSpreadPage || (book - s.FirstSpreadPage) % 2 != 0) continue;
      if (endsSection(p) || endsSection(p + 1) || pages[p].Lines.empty() || pages[p + 1].Lines.empty()) continue;
      int64_t left = lastBaseline(pages[p]), right = lastBaseline(pages[p + 1]);
      size_t shorter = left < right ? p : p + 1;
      int64_t delta = left < right ? right - left : left - right;
      // Up to two lines' worth, spread so thin (a pixel or two a gap) that
      // it does not show.
      // The page's usual line pitch: its most frequent line height.
      std::map<int32_t, int> heights;
      for (const TBuiltLine &l : pages[shorter].Lines) ++heights[l.Height];
      int64_t pitch = 0;
      int seen = 0;
      for (auto [h, count] : heights)
        if (count > seen) pitch = h, seen = count;
      if (delta > 0 && delta <= 2 * pitch) stretch(shorter, delta);
    }
  }
  return pages;
}
