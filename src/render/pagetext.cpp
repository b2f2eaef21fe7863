/*
 * Turns a page's styled item codes into plain Unicode text, keeps for each character the line and
 * item it came from, and searches that text. Lines reach PageText as a flat TTextLines, filled by
 * TextLinesOf from a loaded page or by DecodeTextLines from a stored record; it joins them into
 * paragraphs, and JoinPageText then links one page to the next. PageTextBoxes follows the sources
 * back to surface rectangles by laying the lines out again, so it needs an active surface. For a
 * search, FoldText and FoldQuery reduce text and query to the same plain forms, and FindInText
 * returns matches as positions in the unfolded text.
 */
#include "render/pagetext.h"

#include "base/codepages.h"
#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/surfaces.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr char32_t SoftHyphen = 0x00AD;

// A style number past the style table gives skNone instead of a lookup outside it. ReadLine relies
// on this value when it looks for PresetControl items.
uint8_t KindOf(uint16_t style) {
  if (style >= static_cast<uint32_t>(StyleCount())) return skNone;
  return StyleKind(style);
}

// No-break, typographic and ideographic spaces count too, so they are trimmed at line ends and a
// typed plain space finds them after folding.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000; }
// PageText and JoinPageText put no space after one of these when the next line or page goes on
// with the paragraph.
bool IsDash(char32_t c) { return c == U'-' || c == SoftHyphen || c == 0x2010 || c == 0x2013 || c == 0x2014; }

// One character a line contributes, and the item it comes from.
struct TLineChar {
  char32_t Char;
  // Counted from the start of its line, not within the shared Items array; PageTextBoxes uses it
  // as an index into the page line's own items.
  int32_t Item;
};

// Little-endian, put together byte by byte so that p needs no alignment. The top byte is widened
// to unsigned first, since shifting it by 24 as an int could run into the sign bit.
uint32_t ReadU32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadU16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

// The items of all lines go into one array; each line keeps its range as First and Count, so First
// must be taken before the line's items are appended.
void TextLinesOf(const TPage &page, TTextLines &out) {
  out.Lines.clear();
  out.Items.clear();
  for (const auto &line : page.Lines) {
    TTextLine l;
    l.Height = line->Height;
    l.Ascent = line->Ascent;
    l.Descent = line->Descent;
    l.LeftIndent = line->LeftIndent;
    l.Alignment = line->Alignment;
    l.First = static_cast<uint32_t>(out.Items.size());
    l.Count = static_cast<uint32_t>(line->Items.size());
    for (const auto &item : line->Items) out.Items.push_back({item->Code, item->Style});
    out.Lines.push_back(l);
  }
}

// A record is a 6-byte head with the line count at offset 2, then per line a 29-byte head and 4
// bytes per item (code, style). Every length is checked against the bytes left before it is used;
// a record that falls short raises a range error, with out holding the lines read so far.
void DecodeTextLines(std::string_view record, TTextLines &out) {
  out.Lines.clear();
  out.Items.clear();
  const auto *p = reinterpret_cast<const unsigned char *>(record.data());
  size_t left = record.size();
  if (left < 6) throw ERangeError("page record of " + std::to_string(left) + " bytes");
  const uint32_t lines = ReadU32(p + 2);
  p += 6, left -= 6;
  // Checked before the reserve, so a damaged count cannot ask for a huge allocation, and in 64
  // bits, so the product cannot wrap. With 60 bytes left, 2 lines (58 bytes) pass and 3 (87) are
  // refused.
  if (uint64_t(lines) * 29 > left) throw ERangeError("page record line count " + std::to_string(lines));
  out.Lines.reserve(lines);
  for (uint32_t i = 0; i < lines; i++) {
    // The check above counted line heads alone; the items of earlier lines have since used up
    // bytes, so each head is checked again.
    if (left < 29) throw ERangeError("page record ends inside a line");
    TTextLine l;
    // Bytes 0 to 3 and 20 to 23 of the line head are passed over.
    l.Height = static_cast<int32_t>(ReadU32(p + 4));
    l.Ascent = static_cast<int32_t>(ReadU32(p + 8));
    l.Descent = static_cast<int32_t>(ReadU32(p + 12));
    l.LeftIndent = static_cast<int32_t>(ReadU32(p + 16));
    l.Alignment = p[24];
    const uint32_t items = ReadU32(p + 25);
    p += 29, left -= 29;
    if (uint64_t(items) * 4 > left) throw ERangeError("page record item count " + std::to_string(items));
    l.First = static_cast<uint32_t>(out.Items.size());
    l.Count = items;
    out.Items.resize(out.Items.size() + items);
    // Taken after the resize, which may move the array.
    TTextItem *to = out.Items.data() + l.First;
    for (uint32_t k = 0; k < items; k++, p += 4) to[k] = {ReadU16(p), ReadU16(p + 2)};
    left -= size_t(items) * 4;
    out.Lines.push_back(l);
  }
}

