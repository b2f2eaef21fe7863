// quorlin-book text and find: a book's text as the reader copies it, and
// where a words occur on its views; both through the reader's text module.
#include "cmd_info.h"
#include "earlyfonts.h"
#include "command.h"

#include "base/codepages.h"
#include "base/errors.h"
#include "base/outputfile.h"
#include "bookdata/booktext.h"
#include "render/pageimage.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>

namespace {

// The limit of nine digits keeps the value within int32_t, so neither stol nor the cast can
// overflow. what names the option in the message.
int32_t PageArg(const std::string &text, const std::string &what) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{what + " must be a page number (from 0)"};
  return static_cast<int32_t>(std::stol(text));
}

// "A-B", "A-" or "A".
void PageRange(const std::string &text, int32_t &first, int32_t &last) {
  // The first dash splits the text: "3-7" gives 3 to 7, "-5" gives 0 to 5 and "-" alone the whole
  // book. In "3-4-5" the second part is "4-5", which PageArg refuses.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    first = last = PageArg(text, "--pages");
    return;
  }
  first = dash == 0 ? 0 : PageArg(text.substr(0, dash), "--pages");
  // The page count is not known here, so an open end becomes the largest int32_t, and Text cuts it
  // down to the last page.
  last = dash + 1 == text.size() ? INT32_MAX : PageArg(text.substr(dash + 1), "--pages");
  if (last < first) throw UsageError{"--pages " + text + ": the last page comes before the first"};
}

int Text(const std::vector<std::string> &args) {
  std::string path, out = "-", pages;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    auto value = [&]() -> const std::string & {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "-o") out = value();
    else if (a == "--pages") pages = value();
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (path.empty()) path = a;
    else throw UsageError{"one book only"};
  }
  if (path.empty()) throw UsageError{"no book given"};
  TBook book;
  OpenBookForTool(book, path);
  // For a book without pages last is -1, so the loop below does not run and the output is empty.
  int32_t first = 0, last = book.PageCount() - 1;
  if (!pages.empty()) {
    PageRange(pages, first, last);
    // A start beyond the book is an error, but an end beyond it is merely clamped: in a book of 10
    // pages, "8-20" gives pages 8 and 9.
    if (first >= book.PageCount())
      throw ERangeError("page " + std::to_string(first) + " is outside the book (pages 0 to " +
                        std::to_string(book.PageCount() - 1) + ")");
    last = std::min(last, book.PageCount() - 1);
  }
  const TTextRules rules = TextRulesOf(book.Entries);
  // The text becomes the finished file only at Commit, so an exception before that leaves no
  // partial file under the name asked for.
  TOutputFile file(out);
  // Page by page, so that a long book is never held whole; a paragraph that
  // runs on over a page's end is joined as the reader copies it.
  TPageText pending;
  TTextLines lines;
  int32_t damaged = 0;
  for (int32_t p = first; p <= last; p++) {
    // A fresh object for each page: if BookPageText throws, the assignment does not happen and an
    // empty page is joined, not the text of the page before.
    TPageText page;
    try {
      page = BookPageText(book, p, rules, lines);
    } catch (const std::exception &e) {
      // A damaged page is left out and named; the rest is still written.
      std::fprintf(stderr, "quorlin-book: page %d left out: %s\n", p, e.what());
      damaged++;
    }
    JoinPageText(pending, page);
    // Write all but what the next page may still change: the last
    // character, which may be a hyphen the next page drops.
    if (pending.Text.size() > 1) {
      // If pending is "exam-", "exam" is written and "-" kept. Should the next page then bring
      // "ple" and drop the hyphen, pending becomes "ple", of which "pl" is written and "e" kept.
      // The cut counts characters, not bytes, so no UTF-8 sequence is split.
      TPageText done;
      done.Text = pending.Text.substr(0, pending.Text.size() - 1);
      const std::string bytes = done.Utf8();
      file.Write(bytes.data(), bytes.size());
      pending.Text.erase(0, pending.Text.size() - 1);
      // Source holds one entry per character of Text, so both must be trimmed alike before the
      // next join.
      pending.Source.erase(pending.Source.begin(), pending.Source.end() - 1);
    }
  }
  // What is left is the character held back after the last page. It gets a closing newline; when
  // nothing is left, no newline is written either.
  std::string tail = pending.Utf8();
  if (!tail.empty()) tail += "\n";
  file.Write(tail.data(), tail.size());
  file.Commit();
  // Pages left out give exit code 1, although the rest of the text has been written and committed.
  return damaged ? 1 : 0;
}

