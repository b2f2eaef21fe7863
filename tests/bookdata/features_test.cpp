// The "reader_features" entry: its stored form both ways, and a book without
// it or with words of a later reader.
#include "bookdata/features.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected set without the parser, so a parsing mistake cannot hide in both sides of a
// comparison.
TReaderFeatures Of(std::initializer_list<TFeature> list) {
  TReaderFeatures f;
  for (TFeature one : list) f.Set(one, true);
  return f;
}

// Words may be separated by spaces, commas, tabs or line ends, and case does not matter. They act
// from left to right: "all none" ends empty, while "none find" leaves find.
TEST(ReaderFeatures, StoredFormIsRead) {
  const std::string longWord(100000, 'x');
  struct {
    std::string Value;
    TReaderFeatures Expected;
  } cases[] = {
      {"", TReaderFeatures()},
      {"none", TReaderFeatures()},
      {"all", TReaderFeatures::All()},
      {"find copy goto contents bookmarks fullscreen keys help", TReaderFeatures::All()},
      {"find", Of({TFeature::Find})},
      {"FIND,Copy", Of({TFeature::Find, TFeature::Copy})},
      {"  keys\thelp \r\n", Of({TFeature::Keys, TFeature::Help})},
      // A later reader's word is passed over; the known ones still count.
      {"find teleport copy", Of({TFeature::Find, TFeature::Copy})},
      {"teleport", TReaderFeatures()},
      {"all none", TReaderFeatures()},
      {"none find", Of({TFeature::Find})},
      {",,,", TReaderFeatures()},
      {longWord, TReaderFeatures()},
  };
  // The value is cut to 60 characters in the message so that a failure on the long word stays
  // readable.
  for (const auto &c : cases) EXPECT_EQ(ParseReaderFeatures(c.Value).Bits, c.Expected.Bits) << '"' << c.Value.substr(0, 60) << '"';
}

TEST(ReaderFeatures, WrittenFormReadsBack) {
  EXPECT_EQ(FormatReaderFeatures(TReaderFeatures()), "none");
  EXPECT_EQ(FormatReaderFeatures(TReaderFeatures::All()),
            "find copy goto contents bookmarks fullscreen keys help");
  // Eight features give 256 combinations, and each one must survive writing and reading, including
  // 0, which is written as "none".
  for (uint32_t bits = 0; bits < 256; ++bits) {
    TReaderFeatures f;
    f.Bits = bits;
    EXPECT_EQ(ParseReaderFeatures(FormatReaderFeatures(f)).Bits, bits);
  }
}

TEST(ReaderFeatures, ABookWithoutTheEntryHasNone) {
  ttable entries;
  entries.Columns.resize(2);
  // Column 0 holds the names and column 1 the values of the same rows, so both must grow together.
  entries.Columns[0] = {"locale", "anime"};
  entries.Columns[1] = {"x", "y"};
  EXPECT_FALSE(ReaderFeaturesOf(entries).Any());
  entries.Columns[0].push_back(ReaderFeaturesEntry);
  entries.Columns[1].push_back("copy");
  EXPECT_EQ(ReaderFeaturesOf(entries).Bits, static_cast<uint32_t>(TFeature::Copy));
}

} // namespace
