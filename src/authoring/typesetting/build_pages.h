// Page make-up: the flow of laid-out lines onto pages, keeping groups
// together, moving floating pictures ahead and trimming the space at a
// page's bottom.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/common/build_settings.h"

#include <cstdint>
#include <string>
#include <vector>

// A laid-out line waiting for its page.
struct TFlowLine {
  TBuiltLine Line;             // Ascent and Descent natural
  int32_t SpaceBefore = 0;     // dropped at the top of a page
  int32_t TopSpace = 0;        // kept at the top of a page (chapter sink)
  int32_t Extra = 0;           // leading and space after; dropped at the bottom of a page
  bool KeepWithNext = false;
  bool BreakBefore = false;
  bool OverlapNext = false;    // drawn on the same baseline as the next line
  bool Float = false;          // a picture: may move to the next page ahead of it
  std::vector<std::string> Anchors;
  int32_t NumberAnchor = -1;   // a number line: anchor whose page it shows
  int32_t DigitWidth = 0;
  TSourcePos Pos;
};

// Places the flow on pages; linePages gets, for every flow line, the pages
// (counted from the first text page) it was placed on. firstPage is the
// book's index of the first page made here (1 after a cover picture): with
// facing pages, the two pages of a spread end on the same baseline, except
// where a chapter (or a forced page break) ends one of them.
std::vector<TBuiltPage> Paginate(const std::vector<TFlowLine> &flow, const TBookSettings &s,
                                 std::vector<std::vector<int32_t>> &linePages, int32_t firstPage = 0);
