// The reader's extras (find, copy, go to page, contents, bookmarks, full
// screen, more keys, the key list) that a book switches on through its
// "reader_features" entry. A book without the entry gets none of them and
// behaves key for key as the plain reader.
#pragma once

#include "bookdata/myclasses.h"

#include <cstdint>
#include <string>

enum class TFeature : uint32_t {
  Find = 1u << 0,       // Ctrl+F, F3: the find field and marked hits
  Copy = 1u << 1,       // Shift+drag selects, Ctrl+C copies
  GoToPage = 1u << 2,   // Ctrl+G and typed digits: the page field
  Contents = 1u << 3,   // T: the contents panel
  Bookmarks = 1u << 4,  // Ctrl+D marks a view, B lists the marks
  FullScreen = 1u << 5, // F11 and a double click on the margin
  Keys = 1u << 6,       // Page Up/Down, arrows, Space's rule, Ctrl+P, Ctrl+Home/End, Tab
  Help = 1u << 7,       // F1 and ?: the key list
};

struct TReaderFeatures {
  uint32_t Bits = 0;

  bool Has(TFeature f) const { return (Bits & static_cast<uint32_t>(f)) != 0; }
  bool Any() const { return Bits != 0; }
  void Set(TFeature f, bool on) {
    if (on)
      Bits |= static_cast<uint32_t>(f);
    else
      Bits &= ~static_cast<uint32_t>(f);
  }
  static TReaderFeatures All();
  bool operator==(const TReaderFeatures &) const = default;
};

// The entry's name in the book's entry table.
inline constexpr const char *ReaderFeaturesEntry = "reader_features";

// The stored form: the features' words separated by spaces, in a fixed
// order ("find copy goto contents bookmarks fullscreen keys help"); "none"
// for no feature.
std::string FormatReaderFeatures(TReaderFeatures features);

// Reads the stored form. Words are matched without regard to case and may be
// separated by spaces, tabs or commas; "all" and "none" stand for every and no
// feature; a word this reader does not know is passed over, so that a book
// made for a later reader still opens. Never throws.
TReaderFeatures ParseReaderFeatures(const std::string &value);

// The features a book's entries switch on: none without the entry.
TReaderFeatures ReaderFeaturesOf(const ttable &entries);

// One feature's word ("find", "copy", ...), and the feature of a word:
// false when the word names none.
const char *FeatureWord(TFeature feature);
bool FeatureOfWord(const std::string &word, TFeature &feature);
// Every feature in stored order.
inline constexpr TFeature AllFeatures[] = {TFeature::Find,      TFeature::Copy,       TFeature::GoToPage,
                                           TFeature::Contents,  TFeature::Bookmarks,  TFeature::FullScreen,
                                           TFeature::Keys,      TFeature::Help};
