#include "authoring/output/bookwriter.h"
#include "base/errors.h"
#include "bookdata/localetexts.h"

#include <gtest/gtest.h>

namespace {

TEST(InterfaceTexts, Translate) {
  LoadTexts(EncodeLocale({"dlg_ok", "WasPresses_enter", "a_b_c", "plain", "first_same", "second_same", "x_Upper"},
                         {"Ok", "Enter pressed", "ABC", "Plain", "First", "Second", "U"}));
  struct Case {
    const char *Name, *Group, *Expected;
  } cases[] = {
      {"Ok", "", "Ok"},   // the short key matches
      {"OK", "", "Ok"},   // names are lower-cased
      {"ok", "dlg", "Ok"}, // the full key
      {"ok", "DLG", "Ok"}, // a group that misses falls back to the short keys
      {"Enter", "WasPresses", "Enter pressed"},
      {"Enter", "waspresses", "Enter pressed"},
      {"b_c", "", "ABC"},   // two underscores: everything after the first
      {"c", "", ""},
      {"plain", "", "Plain"}, // no underscore: its own short key
      {"same", "", "First"},  // the first stored wins
      {"same", "second", "Second"},
      {"upper", "x", ""}, // stored keys are compared exactly
      {"Missing", "dlg", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Group) + "/" + c.Name);
    EXPECT_EQ(Translate(c.Name, c.Group), c.Expected);
  }
  EXPECT_EQ(InterfaceTexts().ShortKeys[2], "b_c");
}

TEST(InterfaceTexts, LoadErrors) {
  EXPECT_THROW(LoadTexts(""), ERangeError);
  EXPECT_THROW(LoadTexts("not bzip2 at all"), EUnpackError);
  std::string packed = EncodeLocale({"a_b"}, {"t"});
  EXPECT_THROW(LoadTexts(packed.substr(0, packed.size() - 3)), EUnpackError);
}

TEST(InterfaceTexts, KeysWithoutTextsAreARangeError) {
  LoadTexts(EncodeLocale({"a_one", "a_two"}, {"1"}));
  EXPECT_EQ(Translate("one"), "1");
  EXPECT_THROW(Translate("two"), ERangeError);
  // A later load replaces the table.
  LoadTexts(EncodeLocale({"b_three"}, {"3"}));
  EXPECT_EQ(Translate("one"), "");
  EXPECT_EQ(Translate("three"), "3");
}

} // namespace
