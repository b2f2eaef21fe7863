#include "bookdata/bookclass.h"
#include "base/errors.h"

#include "book_model.h"

#include <gtest/gtest.h>

namespace {

TEST_F(BookModel, CreatedEmpty) {
  EXPECT_EQ(Book.Current, 0);
  EXPECT_EQ(Book.Entries.Names, (strings{"name", "value"}));
  EXPECT_EQ(RowCount(Book.Entries), 0);
  EXPECT_FALSE(Book.OnPageChange);
  EXPECT_FALSE(Book.OnPastEnd);
  Book.GoTo(5); // no pages: nothing happens
  EXPECT_EQ(Book.Current, 0);
}

TEST_F(BookModel, TwoPageMoves) {
  Make(117, true, 1);
  ASSERT_TRUE(Book.IsTwoPage());
  struct Step {
    const char *Move;
    int32_t From, To;
  } steps[] = {
      {"next", 0, 1}, {"next", 1, 3}, {"prev", 3, 1}, {"prev", 1, 0}, {"goto4", 0, 3}, {"goto200", 3, 3},
      {"goto-5", 3, 0}, {"next", 113, 115}, {"next", 115, 115}, {"prev", 115, 113}, {"last", 0, 115},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.Move) + " from " + std::to_string(s.From));
    Book.Current = s.From;
    std::string m = s.Move;
    if (m == "next") Book.Next();
    else if (m == "prev") Book.Previous();
    else if (m == "goto4") Book.GoTo(4);
    else if (m == "goto200") Book.GoTo(200);
    else if (m == "goto-5") Book.GoTo(-5);
    else if (m == "last") Book.Last();
    EXPECT_EQ(Book.Current, s.To);
  }
}

TEST_F(BookModel, CallbacksAndUnloading) {
  Make(117, true, 1);
  Book.Current = 1;
  Book.GoTo(2); // the right page of the view on screen
  EXPECT_EQ(Book.Current, 1);
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Loaded(1));
  EXPECT_FALSE(Loaded(2));
  EXPECT_TRUE(Loaded(3));

  Book.GoTo(1); // equal to Current: no callback
  EXPECT_EQ(Changes, 1);
  Book.GoTo(200);
  EXPECT_EQ(PastEnds, 1);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Book.Current, 1);

  Book.Current = 116; // the last index: only it is unloaded
  Book.GoTo(0);
  EXPECT_FALSE(Loaded(116));
  EXPECT_EQ(Book.Current, 0);

  Book.Current = 500; // a position outside the book starts again at 0
  Book.GoTo(3);
  EXPECT_EQ(Book.Current, 3);
  EXPECT_FALSE(Loaded(0));
}

TEST_F(BookModel, UnsetCallbacksAreSkipped) {
  Make(5, false, 0);
  Book.OnPageChange = nullptr;
  Book.OnPastEnd = nullptr;
  Book.GoTo(2);
  Book.GoTo(50);
  EXPECT_EQ(Book.Current, 2);
}

TEST_F(BookModel, TwoPageDerivedValues) {
  Make(117, true, 1);
  EXPECT_EQ(Book.ColumnWidth(), 372);
  EXPECT_EQ(Book.SpreadStart(6), 5);
  EXPECT_EQ(Book.SpreadStart(5), 5);
  EXPECT_EQ(Book.SpreadStart(0), 0);
  EXPECT_EQ(Book.SpreadStart(1), 1);
  EXPECT_TRUE(Book.IsViewStart(0));
  EXPECT_TRUE(Book.IsViewStart(1));
  EXPECT_FALSE(Book.IsViewStart(2));
  EXPECT_TRUE(Book.IsViewStart(3));
  EXPECT_FALSE(Book.IsViewStart(116));
  EXPECT_FALSE(Book.IsSpreadPage(0));
  EXPECT_TRUE(Book.IsSpreadPage(1));
  Book.Current = 4;
  EXPECT_TRUE(Book.IsSpreadPage());
  Book.Current = 115;
  EXPECT_TRUE(Book.AtLastView());
  Book.Current = 113;
  EXPECT_FALSE(Book.AtLastView());

  Book.Header.FirstSpreadPage = INT32_MIN; // the parity test overflows
  EXPECT_THROW(Book.IsViewStart(5), EOverflowError);
}

TEST_F(BookModel, NextPage) {
  Make(117, true, 1);
  Book.Current = 116;
  EXPECT_EQ(Book.NextPage(), nullptr);
  Book.Current = 3;
  EXPECT_EQ(Book.NextPage(), Book.Pages[4].get());
}

