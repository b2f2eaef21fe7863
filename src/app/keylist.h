// The reader's keys for one book: the plain reader's, then those of the
// extras the book switches on, from the one key list (data/keys.tsv, made
// into keytable.h at build time). --help shows every key; a key list inside
// the reader shows the book's own.
#pragma once

#include "bookdata/features.h"

#include <string>
#include <vector>

struct TKeyLine {
  std::string Keys;    // "Down, Enter"
  std::string Action;  // "next page or spread"
  std::string Feature; // "reader", or the extra's word ("find", ...)
};

// The plain reader's keys, then the keys of each extra in `features`.
std::vector<TKeyLine> KeysOfBook(TReaderFeatures features);

// Every line of the list, the extras' included.
std::vector<TKeyLine> AllKeyLines();

// Lines as "  KEYS  ACTION", the actions in one column; with `name_extras`
// each extra's line ends with its word in brackets.
std::string FormatKeyLines(const std::vector<TKeyLine> &lines, bool name_extras);
