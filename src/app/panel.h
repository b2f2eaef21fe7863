// The reader's panels over the spread, drawn in the message window's style:
// the page field, the contents and bookmark lists and the key list. Layout
// is in the view's pixels; drawing is at the screen's scale.
#pragma once

#include "platform/win32.h"
#include "render/xif3.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPanelRow {
  int32_t Level = 1;  // indent step, 1 for none
  std::string Text;   // left, cut to the room
  std::string Right;  // right-aligned (a page number)
  bool Marked = false; // the current chapter
};

struct TPanelContent {
  std::string Title;
  std::vector<TPanelRow> Rows;
  bool Selectable = true; // a list to choose from; else text to read
  int32_t Selected = -1;
  int32_t FirstShown = 0; // first row in view
  bool HasField = false;  // the page field
  std::string Field;
  std::string Note;   // under the field or the rows: an error or a hint
  std::string Footer; // the keys that work here
};

struct TPanelLayout {
  RECT Box{};  // the whole panel, right and bottom one past
  RECT List{}; // the rows' area
  int32_t VisibleRows = 0;
};

inline constexpr int32_t PanelRowHeight = 17;
inline constexpr int32_t PanelIndent = 16;

TPanelLayout LayoutPanel(const TPanelContent &content, int32_t windowWidth, int32_t viewHeight);

// Keeps the selection inside the rows and in view.
void ScrollToSelection(TPanelContent &content, const TPanelLayout &layout);

// The row under a point of the view, -1 for none.
int32_t PanelRowAt(const TPanelContent &content, const TPanelLayout &layout, int x, int y);

bool InsidePanel(const TPanelLayout &layout, int x, int y);

// Draws the panel onto the window image (which has a device context), at scale.
void DrawPanel(TXif &target, double scale, const TPanelContent &content, const TPanelLayout &layout);