std::string JsonUtf8(const std::string &utf8) {
  std::string out = "\"";
  char buf[8];
  // The bytes are read as unsigned: as signed values, those from 0x80 up would be negative and
  // would be taken for control characters below.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c == '\n') out += "\\n";
    else if (c < 0x20) {
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Right and Bottom lie one past the last pixel, unlike the inclusive corners that render prints.
struct TRect {
  int32_t Page, Line, Left, Top, Right, Bottom;
};

// A page's text and the boxes of its characters on the view, measured as
// the reader measures them.
class TMeasuredPages {
public:
  explicit TMeasuredPages(TBook &book) : Book(book), Rules(TextRulesOf(book.Entries)) {}

  // Rectangles of characters first .. end - 1 of a page's text, joined line by line.
  void Rects(int32_t page, uint32_t first, uint32_t end, std::vector<TRect> &rects) {
    // The reference points into one of the two kept slots, so it holds only until that slot is
    // reused for another page.
    const TMeasured &m = Measure(page);
    // An end beyond the measured characters is cut off here, so m.Boxes is not read past its end.
    for (uint32_t c = first; c < end && c < m.Boxes.size(); c++) {
      const TTextBox &b = m.Boxes[c];
      // Characters without a box would pull the rectangle out of shape. If a hit has no other
      // characters, rects stays empty and Find reports line -1.
      if (b.Empty()) continue;
      const int32_t line = m.Text.Source[c].Line;
      // The page is compared as well as the line, because a hit that runs on may end and start
      // again on lines with the same number. Since rects is only appended to, parts already
      // collected from the first page stay separate.
      if (!rects.empty() && rects.back().Page == page && rects.back().Line == line) {
        TRect &r = rects.back();
        r.Left = std::min(r.Left, b.Left), r.Top = std::min(r.Top, b.Top);
        r.Right = std::max(r.Right, b.Right), r.Bottom = std::max(r.Bottom, b.Bottom);
      } else {
        rects.push_back({page, line, b.Left, b.Top, b.Right, b.Bottom});
      }
    }
  }
  // The reference shares the lifetime of the slot, so Find copies the part it needs with substr at
  // once.
  const TPageText &Text(int32_t page) { return Measure(page).Text; }

private:
  struct TMeasured {
    // -1 marks a slot not yet filled; it matches no real page.
    int32_t Page = -1;
    TPageText Text;
    std::vector<TTextBox> Boxes;
  };
  const TMeasured &Measure(int32_t page) {
    for (TMeasured &m : Kept)
      if (m.Page == page) return m;
    // Two pages kept: a hit runs on over one page's end at most.
    TMeasured &m = Kept[Next];
    // Flips between 0 and 1, so the slots are refilled in turn and Kept[Next] below is now the
    // other one, holding the page measured last.
    Next ^= 1;
    // The page being displaced is unloaded to keep memory bounded over a long list of hits, but
    // not if it is the book's current page or the other slot still stands for it.
    if (m.Page >= 0 && m.Page != Book.Current && Kept[Next].Page != m.Page) Book.Pages[size_t(m.Page)]->UnloadPage();
    m.Page = page;
    // The width is taken from the first page of the spread, since that is the view on which the
    // page appears.
    const int32_t width = ViewWidthFor(Book, Book.SpreadStart(page));
    // One image is kept per window width and shared by the views of that width, so going back and
    // forth between widths builds nothing anew.
    auto &image = Images[width];
    if (!image) image = std::make_unique<TPageImage>(Book, width);
    // Done even when the image already existed, because a page of another width may have made its
    // own surface the active one. It has to precede the measuring below.
    SetActiveSurface(image->Surface.get());
    TPage &loaded = Book.PageAt(page);
    m.Text = BookPageText(Book, page, Rules);
    m.Boxes = PageTextBoxes(loaded, m.Text, PageLeftOnView(Book, page), Book.Header.TopMargin, Book.ColumnWidth());
    return m;
  }
  TBook &Book;
  TTextRules Rules;
  std::map<int32_t, std::unique_ptr<TPageImage>> Images;
  TMeasured Kept[2];
  int Next = 0;
};

int Find(const std::vector<std::string> &args) {
  std::string path, words;
  bool json = false, haveWords = false;
  for (const std::string &a : args) {
    if (a == "--json") json = true;
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (path.empty()) path = a;
    else if (!haveWords) words = a, haveWords = true;
    else words += " " + a;
  }
  if (path.empty() || !haveWords) throw UsageError{"BOOK and WORDS are needed"};
  const std::u32string query = Utf8ToText(words);
  // Tested on the folded query, so that words made only of spaces are refused before the fonts are
  // started or the book is opened.
  if (FoldQuery(query).empty()) throw UsageError{"WORDS must hold more than spaces"};
  StartFontsEarly();
  TBook book;
  OpenBookForTool(book, path);
  TBookSearch search(book, query);
  // The search works in portions and Step returns true once it is finished; there is nothing else
  // to do in between here.
  while (!search.Step(64)) {
  }
  TMeasuredPages pages(book);
  std::string out = json ? "{\"query\": " + JsonUtf8(words) + ", \"hits\": [" : "";
  for (size_t k = 0; k < search.HitCount(); k++) {
    const TBookHit &hit = search.HitAt(k);
    std::vector<TRect> rects;
    TPageText found;
    // Start and End are character offsets with End one past the hit. When the hit runs on, End
    // counts in the text of EndPage, so the two parts have to be cut and measured separately.
    if (hit.EndPage == hit.Page) {
      pages.Rects(hit.Page, hit.Start, hit.End, rects);
      found.Text = pages.Text(hit.Page).Text.substr(hit.Start, hit.End - hit.Start);
    } else {
      const uint32_t size = static_cast<uint32_t>(pages.Text(hit.Page).Text.size());
      pages.Rects(hit.Page, hit.Start, size, rects);
      pages.Rects(hit.EndPage, 0, hit.End, rects);
      found.Text = pages.Text(hit.Page).Text.substr(hit.Start);
      TPageText rest;
      rest.Text = pages.Text(hit.EndPage).Text.substr(0, hit.End);
      // JoinPageText is to join the two cut pieces as it would join the whole pages, so the flags
      // about the first page's end have to go along with its piece.
      found.RunsOn = pages.Text(hit.Page).RunsOn;
      found.EndsHyphen = pages.Text(hit.Page).EndsHyphen;
      // The pieces were cut from Text alone, so Source is brought to the same length with default
      // entries. Only the joined text is used afterwards, not these positions.
      found.Source.resize(found.Text.size());
      rest.Source.resize(rest.Text.size());
      JoinPageText(found, rest);
    }
    // The line of the first visible character, or -1 if no character of the hit has a box.
    const int32_t line = rects.empty() ? -1 : rects.front().Line;
    if (json) {
      out += std::string(k ? ",\n  " : "\n  ") + "{\"page\": " + std::to_string(hit.Page) +
             (hit.EndPage != hit.Page ? ", \"end_page\": " + std::to_string(hit.EndPage) : "") +
             ", \"line\": " + std::to_string(line) + ", \"text\": " + JsonUtf8(found.Utf8()) + ", \"rects\": [";
      // Four numbers for a rectangle on the hit's own page; the page number is added as a fifth
      // only for one on the next page.
      for (size_t r = 0; r < rects.size(); r++)
        out += std::string(r ? ", " : "") + "[" + std::to_string(rects[r].Left) + ", " + std::to_string(rects[r].Top) +
               ", " + std::to_string(rects[r].Right) + ", " + std::to_string(rects[r].Bottom) +
               (rects[r].Page != hit.Page ? ", " + std::to_string(rects[r].Page) : "") + "]";
      out += "]}";
    } else {
      // The same rectangles for people: the page is named only where it differs from the one that
      // opens the row.
      std::string where;
      for (const TRect &r : rects)
        where += std::string(r.Page != hit.Page ? " page " + std::to_string(r.Page) : "") + " (" +
                 std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
                 std::to_string(r.Bottom) + ")";
      out += "page " + std::to_string(hit.Page) + ", line " + std::to_string(line) + ":" + where + "  " +
             found.Utf8() + "\n";
    }
  }
  if (json) {
    // The line break is added only after hits, so an empty result closes as "[]".
    out += std::string(search.HitCount() ? "\n" : "") + "], \"count\": " + std::to_string(search.HitCount()) +
           ", \"truncated\": " + (search.Truncated ? "true" : "false") +
           ", \"damaged_pages\": " + std::to_string(search.Damaged) + "}\n";
  } else {
    // The plus sign tells that the search stopped early and the number is a lower bound.
    out += std::to_string(search.HitCount()) + (search.Truncated ? "+" : "") +
           (search.HitCount() == 1 ? " hit\n" : " hits\n");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (search.Damaged)
    std::fprintf(stderr, "quorlin-book: %d damaged page%s not searched (%s)\n", search.Damaged,
                 search.Damaged == 1 ? "" : "s", search.FirstDamage.c_str());
  // Finding nothing still counts as success; only damaged pages give exit code 1, even when there
  // are hits.
  return search.Damaged ? 1 : 0;
}

} // namespace

QUORLIN_COMMAND("text", "BOOK [--pages A-B] [-o FILE]  print the book's text as UTF-8, as the reader copies it", Text,
                "  --pages A-B  only pages A to B (from 0; A- to the end, A alone one page)\n"
                "  -o FILE      write to FILE instead of standard output\n");
QUORLIN_COMMAND("find", "BOOK WORDS [--json]  list every place the words occur: page, line and rectangle on the view",
                Find,
                "  --json  the hits as JSON: page, line, text and rectangles [left, top, right, bottom]\n"
                "          (right and bottom one past, 1 x pixels of the view; a fifth number names\n"
                "          the page of a rectangle on the next page, for a hit that runs on)\n");
