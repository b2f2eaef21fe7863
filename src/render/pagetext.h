// A page's text as a reader means it: the characters of its lines in reading
// order as Unicode, paragraphs apart by a blank line, the lines of a
// paragraph joined by a space, hyphens added at line ends removed; each
// character tied to the item it came from, so its box on the view is the one
// page drawing gives that item. Also the folded form the search matches on
// (case and accents dropped, runs of white space as one space).
//
// Books our maker writes say so in their "text_marks" entry: an added hyphen
// is followed by a "Character" item of code 150 (no width, never drawn), and
// the last line of a paragraph ends with a control item of code 13 (style 0,
// no width, never drawn). Any other book is read by the rule in
// docs/architecture.md ("The text of a page").
#pragma once

#include "render/paraclasses.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFile;
class TMemFile;

inline constexpr const char *TextMarksEntry = "text_marks";
// The value our maker writes.
inline constexpr const char *TextMarksValue = "hyphen150 par13";

// How a book's pages are read as text.
struct TTextRules {
  int CodePage = 1252;  // of the "Character" items
  bool Marked = false;  // the book marks added hyphens and paragraph ends
};

// A page's lines as the text needs them, without the page model's per-item
// objects: decoding the whole book for a search stays near the cost of
// unpacking it.
struct TTextItem {
  uint16_t Code = 0;
  uint16_t Style = 0;
};
struct TTextLine {
  int32_t Height = 0, Ascent = 0, Descent = 0, LeftIndent = 0;
  uint8_t Alignment = AlignLeft;
  uint32_t First = 0, Count = 0; // of Items
};
struct TTextLines {
  std::vector<TTextLine> Lines;
  std::vector<TTextItem> Items;
};
// The lines of a loaded page.
void TextLinesOf(const TPage &page, TTextLines &out);
// The lines of an unpacked page record. A damaged record is an error (the
// lines read before it stay in out); counts larger than the record can hold
// are refused before anything is reserved.
void DecodeTextLines(std::string_view record, TTextLines &out);

// Where a character of the text comes from: a line and an item of the page,
// or Item -1 for a space or line break the text puts between lines.
struct TTextSource {
  int32_t Line = -1;
  int32_t Item = -1;
};

struct TPageText {
  std::u32string Text;
  std::vector<TTextSource> Source; // one for each character of Text
  // The last paragraph runs on onto the next page; then, when EndsHyphen is
  // set, the text's last character is the added hyphen that JoinPageText drops.
  bool RunsOn = false;
  bool EndsHyphen = false;
  std::string Utf8() const;
};

// The number of lines page drawing draws of a page whose first line's top is
// at top, the lines ending no lower than limit (the surface height less the
// bottom band).
int32_t DrawnLineCount(const TTextLines &lines, int32_t top, int32_t limit);
// The text of the first lineCount lines (all when negative). Never throws
// for what a page holds: unknown styles and anchors give no text.
TPageText PageText(const TTextLines &lines, const TTextRules &rules, int32_t lineCount = -1);
// Appends the text of the next page: the paragraph that runs on joins it
// (the added hyphen dropped), otherwise a blank line. Sources of the added
// text get pageTag added to their Line (the caller's way to tell pages apart).
void JoinPageText(TPageText &into, const TPageText &next, int32_t pageTag = 0);

// A character's box on the view at 1 x: left and top included, right and
// bottom one past. Empty (Right == Left) for characters the text adds.
struct TTextBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};
// The boxes of text's characters as DrawPage(x, y, page, 0, bottomBand,
// columnWidth) places them on the active surface: lines measured and
// justified as drawing does (so it may change the items' measured widths the
// way drawing does). text must come from this page.
std::vector<TTextBox> PageTextBoxes(TPage &page, const TPageText &text, int32_t x, int32_t y, int32_t columnWidth);

// The folded form of a text: every character lower case without its
// accents (ß as ss, æ as ae), white space, line and paragraph breaks as one
// space, soft hyphens gone. At[i] is the position in the source of Folded[i].
struct TFoldedText {
  std::u32string Folded;
  std::vector<uint32_t> At;
};
void FoldText(const std::u32string &text, TFoldedText &out);
// A query folded the same way, without leading and trailing spaces.
std::u32string FoldQuery(const std::u32string &query);
// UTF-8 read leniently (a bad byte as U+FFFD).
std::u32string Utf8ToText(std::string_view utf8);
// Bytes of a code page as text.
std::u32string CodePageText(int codepage, std::string_view bytes);

// A hit: characters Start .. Start + Length - 1 of a page's text.
struct TTextMatch {
  uint32_t Start = 0, Length = 0;
};
// Every place of text where the folded query occurs, left to right, not
// overlapping; at most limit of them. An empty query finds nothing.
std::vector<TTextMatch> FindInText(const TFoldedText &text, const std::u32string &foldedQuery, size_t limit = SIZE_MAX);
