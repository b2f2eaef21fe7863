// The reader's key list (data/keys.tsv): every row names the plain reader or
// an extra the reader knows, a book gets the plain keys plus those of its
// extras, and --help shows them all.
#include "app/keylist.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> KeysOf(const std::vector<TKeyLine> &lines) {
  std::set<std::string> keys;
  for (const TKeyLine &line : lines) keys.insert(line.Keys);
  return keys;
}

TReaderFeatures Only(TFeature f) {
  TReaderFeatures features;
  features.Set(f, true);
  return features;
}

} // namespace

TEST(KeyList, EveryRowBelongsToThePlainReaderOrAKnownExtra) {
  const auto all = AllKeyLines();
  ASSERT_FALSE(all.empty());
  std::set<std::string> extras;
  for (const TKeyLine &line : all) {
    EXPECT_FALSE(line.Keys.empty());
    EXPECT_FALSE(line.Action.empty()) << line.Keys;
    if (line.Feature == "reader") continue;
    TFeature f;
    EXPECT_TRUE(FeatureOfWord(line.Feature, f)) << line.Feature << " (" << line.Keys << ") is no extra";
    extras.insert(line.Feature);
  }
  // Every extra has its keys in the list.
  for (TFeature f : AllFeatures) EXPECT_EQ(extras.count(FeatureWord(f)), 1u) << FeatureWord(f) << " has no keys";
}

TEST(KeyList, ThePlainReaderHasTheKeysOfItsOwnAndNoOther) {
  const auto plain = KeysOf(KeysOfBook({}));
  for (const char *key : {"Down, Enter", "Space", "Up", "Home, End", "Backspace", "Esc", "F4", "V"})
    EXPECT_EQ(plain.count(key), 1u) << key;
  for (const TKeyLine &line : KeysOfBook({})) EXPECT_EQ(line.Feature, "reader") << line.Keys;
}

TEST(KeyList, ABookGetsTheKeysOfTheExtrasItSwitchesOn) {
  const size_t plain = KeysOfBook({}).size();
  size_t sum = plain;
  for (TFeature f : AllFeatures) {
    const auto lines = KeysOfBook(Only(f));
    ASSERT_GT(lines.size(), plain) << FeatureWord(f);
    // The plain keys first, then only this extra's.
    for (size_t i = 0; i < lines.size(); i++)
      EXPECT_EQ(lines[i].Feature, i < plain ? std::string("reader") : std::string(FeatureWord(f)));
    sum += lines.size() - plain;
  }
  EXPECT_EQ(KeysOfBook(TReaderFeatures::All()).size(), sum);
  EXPECT_EQ(KeysOfBook(TReaderFeatures::All()).size(), AllKeyLines().size());
  EXPECT_EQ(KeysOf(KeysOfBook(Only(TFeature::Find))).count("Ctrl+F"), 1u);
  EXPECT_EQ(KeysOf(KeysOfBook(Only(TFeature::Copy))).count("Ctrl+F"), 0u);
}

TEST(KeyList, LinesLineUpAndNameTheirExtra) {
  const std::vector<TKeyLine> lines = {{"Up", "previous page", "reader"}, {"Ctrl+F", "find", "find"}};
  EXPECT_EQ(FormatKeyLines(lines, true), "  Up      previous page\n  Ctrl+F  find (find)\n");
  EXPECT_EQ(FormatKeyLines(lines, false), "  Up      previous page\n  Ctrl+F  find\n");
  EXPECT_EQ(FormatKeyLines({}, true), "");
}

#ifndef _WIN32
// --help lists every line of the key list (the manual page is made from it).
TEST(KeyList, HelpShowsEveryKey) {
  const std::string command = std::string(QUORLIN_BIN_DIR) + "/quorlin --help";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string help;
  std::array<char, 4096> buffer;
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;) help.append(buffer.data(), n);
  ASSERT_EQ(pclose(p), 0);
  for (const TKeyLine &line : AllKeyLines()) {
    EXPECT_NE(help.find("  " + line.Keys + " "), std::string::npos) << line.Keys;
    EXPECT_NE(help.find(line.Action), std::string::npos) << line.Action;
  }
  EXPECT_NE(help.find("Keys of the extras:"), std::string::npos);
}
#endif
