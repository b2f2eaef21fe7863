// The book's "outline" entry, as the reader's contents panel reads it: any
// bytes give entries within the stated limits (levels, count, title length,
// no control characters), never a crash; what it writes reads back the same.
#include "bookdata/outline.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1000000) return 0;
  const std::string value(reinterpret_cast<const char *>(data), size);
  const std::vector<TOutlineEntry> outline = ParseOutline(value);
  if (outline.size() > OutlineMaxEntries) __builtin_trap();
  for (const TOutlineEntry &e : outline) {
    if (e.Level < 1 || e.Level > OutlineMaxLevel || e.Page < 0 || e.Title.size() > OutlineMaxTitle) __builtin_trap();
    for (unsigned char c : e.Title)
      if (c < 32) __builtin_trap();
  }
  if (ParseOutline(FormatOutline(outline)) != outline) __builtin_trap();
  for (int32_t page : {0, 1, 7, 1000}) {
    const int32_t at = OutlineEntryAt(outline, page);
    if (at < -1 || at >= int32_t(outline.size())) __builtin_trap();
  }
  return 0;
}
