// The ASCII text helpers: only A-Z and a-z change case, whatever the code
// page, and trimming takes exactly the blanks it is given.
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, CaseOfAsciiLettersOnly) {
  EXPECT_EQ(AsciiLower("Hello, WORLD 42"), "hello, world 42");
  EXPECT_EQ(AsciiUpper("Hello, world 42"), "HELLO, WORLD 42");
  // Letters of the Windows code pages above 0x7F stay: \xC4 is A-umlaut in 1252, Cyrillic De in 1251.
  EXPECT_EQ(AsciiLower("\xC4\xD6@[`{"), "\xC4\xD6@[`{");
  EXPECT_EQ(AsciiUpper("\xE4\xF6@[`{"), "\xE4\xF6@[`{");
  EXPECT_EQ(AsciiLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Text, TrimTakesTheBlanksItIsGiven) {
  const struct {
    const char *Text, *Blanks, *Trimmed;
  } cases[] = {
      {"  a b  ", nullptr, "a b"},  {"\t\r\n\fa\f", nullptr, "a"}, {"   ", nullptr, ""},
      {"", nullptr, ""},            {"\fa\f", " \t\r\n", "\fa\f"},  {" \ta ", " ", "\ta"},
      {"..a..", ".", "a"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Blanks ? TrimBlanks(c.Text, c.Blanks) : TrimBlanks(c.Text), c.Trimmed);
  }
}

} // namespace