std::string TPageText::Utf8() const {
  std::string out;
  out.reserve(Text.size());
  for (char32_t c : Text) AppendUtf8(out, c);
  return out;
}

// A line fits when its Height ends at or above limit, but the next line starts Ascent + Descent
// lower, not Height lower. With top 10, limit 50 and lines of Height 20, Ascent 15 and Descent 3,
// the lines end at 30, 48 and 66, so two are drawn. The sums are 64-bit, so extreme heights do not
// overflow.
int32_t DrawnLineCount(const TTextLines &lines, int32_t top, int32_t limit) {
  int64_t y = top;
  int32_t n = 0;
  for (const TTextLine &l : lines.Lines) {
    if (int64_t(l.Height) + y > limit) break;
    y += int64_t(l.Ascent) + l.Descent;
    n++;
  }
  return n;
}

namespace {

// What one line holds for the text.
struct TLineText {
  std::vector<TLineChar> Chars; // without leading and trailing spaces
  bool EndMark = false;         // ends with the paragraph mark
  bool AddedHyphen = false;     // ends with a marked added hyphen (its '-' the last of Chars)
};

// A code page's characters, looked up once.
struct TCodePageTable {
  // -1 marks a table not filled yet.
  int CodePage = -1;
  char32_t Chars[256];
  void For(int codepage) {
    if (codepage == CodePage) return;
    for (int b = 0; b < 256; b++) Chars[b] = CodePageChar(codepage, static_cast<uint8_t>(b));
    CodePage = codepage;
  }
};

// Walks the line's items once, turning character items and number fields into characters and
// noting the two marks that end a line. The buffers in out are reused, so everything in it is
// reset first.
void ReadLine(const TTextLines &lines, const TTextLine &line, const TTextRules &rules, TLineText &out) {
  thread_local TCodePageTable table;
  table.For(rules.CodePage);
  out.Chars.clear();
  out.EndMark = out.AddedHyphen = false;
  const TTextItem *items = lines.Items.data() + line.First;
  bool lastWasHyphen = false;
  for (uint32_t k = 0; k < line.Count; k++) {
    const TTextItem &item = items[k];
    const int32_t at = static_cast<int32_t>(k);
    // A number field stands for the page number of its anchor. All its digits carry the same item
    // index, from which PageTextBoxes later tells that they share one box; a code outside the
    // anchor table adds no text.
    if (item.Style == PresetNumberField) {
      const TAnchors &anchors = Anchors();
      if (item.Code < anchors.size())
        for (char c : std::to_string(anchors[item.Code].Page)) out.Chars.push_back({char32_t(c), at});
      lastWasHyphen = false;
      continue;
    }
    const uint8_t kind = KindOf(item.Style);
    // A control item leaves lastWasHyphen as it was, so one may stand between a hyphen and its
    // mark.
    if (kind == skNone && item.Style == PresetControl) {
      if (item.Code == ControlEnd) out.EndMark = true;
      continue;
    }
    if (kind != skCharacter) {
      lastWasHyphen = false;
      continue;
    }
    const uint8_t byte = static_cast<uint8_t>(item.Code & 0xFF);
    if (item.Code == CodeInvisible) {
      // The maker's mark right after the hyphen it added.
      if (lastWasHyphen) out.AddedHyphen = true;
      continue;
    }
    // A character item after the mark shows that the hyphen does not end the line. The flag
    // therefore survives only while the '-' is the last character, which PageText needs when it
    // removes that character.
    out.AddedHyphen = false;
    char32_t c;
    if (byte == CodeGap || byte == CodeSpace) c = U' ';
    else if (byte < 32 || byte == 127) continue;
    else c = table.Chars[byte];
    out.Chars.push_back({c, at});
    lastWasHyphen = c == U'-';
  }
  if (out.AddedHyphen) out.EndMark = false; // a marked hyphen never ends a paragraph
  size_t b = 0, e = out.Chars.size();
  while (b < e && IsSpace(out.Chars[b].Char)) b++;
  while (e > b && IsSpace(out.Chars[e - 1].Char)) e--;
  // The tail is erased first, because erasing the front would shift the position e. A line of
  // spaces alone ends up empty, and PageText takes it as the end of a paragraph.
  if (b > 0 || e < out.Chars.size()) {
    out.Chars.erase(out.Chars.begin() + static_cast<ptrdiff_t>(e), out.Chars.end());
    out.Chars.erase(out.Chars.begin(), out.Chars.begin() + static_cast<ptrdiff_t>(b));
  }
}

// For ASCII, setting bit 0x20 maps upper case onto lower case, so one range test is enough. Above
// that it is an approximation: everything from U+00C0 on except the multiplication and division
// signs, spaces and general punctuation.
bool IsLetterChar(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !IsSpace(c) && !(c >= 0x2000 && c < 0x2070);
}

bool IsUpperChar(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x0400 && c <= 0x042F) return true;
  if (c >= 0x0386 && c <= 0x03AB) return true;
  // In this block capitals and small letters alternate, but which of them is even changes from
  // range to range: U+0100 is a capital and even, U+0141 a capital and odd.
  if (c >= 0x0100 && c <= 0x0137) return (c & 1) == 0;
  if (c >= 0x0139 && c <= 0x0148) return (c & 1) == 1;
  if (c >= 0x014A && c <= 0x0177) return (c & 1) == 0;
  if (c == 0x0178) return true;
  if (c >= 0x0179 && c <= 0x017E) return (c & 1) == 1;
  return false;
}

