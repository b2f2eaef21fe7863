// The reader's settings in the current user's registry, below
// "Software\Quorlin": the last viewed page of each book and the first-run
// flag. Every failure is silent; a missing value reads as "".
#pragma once

#include <string>

// Makes any text usable as a registry key name: characters outside the
// allowed set become spaces, and runs of spaces shrink to one.
std::string CleanKeyName(const std::string &text);

// The value's text, or "" when the key or value is missing or unreadable
// (including data longer than ReadSettingLimit bytes).
std::string ReadSetting(const std::string &subKey, const std::string &name);

// Creates the key path if needed and stores value as REG_SZ. An empty value
// is a range error; other failures leave the registry as it was.
void WriteSetting(const std::string &subKey, const std::string &name, const std::string &value);

// The sub-key of a book: "Books\" + cleaned title + "\" + cleaned edition.
std::string BookKey(const std::string &title, const std::string &edition);

inline constexpr unsigned ReadSettingLimit = 16384;