TEST_F(BookModel, SinglePageMoves) {
  Make(10, false, 3);
  ASSERT_FALSE(Book.IsTwoPage());
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(Book.IsViewStart(i));
    EXPECT_FALSE(Book.IsSpreadPage(i));
    EXPECT_EQ(Book.SpreadStart(i), i);
  }
  Book.Current = 4;
  Book.Next();
  EXPECT_EQ(Book.Current, 5);
  Book.Previous();
  Book.Previous();
  EXPECT_EQ(Book.Current, 3);
  Book.Current = 9;
  EXPECT_TRUE(Book.AtLastView());
  Book.Next();
  EXPECT_EQ(PastEnds, 1);
  Book.First();
  EXPECT_EQ(Book.Current, 0);
}

TEST_F(BookModel, EvenSpreadStart) {
  Make(8, true, 2); // pages 0, 1 alone, then (2,3), (4,5), (6,7)
  Book.Next();
  EXPECT_EQ(Book.Current, 1);
  Book.Next();
  EXPECT_EQ(Book.Current, 2);
  Book.Next();
  EXPECT_EQ(Book.Current, 4);
  Book.GoTo(7);
  EXPECT_EQ(Book.Current, 6);
  EXPECT_TRUE(Book.AtLastView());
  Book.Previous();
  EXPECT_EQ(Book.Current, 4);
}

TEST_F(BookModel, PageWithoutStreamIsAnError) {
  Make(2, false, 0);
  Book.Pages[0]->Unloaded = 1;
  EXPECT_THROW(Book.CurrentPage(), ERangeError);
  Book.Current = 7;
  EXPECT_THROW(Book.CurrentPage(), ERangeError);
}

} // namespace

// Moves through the book in the corners of GoTo's rules: a position outside
// the book, and facing pages that begin beyond the last page.
namespace {

// The shared book model under this file's own suite name.
struct ConformanceModel : BookModel {};

// The reset of a stray Current to 0 comes before the comparison with the
// index, so asking for page 0 then changes nothing else: no callback, no unloading.
TEST_F(ConformanceModel, StrayCurrentResetsBeforeTheComparison) {
  Make(10, false, 0);
  Book.Current = 500;
  Book.GoTo(0);
  EXPECT_EQ(Book.Current, 0);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(PastEnds, 0);
  EXPECT_TRUE(Loaded(0));
  EXPECT_TRUE(Loaded(1));

  Book.Current = -3;
  Book.GoTo(4);
  EXPECT_EQ(Book.Current, 4);
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Loaded(0)) << "the page at the reset Current is the one left";
}

// Facing pages from a page the book does not reach: every page is a view of
// its own, steps are 1, and the last page is the last view.
TEST_F(ConformanceModel, SpreadsBeyondTheBookLeaveSinglePages) {
  Make(10, true, 20);
  ASSERT_TRUE(Book.IsTwoPage());
  for (int32_t i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Book.IsViewStart(i));
    EXPECT_FALSE(Book.IsSpreadPage(i));
    EXPECT_EQ(Book.SpreadStart(i), i);
  }
  Book.Current = 8;
  EXPECT_FALSE(Book.AtLastView());
  EXPECT_EQ(Book.NextPage(), Book.Pages[9].get()) << "still handed out, though it is shown alone";
  Book.Next();
  EXPECT_EQ(Book.Current, 9);
  EXPECT_TRUE(Book.AtLastView());
  Book.Previous();
  EXPECT_EQ(Book.Current, 8);
}

// With pairs from page 2, a request for page 3 (the right page of the pair
// 2-3) from page 1 lands on 2, and Previous from 2 steps back by one only.
TEST_F(ConformanceModel, PairsFromAnEvenPage) {
  Make(9, true, 2);
  Book.Current = 1;
  Book.GoTo(3);
  EXPECT_EQ(Book.Current, 2);
  Book.Previous();
  EXPECT_EQ(Book.Current, 1);
  Book.Current = 2;
  Book.Next();
  EXPECT_EQ(Book.Current, 4);
  Book.Previous();
  EXPECT_EQ(Book.Current, 2);
  // The last index 8 is a view start (8 - 2 is even): the last view is 8 alone.
  Book.Current = 6;
  EXPECT_FALSE(Book.AtLastView());
  Book.Next();
  EXPECT_EQ(Book.Current, 8);
  EXPECT_TRUE(Book.AtLastView());
  EXPECT_EQ(Book.NextPage(), nullptr);
  Book.Next();
  EXPECT_EQ(PastEnds, 1);
}

} // namespace