bool IsLowerChar(char32_t c) { return IsLetterChar(c) && !IsUpperChar(c); }

// Left and justified count as one class, since a justified paragraph may close with a left-aligned
// line; PageText tells those two apart itself.
uint8_t AlignClass(uint8_t a) { return a == AlignCentre || a == AlignRight ? a : uint8_t(AlignLeft); }

} // namespace

// Works in three passes: each line is read into characters, the usual line distance is found for
// books without marks, then the lines are joined. A negative lineCount means all lines; a larger
// one than the page has is cut to the page.
TPageText PageText(const TTextLines &lines, const TTextRules &rules, int32_t lineCount) {
  TPageText out;
  const int32_t n = lineCount < 0 ? static_cast<int32_t>(lines.Lines.size())
                                  : std::min<int32_t>(lineCount, static_cast<int32_t>(lines.Lines.size()));
  // Kept between pages: a search reads thousands of them.
  thread_local std::vector<TLineText> text;
  // The vector grows but does not shrink, so entries from n on may hold lines of an earlier page.
  // The loops below must stop at n, not at text.size().
  if (text.size() < static_cast<size_t>(n)) text.resize(static_cast<size_t>(n));
  out.Text.reserve(lines.Items.size() + 2 * size_t(n));
  out.Source.reserve(lines.Items.size() + 2 * size_t(n));
  for (int32_t i = 0; i < n; i++) ReadLine(lines, lines.Lines[size_t(i)], rules, text[size_t(i)]);

  // The usual distance from one baseline to the next, for books without marks.
  int32_t usual = 0;
  // Counts each distance between neighbouring lines with text and takes the most frequent; on a
  // tie the smaller wins, as the map is in ascending order and a later count must be greater. It
  // stays 0 when no two such lines meet, which turns the distance test off.
  if (!rules.Marked) {
    std::map<int64_t, int32_t> steps;
    for (int32_t i = 0; i + 1 < n; i++)
      if (!text[size_t(i)].Chars.empty() && !text[size_t(i + 1)].Chars.empty())
        steps[int64_t(lines.Lines[size_t(i)].Descent) + lines.Lines[size_t(i + 1)].Ascent]++;
    int32_t best = 0;
    for (auto &[step, count] : steps)
      if (count > best && step > 0 && step < INT32_MAX) best = count, usual = static_cast<int32_t>(step);
  }

  int32_t paragraphFirst = -1; // the first line of the paragraph being read
  bool paragraphJustified = false;
  bool open = false;           // a paragraph is open and the next line may join it
  bool hyphen = false;         // and the last line ended with an added hyphen
  // Text and Source must stay the same length, one source per character, so whatever is added to
  // or taken from one is also done to the other.
  auto put = [&](char32_t c, int32_t line, int32_t item) {
    out.Text.push_back(c);
    out.Source.push_back({line, item});
  };
  int32_t previous = -1;
  for (int32_t i = 0; i < n; i++) {
    TLineText &t = text[size_t(i)];
    if (t.Chars.empty()) {
      open = false; // an empty line or a picture ends the paragraph
      continue;
    }
    const TTextLine &line = lines.Lines[size_t(i)];
    bool joins = open;
    // Without marks the layout decides. A new paragraph starts when the alignment class changes,
    // after a left-aligned line in a paragraph that had justified ones, when the indent changes
    // anywhere but after the paragraph's first line, or when the gap is clearly wider than usual.
    // With a usual distance of 18 the limit is 18 + max(2, 4) = 22, so a distance of 30 starts a
    // paragraph.
    if (joins && !rules.Marked) {
      const TTextLine &last = lines.Lines[size_t(previous)];
      if (AlignClass(last.Alignment) != AlignClass(line.Alignment)) joins = false;
      else if (last.Alignment == AlignLeft && paragraphJustified) joins = false;
      else if (line.LeftIndent != last.LeftIndent && previous != paragraphFirst) joins = false;
      else if (usual > 0 && int64_t(last.Descent) + line.Ascent > int64_t(usual) + std::max(2, usual / 4)) joins = false;
    }
    if (!out.Text.empty()) {
      if (!joins) {
        // Item -1 says that no item on the page stands for this character, so PageTextBoxes leaves
        // its box at the default.
        put(U'\n', i, -1);
        put(U'\n', i, -1);
      } else if (hyphen) {
        // The hyphen was added to break the word, so it goes and no space is put: "exam-" and
        // "ple" give "example".
        out.Text.pop_back();
        out.Source.pop_back();
      } else if (!IsDash(out.Text.back())) {
        // A line ending in a dash that belongs to the text is joined without a space: "well-" and
        // "known" give "well-known".
        put(U' ', i, -1);
      } else if (out.Text.back() == SoftHyphen) {
        out.Text.pop_back();
        out.Source.pop_back();
      }
    }
    if (!joins) {
      paragraphFirst = i;
      paragraphJustified = false;
    }
    if (line.Alignment == AlignJustify) paragraphJustified = true;
    for (const TLineChar &c : t.Chars) {
      if (c.Char == SoftHyphen) continue; // drawn or not, it only marks a break
      put(c.Char, i, c.Item);
    }
    // Whether the paragraph goes on after this line.
    if (rules.Marked) {
      // In a marked book the paragraph mark alone closes a paragraph, apart from lines without
      // text; position and alignment play no part.
      open = !t.EndMark;
      hyphen = t.AddedHyphen;
    } else {
      // Left open here whatever the line looks like; the tests at the top of the loop decide once
      // the next line is known.
      open = true;
      const char32_t lastChar = t.Chars.back().Char;
      hyphen = false;
      // A hyphen counts as a word break only right after a letter, so a lone dash or "1914-" keeps
      // its sign.
      if ((lastChar == U'-' || lastChar == SoftHyphen) && t.Chars.size() >= 2 &&
          IsLetterChar(t.Chars[t.Chars.size() - 2].Char)) {
        // Added by the producer when the next line goes on in lower case.
        int32_t next = i + 1;
        while (next < n && text[size_t(next)].Chars.empty()) next++;
        // A small letter at the start of the next line marks a broken word, while "Anglo-" before
        // "Saxon" keeps its hyphen. After the page's last text there is no next line to look at,
        // so a justified line is taken as broken.
        if (next < n && next == i + 1) hyphen = IsLowerChar(text[size_t(next)].Chars.front().Char);
        else if (next >= n) hyphen = line.Alignment == AlignJustify;
        // A soft hyphen was left out above; at a line end it is drawn as one.
        if (lastChar == SoftHyphen) put(U'-', i, t.Chars.back().Item);
      }
      // The next page cannot be seen from here, so the last line is taken to run on only if it is
      // justified or ends in an added hyphen.
      if (i == n - 1) open = line.Alignment == AlignJustify || hyphen;
    }
    previous = i;
  }
  // Tells JoinPageText whether the following page goes on with this paragraph and whether the
  // final '-' must go first.
  out.RunsOn = open && !out.Text.empty();
  out.EndsHyphen = out.RunsOn && hyphen;
  return out;
}

