// Table layout: the text wraps inside its cells, so a table always fits the
// column's width as long as each of its columns can hold one character.
#include "authoring/typesetting/build_table.h"

#include "authoring/typesetting/build_lines.h"

#include <algorithm>
#include <numeric>

namespace {

// The width of the cell's text set on one line (hard breaks start new ones)
// and the widest piece that cannot be broken.
void CellWidths(const std::vector<TElement> &els, int32_t &natural, int32_t &least) {
  natural = 0;
  least = 0;
  int64_t line = 0, piece = 0;
  for (const TElement &e : els) {
    if (e.E.Kind == TBreakElement::Box) {
      line += e.E.Width;
      piece += e.E.Width;
    } else if (e.E.Kind == TBreakElement::Glue) {
      line += e.E.Width;
      piece = 0;
    } else {
      piece = 0;
      if (e.E.Cost <= PenaltyForce) line = 0;
    }
    natural = static_cast<int32_t>(std::max<int64_t>(natural, std::min<int64_t>(line, INT32_MAX)));
    least = static_cast<int32_t>(std::max<int64_t>(least, std::min<int64_t>(piece, INT32_MAX)));
  }
}

// The widest single item: a column narrower than this cannot hold the cell.
int32_t WidestItem(const std::vector<TElement> &els) {
  int32_t w = 0;
  for (const TElement &e : els)
    if (e.E.Kind == TBreakElement::Box)
      for (const TElementItem &item : e.Items) w = std::max(w, item.Width);
  return w;
}

} // namespace

std::vector<int32_t> TableColumnWidths(const std::vector<int32_t> &natural, const std::vector<int32_t> &least,
                                       int32_t room, int32_t gap, const TSourcePos &pos) {
  const size_t n = natural.size();
  const int64_t avail = static_cast<int64_t>(room) - static_cast<int64_t>(gap) * static_cast<int64_t>(n - 1);
  const int64_t sumNatural = std::accumulate(natural.begin(), natural.end(), int64_t{0});
  const int64_t sumLeast = std::accumulate(least.begin(), least.end(), int64_t{0});
  if (avail < static_cast<int64_t>(n))
    throw BuildError(pos.File, pos.Line,
                     "a table of " + std::to_string(n) + " columns does not fit a column of " + std::to_string(room) +
                         " pixels");
  std::vector<int32_t> widths(n);
  if (sumNatural <= avail) {
    for (size_t c = 0; c < n; ++c) widths[c] = std::max(1, natural[c]);
    return widths;
  }
  if (sumLeast <= avail) {
    // Each column its least width and a share of the rest by what it lacks.
    int64_t spare = avail - sumLeast, want = sumNatural - sumLeast, given = 0;
    for (size_t c = 0; c < n; ++c) {
      int64_t more = want > 0 ? spare * (natural[c] - least[c]) / want : 0;
      widths[c] = static_cast<int32_t>(least[c] + more);
      given += widths[c];
    }
    for (size_t c = 0; given < avail && c < n; ++c, ++given) ++widths[c];
    return widths;
  }
  // Not even the longest words fit: shares by natural width, words broken.
  int64_t given = 0;
  for (size_t c = 0; c < n; ++c) {
    widths[c] = std::max<int32_t>(1, static_cast<int32_t>(avail * natural[c] / std::max<int64_t>(1, sumNatural)));
    given += widths[c];
  }
  for (size_t c = 0; given > avail && c < n; ++c)
    while (widths[c] > 1 && given > avail) --widths[c], --given;
  return widths;
}

