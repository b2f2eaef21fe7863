// A book of loaded pages with one line each, so unloading is visible, and
// counters for the page-change and past-the-end callbacks.
#pragma once

#include "bookdata/bookclass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

struct BookModel : ::testing::Test {
  TBook Book;
  int Changes = 0, PastEnds = 0;

  void Make(int pages, bool twoPage, int32_t firstSpread) {
    Book.Header.ViewWidth = twoPage ? 864 : 400;
    Book.Header.LeftMargin = twoPage ? 30 : 20;
    Book.Header.RightOffset = twoPage ? 462 : 20;
    Book.Header.FirstSpreadPage = firstSpread;
    for (int i = 0; i < pages; i++) {
      auto p = std::make_unique<TPage>();
      p->Offset = 100 + static_cast<uint32_t>(i);
      p->Lines.push_back(std::make_unique<TLine>());
      Book.Pages.push_back(std::move(p));
    }
    Book.OnPageChange = [this] { Changes++; };
    Book.OnPastEnd = [this] { PastEnds++; };
  }
  bool Loaded(int i) { return Book.Pages[static_cast<size_t>(i)]->Unloaded == 0; }
};
