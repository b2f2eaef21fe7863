// Tables: column widths from the cells' content, each cell's text broken
// inside its column, and every line of a row stored as lines of the page
// that share one baseline.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/typesetting/build_elements.h"
#include "authoring/typesetting/build_pages.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TTableInput {
  // [row][column]: each cell's elements, not yet finished.
  std::vector<std::vector<std::vector<TElement>>> Cells;
  std::vector<bool> Header;       // per row
  std::vector<TSourcePos> RowPos; // per row
  std::vector<int> Align;         // per column: AlignLeft, AlignCentre, AlignRight
  int32_t Indent = 0;             // left edge of the table in the column
  int32_t Room = 0;               // width the table may take
  int32_t Gap = 12;               // between two columns
  int32_t Pitch = 0;              // line pitch of the table's text
  int32_t TextAscent = 0, TextDescent = 0; // of the body font, for empty rows
  // One item drawing a rule of the given width, and its height.
  std::function<TBuiltItem(int32_t width)> Rule;
  int32_t RuleHeight = 1;
  TSourcePos Pos;
};

// Widths of the columns: their natural widths when these fit, else each
// column's least width and a share of what is left in proportion to how
// much more it would like. Throws a BuildError when not even the least
// widths of pictures fit.
std::vector<int32_t> TableColumnWidths(const std::vector<int32_t> &natural, const std::vector<int32_t> &least,
                                       int32_t room, int32_t gap, const TSourcePos &pos);

// The table as flow lines: a rule above, the header row, a rule, the body
// rows, a rule below. The elements are consumed.
std::vector<TFlowLine> LayOutTable(TTableInput &in);
