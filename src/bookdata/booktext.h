// A book's text page by page, and a search through the whole book that runs
// in slices (the reader calls it between timer ticks on its one thread):
// each page record is unpacked and read for its text as the search reaches
// it, and nothing of it is kept but the hits.
#pragma once

#include "bookdata/bookclass.h"
#include "render/pagetext.h"

#include <cstdint>
#include <string>
#include <vector>

// From the book's entries: its code page (1252 when it names none) and
// whether its pages carry our maker's marks.
TTextRules TextRulesOf(const ttable &entries);

// The text of one page, as much of it as the reader draws. A page already
// loaded is read as it is; any other is unpacked from its record into
// scratch (the book's pages stay as they were).
TPageText BookPageText(TBook &book, int32_t page, const TTextRules &rules);
TPageText BookPageText(TBook &book, int32_t page, const TTextRules &rules, TTextLines &scratch);
// The text of pages first .. last, joined as JoinPageText joins them.
TPageText BookPagesText(TBook &book, int32_t first, int32_t last, const TTextRules &rules);

// Where the page's left edge sits on the view that shows it.
int32_t PageLeftOnView(const TBook &book, int32_t page);

// A hit: from character Start of page Page's text (BookPageText) to
// character End (one past) of page EndPage's; EndPage is Page + 1 for a hit
// that runs on over the page's end.
struct TBookHit {
  int32_t Page = 0;
  uint32_t Start = 0;
  int32_t EndPage = 0;
  uint32_t End = 0;
};

class TBookSearch {
public:
  // Searches from page from to the end, then from the start up to from.
  TBookSearch(TBook &book, const std::u32string &query, int32_t from = 0);

  // Searches at most pages further pages; true when the whole book is done.
  bool Step(int32_t pages);
  bool Done() const { return Searched >= Total; }

  // The hits found so far, in book order.
  size_t HitCount() const { return Head.size() + Tail.size(); }
  const TBookHit &HitAt(size_t k) const { return k < Head.size() ? Head[k] : Tail[k - Head.size()]; }
  // The position of the first hit at or after (page, start); HitCount() when none.
  size_t HitFrom(int32_t page, uint32_t start) const;

  // Pages whose record could not be read or decoded.
  int32_t Damaged = 0;
  std::string FirstDamage;
  // More hits than are kept were found (the rest are counted, not kept).
  bool Truncated = false;
  static constexpr size_t MaxHits = 100000;

  const std::u32string &Query() const { return Folded; }
  int32_t Searched = 0, Total = 0;

private:
  TBook &Book;
  TTextRules Rules;
  std::u32string Folded;
  int32_t From = 0;
  // Hits that start near the end of the page before and end on this one.
  void FindAcross(const TPageText &before, uint32_t base, int32_t page, const TPageText &text,
                  std::vector<TBookHit> &into);
  void Add(std::vector<TBookHit> &into, const TBookHit &hit);

  std::vector<TBookHit> Head, Tail; // pages before From, and from it on
  TTextLines Lines;
  TFoldedText Fold;
  // The end of the page searched last, and the start of page From.
  TPageText Before, FirstStart;
  uint32_t BeforeBase = 0; // where Before starts in its page's text
  int32_t BeforePage = -1;
};
