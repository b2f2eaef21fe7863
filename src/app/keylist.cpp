// The key list of keytable.h, filtered by a book's extras and laid out in
// two columns.
#include "app/keylist.h"
#include "keytable.h"

#include <algorithm>

namespace {

// A row of the list belongs to the book when it is the plain reader's or
// its extra is switched on; a word the reader does not know belongs to none.
bool Applies(const TKeyRow &row, TReaderFeatures features) {
  const std::string feature = row.Feature;
  if (feature == "reader") return true;
  TFeature f;
  return FeatureOfWord(feature, f) && features.Has(f);
}

std::vector<TKeyLine> Lines(bool all, TReaderFeatures features) {
  std::vector<TKeyLine> lines;
  for (const TKeyRow &row : KeyRows)
    if (std::string(row.Feature) == "reader") lines.push_back({row.Keys, row.Action, row.Feature});
  for (const TKeyRow &row : KeyRows)
    if (std::string(row.Feature) != "reader" && (all || Applies(row, features)))
      lines.push_back({row.Keys, row.Action, row.Feature});
  return lines;
}

} // namespace

std::vector<TKeyLine> KeysOfBook(TReaderFeatures features) { return Lines(false, features); }

std::vector<TKeyLine> AllKeyLines() { return Lines(true, {}); }

std::string FormatKeyLines(const std::vector<TKeyLine> &lines, bool name_extras) {
  size_t width = 0;
  for (const TKeyLine &line : lines) width = std::max(width, line.Keys.size());
  std::string text;
  for (const TKeyLine &line : lines) {
    text += "  " + line.Keys + std::string(width + 2 - line.Keys.size(), ' ') + line.Action;
    if (name_extras && line.Feature != "reader") text += " (" + line.Feature + ")";
    text += "\n";
  }
  return text;
}
