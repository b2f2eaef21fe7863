// Characters to code-page bytes and back, for the pages of the code pages
// the reader's text goes through (find, the clipboard, typed text).
#include "base/codepages.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, ByteOfACharacterAndBack) {
  struct {
    int CodePage;
    char32_t Char;
    int Byte; // -1: the code page has none
  } cases[] = {
      {1252, U'a', 'a'},     {1252, U'\u00E4', 0xE4}, {1252, U'\u20AC', 0x80}, {1252, U'\u0416', -1},
      {1251, U'\u0416', 0xC6}, {1251, U'\u0451', 0xB8}, {1251, U'\u00E4', -1},  {1250, U'\u0159', 0xF8},
      {1253, U'\u03A9', 0xD9}, {1252, U'\u4E2D', -1},   {1252, U'\u0081', -1}, // undefined in 1252
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.CodePage) + " U+" + std::to_string(static_cast<uint32_t>(c.Char)));
    EXPECT_EQ(CodePageByteOf(c.CodePage, c.Char), c.Byte);
    if (c.Byte >= 0) {
      EXPECT_EQ(CodePageChar(c.CodePage, static_cast<uint8_t>(c.Byte)), c.Char);
    }
  }
}

} // namespace