void JoinPageText(TPageText &into, const TPageText &next, int32_t pageTag) {
  if (next.Text.empty()) {
    into.RunsOn = into.EndsHyphen = false;
    return;
  }
  if (!into.Text.empty()) {
    // The front source exists, because next has text and each character has a source. Separators
    // are credited to the first line of the new page.
    const TTextSource at{next.Source.front().Line + pageTag, -1};
    if (into.RunsOn && into.EndsHyphen) {
      into.Text.pop_back();
      into.Source.pop_back();
    } else if (into.RunsOn) {
      if (!IsDash(into.Text.back())) into.Text.push_back(U' '), into.Source.push_back(at);
    } else {
      into.Text.append(U"\n\n");
      into.Source.push_back(at);
      into.Source.push_back(at);
    }
  }
  into.Text += next.Text;
  for (TTextSource s : next.Source) into.Source.push_back({s.Line + pageTag, s.Item});
  into.RunsOn = next.RunsOn;
  into.EndsHyphen = next.EndsHyphen;
}

// Returns one box per character of text, which must have been made from this same page. The steps
// mirror those of drawing, so a change to the layout there has to be repeated here. The page is
// not left untouched: its lines are measured and justified again.
std::vector<TTextBox> PageTextBoxes(TPage &page, const TPageText &text, int32_t x, int32_t y, int32_t columnWidth) {
  std::vector<TTextBox> boxes(text.Text.size());
  int32_t lastLine = -1;
  for (const TTextSource &s : text.Source) lastLine = std::max(lastLine, s.Line);
  if (lastLine < 0) return boxes;
  lastLine = std::min<int32_t>(lastLine, static_cast<int32_t>(page.Lines.size()) - 1);
  TSurface &surface = RequireActiveSurface();
  const int32_t surfaceWidth = surface.SurfaceWidth();
  // Each item's box, line by line, placed as DrawLine and DrawItem place it.
  std::vector<std::vector<TTextBox>> items(static_cast<size_t>(lastLine + 1));
  int32_t runY = y;
  for (int32_t i = 0; i <= lastLine; i++) {
    TLine &line = *page.Lines[size_t(i)];
    int32_t runX = CheckedAdd(x, line.LeftIndent);
    // Must come first, as all but plain left alignment work from the measured width.
    line.MeasureWidth();
    switch (line.Alignment) {
    case AlignJustify:
      // The spare width is what the text and both indents leave of the column: 400 - 370 - (10 +
      // 5) gives 15 pixels to spread over the spaces.
      Justify(line.Items,
              CheckedSub(CheckedSub(columnWidth, line.Width), CheckedAdd(line.RightIndent, line.LeftIndent)));
      break;
    case AlignCentre:
      // Replaces runX instead of adding to it, since the indent is already part of this sum.
      runX = CheckedAdd(CheckedAdd(CheckedSub(columnWidth, line.FullWidth()) / 2, line.LeftIndent), x);
      break;
    case AlignRight: runX = CheckedAdd(runX, CheckedSub(columnWidth, line.Width)); break;
    default: break;
    }
    const int32_t baseline = CheckedAdd(runY, line.Ascent);
    auto &row = items[size_t(i)];
    row.resize(line.Items.size());
    for (size_t k = 0; k < line.Items.size(); k++) {
      TViewItem &item = *line.Items[k];
      const uint8_t kind = KindOf(item.Style);
      // As runX no longer moves, the rest of the line is skipped as well.
      if (runX >= surfaceWidth) continue; // not drawn: no box, x stays
      int32_t width = 0;
      if (kind == skCharacter && item.Code == CodeInvisible) width = 0;
      else width = item.ItemWidth();
      const int32_t top = CheckedSub(baseline, item.ItemAscent());
      // Other kinds, such as pictures, get no box but still push the following items to the right.
      if (kind == skCharacter || item.Style == PresetNumberField)
        row[k] = {runX, top, CheckedAdd(runX, width), CheckedAdd(top, item.ItemHeight())};
      runX = CheckedAdd(runX, width);
    }
    // The next line's top is Ascent + Descent below this one's, the same step that DrawnLineCount
    // takes.
    runY = CheckedAdd(baseline, line.Descent);
  }
  // Digits of a number field share its box.
  for (size_t c = 0; c < text.Text.size(); c++) {
    const TTextSource s = text.Source[c];
    if (s.Item < 0 || s.Line > lastLine) continue;
    const auto &row = items[size_t(s.Line)];
    // Guards against a text whose sources do not match the page's items.
    if (size_t(s.Item) >= row.size()) continue;
    TTextBox box = row[size_t(s.Item)];
    if (page.Lines[size_t(s.Line)]->Items[size_t(s.Item)]->Style == PresetNumberField) {
      // Finds the run of characters from the same item and gives each an equal share of the width.
      // Both edges come from the same formula, so neighbours meet without gaps: 20 pixels for
      // three digits split at 6 and 13.
      size_t first = c, count = 0;
      while (first > 0 && text.Source[first - 1].Line == s.Line && text.Source[first - 1].Item == s.Item) first--;
      while (first + count < text.Text.size() && text.Source[first + count].Line == s.Line &&
             text.Source[first + count].Item == s.Item)
        count++;
      const int32_t w = box.Right - box.Left;
      const int32_t l = box.Left + static_cast<int32_t>(int64_t(w) * int64_t(c - first) / int64_t(count));
      const int32_t r = box.Left + static_cast<int32_t>(int64_t(w) * int64_t(c - first + 1) / int64_t(count));
      box.Left = l, box.Right = r;
    }
    boxes[c] = box;
  }
  return boxes;
}

