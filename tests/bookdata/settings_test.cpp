/*
 * Parses short settings texts and compares what comes out with the expected names and values.
 * RowsOf flattens the parsed table into pairs, so one list of cases covers trimming, quotes,
 * comments, repeated names and line ends. The second test looks single values up by name and
 * converts them to numbers, a pair and a flag.
 */
#include "bookdata/myclasses.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// The cursor is reset before NextRow walks the table, so the rows come in table order. The case
// with a set to 1 and then 3 relies on this: it expects a still ahead of b.
Rows RowsOf(const std::string &text) {
  ttable t;
  ParseSettings(text, t);
  Rows rows;
  ResetCursor(t);
  while (NextRow(t)) rows.emplace_back(CurrentName(t), CurrentValue(t));
  return rows;
}

TEST(Settings, ParseSettings) {
  struct Case {
    const char *Name;
    std::string Text;
    Rows Expected;
  } cases[] = {
      {"trimmed", "framecount = 32", {{"framecount", "32"}}},
      {"first = splits", "a==b", {{"a", "=b"}}},
      {"single quotes", "v = 'x y'", {{"v", "x y"}}},
      {"mixed quotes", "v = \"x y'", {{"v", "x y"}}},
      {"one quote stays", "v = '", {{"v", "'"}}},
      {"two quotes are empty", "v = ''", {}},
      {"quoted name", "'my key' = 1", {{"my key", "1"}}},
      {"name and = only", "a = 1\na =\na", {{"a", "1"}}},
      {"later wins in place", "a = 1\nb = 2\na = 3", {{"a", "3"}, {"b", "2"}}},
      {"comments", "# one\n; two = 2\n  #three", {{"#0", "# one"}, {"#1", "; two = 2"}, {"#2", "  #three"}}},
      {"tab is no comment", "\t#x = 1", {{"\t#x", "1"}}},
      {"tabs stay in values", "a =\t1 ", {{"a", "\t1"}}},
      {"lone CR joins lines", "a = 1\rb = 2", {{"a", "1\rb = 2"}}},
      {"CRLF lines", "a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"empty text", "", {}},
      {"empty name kept", " = x", {{"", "x"}}},
      {"case matters", "A = 1\na = 2", {{"A", "1"}, {"a", "2"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RowsOf(c.Text), c.Expected);
  }
}

TEST(Settings, ValuesConvert) {
  ttable t;
  ParseSettings("framecount = 32\nstart = 10,20\nloop = yes\n", t);
  EXPECT_EQ(t.Names, (strings{"name", "value"}));
  EXPECT_EQ(TextToInt(ValueOf(t, "framecount")), 32);
  // SplitAt returns the part before the comma and leaves the rest in pair: 10,20 gives 10 and pair
  // becomes 20, so the order of these lines matters.
  std::string pair = ValueOf(t, "start");
  EXPECT_EQ(TextToInt(SplitAt(pair, ",")), 10);
  EXPECT_EQ(TextToInt(pair), 20);
  EXPECT_TRUE(TextToFlag(ValueOf(t, "loop")));
  EXPECT_EQ(ValueOf(t, "missing"), "");
  EXPECT_EQ(ValueOf(t, "Framecount"), "");
}

} // namespace
