// Paragraph elements: the text and pictures of a block as boxes, glue and
// penalties for the line breaker, each carrying the items it stands for.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/typesetting/build_hyphenate.h"
#include "authoring/typesetting/build_linebreak.h"
#include "authoring/typesetting/build_measure.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t Nbsp = 160;

// One item an element stands for: what is drawn, its width and its font's
// ascent and descent (for the line's metrics), kept together so that a box
// costs one allocation.
struct TElementItem {
  TBuiltItem Item;
  int32_t Width = 0;
  int32_t Ascent = 0, Descent = 0;
};

// One element of a paragraph for the breaker, with the items it stands for.
struct TElement {
  TBreakElement E;
  std::vector<TElementItem> Items;
  bool HasBreakItem = false; // a penalty that shows a hyphen when broken
  // A box of a word too wide for the line: it may break between any two of
  // its items (SplitLongWords), each a box of its own for the breaker.
  bool Split = false;
  TBuiltItem BreakItem;
  std::vector<std::string> Anchors;
};

// Appends a box for one item, merged into the box before it.
void AddBox(std::vector<TElement> &els, uint16_t code, uint16_t style, int32_t width, int32_t asc, int32_t desc);
// A break opportunity; `shown` is the item drawn at the line's end when broken here.
void AddPenalty(std::vector<TElement> &els, int32_t cost, bool flagged, int32_t width = 0,
                const TBuiltItem *shown = nullptr);
// Ends a paragraph or a forced line.
void AddFinish(std::vector<TElement> &els);

// Text of one style into elements: spaces into glue, soft hyphens, hyphens,
// dashes and slashes (and the patterns' points when justified) into penalties.
class TTextElements {
public:
  TTextElements(TMeasurer &m, int codepage, const THyphenator *hyphenator)
      : M(m), Codepage(codepage), Hyphenator(hyphenator) {}

  // Code (a code block's line, or a code span: `span`) is never hyphenated
  // and breaks only at its spaces, which never widen: a span's spaces are
  // stored as no-break spaces, which the reader does not widen. A web
  // address may break after "/", "." and "-" (no hyphen shown).
  void Text(std::vector<TElement> &els, const std::string &bytes, uint16_t style, bool justified, bool code,
            bool url = false, bool span = false);

  // A code block's line that is wrapped shows this mark at the end of each
  // broken line; with it, the line breaks after its spaces (the space kept,
  // so that a break at a space reads apart from one inside a word).
  const TBuiltItem *CodeMark = nullptr;
  int32_t CodeMarkWidth = 0;

private:
  TMeasurer &M;
  int Codepage;
  const THyphenator *Hyphenator;

  void Glue(std::vector<TElement> &els, uint16_t style, bool justified);
  // 1 where a word may be broken, 2 where it is a name's (broken only if need be).
  std::vector<uint8_t> HyphenPoints(const std::string &bytes) const;
};

// Marks the boxes of every word wider than the narrowest line as Split: they
// may break between any two characters, so that no line can overflow. The
// line breaker's input gives each of their items a box of its own, with an
// emergency break before it (BreakIntoLines); nothing is copied per
// character here, where a word of megabytes made gigabytes of elements.
void SplitLongWords(std::vector<TElement> &els, int32_t narrowest);

// The cost of a break inside a word too wide for the line.
constexpr int32_t EmergencyBreakCost = 5000;