// Folding -------------------------------------------------------------------

namespace {

// Base letters of U+00C0 .. U+017F, lower case; '*' for two-letter folds and
// '.' for characters that stay as they are.
constexpr const char LatinBase[] =
    "aaaaaa*ceeeeiiiidnooooo.ouuuuy.*aaaaaa*ceeeeiiiidnooooo.ouuuuy.y"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii**jjkkklllllll"
    "lllnnnnnnnnnoooooo**rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// One letter for each of the 192 characters plus the closing zero; a letter missing or too many
// would shift every later fold.
static_assert(sizeof(LatinBase) == 0x180 - 0xC0 + 1);

// Appends the folded form of c and sets count to the number of characters appended, which FoldText
// needs to keep At in step with Folded.
void FoldChar(char32_t c, std::u32string &out, size_t &count) {
  count = 1;
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  if (c >= 0xC0 && c <= 0x17F) {
    const char b = LatinBase[c - 0xC0];
    if (b == '.') {
      // Of the characters marked '.', U+00DE is the one with a small form to fold to, U+00FE; the
      // others are kept.
      out.push_back(c == 0xDE ? char32_t(0xFE) : c);
      return;
    }
    if (b != '*') {
      out.push_back(char32_t(b));
      return;
    }
    count = 2;
    switch (c) {
    case 0xC6: case 0xE6: out += U"ae"; return;
    case 0xDF: out += U"ss"; return;
    case 0x132: case 0x133: out += U"ij"; return;
    default: out += U"oe"; return; // U+0152, U+0153
    }
  }
  if (c == 0x192) { out.push_back(U'f'); return; }
  // Cyrillic: case, and ё as е.
  if (c >= 0x0410 && c <= 0x042F) { out.push_back(c + 0x20); return; }
  // Moves these capitals onto their small letters and falls through, so the test for U+0451 below
  // also catches U+0401. The order of these lines matters.
  if (c >= 0x0400 && c <= 0x040F) c += 0x50;
  if (c == 0x0451) { out.push_back(0x0435); return; }
  if (c == 0x0490) { out.push_back(0x0491); return; }
  if (c >= 0x0450 && c <= 0x045F) { out.push_back(c); return; }
  // Greek: case and tonos.
  switch (c) {
  case 0x0386: case 0x03AC: out.push_back(0x03B1); return;
  case 0x0388: case 0x03AD: out.push_back(0x03B5); return;
  case 0x0389: case 0x03AE: out.push_back(0x03B7); return;
  case 0x038A: case 0x03AF: case 0x03AA: case 0x03CA: case 0x0390: out.push_back(0x03B9); return;
  case 0x038C: case 0x03CC: out.push_back(0x03BF); return;
  case 0x038E: case 0x03CD: case 0x03AB: case 0x03CB: case 0x03B0: out.push_back(0x03C5); return;
  case 0x038F: case 0x03CE: out.push_back(0x03C9); return;
  // Final sigma folds to the ordinary one, which capital sigma also becomes below, so all three
  // match each other.
  case 0x03C2: out.push_back(0x03C3); return;
  default: break;
  }
  if (c >= 0x0391 && c <= 0x03A9) { out.push_back(c + 0x20); return; }
  // Quotes and dashes as their plain forms, so that a typed ' or - finds them.
  switch (c) {
  case 0x2018: case 0x2019: case 0x201A: out.push_back(U'\''); return;
  case 0x201C: case 0x201D: case 0x201E: case 0x00AB: case 0x00BB: out.push_back(U'"'); return;
  case 0x2010: case 0x2011: case 0x2013: case 0x2014: out.push_back(U'-'); return;
  default: break;
  }
  out.push_back(c);
}

} // namespace

