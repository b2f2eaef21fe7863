// The reader's bookmarks of one book: the first pages of the marked views,
// kept in the settings store beside the last viewed page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char *BookmarksSetting = "Bookmarks";
// At most this many marks per book: a full list takes no new mark until one
// is deleted (the list says so).
inline constexpr size_t MaxBookmarks = 100;

// The stored form: "marks:" then the pages in ascending order, separated by
// spaces ("marks:" alone for none, so the value is never empty).
std::string FormatBookmarks(const std::vector<int32_t> &pages);

// Reads the stored form: a value without the prefix, a word that is not a
// page number, or a page at or past pageCount is passed over; the result is
// sorted, without repeats and at most MaxBookmarks long. Never throws.
std::vector<int32_t> ParseBookmarks(const std::string &value, int32_t pageCount);

// Marks the page or, when marked, unmarks it; true when it is marked now.
bool ToggleBookmark(std::vector<int32_t> &pages, int32_t page);
