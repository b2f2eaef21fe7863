/*
 * Turns page records into text and searches that text a few pages at a time. Each Step call takes
 * the next pages in an order that starts at From and wraps round, folds their text and collects
 * the matches. The end of the page just searched is kept, so that a match running over a page
 * boundary can be found by joining it to the next page's text. Hits go into two lists, one for
 * pages before From and one for the rest, which read one after the other give book order.
 */
#include "bookdata/booktext.h"

#include "base/errors.h"
#include "bookdata/container.h"
#include "bookdata/loading.h"

#include <algorithm>
#include <exception>

TTextRules TextRulesOf(const ttable &entries) {
  TTextRules rules;
  const int codepage = BookCodePage(entries);
  rules.CodePage = codepage ? codepage : 1252;
  const std::string marks = ToLowerAscii(ValueOf(entries, TextMarksEntry));
  rules.Marked = marks.find("hyphen150") != std::string::npos && marks.find("par13") != std::string::npos;
  return rules;
}

TPageText BookPageText(TBook &book, int32_t index, const TTextRules &rules, TTextLines &lines) {
  TPage &page = *CheckedAt(book.Pages, index, "page");
  if (!page.Unloaded) {
    TextLinesOf(page, lines);
  } else {
    if (!book.Source) throw ERangeError("page " + std::to_string(index) + " has no book stream to read from");
    TMemFile record;
    ReadPageRecord(*book.Source, CheckedCast<int32_t>(page.Offset, "page offset"), record);
    DecodeTextLines(record.Bytes(), lines);
  }
  const TBookHeader &h = book.Header;
  const int32_t count = DrawnLineCount(lines, h.TopMargin, CheckedSub(h.ViewHeight, h.BottomBand));
  return PageText(lines, rules, count);
}

TPageText BookPageText(TBook &book, int32_t page, const TTextRules &rules) {
  TTextLines lines;
  return BookPageText(book, page, rules, lines);
}

TPageText BookPagesText(TBook &book, int32_t first, int32_t last, const TTextRules &rules) {
  TPageText out;
  // One scratch buffer serves all the pages of the loop.
  TTextLines lines;
  for (int32_t p = first; p <= last; p++) {
    TPageText page = BookPageText(book, p, rules, lines);
    JoinPageText(out, page, 0);
  }
  return out;
}

int32_t PageLeftOnView(const TBook &book, int32_t page) {
  // On a right page this comes to RightOffset: with ViewWidth 1000, LeftMargin 50 and RightOffset
  // 550 the column is 400 wide, and 1000 - (400 + 50) = 550.
  if (book.IsSpreadPage(page) && book.SpreadStart(page) != page)
    return CheckedSub(book.Header.ViewWidth, CheckedAdd(book.ColumnWidth(), book.Header.LeftMargin));
  return book.Header.LeftMargin;
}

TBookSearch::TBookSearch(TBook &book, const std::u32string &query, int32_t from)
    : Book(book), Rules(TextRulesOf(book.Entries)), Folded(FoldQuery(query)) {
  Total = book.PageCount();
  // The inner max keeps the upper bound at 0 for a book without pages, as clamp needs bounds in
  // order.
  From = std::clamp(from, 0, std::max(0, Total - 1));
  // An empty query counts as finished at once, so Step never runs its loop.
  if (Folded.empty()) Searched = Total;
}

namespace {

// The last characters of a text, enough for any hit of a query of n
// characters to start among them (folding at most halves a text's length
// through runs of spaces).
TPageText TailOf(const TPageText &text, size_t n) {
  TPageText tail;
  // A query of 5 characters keeps up to 18.
  const size_t keep = std::min(text.Text.size(), 2 * n + 8);
  tail.Text = text.Text.substr(text.Text.size() - keep);
  tail.Source.assign(text.Source.end() - static_cast<ptrdiff_t>(keep), text.Source.end());
  tail.RunsOn = text.RunsOn;
  tail.EndsHyphen = text.EndsHyphen;
  return tail;
}

TPageText HeadOf(const TPageText &text, size_t n) {
  TPageText head;
  const size_t keep = std::min(text.Text.size(), 2 * n + 8);
  head.Text = text.Text.substr(0, keep);
  head.Source.assign(text.Source.begin(), text.Source.begin() + static_cast<ptrdiff_t>(keep));
  return head;
}

} // namespace

