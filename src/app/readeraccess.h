// What a screen reader finds in the reader window: the book as a document
// named by its title with the pages shown as its value, each page shown as a
// text element with its links, and the hidden controls as buttons and a
// slider whose default actions do what a click does. Built from the window
// when asked and kept until the view changes.
#pragma once

#include "base/acctree.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TQuorlin;
class TBook;

// Node ids of the controls, stable for a window (the pages come first: 1
// and, in a spread, 2; links follow the controls).
enum : int32_t {
  AccLeftPage = 1,
  AccRightPage = 2,
  AccAbout = 3,
  AccPrint,
  AccBack,
  AccClose,
  AccMinimise,
  AccNextPage,
  AccPreviousPage,
  AccSlider,
  AccPanel,     // an open panel of the extras (contents, bookmarks, go to page, keys)
  AccFirstLink, // links from here on, in drawing order, then the panel's rows
};

class TReaderAccess final : public TAccSource {
public:
  explicit TReaderAccess(TQuorlin &reader) : Reader(reader) {}
  const TAccTree &AccessibleTree() override;
  bool DoDefaultAction(int32_t id) override;
  bool TakeFocus(int32_t id) override;
  bool SetCurrentValue(int32_t id, double value) override;
  // The view changed: the tree is rebuilt on the next query and screen
  // readers are told (the value, the pages and their links).
  void ViewChanged() override;
  void Forget() { Fresh = false; }
  // Tab, Shift+Tab, and Enter or Space on a focused control.
  bool FocusKey(uint32_t virtualKey, bool shift);

private:
  void Build();
  TQuorlin &Reader;
  TAccTree Tree;
  bool Fresh = false;
  // The focus rests on the left page shown: screen readers read the focused
  // page out when it gets the focus and again when a turn changes its text.
  int32_t FocusId = AccLeftPage;
  std::vector<std::pair<int32_t, int32_t>> LinkSpots; // link node, hit-map value
  std::vector<std::pair<int32_t, int32_t>> PanelRows; // row node, row
  int32_t PanelFocus = -1; // the selected row's node while a panel is open
  int32_t FocusTold = -1;  // the focus screen readers were told of last
  void AddPanel();
};

// "Pages 5–6 of 46" (a spread) or "Page 5 of 46", in UTF-8, from the book's
// interface texts "AccessPages" and "AccessPage" when it has them (%1, %2, %3).
std::string PagesShownText(const TBook &book);
// The text of a page in reading order, UTF-8; an error text for a page that
// cannot be read (the query must not end the reader).
std::string AccessiblePageText(TBook &book, int32_t index);
// A text of the book's interface (in the code page given) in UTF-8, or fallback when the book has none.
std::string InterfaceTextUtf8(const std::string &name, const char *fallback, int codepage);
