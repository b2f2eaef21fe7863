/*
 * Checks the decoding of string lists and tables from bytes, the lookups and row walks on those
 * tables, and the small text, number and clamp helpers, mostly through arrays of input and
 * expected result. The decoders take their source by reference and remove what they decode, so the
 * tests look at the bytes left over as well as at the result. A table is a set of parallel
 * columns, with row names in column 0 and the value that ValueOf returns in column 1. List and row
 * indexes count from 0 with -1 for not found, but text positions count from 1 with 0 for not
 * found.
 */
#include "base/errors.h"
#include "bookdata/myclasses.h"

#include <gtest/gtest.h>

namespace {

// Takes numbers because a string built from a plain literal would end at the first zero byte, and
// the encoded lengths are full of them.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// A list is a 32-bit count, low byte first, then a 32-bit length and the bytes for each element.
// The first case reads count 2, length 1 with "a", then length 0, which gives {"a", ""}.
TEST(Lists, DecodeStrings) {
  struct Case {
    const char *Name;
    std::string Source;
    strings Expected;
    std::string Left; // the source afterwards
  } cases[] = {
      {"two elements", Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}), {"a", ""}, ""},
      {"count past the bytes", Bytes({5, 0, 0, 0, 0}), {}, ""},
      {"fewer than 4 bytes", Bytes({1, 0}), {}, ""},
      {"empty source", "", {}, ""},
      {"trailing bytes stay", Bytes({1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 'Z'}), {"hi"}, "Z"},
      // A damaged element: the list keeps its length, the source is untouched.
      {"element runs out", Bytes({3, 0, 0, 0, 1, 0, 0, 0, 'a', 9, 0, 0, 0, 'b'}), {"a", "", ""},
       Bytes({3, 0, 0, 0, 1, 0, 0, 0, 'a', 9, 0, 0, 0, 'b'})},
      {"length truncated", Bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 0}), {"", ""}, Bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 0})},
      {"negative element length", Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), {""},
       Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Decoding changes its argument, so each case works on a copy.
    std::string source = c.Source;
    EXPECT_EQ(DecodeStrings(source), c.Expected);
    EXPECT_EQ(source, c.Left);
  }
  // A negative count throws, while a negative element length in the cases above just leaves that
  // element empty.
  std::string negative = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0});
  EXPECT_THROW(DecodeStrings(negative), ERangeError);
}

TEST(Lists, DecodeTable) {
  std::string src = Bytes({2, 0, 0, 0, 4, 0, 0, 0, 'n', 'a', 'm', 'e', 5, 0, 0, 0, 'v', 'a', 'l', 'u', 'e', // names
                           2, 0, 0, 0,                                                                   // columns
                           1, 0, 0, 0, 1, 0, 0, 0, 'k', 1, 0, 0, 0, 1, 0, 0, 0, 'v'});
  ttable t;
  // A leftover cursor from earlier use, which decoding must set back to -1, ahead of the first
  // row.
  t.Cursor = 7;
  DecodeTable(src, t);
  EXPECT_EQ(t.Names, (strings{"name", "value"}));
  ASSERT_EQ(t.Columns.size(), 2u);
  EXPECT_EQ(ValueOf(t, "k"), "v");
  EXPECT_EQ(t.Cursor, -1);
  EXPECT_TRUE(src.empty());

  // Three bytes or fewer after the names: the columns stay as they were.
  ttable kept;
  InitTable(kept, {"value"});
  SetValue(kept, "a", {"1"});
  // An empty list of names followed by 3 bytes, one too few for a column count.
  std::string shortSrc = Bytes({0, 0, 0, 0, 1, 2, 3});
  DecodeTable(shortSrc, kept);
  EXPECT_EQ(ValueOf(kept, "a"), "1");

  // A damaged column count far beyond the bytes decodes as the bytes say,
  // with memory only for what they hold: the columns past the data are empty.
  std::string absurd = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1, 0, 0, 0, 'k'});
  ttable t2;
  ASSERT_NO_THROW(DecodeTable(absurd, t2));
  ASSERT_EQ(t2.Columns.size(), 2u);
  EXPECT_EQ(t2.Columns[0], strings{"k"});
  EXPECT_TRUE(t2.Columns[1].empty());
  EXPECT_EQ(FindRow(t2, "k"), 0);
  // Row 0 is found in column 0, but column 1 holds no element 0, so the read throws. A name that
  // is not found gives an empty string instead.
  EXPECT_THROW(ValueOf(t2, "k"), ERangeError) << "the reads that follow fail on the damage";
  EXPECT_TRUE(absurd.empty());

  // After a damaged list the bytes stay where they were, so every later
  // column reads the same partial list again.
  std::string damaged = Bytes({2, 0, 0, 0, 4, 0, 0, 0, 'n', 'a', 'm', 'e', 5, 0, 0, 0, 'v', 'a', 'l', 'u', 'e',
                               0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 99, 0, 0, 0, 'x'});
  ttable t3;
  ASSERT_NO_THROW(DecodeTable(damaged, t3));
  ASSERT_EQ(t3.Columns.size(), 2u);
  EXPECT_EQ(t3.Columns[0], (strings{"k", ""}));
  EXPECT_EQ(t3.Columns[1], t3.Columns[0]);
  // Column 1 is a second reading of column 0, so the value of "k" is its own name.
  EXPECT_EQ(ValueOf(t3, "k"), "k");
  // What stays is the count (4), length and "k" (5), and the length 99 with "x" (5). The names and
  // the column count are gone.
  EXPECT_EQ(damaged.size(), 14u) << "the damaged list's bytes are left in the source";

  std::string negative = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  ttable t4;
  EXPECT_THROW(DecodeTable(negative, t4), ERangeError);
}

