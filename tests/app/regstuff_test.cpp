// Registry settings: key-name cleaning, book keys, reading and writing under
// the current user's "Software\Quorlin", and the read limit.
#include "app/regstuff.h"
#include "app/uitexts.h"
#include "base/errors.h"
#include "platform/win32.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The per-user registry lives under the test's own home, for the whole
// program (the platform may remember where its file is).
class RegistryHome : public ::testing::Environment {
public:
  void SetUp() override {
    Home = std::make_unique<testsupport::TempDir>();
    setenv("HOME", Home->Path().c_str(), 1);
    setenv("QUORLIN_REGISTRY", Home->File("registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Home->File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", Home->File("data").c_str(), 1);
  }
  void TearDown() override { Home.reset(); }
  std::unique_ptr<testsupport::TempDir> Home;
};
const auto *const Registered = ::testing::AddGlobalTestEnvironment(new RegistryHome);

bool KeyExists(const std::string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(CleanKeyName, ReplacesOutsideCharactersAndCollapsesSpaces) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"Tom's Diary: Part 2", "Tom s Diary Part 2"},
      {"", ""},
      {"plain", "plain"},
      {"  two  leading", " two leading"},
      {"trailing  ", "trailing "},
      {"a,b;c\"d'e", "a b c d e"},
      {"~!#$%^&*()_+|/@.", "~!#$%^&*()_+|/@."},
      {"A\\B", "A\\B"},
      {"Zz09", "Zz09"},
      {"?<>:;,=[]{}`'\"", " "},            // nothing allowed: a single space
      {"\t\r\n\x01\x7f", " "},
      {"\xC0\xDF\xE0\xFF\xA8\xB8", "\xC0\xDF\xE0\xFF\xA8\xB8"}, // Cyrillic of code page 1251
      {"\xA7\xB7\xBF\x80\x9F", " "},         // other upper bytes are not letters there
      {"-", " "},
  };
  for (const TCase &c : cases) EXPECT_EQ(CleanKeyName(c.In), c.Out) << "input \"" << c.In << "\"";
}

TEST(CleanKeyName, GreekTitleAsTheBookCarriesItBecomesOneSpace) {
  // A code-page-1251 book cannot hold Greek letters; they arrive as question marks.
  EXPECT_EQ(CleanKeyName("????? ??????"), " ");
}

TEST(BookKey, JoinsCleanedTitleAndEdition) {
  EXPECT_EQ(BookKey("Tom's Diary: Part 2", "1"), "Books\\Tom s Diary Part 2\\1");
  EXPECT_EQ(BookKey("A\\B", "2nd ed."), "Books\\A\\B\\2nd ed.");
  EXPECT_EQ(BookKey("", ""), "Books\\\\");
}

TEST(Settings, MissingKeyOrValueReadsEmpty) {
  EXPECT_EQ(ReadSetting("Books\\Never Written\\1", "LastViewedPage"), "");
  WriteSetting("Exists", "Other", "1");
  EXPECT_EQ(ReadSetting("Exists", "Missing"), "");
}

TEST(Settings, WriteThenReadRoundTripsUnderTheProgramKey) {
  WriteSetting(BookKey("Tom's Diary: Part 2", "1"), settingname::LastViewedPage, "12");
  EXPECT_EQ(ReadSetting(BookKey("Tom's Diary: Part 2", "1"), settingname::LastViewedPage), "12");
  // Reading spells the root in capitals, writing in mixed case: one key.
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Books\\Tom s Diary Part 2\\1"));
  EXPECT_TRUE(KeyExists("SOFTWARE\\Quorlin\\Books\\Tom s Diary Part 2\\1"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorlin\\Books\\Tom s Diary Part 2\\1", 0, KEY_QUERY_VALUE,
                          &key),
            ERROR_SUCCESS);
  char data[16] = {};
  DWORD type = 0, size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, "LastViewedPage", nullptr, &type, reinterpret_cast<BYTE *>(data), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, 3u) << "the text and its terminating NUL";
  EXPECT_STREQ(data, "12");
  // Writing again replaces the value.
  WriteSetting(BookKey("Tom's Diary: Part 2", "1"), settingname::LastViewedPage, "7");
  EXPECT_EQ(ReadSetting(BookKey("Tom's Diary: Part 2", "1"), settingname::LastViewedPage), "7");
}

TEST(Settings, BackslashInATitleAddsKeyLevels) {
  WriteSetting(BookKey("A\\B", "3"), settingname::LastViewedPage, "5");
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Books"));
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Books\\A"));
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Books\\A\\B"));
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Books\\A\\B\\3"));
  EXPECT_EQ(ReadSetting("Books\\A\\B\\3", "LastViewedPage"), "5");
}

TEST(Settings, SubKeyAndNameAreCleanedOnBothSides) {
  WriteSetting("Setup", settingname::FirstLaunch, settingname::FirstLaunchDone);
  EXPECT_EQ(ReadSetting("Setup", "FirstLaunch"), "True");
  WriteSetting("Odd: key", "odd'name", "x");
  EXPECT_EQ(ReadSetting("Odd key", "odd name"), "x");
  EXPECT_TRUE(KeyExists("Software\\Quorlin\\Odd key"));
}

TEST(Settings, EmptyValueIsARangeErrorAndWritesNothing) {
  EXPECT_THROW(WriteSetting("Empty", "Value", ""), ERangeError);
  EXPECT_FALSE(KeyExists("Software\\Quorlin\\Empty"));
}

TEST(Settings, ValuesBeyondTheReadBufferReadEmpty) {
  const std::string longest(ReadSettingLimit - 1, 'x'); // with its NUL exactly fills the buffer
  WriteSetting("Limits", "Fits", longest);
  EXPECT_EQ(ReadSetting("Limits", "Fits"), longest);
  WriteSetting("Limits", "OneOver", std::string(ReadSettingLimit, 'y'));
  EXPECT_EQ(ReadSetting("Limits", "OneOver"), "");
  WriteSetting("Limits", "Huge", std::string(20000, 'z'));
  EXPECT_EQ(ReadSetting("Limits", "Huge"), "");
  // The long value was stored all the same; only this reader cannot take it.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorlin\\Limits", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Huge", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(size, 20001u);
}

TEST(Settings, RootValueWithoutSubKey) {
  WriteSetting("", "AtRoot", "yes");
  EXPECT_EQ(ReadSetting("", "AtRoot"), "yes");
}

} // namespace
