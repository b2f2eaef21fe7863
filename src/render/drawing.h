// Page drawing: lines measured, aligned (full justification widens spaces)
// and drawn item by item onto the active surface. Characters of one style on
// one baseline are gathered into a text run drawn with a single ExtTextOutA
// through an advance array, so justified spacing is exact. Link items are
// recorded in the surface's hit map.
#pragma once

#include "render/paraclasses.h"

#include <cstdint>
#include <string>

// Draws the page's lines from firstLine on, starting at (x, y), until a line
// would end below the surface height less bottomBand. A missing page draws nothing.
void DrawPage(int32_t x, int32_t y, TPage *page, int32_t firstLine, int32_t bottomBand, int32_t columnWidth);
// Draws one line in a column at x; y is the line's top and advances past it.
void DrawLine(int32_t x, TLine &line, int32_t &y, int32_t columnWidth);
// Spreads spare pixels over the line's spaces, one per space from left to
// right, pass after pass; a space never grows beyond 127 pixels. A trailing
// space takes no part (the line's measured width leaves it out).
void Justify(TViewItems &items, int32_t spare);
// Draws one item with its top at baseline less its ascent; x advances by its width.
void DrawItem(TViewItem &item, int32_t &x, int32_t baseline);
// Draws and empties the pending text run.
void FlushRun();

// The hit-map value at a surface pixel (0: no hot spot).
int32_t HotSpotAt(int32_t x, int32_t y);
// The link of an item: its style's link; for a number field "#" and the anchor's name.
std::string LinkOf(const TViewItem &item);
// The link behind a hit-map value ("" for none).
std::string HotSpotLink(int32_t value);

// Text output calls made by page drawing so far (for tests and benchmarks).
uint64_t TextCallCount();