TEST(Lists, FindString) {
  // The first flag asks for a whole match and the second for matching case. With the first off,
  // "ok" from index 1 finds "okay" at 2. A start past the end finds nothing, but a negative one
  // throws.
  strings list{"ok", "Cancel", "okay"};
  EXPECT_EQ(FindString("OK", list, true, true), -1);
  EXPECT_EQ(FindString("OK", list, true, false), 0);
  EXPECT_EQ(FindString("ok", list, true, true, 1), -1);
  EXPECT_EQ(FindString("ok", list, false, true, 1), 2);
  EXPECT_EQ(FindString("CAN", list, false, false), 1);
  EXPECT_EQ(FindString("ok", list, true, true, 3), -1);
  EXPECT_EQ(FindString("ok", list, true, true, 99), -1);
  EXPECT_THROW(FindString("ok", list, true, true, -1), ERangeError);
}

// The number of parts is the number of separators plus one, so a trailing separator gives an empty
// last part and an empty text gives one empty part. An empty separator leaves the text whole.
TEST(Lists, SplitString) {
  struct Case {
    std::string Text, Sep;
    strings Parts;
  } cases[] = {
      {"a\nb\n", "\n", {"a", "b", ""}},
      {"", "\n", {""}},
      {"abc", ",", {"abc"}},
      {",,", ",", {"", "", ""}},
      {"a<>b<>c", "<>", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SplitString(c.Text, c.Sep), c.Parts);
  }
}