std::vector<TFlowLine> LayOutTable(TTableInput &in) {
  const size_t columns = in.Align.size();
  std::vector<int32_t> natural(columns, 0), least(columns, 0), widest(columns, 0);
  for (auto &row : in.Cells)
    for (size_t c = 0; c < columns; ++c) {
      int32_t nat = 0, lst = 0;
      CellWidths(row[c], nat, lst);
      natural[c] = std::max(natural[c], nat);
      least[c] = std::max(least[c], lst);
      widest[c] = std::max(widest[c], WidestItem(row[c]));
    }
  std::vector<int32_t> widths = TableColumnWidths(natural, least, in.Room, in.Gap, in.Pos);
  for (size_t c = 0; c < columns; ++c)
    if (widest[c] > widths[c])
      throw BuildError(in.Pos.File, in.Pos.Line,
                       "column " + std::to_string(c + 1) + " of the table needs " + std::to_string(widest[c]) +
                           " pixels for one character or picture; it can have " + std::to_string(widths[c]));
  std::vector<int32_t> x(columns, 0);
  for (size_t c = 1; c < columns; ++c) x[c] = x[c - 1] + widths[c - 1] + in.Gap;
  const int32_t tableWidth = x.back() + widths.back();

  std::vector<TFlowLine> out;
  auto rule = [&](int32_t before, int32_t after, const TSourcePos &pos) {
    TFlowLine f;
    f.Pos = pos;
    f.Line.Items.push_back(in.Rule(tableWidth));
    f.Line.Width = tableWidth;
    f.Line.LeftIndent = in.Indent;
    f.Line.Ascent = in.RuleHeight;
    f.Line.Descent = 0;
    f.Line.Alignment = AlignLeft;
    f.SpaceBefore = before;
    f.Extra = after;
    out.push_back(std::move(f));
  };

  rule(in.Pitch / 2, 3, in.Pos);
  out.back().KeepWithNext = true;
  bool headerDone = false;
  for (size_t r = 0; r < in.Cells.size(); ++r) {
    const TSourcePos &pos = in.RowPos[r];
    if (!in.Header[r] && !headerDone && r > 0) {
      rule(1, 3, pos);
      out.back().KeepWithNext = true;
    }
    if (!in.Header[r]) headerDone = true;
    // Every cell broken into lines of its column's width.
    std::vector<std::vector<TRawLine>> lines(columns);
    size_t rowLines = 1;
    for (size_t c = 0; c < columns; ++c) {
      std::vector<TElement> &els = in.Cells[r][c];
      if (els.empty()) continue;
      AddFinish(els);
      lines[c] = BreakIntoLines(els, {widths[c]}, false, pos);
      rowLines = std::max(rowLines, lines[c].size());
    }
    for (size_t k = 0; k < rowLines; ++k) {
      int32_t asc = in.TextAscent, desc = in.TextDescent;
      for (size_t c = 0; c < columns; ++c)
        if (k < lines[c].size()) asc = std::max(asc, lines[c][k].Ascent), desc = std::max(desc, lines[c][k].Descent);
      const size_t first = out.size();
      for (size_t c = 0; c < columns; ++c) {
        if (k >= lines[c].size()) continue;
        TRawLine &l = lines[c][k];
        TFlowLine f;
        f.Pos = pos;
        f.Line.Items = std::move(l.Items);
        f.Line.Width = l.Width;
        int32_t spare = widths[c] - l.Width;
        int32_t shift = in.Align[c] == AlignRight ? spare : in.Align[c] == AlignCentre ? spare / 2 : 0;
        f.Line.LeftIndent = in.Indent + x[c] + shift;
        f.Line.Alignment = AlignLeft;
        f.Line.Ascent = asc;
        f.Line.Descent = desc;
        f.Anchors = std::move(l.Anchors);
        out.push_back(std::move(f));
      }
      if (out.size() == first) {
        // A row of empty cells keeps a line's height.
        TFlowLine f;
        f.Pos = pos;
        f.Line.Ascent = asc;
        f.Line.Descent = desc;
        f.Line.LeftIndent = in.Indent;
        out.push_back(std::move(f));
      }
      // The cells of one line share its baseline: all but the last are
      // drawn on the line that follows them.
      for (size_t i = first; i + 1 < out.size(); ++i) {
        out[i].OverlapNext = true;
        out[i].KeepWithNext = true;
      }
      out.back().Extra = std::max(0, in.Pitch - (asc + desc));
      out.back().KeepWithNext = k + 1 < rowLines || in.Header[r];
    }
    out.back().Extra += 2;
  }
  out.back().KeepWithNext = true;
  rule(1, in.Pitch / 2, in.Pos);
  return out;
}