// At[k] is the index in text of the character that gave Folded[k], and it does not decrease. A
// character that folds to two letters is listed twice: "Cœur" gives "coeur" with At 0, 1, 1, 2, 3.
void FoldText(const std::u32string &text, TFoldedText &out) {
  out.Folded.clear();
  out.At.clear();
  out.Folded.reserve(text.size());
  out.At.reserve(text.size());
  bool space = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char32_t c = text[i];
    if (IsSpace(c)) {
      // A run of white space becomes one space placed at its first character. The two line breaks
      // between paragraphs shrink in the same way, so a phrase can be found across them.
      if (!space) out.Folded.push_back(U' '), out.At.push_back(static_cast<uint32_t>(i));
      space = true;
      continue;
    }
    space = false;
    if (c < 0x80) {
      out.Folded.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      out.At.push_back(static_cast<uint32_t>(i));
      continue;
    }
    // Soft hyphens and combining accents leave no trace, so "e" followed by U+0301 folds to the
    // same "e" as the single letter é.
    if (c == SoftHyphen || (c >= 0x0300 && c <= 0x036F)) continue;
    size_t count;
    FoldChar(c, out.Folded, count);
    for (size_t k = 0; k < count; k++) out.At.push_back(static_cast<uint32_t>(i));
  }
}