TEST(Lists, TableRows) {
  // A table without any columns must answer lookups with -1, 0 or an empty string, not throw.
  ttable t;
  EXPECT_EQ(FindRow(t, "x"), -1);
  EXPECT_EQ(RowCount(t), 0);
  EXPECT_EQ(ValueOf(t, "x"), "");
  EXPECT_EQ(CurrentName(t), "");
  // InitTable puts the "name" column ahead of the ones it is given, so the first value passed to
  // SetValue lands in column 1.
  InitTable(t, {"value", "extra"});
  EXPECT_EQ(t.Names, (strings{"name", "value", "extra"}));
  // The third value has no column and is dropped. Row "b" below gives too few values, and its
  // missing one is filled with an empty string to keep the columns equally long.
  SetValue(t, "a", {"1", "one", "ignored"});
  SetValue(t, "b", {"2"});
  EXPECT_EQ(RowCount(t), 2);
  EXPECT_EQ(ValueOf(t, "a"), "1");
  EXPECT_EQ(t.Columns[2][0], "one");
  EXPECT_EQ(t.Columns[2][1], "");

  // Two rows of the same name: the first is found and changed.
  t.Columns[0][1] = "a";
  EXPECT_EQ(FindRow(t, "a"), 0);
  SetValue(t, "a", {"changed"});
  EXPECT_EQ(t.Columns[1][0], "changed");
  EXPECT_EQ(t.Columns[1][1], "2");
  EXPECT_EQ(FindRow(t, "A"), -1); // case matters

  // A column added later is as long as the others.
  InitTable(t, {"value", "extra", "more"});
  // Calling InitTable on a filled table keeps its rows: the walk below still sees both.
  EXPECT_EQ(t.Columns[3].size(), 2u);

  // Walking the rows.
  strings seen;
  // NextRow moves before it answers, so the reset has to leave the cursor in front of row 0 or the
  // first row would be missed.
  ResetCursor(t);
  while (NextRow(t)) seen.push_back(CurrentName(t) + "=" + CurrentValue(t));
  EXPECT_EQ(seen, (strings{"a=changed", "a=2"}));

  ttable single;
  InitTable(single, {});
  SetValue(single, "x", {"lost"});
  EXPECT_EQ(ValueOf(single, "x"), ""); // no column 1
  EXPECT_EQ(FindRow(single, "x"), 0);
}

TEST(Text, CaseTrimSplitAt) {
  // Only ASCII letters change case. The bytes 0xC4 and 0xE4 pass through both functions as they
  // are.
  EXPECT_EQ(ToLowerAscii("AbC-\xC4\xE4Z"), "abc-\xC4\xE4z");
  EXPECT_EQ(ToUpperAscii("abc-\xE4z"), "ABC-\xE4Z");
  // Only the space character is trimmed, so the tab stops the trimming at the right end and stays.
  EXPECT_EQ(TrimSpaces("  a b \t "), "a b \t");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta\n"), "\ta\n");

  // SplitAt returns the part before the first separator and leaves the rest in its argument.
  // Without a separator it returns everything and empties the argument. In "a==b" just one
  // separator is taken out.
  std::string t = "x,y";
  EXPECT_EQ(SplitAt(t, ","), "x");
  EXPECT_EQ(t, "y");
  t = "x";
  EXPECT_EQ(SplitAt(t, ","), "x");
  EXPECT_EQ(t, "");
  t = "a==b";
  EXPECT_EQ(SplitAt(t, "="), "a");
  EXPECT_EQ(t, "=b");
}

// Start counts from 1 as well, and 0 or a negative start means the beginning. In "aaab" the search
// for "aab" fails at position 1 only on its third byte, and must then still try position 2.
TEST(Text, FindFromAndCountOf) {
  struct Case {
    std::string Text;
    int32_t Start;
    std::string Pattern;
    int32_t Expected;
  } cases[] = {
      {"hello world", 0, "o", 5},  {"hello world", 1, "o", 5},   {"hello world", 6, "o", 8},
      {"hello world", 9, "o", 0},  {"hello world", 0, "world", 7}, {"hello world", 0, "worlds", 0},
      {"", 0, "a", 0},             {"abc", 0, "", 0},            {"abcabc", 2, "abc", 4},
      {"aaab", 0, "aab", 2},       {"xyz", 99, "z", 0},          {"abc", -5, "a", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text + "/" + c.Pattern);
    EXPECT_EQ(FindFrom(c.Text, c.Start, c.Pattern), c.Expected);
  }
  // A pattern of 300 bytes would go wrong if its length were ever kept in a single byte.
  std::string longPattern(300, 'q');
  EXPECT_EQ(FindFrom("ab" + longPattern, 0, longPattern), 3);
  EXPECT_EQ(CountOf("aaaa", "aa"), 3); // resumes one byte after each start
  EXPECT_EQ(CountOf("abc", "d"), 0);
  EXPECT_EQ(CountOf("", "d"), 0);
}

