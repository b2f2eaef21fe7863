// Bookmarks' stored form: read leniently, since the store is the user's.
#include "app/bookmarks.h"

#include <algorithm>
#include <charconv>

namespace {
constexpr const char *Prefix = "marks:";
}

std::string FormatBookmarks(const std::vector<int32_t> &pages) {
  std::string out = Prefix;
  for (size_t i = 0; i < pages.size(); ++i) out += (i ? " " : "") + std::to_string(pages[i]);
  return out;
}

std::vector<int32_t> ParseBookmarks(const std::string &value, int32_t pageCount) {
  std::vector<int32_t> pages;
  if (value.rfind(Prefix, 0) != 0) return pages;
  size_t at = std::char_traits<char>::length(Prefix);
  while (at < value.size()) {
    const size_t end = std::min(value.find(' ', at), value.size());
    const char *b = value.data() + at, *e = value.data() + end;
    int32_t page = -1;
    auto [ptr, ec] = std::from_chars(b, e, page);
    if (ec == std::errc() && ptr == e && page >= 0 && page < pageCount) pages.push_back(page);
    at = end + 1;
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.size() > MaxBookmarks) pages.resize(MaxBookmarks);
  return pages;
}

bool ToggleBookmark(std::vector<int32_t> &pages, int32_t page) {
  auto it = std::lower_bound(pages.begin(), pages.end(), page);
  if (it != pages.end() && *it == page) {
    pages.erase(it);
    return false;
  }
  if (pages.size() >= MaxBookmarks) return false; // full: the user deletes one first
  pages.insert(it, page);
  return true;
}