// Folds the query just as the text is folded, without which the two would not match, and trims it.
// A query of spaces alone becomes empty and finds nothing.
std::u32string FoldQuery(const std::u32string &query) {
  TFoldedText folded;
  FoldText(query, folded);
  std::u32string q = std::move(folded.Folded);
  size_t b = 0, e = q.size();
  while (b < e && q[b] == U' ') b++;
  while (e > b && q[e - 1] == U' ') e--;
  return q.substr(b, e - b);
}

std::u32string Utf8ToText(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes, read from the lead byte's high bits; -1 for a byte that
    // cannot start a character.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one to three further bytes.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = U+00E9.
    char32_t c = extra == 0 ? b : extra > 0 ? char32_t(b & (0x3F >> extra)) : 0;
    bool ok = extra >= 0 && i + size_t(extra) < s.size();
    for (int k = 1; ok && k <= extra; k++) {
      const unsigned char f = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((f & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (f & 0x3F);
    }
    // The smallest value that needs each length; a longer encoding than necessary, such as C0 80
    // for zero, is refused.
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < Least[extra < 0 ? 0 : extra]) {
      // Just one byte is skipped after an error, so a valid character right behind a bad byte is
      // still read.
      out.push_back(0xFFFD);
      i++;
      continue;
    }
    out.push_back(c);
    i += size_t(extra) + 1;
  }
  return out;
}

