// The "outline" entry: written by the maker, read by the contents panel.
#include "bookdata/outline.h"

#include <charconv>

// Turns outline entries into text lines, reads them back, and finds the entry covering a page. The
// writer flattens control characters in titles, since a line break inside one would split its
// record. The reader judges each line on its own, so a bad line costs one entry and not the rest.
// Entries keep their stored order, and the page lookup returns an index into it.
std::string FormatOutline(const std::vector<TOutlineEntry> &outline) {
  std::string out;
  for (const TOutlineEntry &e : outline) {
    std::string title = e.Title.substr(0, OutlineMaxTitle);
    for (char &c : title)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    out += std::to_string(e.Level) + " " + std::to_string(e.Page) + " " + title + "\n";
  }
  return out;
}

namespace {

bool ReadNumber(const std::string &line, size_t &at, int32_t &value) {
  while (at < line.size() && line[at] == ' ') ++at;
  const char *begin = line.data() + at, *end = line.data() + line.size();
  // A number too big for int32_t also fails here, so its line is dropped.
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return false;
  at += static_cast<size_t>(ptr - begin);
  return true;
}

} // namespace

std::vector<TOutlineEntry> ParseOutline(const std::string &value) {
  std::vector<TOutlineEntry> out;
  size_t start = 0;
  while (start < value.size() && out.size() < OutlineMaxEntries) {
    size_t end = value.find('\n', start);
    if (end == std::string::npos) end = value.size();
    std::string line = value.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = 0;
    TOutlineEntry e;
    if (!ReadNumber(line, at, e.Level) || !ReadNumber(line, at, e.Page)) continue;
    if (e.Level < 1 || e.Level > OutlineMaxLevel || e.Page < 0) continue;
    if (at < line.size() && line[at] != ' ') continue; // "12x" is no number
    // Skips a single separator: "2 7  A" gives page 7 and the title " A".
    if (at < line.size()) ++at;
    e.Title = line.substr(at, OutlineMaxTitle);
    for (char &c : e.Title)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<TOutlineEntry> OutlineOf(const ttable &entries) { return ParseOutline(ValueOf(entries, OutlineEntryName)); }

int32_t OutlineEntryAt(const std::vector<TOutlineEntry> &outline, int32_t page) {
  int32_t found = -1;
  // Scans to the end, as nothing here makes pages ascend. On a tie the later entry wins: pages 0,
  // 5, 5 asked for 5 give index 2.
  for (size_t i = 0; i < outline.size(); ++i)
    if (outline[i].Page <= page) found = static_cast<int32_t>(i);
  return found;
}
