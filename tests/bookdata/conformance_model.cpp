// Moves through the book in the corners of GoTo's rules: a position outside
// the book, and facing pages that begin beyond the last page.
#include "book_model.h"

#include <gtest/gtest.h>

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
