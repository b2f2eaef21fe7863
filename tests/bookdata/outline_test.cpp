// The outline entry's stored form, written and read back, and the lenient
// reading of damaged lines.
#include "bookdata/outline.h"

#include <gtest/gtest.h>

TEST(Outline, WrittenFormReadsBack) {
  const std::vector<TOutlineEntry> outline = {{1, 2, "Genesis"}, {2, 5, "The Flood"}, {3, 612, "Verse \xE4"}};
  const std::string stored = FormatOutline(outline);
  EXPECT_EQ(stored, "1 2 Genesis\n2 5 The Flood\n3 612 Verse \xE4\n");
  EXPECT_EQ(ParseOutline(stored), outline);
}

TEST(Outline, DamagedLinesArePassedOver) {
  const struct {
    const char *Stored;
    size_t Entries;
  } cases[] = {
      {"", 0},
      {"x 2 Title\n", 0},
      {"1 x Title\n", 0},
      {"0 2 Level zero\n", 0},
      {"10 2 Too deep\n", 0},
      {"1 -4 Negative page\n", 0},
      {"1 2x Glued\n", 0},
      {"1 2\n", 1}, // no title: kept, with an empty one
      {"1 2 Good\r\nbroken\n2 3 Also good", 2},
      {"99999999999 1 Overflow\n1 1 Fine\n", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(ParseOutline(c.Stored).size(), c.Entries);
  }
  // Control characters in a title become spaces; a long title is cut.
  auto e = ParseOutline("1 0 a\tb" + std::string(500, 'x'));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].Title.substr(0, 3), "a b");
  EXPECT_EQ(e[0].Title.size(), OutlineMaxTitle);
}

TEST(Outline, EntryAtAPageIsTheLastOneStartingAtOrBefore) {
  const std::vector<TOutlineEntry> outline = {{1, 2, "A"}, {2, 5, "B"}, {1, 9, "C"}};
  EXPECT_EQ(OutlineEntryAt(outline, 0), -1);
  EXPECT_EQ(OutlineEntryAt(outline, 2), 0);
  EXPECT_EQ(OutlineEntryAt(outline, 8), 1);
  EXPECT_EQ(OutlineEntryAt(outline, 100), 2);
}
