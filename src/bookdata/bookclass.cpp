/*
 * Moves the reader through the book by views: single pages, or pairs from Header.FirstSpreadPage
 * on when the book is two-page. Next and Previous only choose a step; GoTo clamps it, aligns it to
 * the start of a view, unloads the pages being left, sets Current and then notifies. PageAt loads
 * an unloaded page from Source when it is asked for.
 */
#include "bookdata/bookclass.h"

#include "base/errors.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"

#include <cstring>

TBook::TBook() {
  std::memset(&Header, 0, sizeof Header);
  InitTable(Entries, {"value"});
}

void TBook::ClearBook() {
  ResetStyles();
  SetFontCharset(DEFAULT_CHARSET);
  ClearImages();
}

bool TBook::IsSpreadPage(int32_t index) const {
  if (index == -1) index = Current;
  return index >= Header.FirstSpreadPage && IsTwoPage();
}

bool TBook::IsViewStart(int32_t index) const {
  if (!IsTwoPage() || index <= Header.FirstSpreadPage) return true;
  // With FirstSpreadPage 3, pages 3, 5 and 7 start views, while 4 and 6 are right pages.
  return CheckedSub(index, Header.FirstSpreadPage) % 2 == 0;
}

int32_t TBook::SpreadStart(int32_t index) const {
  if (IsSpreadPage(index) && CheckedSub(index, Header.FirstSpreadPage) % 2 != 0) return CheckedSub(index, 1);
  return index;
}

TPage &TBook::PageAt(int32_t index) {
  TPage &page = *CheckedAt(Pages, index, "page");
  if (page.Unloaded) {
    if (!Source) throw ERangeError("page " + std::to_string(index) + " has no book stream to load from");
    page.LoadPage(*Source);
  }
  return page;
}

TPage &TBook::CurrentPage() { return PageAt(Current); }

TPage *TBook::NextPage() {
  if (Current >= PageCount() - 1) return nullptr;
  return &PageAt(CheckedAdd(Current, 1));
}

void TBook::GoTo(int32_t index) {
  int32_t last = PageCount() - 1;
  if (last < 0) return;
  if (index < 0) index = 0;
  if (index > last) {
    if (OnPastEnd) OnPastEnd();
    return;
  }
  if (Current < 0 || Current > last) Current = 0;
  // Compared before the alignment: asking for the right page of the view on
  // screen still unloads and notifies.
  if (index == Current) return;
  if (!IsViewStart(index)) index--;
  // Both pages of the old view are found through Current, so they must be unloaded before it
  // changes.
  CheckedAt(Pages, Current, "page")->UnloadPage();
  if (Current < last) CheckedAt(Pages, Current + 1, "page")->UnloadPage();
  Current = index;
  if (OnPageChange) OnPageChange();
}

void TBook::Next() {
  int32_t step = IsTwoPage() && IsSpreadPage(Current) ? 2 : 1;
  GoTo(CheckedAdd(Current, step));
}

void TBook::Previous() {
  // With FirstSpreadPage 3, page 5 steps back 2 to page 3, but page 3 steps back 1 to the single
  // page 2.
  int32_t step = IsTwoPage() && Current > Header.FirstSpreadPage ? 2 : 1;
  GoTo(CheckedSub(Current, step));
}

bool TBook::AtLastView() const {
  int32_t last = PageCount() - 1;
  if (!IsViewStart(last)) last--;
  return Current >= last;
}