std::u32string CodePageText(int codepage, std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(CodePageChar(codepage, static_cast<uint8_t>(b)));
  return out;
}

// Both arguments must already be folded. Matches come in text order, do not overlap and stop at
// limit.
std::vector<TTextMatch> FindInText(const TFoldedText &text, const std::u32string &query, size_t limit) {
  std::vector<TTextMatch> out;
  if (query.empty() || query.size() > text.Folded.size()) return out;
  auto add = [&](size_t at) {
    const uint32_t start = text.At[at];
    // Taken from the last matched character rather than from start plus the query's length, as
    // folding changes lengths. In "Cœur" the query "oe" gives start 1 and length 1, the single œ.
    const uint32_t end = text.At[at + query.size() - 1] + 1;
    out.push_back({start, end - start});
  };
  const std::u32string_view hay(text.Folded);
  if (query.size() <= 32) {
    // The search goes on behind the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
    for (size_t at = hay.find(query); at != std::u32string_view::npos && out.size() < limit;
         at = hay.find(query, at + query.size()))
      add(at);
    return out;
  }
  // Long queries: a search whose time does not grow with the query's length
  // times the text's.
  const std::boyer_moore_searcher searcher(query.begin(), query.end());
  auto from = hay.begin();
  while (out.size() < limit) {
    auto [b, e] = searcher(from, hay.end());
    if (b == hay.end()) break;
    add(static_cast<size_t>(b - hay.begin()));
    from = e;
  }
  return out;
}
