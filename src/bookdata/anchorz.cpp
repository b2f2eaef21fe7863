/*
 * Keeps one process-wide list of anchors, filled from an unpacked block and searched in order by
 * exact name.
 */
#include "bookdata/anchorz.h"

#include "base/errors.h"

TAnchors &Anchors() {
  static TAnchors list;
  return list;
}

int32_t FindAnchor(const std::string &name) {
  const TAnchors &list = Anchors();
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].Name == name) return static_cast<int32_t>(i);
  return -1;
}

void ReadAnchors(TFile &block) {
  TAnchors &list = Anchors();
  int32_t k = block.ReadInt();
  if (k < 0) throw ERangeError("negative anchor count " + std::to_string(k));
  // A negative result skips the size check below; with 20 bytes left, 20 / 8 allows at most 2
  // anchors.
  int32_t left = block.Remaining();
  // An anchor takes at least 8 bytes: an empty name's length and the page.
  if (left >= 0 && k > left / 8)
    throw ERangeError("anchor count " + std::to_string(k) + " cannot fit the " + std::to_string(left) +
                      " bytes of the anchor block");
  // Drops the anchors of the book loaded before.
  list.assign(static_cast<size_t>(k), TAnchor());
  for (TAnchor &a : list) {
    a.Name = block.ReadString();
    a.Page = block.ReadInt();
  }
}
