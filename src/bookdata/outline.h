// The book's outline: each heading or navigation point with its level, its
// title in the book's code page and the page it lands on, stored by the
// maker in the "outline" entry for the reader's contents panel.
#pragma once

#include "bookdata/myclasses.h"

#include <cstdint>
#include <string>
#include <vector>

struct TOutlineEntry {
  int32_t Level = 1; // 1 for the top level
  int32_t Page = 0;  // page index, as the footers number it
  std::string Title; // in the book's code page
  bool operator==(const TOutlineEntry &) const = default;
};

inline constexpr const char *OutlineEntryName = "outline";
// What a stored outline may hold; more is passed over.
inline constexpr int32_t OutlineMaxLevel = 9;
inline constexpr size_t OutlineMaxEntries = 20000;
inline constexpr size_t OutlineMaxTitle = 240;

// The stored form: one line per entry, "level page title", LF between lines.
std::string FormatOutline(const std::vector<TOutlineEntry> &outline);

// Reads the stored form. A line that does not read (no number, a level out of
// range, a negative page) is passed over; a title is cut to OutlineMaxTitle
// bytes and its control characters become spaces. Never throws.
std::vector<TOutlineEntry> ParseOutline(const std::string &value);

// The book's outline: empty without the entry.
std::vector<TOutlineEntry> OutlineOf(const ttable &entries);

// The entry that holds a page: the last one at or before it, -1 for none.
int32_t OutlineEntryAt(const std::vector<TOutlineEntry> &outline, int32_t page);
