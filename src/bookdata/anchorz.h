// Anchors: named places of the book. Page items refer to them by number
// (their position in the list), links by name.
#pragma once

#include "bookdata/myclasses.h"

#include <cstdint>
#include <string>
#include <vector>

struct TAnchor {
  std::string Name;
  int32_t Page = 0;
};

using TAnchors = std::vector<TAnchor>;

// The process-wide anchor list, replaced by every book load.
TAnchors &Anchors();

// Position of the first anchor with this exact name, -1 when none.
int32_t FindAnchor(const std::string &name);

// Reads an int32 count k and k anchors (int32 name length, name bytes,
// int32 page) from an unpacked anchor block into the list. A count that
// cannot fit the bytes that remain is a range error before any allocation.
void ReadAnchors(TFile &block);
