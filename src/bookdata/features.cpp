// The "reader_features" entry: the words of the reader's extras a book
// switches on, read leniently so that books made for later readers open.
#include "bookdata/features.h"

namespace {

struct TWord {
  TFeature Feature;
  const char *Word;
};

// The row order is the order in which words are stored. Words must be lower case here, because
// lookups lower only the text they are given.
constexpr TWord Words[] = {
    {TFeature::Find, "find"},         {TFeature::Copy, "copy"},           {TFeature::GoToPage, "goto"},
    {TFeature::Contents, "contents"}, {TFeature::Bookmarks, "bookmarks"}, {TFeature::FullScreen, "fullscreen"},
    {TFeature::Keys, "keys"},         {TFeature::Help, "help"},
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

} // namespace

TReaderFeatures TReaderFeatures::All() {
  TReaderFeatures f;
  for (TFeature one : AllFeatures) f.Set(one, true);
  return f;
}

const char *FeatureWord(TFeature feature) {
  for (const TWord &w : Words)
    if (w.Feature == feature) return w.Word;
  // Reached for a value that is not exactly one listed feature, such as several bits combined.
  return "";
}

bool FeatureOfWord(const std::string &word, TFeature &feature) {
  const std::string lower = ToLowerAscii(word);
  for (const TWord &w : Words)
    if (lower == w.Word) {
      feature = w.Feature;
      return true;
    }
  return false;
}

std::string FormatReaderFeatures(TReaderFeatures features) {
  std::string out;
  for (const TWord &w : Words) {
    if (!features.Has(w.Feature)) continue;
    if (!out.empty()) out += ' ';
    out += w.Word;
  }
  // An empty set is written as a word, which ParseReaderFeatures reads back as no features.
  return out.empty() ? "none" : out;
}

TReaderFeatures ParseReaderFeatures(const std::string &value) {
  TReaderFeatures result;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsSeparator(value[i])) ++i;
    size_t start = i;
    while (i < value.size() && !IsSeparator(value[i])) ++i;
    // Only separators were left, as after the comma in "find, ", so there is no word to read.
    if (start == i) break;
    const std::string word = ToLowerAscii(value.substr(start, i - start));
    // Words take effect from left to right, and "all" and "none" replace what came before: "find
    // none copy" leaves only Copy, while "copy all" gives everything. The variable f is read only
    // after FeatureOfWord has returned true and set it.
    TFeature f;
    if (word == "all")
      result = TReaderFeatures::All();
    else if (word == "none")
      result = TReaderFeatures();
    else if (FeatureOfWord(word, f))
      result.Set(f, true);
  }
  return result;
}

TReaderFeatures ReaderFeaturesOf(const ttable &entries) {
  return ParseReaderFeatures(ValueOf(entries, ReaderFeaturesEntry));
}