// Matches are taken from the left without overlap, so "aaaa" holds "aa" twice here, though CountOf
// finds it 3 times. A limit of -1 means no limit, and an empty pattern replaces nothing.
TEST(Text, ReplaceAll) {
  struct Case {
    std::string Pattern, Replacement, Text;
    int32_t Limit;
    int32_t Count;
    std::string After;
  } cases[] = {
      {"\r\n", "\n", "a\r\nb\r\nc\r\n", -1, 3, "a\nb\nc\n"},
      {"aa", "b", "aaaa", -1, 2, "bb"},
      {"aa", "b", "aaa", -1, 1, "ba"},
      {"a", "aa", "aXa", -1, 2, "aaXaa"}, // inserted text is not searched again
      {"a", "b", "aaaa", 2, 2, "bbaa"},
      {"a", "b", "aaaa", 0, 0, "aaaa"},
      {"", "b", "aaaa", -1, 0, "aaaa"},
      {"x", "b", "", -1, 0, ""},
      {"abc", "", "zabcz", -1, 1, "zz"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text + "/" + c.Pattern);
    std::string t = c.Text;
    EXPECT_EQ(ReplaceAll(c.Pattern, c.Replacement, t, c.Limit), c.Count);
    EXPECT_EQ(t, c.After);
  }
}

// Leading spaces, a sign and a hex prefix ($, x or 0x) are accepted, and reading stops at the
// first character that is no digit. The minus counts when the number runs to the end of the text:
// "-7" gives -7 but "-7a" gives 7. Hex stops after eight digits, so "$123456789" loses its 9.
TEST(Text, TextToInt) {
  struct Case {
    std::string Text;
    int32_t Expected;
  } cases[] = {
      {"32", 32},          {"", 0},           {"12a", 12},          {"-7", -7},         {"-7a", 7},
      {"$1F", 31},         {"x1F", 31},       {"0x1f", 31},         {"X1f", 31},        {"-$10", -16},
      {"0", 0},            {"$", 0},          {"   ", 0},           {"-", 0},           {"+", 0},
      {"0x", 0},           {"  +42", 42},     {"007", 7},           {"42 ", 42},        {" -0x10", -16},
      {"2147483647", 2147483647},            {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},   // out of range: the 32-bit pattern as it stands
      {"-2147483649", 2147483647}, // negated pattern of 2147483649
      {"4294967295", 429496729}, // the limit stops it before the last digit
      {"$FFFFFFFF", -1},   {"$123456789", 0x12345678}, {"1x", 1},    {"--1", 0},        {"$-1", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("'" + c.Text + "'");
    EXPECT_EQ(TextToInt(c.Text), c.Expected);
  }
}

// Unlike TextToInt, TextToFlag does not skip leading spaces, so " true" is false.
TEST(Text, TextToFlagAndIntToText) {
  struct Case {
    std::string Text;
    bool Expected;
  } cases[] = {{"True", true},   {"1", true},      {"yes", true}, {"Y", true},  {"t", true},
               {"False", false}, {"", false},      {" true", false}, {"0", false}, {"no", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TextToFlag(c.Text), c.Expected);
  }
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-45), "-45");
  // The smallest value has no positive counterpart in 32 bits, so code that negates before
  // printing would fail here.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
}

TEST(Text, MinMaxClamp) {
  EXPECT_EQ(Min(3, -2), -2);
  EXPECT_EQ(Max(3, -2), 3);
  // The two limits may come in either order: 10, 0 and 0, 10 describe the same range.
  int32_t v = 50;
  Clamp(v, 10, 0);
  EXPECT_EQ(v, 10);
  v = -5;
  Clamp(v, 10, 0);
  EXPECT_EQ(v, 0);
  v = 5;
  Clamp(v, 0, 10);
  EXPECT_EQ(v, 5);
}

TEST(Text, Stopwatch) {
  StartStopwatch();
  int32_t e = StopwatchElapsed();
  EXPECT_GE(e, 0);
  // The upper bound is loose so that a busy machine doesn't fail the test.
  EXPECT_LT(e, 10000);
  EXPECT_GE(Ticks(), 0);
}

} // namespace
