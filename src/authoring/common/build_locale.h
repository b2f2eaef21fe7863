// The interface texts a book carries for the reader ("locale" entry).
#pragma once

#include "authoring/common/build_settings.h"

#include <string>
#include <utility>
#include <vector>

// Keys (group_name) and texts: the English defaults, then the book's own
// file (settings "locale"), whose keys replace or add to them.
std::vector<std::pair<std::string, std::string>> LocaleTexts(const TBookSettings &settings);
// The same with the book's file given as text (shown: its name in messages).
std::vector<std::pair<std::string, std::string>> LocaleTextsFrom(const TBookSettings &settings, const std::string &text,
                                                                  const std::string &shown);

// The value of the "locale" entry.
std::string LocaleEntry(const TBookSettings &settings);
