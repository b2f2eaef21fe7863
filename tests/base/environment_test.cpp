// The QUORLIN_* variables read by one rule: words in any case and with blanks
// around them, unset and empty alike; and every variable documented.
#include "base/environment.h"

#include "testsupport.h"

#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

namespace {

TEST(Environment, DisplayChoiceIsOneWordInAnyCase) {
  // A null Value leaves the variable unset. The whole word has to match once blanks and case are
  // set aside, so headles, headless2 and x11 get the same Sdl as no value at all.
  const struct {
    const char *Value;
    TDisplayChoice Choice;
  } cases[] = {
      {nullptr, TDisplayChoice::Sdl},       {"", TDisplayChoice::Sdl},
      {"sdl", TDisplayChoice::Sdl},         {"SDL", TDisplayChoice::Sdl},
      {"headless", TDisplayChoice::Headless}, {"Headless", TDisplayChoice::Headless},
      {" HEADLESS\t", TDisplayChoice::Headless}, {"auto", TDisplayChoice::Auto},
      {"Auto", TDisplayChoice::Auto},       {"headles", TDisplayChoice::Sdl},
      {"headless2", TDisplayChoice::Sdl},   {"x11", TDisplayChoice::Sdl},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    // The choice must be worked out afresh at each call: one kept from the first row, Sdl, would
    // fail at the first headless row.
    testsupport::TScopedEnv env("QUORLIN_DISPLAY", c.Value);
    EXPECT_EQ(DisplayChoice(), c.Choice);
    // Auto does not count as headless here.
    EXPECT_EQ(HeadlessChosen(), c.Choice == TDisplayChoice::Headless);
  }
}

TEST(Environment, UnsetAndEmptyAreTheSame) {
  {
    testsupport::TScopedEnv env("QUORLIN_OPENER", "");
    EXPECT_FALSE(EnvSet(TEnvVar::Opener));
    EXPECT_EQ(EnvValue(TEnvVar::Opener), "");
  }
  {
    // Null removes the variable, even one inherited from the shell that runs the tests.
    testsupport::TScopedEnv env("QUORLIN_OPENER", nullptr);
    EXPECT_FALSE(EnvSet(TEnvVar::Opener));
  }
  // Values other than words are taken as they stand, blanks and all.
  testsupport::TScopedEnv env("QUORLIN_OPENER", " /usr/bin/my opener ");
  EXPECT_TRUE(EnvSet(TEnvVar::Opener));
  EXPECT_EQ(EnvValue(TEnvVar::Opener), " /usr/bin/my opener ");
}

TEST(Environment, ScopedVariablesComeBack) {
  // A known outer value shows that leaving the inner scope restores the earlier text instead of
  // just unsetting the variable.
  testsupport::TScopedEnv outer("QUORLIN_REGISTRY", "/outer");
  {
    testsupport::TScopedEnv inner("QUORLIN_REGISTRY", nullptr);
    EXPECT_EQ(EnvValue(TEnvVar::Registry), "");
  }
  EXPECT_EQ(EnvValue(TEnvVar::Registry), "/outer");
}

// Each variable once, named QUORLIN_*, and in docs/testing.md's table.
TEST(Environment, EveryVariableIsDocumented) {
  std::ifstream in(testsupport::SourceDir() + "/docs/testing.md");
  const std::string doc{std::istreambuf_iterator<char>(in), {}};
  // An unopened file also reads as empty; stopping here avoids one misleading failure per
  // variable.
  ASSERT_FALSE(doc.empty());
  std::set<std::string> names;
  for (const TEnvVarInfo &v : EnvironmentVariables()) {
    SCOPED_TRACE(v.Name);
    EXPECT_TRUE(names.insert(v.Name).second);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(v.Name).rfind("QUORLIN_", 0), 0u);
    EXPECT_STREQ(EnvVarName(v.Var), v.Name);
    // The name must fill a table cell of its own; a mention in running text is not enough.
    EXPECT_NE(doc.find("| `" + std::string(v.Name) + "` |"), std::string::npos) << "not in docs/testing.md";
  }
  // Takes TestHideLibrary as the last enumerator, counted from 0; one added after it must replace
  // it here.
  EXPECT_EQ(names.size(), static_cast<size_t>(TEnvVar::TestHideLibrary) + 1);
}

} // namespace