void TBookSearch::Add(std::vector<TBookHit> &into, const TBookHit &hit) {
  if (HitCount() >= MaxHits) {
    Truncated = true;
    return;
  }
  into.push_back(hit);
}

void TBookSearch::FindAcross(const TPageText &before, uint32_t base, int32_t page, const TPageText &text,
                             std::vector<TBookHit> &into) {
  if (before.Text.empty() || text.Text.empty()) return;
  TPageText joined = before;
  // A closing hyphen of a text that runs on is not counted: 18 characters ending in one give 17.
  const size_t beforeLength = joined.Text.size() - (joined.RunsOn && joined.EndsHyphen ? 1 : 0);
  JoinPageText(joined, text);
  const size_t nextStart = joined.Text.size() - text.Text.size();
  FoldText(joined.Text, Fold);
  for (const TTextMatch &m : FindInText(Fold, Folded)) {
    const size_t end = size_t(m.Start) + m.Length;
    // Stopping here relies on matches coming in order of their start; a later one lies wholly on
    // the new page, which Step searches by itself.
    if (m.Start >= beforeLength) break;
    if (end <= nextStart) continue; // found with the page before
    // Positions in the joined text become positions on each page. With base 82 and nextStart 19, a
    // match at 15 of length 7 starts at 97 on the page before and ends at 22 - 19 = 3 on this one.
    Add(into, {page - 1, base + m.Start, page, static_cast<uint32_t>(end - nextStart)});
  }
}

bool TBookSearch::Step(int32_t pages) {
  for (int32_t n = 0; n < pages && !Done(); n++) {
    // With From 7 and Total 10 the pages come as 7, 8, 9, 0 and on to 6.
    const int32_t page = (From + Searched) % Total;
    // Counted before the page is read, so a page that throws is not tried again.
    Searched++;
    std::vector<TBookHit> &into = page < From ? Head : Tail;
    try {
      TPageText text = BookPageText(Book, page, Rules, Lines);
      if (BeforePage == page - 1) FindAcross(Before, BeforeBase, page, text, into);
      FoldText(text.Text, Fold);
      // One match more than can be kept is asked for, so that an excess shows and sets Truncated.
      for (const TTextMatch &m : FindInText(Fold, Folded, MaxHits + 1)) {
        if (HitCount() >= MaxHits) {
          Truncated = true;
          break;
        }
        into.push_back({page, m.Start, page, m.Start + m.Length});
      }
      // Page From is searched first but its predecessor last, so its start is kept for that final
      // join.
      if (page == From) FirstStart = HeadOf(text, Folded.size());
      Before = TailOf(text, Folded.size());
      // For a page of 100 characters with a tail of 18 this is 82.
      BeforeBase = static_cast<uint32_t>(text.Text.size() - Before.Text.size());
      BeforePage = page;
    } catch (const std::exception &e) {
      // A damaged page is passed over; the search goes on.
      if (Damaged++ == 0) FirstDamage = "page " + std::to_string(page) + ": " + e.what();
      BeforePage = -1;
    }
    // The last page before From runs on into From, searched first.
    if (Done() && From > 0 && BeforePage == From - 1) FindAcross(Before, BeforeBase, From, FirstStart, Head);
  }
  return Done();
}

size_t TBookSearch::HitFrom(int32_t page, uint32_t start) const {
  // The halving needs hits sorted by page, then by start; lo ends on the first one not before the
  // wanted place.
  const size_t n = HitCount();
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const TBookHit &h = HitAt(mid);
    if (h.Page < page || (h.Page == page && h.Start < start)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
