// The open book: header, named entries, pages and the reader's position, and
// every move through the book (single pages, and facing pages from the
// book's first spread page on).
#pragma once

#include "bookdata/container.h"
#include "bookdata/myclasses.h"
#include "render/paraclasses.h"

#include <cstdint>
#include <functional>
#include <memory>

class TBook {
public:
  TBook();
  TBook(const TBook &) = delete;
  TBook &operator=(const TBook &) = delete;

  // Empties the style table down to its presets and the image table.
  void ClearBook();

  int32_t PageCount() const { return static_cast<int32_t>(Pages.size()); }
  int32_t ColumnWidth() const { return Header.ColumnWidth(); }
  bool IsTwoPage() const { return Header.IsTwoPage(); }
  // -1 stands for Current.
  bool IsSpreadPage(int32_t index = -1) const;
  bool IsViewStart(int32_t index) const;
  // The left page of the view holding index.
  int32_t SpreadStart(int32_t index) const;

  // The page at Current, read from the container on first use.
  TPage &CurrentPage();
  // The page after Current (the right page of a spread); null at the last page.
  TPage *NextPage();
  // Any page, read on first use; outside the book is a range error.
  TPage &PageAt(int32_t index);

  void GoTo(int32_t index);
  void First() { GoTo(0); }
  void Last() { GoTo(PageCount() - 1); }
  void Next();
  void Previous();
  bool AtLastView() const;

  TBookHeader Header;
  ttable Entries;
  TPages Pages;
  std::unique_ptr<TFile> Source;
  int32_t Current = 0;
  // Called after Current has changed, and when a move asks for a page past
  // the last one. Either may be unset.
  std::function<void()> OnPageChange;
  std::function<void()> OnPastEnd;
};
