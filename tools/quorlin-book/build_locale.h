// The interface texts a book carries for the reader ("locale" entry).
#pragma once

#include "build_settings.h"

#include <string>
#include <utility>
#include <vector>

// Keys (group_name) and texts: the English defaults, then the book's own
// file (settings "locale"), whose keys replace or add to them.
std::vector<std::pair<std::string, std::string>> LocaleTexts(const TBookSettings &settings);

// The value of the "locale" entry.
std::string LocaleEntry(const TBookSettings &settings);
