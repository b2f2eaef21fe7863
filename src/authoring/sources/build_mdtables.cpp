// Markdown's tables: the cells of cmark-gfm's tables, and the tables too
// wide for any page, taken out before the library reads them.
#include "authoring/sources/build_markdown_internal.h"

#if QUORLIN_HAVE_CMARK

#include "authoring/common/build_codepage.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/build_mdtext.h"

#include "base/codepages.h"
#include "base/text.h"
#include <cmark-gfm-core-extensions.h>

#include <algorithm>

namespace mdwalk {

void TWalker::Table(cmark_node *table, const TListState &state, int depth) {
  TBlock b = NewBlock(table, TBlock::Table);
  b.Indent = state.Indent;
  b.Quote = state.Quote;
  const uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
  // Refused before its cells are read: no page could hold it.
  if (columns > MaxTableColumns) {
    Error(table, "a table of " + std::to_string(columns) + " columns cannot be set: a page holds at most " +
                     std::to_string(MaxTableColumns) + " columns");
    return;
  }
  const uint8_t *align = cmark_gfm_extensions_get_table_alignments(table);
  for (uint16_t c = 0; c < columns; ++c) {
    uint8_t a = align ? align[c] : 0;
    b.ColumnAlign.push_back(a == 'r' ? AlignRight : a == 'c' ? AlignCentre : AlignLeft);
  }
  for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    TTableRow r;
    r.Header = TypeName(row) == "table_header" || cmark_gfm_extensions_get_table_row_is_header(row);
    r.Pos = Pos(row);
    TContext ctx;
    if (r.Header) ctx.Format = FmtBold;
    for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
      r.Cells.emplace_back();
      Inlines(cell, r.Cells.back(), ctx, depth + 1);
    }
    r.Cells.resize(columns);
    b.Rows.push_back(std::move(r));
  }
  if (columns > 0 && !b.Rows.empty()) Doc.Blocks.push_back(std::move(b));
}

namespace {

// The cells of a table's delimiter row ("| --- | :-: |"), or 0 when the
// line is none.
size_t DelimiterCells(const std::string &text, size_t start, size_t end) {
  size_t cells = 0;
  bool dash = false, any = false;
  for (size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (c == '-') dash = any = true;
    else if (c == '|') cells += dash, dash = false;
    else if (c != ':' && c != ' ' && c != '\t' && c != '\r') return 0;
  }
  return any ? cells + dash : 0;
}

} // namespace

// A table wider than any page is refused before the Markdown library reads
// it: a few megabytes of "|x" make it millions of nodes and gigabytes. The
// table (its header, delimiter row and the rows after them up to a line
// without "|") is blanked, the line count kept, and the build goes on
// without it.
std::string WithoutWideTables(const std::string &text, const std::string &file, TDiagnostics &problems) {
  std::string out;
  int line = 1;
  for (size_t start = 0, previous = 0; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t cells = DelimiterCells(text, start, end);
    if (cells > size_t(MaxTableColumns) && line > 1) {
      // The header above has as many cells, or it is no table.
      const size_t bars = size_t(std::count(text.begin() + static_cast<std::ptrdiff_t>(previous),
                                            text.begin() + static_cast<std::ptrdiff_t>(start), '|'));
      if (bars >= size_t(MaxTableColumns)) {
        problems.Error(file, line - 1,
                       "a table of " + std::to_string(cells) + " columns cannot be set: a page holds at most " +
                           std::to_string(MaxTableColumns) + " columns");
        if (out.empty()) out = text;
        size_t stop = end;
        for (size_t row = end + 1; row < text.size();) {
          size_t rowEnd = text.find('\n', row);
          if (rowEnd == std::string::npos) rowEnd = text.size();
          if (text.find('|', row) >= rowEnd) break;
          stop = rowEnd;
          row = rowEnd + 1;
        }
        for (size_t i = previous; i < stop; ++i)
          if (out[i] != '\n') out[i] = ' ';
        line += int(std::count(text.begin() + static_cast<std::ptrdiff_t>(end),
                               text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
        end = stop;
      }
    }
    previous = start;
    start = end + 1;
  }
  return out;
}

} // namespace mdwalk

#endif
