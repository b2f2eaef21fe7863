#include "authoring/typesetting/build_layout.h"

#include "authoring/typesetting/build_elements.h"
#include "authoring/typesetting/build_hyphenate.h"
#include "authoring/typesetting/build_lines.h"
#include "authoring/typesetting/build_pages.h"
#include "authoring/typesetting/build_table.h"
#include "render/bookstyle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

int32_t FontPixels(int32_t points) { return points * 96 / 72; }

namespace {

struct TRef {
  std::string Id;
  TSourcePos Pos;
};

class TLayout {
public:
  TLayout(const TBookSettings &s, TMeasurer &m, TPictureSource &p, const std::map<std::string, int32_t> &pages,
          const THyphenator *hyphenator, TDiagnostics *problems)
      : S(s), M(m), P(p), KnownPages(pages), Elements(m, s.Codepage, hyphenator), Problems(problems) {}

  TLayoutResult Run(const TDocument &doc, bool coverPicture);
  bool HasTextReferences() const { return TextReferences; }

private:
  const TBookSettings &S;
  TMeasurer &M;
  TPictureSource &P;
  std::vector<TFlowLine> Flow;
  std::vector<std::string> AnchorOrder;
  std::map<std::string, int32_t> AnchorIndex;
  std::map<std::string, TSourcePos> AnchorDefined;
  std::vector<TRef> LinkRefs;
  TSourcePos BlockPos; // of the block being laid out, for messages
  // Pages of anchors from the previous pass: page numbers in running text are
  // set as digits, so the layout runs until they no longer change.
  const std::map<std::string, int32_t> &KnownPages;
  bool TextReferences = false;
  TTextElements Elements;
  int32_t NumberAscent = -1; // every number field must share one ascent
  TSourcePos NumberAscentPos;
  TDiagnostics *Problems;
  int32_t PictureRoom = 0; // width the pictures of the block being laid out may take; 0: the column

  // A fault that spoils nothing else is listed, and the layout goes on.
  void Fault(const TSourcePos &pos, const std::string &what) {
    if (!Problems) throw BuildError(pos.File, pos.Line, what);
    Problems->Error(pos.File, pos.Line, what);
  }

  int32_t Column() const { return S.ColumnWidth(); }
  int32_t TextBottom() const { return S.ViewHeight - S.BottomBand; }
  int32_t PageRoom() const { return TextBottom() - S.TopMargin; }

  int32_t AnchorNumber(const std::string &id) {
    auto it = AnchorIndex.find(id);
    if (it != AnchorIndex.end()) return it->second;
    int32_t n = static_cast<int32_t>(AnchorOrder.size());
    AnchorOrder.push_back(id);
    AnchorIndex[id] = n;
    return n;
  }

  void DefineAnchor(const std::string &id, const TSourcePos &pos) {
    auto it = AnchorDefined.find(id);
    if (it != AnchorDefined.end()) {
      Fault(pos, "anchor \"" + id + "\" is already defined at " + it->second.File + ":" +
                     std::to_string(it->second.Line));
      return;
    }
    AnchorDefined[id] = pos;
    AnchorNumber(id);
  }

  // Styles --------------------------------------------------------------
  struct TTextRole {
    std::string Face;
    int32_t Size;
    uint8_t Flags;
    uint32_t Color;
  };
  TTextRole BodyRole() const { return {S.BodyFont, S.BodySize, 0, S.TextColour}; }
  TTextRole HeadingRole(int level) const {
    int32_t size = level == 1 ? S.H1Size : level == 2 ? S.H2Size : S.H3Size;
    return {S.HeadingFont, size, ffBold, S.HeadingColour};
  }
  TTextRole CaptionRole() const { return {S.BodyFont, S.CaptionSize, ffItalic, S.TextColour}; }

  // Links are shown in the link colour unless plain (a table of contents).
  uint16_t StyleFor(const TTextRole &role, uint8_t format, const std::string &link, bool plain = false) {
    TStyleRequest want;
    want.Kind = skCharacter;
    want.Face = (format & FmtCode) ? S.CodeFont : role.Face;
    want.Size = role.Size;
    want.Flags = role.Flags;
    if (format & FmtBold) want.Flags |= ffBold;
    if (format & FmtItalic) want.Flags ^= ffItalic;
    if (format & FmtStrike) want.Flags |= ffStrikeOut;
    want.Color = role.Color;
    if (!link.empty()) {
      want.Link = link;
      if (!plain) {
        want.Color = S.LinkColour;
        if (S.LinkUnderline) want.Flags |= ffUnderline;
      }
    }
    return Placed(want);
  }

  // A style from the measurer; a table that is full names the block it was
  // full at.
  uint16_t Placed(const TStyleRequest &want) {
    try {
      return M.Style(want);
    } catch (const BuildError &e) {
      if (!e.File.empty() || BlockPos.File.empty()) throw;
      throw BuildError(BlockPos.File, BlockPos.Line, e.What);
    }
  }

  uint16_t PictureStyle(const std::string &link) {
    if (link.empty()) return PresetImage;
    TStyleRequest want;
    want.Kind = skImage;
    want.Link = link;
    return Placed(want);
  }

  void TextElements(std::vector<TElement> &els, const std::string &bytes, uint16_t style, bool justified,
                    bool url = false, bool span = false) {
    Elements.Text(els, bytes, style, justified, Code, url, span && !Code);
  }

  // Line pitch: the largest font's size times the line spacing, or the
  // line's own height when that is more.
  int32_t Leading(const TRawLine &line, int32_t points) const {
    int32_t natural = line.Ascent + line.Descent;
    int32_t pitch = static_cast<int32_t>(std::lround(S.LineSpacing * FontPixels(points)));
    return std::max(0, pitch - natural);
  }

  // Inline content of a block into elements.
  void InlineElements(std::vector<TElement> &els, const std::vector<TInline> &inlines, const TTextRole &role,
                      bool justified) {
    for (const TInline &in : inlines) {
      switch (in.Kind) {
      case TInline::Text: {
        uint16_t style = StyleFor(role, in.Format, in.Link);
        if (!in.Link.empty() && in.Link[0] == '#') LinkRefs.push_back({in.Link.substr(1), in.Pos});
        TextElements(els, in.Bytes, style, justified, (in.Format & FmtUrl) != 0, (in.Format & FmtCode) != 0);
        break;
      }
      case TInline::Picture: {
        TPictureInfo pic = P.Picture(in.Path, in.Pos, PictureRoom);
        if (!in.Link.empty() && in.Link[0] == '#') LinkRefs.push_back({in.Link.substr(1), in.Pos});
        // A picture taller than the text is centred on it, so that it opens
        // as much room above the line as below it.
        uint16_t body = StyleFor(role, 0, "");
        int32_t asc = M.Ascent(body), desc = M.Descent(body);
        int32_t above = pic.Height;
        if (pic.Height > asc + desc) {
          above = (pic.Height + asc - desc) / 2;
          pic = P.Raised(pic, above);
        }
        AddBox(els, static_cast<uint16_t>(pic.Index), PictureStyle(in.Link), pic.Width, above, pic.Height - above);
        break;
      }
      case TInline::PageRef: {
        LinkRefs.push_back({in.RefId, in.Pos});
        AnchorNumber(in.RefId);
        TextReferences = true;
        auto it = KnownPages.find(in.RefId);
        std::string digits = it == KnownPages.end() ? "00" : std::to_string(it->second);
        uint16_t style = StyleFor(role, in.Format, in.Link.empty() ? "#" + in.RefId : in.Link);
        TextElements(els, digits, style, justified);
        break;
      }
      case TInline::Anchor: {
        DefineAnchor(in.RefId, in.Pos);
        TElement mark;
        mark.E.Kind = TBreakElement::Penalty;
        mark.E.Cost = PenaltyNever;
        mark.Anchors.push_back(in.RefId);
        els.push_back(mark);
        break;
      }
      case TInline::LineBreak:
        AddFinish(els);
        break;
      }
    }
  }

  void CheckNumberAscent(uint16_t style, const TSourcePos &pos) {
    int32_t a = M.Ascent(style);
    if (NumberAscent < 0) {
      NumberAscent = a;
      NumberAscentPos = pos;
    } else if (a != NumberAscent) {
      throw BuildError(pos.File, pos.Line,
                       "a page number in a font of another height than the one at " + NumberAscentPos.File + ":" +
                           std::to_string(NumberAscentPos.Line) + " (the reader places every page number alike)");
    }
  }

  // Blocks --------------------------------------------------------------
  void Emit(TFlowLine line) { Flow.push_back(std::move(line)); }

  // The last line of a paragraph ends with a control item of code 13 (no
  // width, never drawn), so that the book's text can be read in paragraphs.
  static void MarkParagraphEnd(TBuiltLine &line) {
    if (line.Items.empty()) return;
    const TBuiltItem &last = line.Items.back();
    if (last.Style == PresetControl && last.Code == ControlEnd) return;
    line.Items.push_back({ControlEnd, PresetControl});
  }

  bool Code = false; // the block being laid out is code

  void ParagraphBlock(const TBlock &b, bool firstInSection) {
    Code = b.Code;
    // A paragraph that ends in a page reference is an entry of a table of
    // contents: text on the left, the number flush right.
    {
      size_t n = b.Inlines.size();
      while (n > 0 && b.Inlines[n - 1].Kind == TInline::Text &&
             b.Inlines[n - 1].Bytes.find_first_not_of(' ') == std::string::npos)
        --n;
      if (n > 1 && b.Inlines[n - 1].Kind == TInline::PageRef && b.Bullet.empty() && !b.Code) {
        std::vector<TInline> title(b.Inlines.begin(), b.Inlines.begin() + static_cast<long>(n - 1));
        while (!title.empty() && title.back().Kind == TInline::Text) {
          std::string &t = title.back().Bytes;
          while (!t.empty() && t.back() == ' ') t.pop_back();
          if (!t.empty()) break;
          title.pop_back();
        }
        LinkRefs.push_back({b.Inlines[n - 1].RefId, b.Inlines[n - 1].Pos});
        Entry(title, b.Inlines[n - 1].RefId, b.Indent, 0, b.Pos, false);
        return;
      }
    }
    const bool code = b.Code;
    int align = b.Align >= 0 ? b.Align : (S.Justify && !code ? AlignJustify : AlignLeft);
    const bool justified = align == AlignJustify;
    TTextRole role = BodyRole();
    if (code) role.Size = CodeSizeOf(b);
    std::vector<TElement> els;
    int32_t indent = b.Indent;
    int32_t first = indent, rest = indent;
    if (!b.Bullet.empty()) {
      uint16_t style = StyleFor(role, 0, "");
      // The marker hangs in the indent, held to the text by a no-break space.
      int32_t hang = M.TextWidth(style, b.Bullet) + M.CharWidth(style, Nbsp);
      int32_t markerIndent = std::max<int32_t>(0, indent - hang);
      for (unsigned char c : b.Bullet) AddBox(els, c, style, M.CharWidth(style, c), M.Ascent(style), M.Descent(style));
      AddBox(els, Nbsp, style, M.CharWidth(style, Nbsp), M.Ascent(style), M.Descent(style));
      first = markerIndent;
      rest = markerIndent + hang;
    } else if (!code && !b.NoIndent && !b.Quote && !firstInSection && align == AlignJustify) {
      first = indent + S.ParagraphIndent;
    }
    // A wrapped code line goes on under itself, indented by its own indent
    // and two characters more, each broken line ending in the mark.
    // (The code style is made here for code only: styles are numbered in the
    // order they are first asked for.)
    TBuiltItem continuation{ContinuationSign, code ? StyleFor(role, FmtCode, "") : uint16_t(0)};
    const int32_t continuationWidth = code ? M.CharWidth(continuation.Style, ContinuationSign) : 0;
    if (code && !b.Inlines.empty()) {
      const std::string &t = b.Inlines.front().Bytes;
      size_t lead = std::min(t.find_first_not_of(' '), t.size());
      int32_t space = M.CharWidth(continuation.Style, ' ');
      rest = first + static_cast<int32_t>(lead + CodeHang) * space;
      if (Column() - rest < Column() / 2) rest = first + static_cast<int32_t>(CodeHang) * space;
    }
    // Quotations are indented from both sides.
    int32_t right = b.Quote ? std::min<int32_t>(b.Indent, 24) : 0;
    std::vector<int32_t> widths = {Column() - first - right, Column() - rest - right};
    PictureRoom = std::max(1, std::min(widths[0], widths[1]));
    Elements.CodeMark = code ? &continuation : nullptr;
    Elements.CodeMarkWidth = continuationWidth;
    InlineElements(els, b.Inlines, role, justified);
    Elements.CodeMark = nullptr;
    PictureRoom = 0;
    Code = false;
    AddFinish(els);
    if (!code) continuation.Style = StyleFor(role, FmtCode, "");
    auto lines = BreakIntoLines(els, widths, justified, b.Pos, align == AlignCentre, code ? &continuation : nullptr,
                                continuationWidth, S.MaxHyphenatedLines);
    size_t at = Flow.size();
    EmitParagraphLines(lines, align, first, rest, role.Size, S.ParagraphSpacing, b.Pos, false);
    for (size_t k = at; k < Flow.size(); ++k) Flow[k].Line.RightIndent = right;
    // Air above and below a code block (its lines are blocks of their own).
    const int32_t air = FontPixels(S.BodySize) / 2;
    if (code && !PreviousWasCode && at < Flow.size()) Flow[at].SpaceBefore = std::max(Flow[at].SpaceBefore, air);
    if (!code && PreviousWasCode && at > 0 && at < Flow.size()) Flow[at].SpaceBefore = std::max(Flow[at].SpaceBefore, air);
    PreviousWasCode = code;
    if (b.Quote || !b.Bullet.empty()) {
      // A little air around quotations and lists.
      if (b.Quote || !PreviousWasList) Flow[at].SpaceBefore = std::max(Flow[at].SpaceBefore, FontPixels(S.BodySize) / 3);
      if (b.Quote) Flow.back().Extra += FontPixels(S.BodySize) / 3;
    } else if (PreviousWasList && at < Flow.size()) {
      Flow[at].SpaceBefore = std::max(Flow[at].SpaceBefore, FontPixels(S.BodySize) / 3);
    }
    PreviousWasList = !b.Bullet.empty();
  }
  bool PreviousWasList = false;
  bool PreviousWasCode = false;
  const TDocument *Doc = nullptr;
  size_t BlockAt = 0;                 // the block being laid out
  std::map<int, int32_t> FitSizes;    // code blocks marked "fit": their size

  // The size of a code line: code_size, or for a block marked "fit" the
  // largest size (down to code_min_size) at which its widest line fits.
  int32_t CodeSizeOf(const TBlock &b) {
    const int32_t size = S.CodePoints();
    if (!b.CodeFit || !Doc) return size;
    auto known = FitSizes.find(b.CodeBlock);
    if (known != FitSizes.end()) return known->second;
    size_t from = BlockAt, to = BlockAt;
    while (from > 0 && Doc->Blocks[from - 1].Code && Doc->Blocks[from - 1].CodeBlock == b.CodeBlock) --from;
    while (to < Doc->Blocks.size() && Doc->Blocks[to].Code && Doc->Blocks[to].CodeBlock == b.CodeBlock) ++to;
    int32_t right = b.Quote ? std::min<int32_t>(b.Indent, 24) : 0;
    const int32_t room = Column() - b.Indent - right;
    auto widest = [&](int32_t points) {
      TTextRole role = BodyRole();
      role.Size = points;
      uint16_t style = StyleFor(role, FmtCode, "");
      int32_t w = 0;
      for (size_t k = from; k < to; ++k)
        for (const TInline &in : Doc->Blocks[k].Inlines) w = std::max(w, M.TextWidth(style, in.Bytes));
      return w;
    };
    int32_t chosen = size;
    const int32_t natural = widest(size);
    if (natural > room) {
      // Code faces are monospaced: the size that fits is nearly in proportion.
      chosen = std::max<int32_t>(S.CodeMinSize, std::min<int32_t>(size - 1, size * room / std::max(1, natural)));
      while (chosen > S.CodeMinSize && widest(chosen) > room) --chosen;
      while (chosen + 1 < size && widest(chosen + 1) <= room) ++chosen;
    }
    FitSizes[b.CodeBlock] = chosen;
    return chosen;
  }
  // "¬" stands at the same byte in every code page the reader knows, and
  // code hardly ever holds it; a "\\" or "↩" would read as part of the code
  // or is in no code page.
  static constexpr uint8_t ContinuationSign = 0xAC;
  static constexpr size_t CodeHang = 2; // characters a wrapped code line's rest is indented

  void EmitParagraphLines(std::vector<TRawLine> &lines, int align, int32_t first, int32_t rest, int32_t points,
                          int32_t spaceAfter, const TSourcePos &pos, bool keepAll) {
    const int32_t n = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < n; ++i) {
      TRawLine &r = lines[i];
      TFlowLine f;
      f.Pos = pos;
      f.Line.Items = std::move(r.Items);
      f.Line.Width = r.Width;
      f.Line.Ascent = r.Ascent;
      f.Line.Descent = r.Descent;
      f.Line.LeftIndent = i == 0 ? first : rest;
      f.Line.RightIndent = 0;
      uint8_t a = static_cast<uint8_t>(align);
      if (a == AlignJustify) {
        int32_t spaces = 0, widest = 0;
        for (auto &it : f.Line.Items)
          if (it.Code == ' ' && StyleKind(it.Style) == skCharacter) {
            ++spaces;
            widest = std::max(widest, M.CharWidth(it.Style, ' '));
          }
        // The reader widens a space to 127 pixels at most: a line that would
        // need more is set flush left instead of falling short of the edge.
        int32_t spare = Column() - f.Line.LeftIndent - f.Line.Width;
        bool reachable = spaces > 0 && widest + (spare + spaces - 1) / spaces <= 127;
        // Spaces widened past max_stretch normal spaces tear the line apart:
        // flush left reads better.
        bool tight = S.MaxStretch <= 0 || (spaces > 0 && spare <= S.MaxStretch * widest * spaces);
        if (r.Forced || r.Last || !reachable || !tight) a = AlignLeft;
      }
      f.Line.Alignment = a;
      if (i == n - 1) MarkParagraphEnd(f.Line);
      f.Extra = Leading(r, points) + (i == n - 1 ? spaceAfter : 0);
      f.Anchors = r.Anchors;
      // Widows and orphans: the first and the last MinLines lines stay together.
      f.KeepWithNext = keepAll || (i + 1 < n && (i + 1 < S.MinLines || i >= n - S.MinLines));
      Emit(std::move(f));
    }
  }

  void HeadingBlock(const TBlock &b) {
    DefineAnchor(b.Id, b.Pos);
    TTextRole role = HeadingRole(b.Level);
    int align = b.Align >= 0 ? b.Align : AlignCentre;
    std::vector<TElement> els;
    InlineElements(els, b.Inlines, role, false);
    if (els.empty()) return;
    AddFinish(els);
    auto lines = BreakIntoLines(els, {Column()}, false, b.Pos, align == AlignCentre);
    int32_t px = FontPixels(role.Size);
    bool chapter = b.Level == 1 && S.ChapterNewPage;
    size_t firstLine = Flow.size();
    EmitParagraphLines(lines, align, 0, 0, role.Size, px * 2 / 3, b.Pos, true);
    TFlowLine &head = Flow[firstLine];
    head.Anchors.insert(head.Anchors.begin(), b.Id);
    head.SpaceBefore = px;
    if (chapter) {
      head.BreakBefore = true; // no effect on an empty page
      head.TopSpace = S.ChapterSink;
    }
    Flow.back().KeepWithNext = true;
  }

  void PictureBlock(const TBlock &b) {
    // A picture with a caption fits one page together with it.
    std::vector<TRawLine> caption;
    int32_t captionHeight = 0;
    const TTextRole captionRole = CaptionRole();
    if (!b.Inlines.empty()) {
      std::vector<TElement> els;
      InlineElements(els, b.Inlines, captionRole, false);
      AddFinish(els);
      caption = BreakIntoLines(els, {Column()}, false, b.Pos, true);
      for (const TRawLine &r : caption) captionHeight += r.Ascent + r.Descent + Leading(r, captionRole.Size);
      captionHeight += 4; // between the picture and its caption
    }
    TPictureInfo pic = P.Picture(b.Path, b.Pos, 0, captionHeight > 0 ? PageRoom() - captionHeight : 0);
    if (pic.Width > Column())
      throw BuildError(b.Pos.File, b.Pos.Line,
                       "picture " + b.Path + " is " + std::to_string(pic.Width) + " pixels wide; the column has " +
                           std::to_string(Column()));
    TFlowLine f;
    f.Pos = b.Pos;
    f.Line.Items.push_back({static_cast<uint16_t>(pic.Index), PresetImage});
    f.Line.Width = pic.Width;
    f.Line.Ascent = pic.Height;
    f.Line.Descent = 0;
    f.Line.Alignment = static_cast<uint8_t>(b.Align >= 0 ? b.Align : int(AlignCentre));
    f.SpaceBefore = FontPixels(S.BodySize) / 2;
    f.Extra = FontPixels(S.BodySize) / 2;
    f.Float = b.Align < 0;
    if (pic.Height + f.SpaceBefore > PageRoom() && pic.Height > PageRoom())
      throw BuildError(b.Pos.File, b.Pos.Line,
                       "picture " + b.Path + " is " + std::to_string(pic.Height) +
                           " pixels high; a page has room for " + std::to_string(PageRoom()));
    if (b.Inlines.empty()) {
      Emit(std::move(f));
      return;
    }
    f.KeepWithNext = true;
    f.Extra = 4;
    Emit(std::move(f));
    EmitParagraphLines(caption, AlignCentre, 0, 0, captionRole.Size, FontPixels(S.BodySize) / 2, b.Pos, true);
    Flow.back().KeepWithNext = false;
  }

  void TableBlock(const TBlock &b) {
    TTextRole role = BodyRole();
    uint16_t body = StyleFor(role, 0, "");
    TTableInput in;
    in.Align = b.ColumnAlign;
    in.Indent = b.Indent;
    int32_t right = b.Quote ? std::min<int32_t>(b.Indent, 24) : 0;
    in.Room = Column() - b.Indent - right;
    in.Pitch = static_cast<int32_t>(std::lround(S.LineSpacing * FontPixels(role.Size)));
    in.TextAscent = M.Ascent(body);
    in.TextDescent = M.Descent(body);
    in.Pos = b.Pos;
    in.Rule = [&](int32_t width) {
      TPictureInfo r = P.Rule(width, 1, 0x00909090);
      return TBuiltItem{static_cast<uint16_t>(r.Index), PresetImage};
    };
    // A picture in a cell gets at most an even share of the table's width.
    const int32_t columns = static_cast<int32_t>(std::max<size_t>(1, b.ColumnAlign.size()));
    // A table whose columns cannot all have a pixel is refused before its
    // cells are measured.
    if (int64_t(in.Room) - int64_t(in.Gap) * (columns - 1) < columns) {
      const BuildError e(b.Pos.File, b.Pos.Line,
                         "a table of " + std::to_string(columns) + " columns does not fit a column of " +
                             std::to_string(in.Room) + " pixels");
      if (!Problems) throw e;
      Problems->Error(e);
      return;
    }
    PictureRoom = std::max(1, (in.Room - in.Gap * (columns - 1)) / columns);
    for (const TTableRow &row : b.Rows) {
      in.Cells.emplace_back();
      for (const std::vector<TInline> &cell : row.Cells) {
        in.Cells.back().emplace_back();
        InlineElements(in.Cells.back().back(), cell, role, false);
      }
      in.Header.push_back(row.Header);
      in.RowPos.push_back(row.Pos);
    }
    PictureRoom = 0;
    std::vector<TFlowLine> lines;
    try {
      lines = LayOutTable(in);
    } catch (const BuildError &e) {
      // A table that cannot be set is left out; the rest is still checked.
      if (!Problems) throw;
      Problems->Error(e);
      return;
    }
    for (TFlowLine &f : lines) Emit(std::move(f));
  }

  void RuleBlock(const TBlock &b) {
    TTextRole role = BodyRole();
    uint16_t style = StyleFor(role, 0, "");
    std::vector<TElement> els;
    std::string mark = "*   *   *";
    for (unsigned char c : mark) {
      if (c == ' ') AddBox(els, Nbsp, style, M.CharWidth(style, Nbsp), M.Ascent(style), M.Descent(style));
      else AddBox(els, c, style, M.CharWidth(style, c), M.Ascent(style), M.Descent(style));
    }
    AddFinish(els);
    auto lines = BreakIntoLines(els, {Column()}, false, b.Pos);
    int32_t px = FontPixels(S.BodySize);
    size_t at = Flow.size();
    EmitParagraphLines(lines, AlignCentre, 0, 0, S.BodySize, px / 2, b.Pos, false);
    Flow[at].SpaceBefore = px / 2;
  }

  // One entry of a table of contents: the title on the left (wrapped short
  // of the number), the page number flush right on the title's last line.
  void TocEntry(const TBlock &heading, int32_t indent) {
    LinkRefs.push_back({heading.Id, heading.Pos});
    std::vector<TInline> title;
    for (const TInline &in : heading.Inlines)
      if (in.Kind == TInline::Text) title.push_back(in);
    Entry(title, heading.Id, indent, heading.Level == 1 ? FontPixels(S.BodySize) / 2 : 0, heading.Pos, true);
  }

  void Entry(const std::vector<TInline> &title, const std::string &id, int32_t indent, int32_t spaceBefore,
             const TSourcePos &pos, bool wholeLink) {
    TTextRole role = BodyRole();
    std::string link = "#" + id;
    uint16_t style = StyleFor(role, 0, wholeLink ? link : "", wholeLink);
    CheckNumberAscent(style, pos);
    int32_t numberWidth = M.NumberFieldWidth(style);
    int32_t digit = M.CharWidth(style, '0');
    std::vector<TElement> els;
    if (wholeLink) {
      for (const TInline &in : title)
        if (in.Kind == TInline::Text) TextElements(els, in.Bytes, StyleFor(role, in.Format, link, true), false);
    } else {
      InlineElements(els, title, role, false);
    }
    if (els.empty()) return;
    AddFinish(els);
    int32_t room = Column() - indent - numberWidth - 2 * digit;
    auto lines = BreakIntoLines(els, {room, room - 12}, false, pos);
    size_t at = Flow.size();
    EmitParagraphLines(lines, AlignLeft, indent, indent + 12, S.BodySize, 0, pos, true);
    Flow[at].SpaceBefore = spaceBefore;
    TFlowLine &titleEnd = Flow.back();
    int32_t extra = titleEnd.Extra;
    titleEnd.Extra = 0;
    titleEnd.OverlapNext = true;
    titleEnd.KeepWithNext = true;
    // The title and its number read as one paragraph.
    if (!titleEnd.Line.Items.empty() && titleEnd.Line.Items.back().Style == PresetControl &&
        titleEnd.Line.Items.back().Code == ControlEnd)
      titleEnd.Line.Items.pop_back();
    TFlowLine number;
    number.Pos = pos;
    number.Line.Items.push_back({static_cast<uint16_t>(AnchorNumber(id)), PresetNumberField});
    number.Line.Width = numberWidth;
    number.Line.Ascent = titleEnd.Line.Ascent;
    number.Line.Descent = titleEnd.Line.Descent;
    number.Line.Alignment = AlignRight;
    number.Extra = extra;
    number.NumberAnchor = AnchorNumber(id);
    number.DigitWidth = digit;
    MarkParagraphEnd(number.Line);
    Emit(std::move(number));
  }

  void TocBlock(const TDocument &doc, size_t from) {
    for (size_t i = from + 1; i < doc.Blocks.size(); ++i) {
      const TBlock &h = doc.Blocks[i];
      if (h.Kind != TBlock::Heading || h.Level > S.TocDepth) continue;
      TocEntry(h, (h.Level - 1) * 18);
    }
    if (!Flow.empty()) Flow.back().KeepWithNext = false;
  }

  void LayOutBlock(const TDocument &d, size_t i, bool &firstInSection) {
    const TBlock &b = d.Blocks[i];
    Doc = &d;
    BlockAt = i;
    if (b.Kind != TBlock::Paragraph) PreviousWasCode = false; // headings, pictures and tables bring their own air
    switch (b.Kind) {
    case TBlock::Paragraph:
      ParagraphBlock(b, firstInSection);
      // Only a plain paragraph after a plain paragraph is indented.
      firstInSection = b.Quote || b.Code || !b.Bullet.empty() || b.Indent > 0;
      break;
    case TBlock::Heading: HeadingBlock(b); firstInSection = true; break;
    case TBlock::Picture: PictureBlock(b); break; // the text around a picture runs on
    case TBlock::Rule: RuleBlock(b); firstInSection = true; break;
    case TBlock::Toc: TocBlock(d, i); break;
    case TBlock::Table: {
      const size_t rows = Flow.size();
      TableBlock(b);
      // Each row of a table reads as a paragraph of its own.
      for (size_t k = rows; k < Flow.size(); ++k) {
        auto &items = Flow[k].Line.Items;
        if (std::any_of(items.begin(), items.end(), [](const TBuiltItem &it) { return StyleKind(it.Style) == skCharacter; }))
          MarkParagraphEnd(Flow[k].Line);
      }
      firstInSection = true;
      break;
    }
    case TBlock::PageBreak:
      if (i + 1 < d.Blocks.size()) {
        TFlowLine mark; // moved onto the next line emitted
        mark.BreakBefore = true;
        mark.Pos = b.Pos;
        Flow.push_back(mark);
      }
      break;
    }
  }

  void TitlePage() {
    auto centred = [&](const std::string &text, const TTextRole &role, int32_t before) {
      if (text.empty()) return;
      std::vector<TElement> els;
      TextElements(els, text, StyleFor(role, 0, ""), false);
      AddFinish(els);
      auto lines = BreakIntoLines(els, {Column()}, false, {S.SettingsFile, 0});
      size_t at = Flow.size();
      EmitParagraphLines(lines, AlignCentre, 0, 0, role.Size, 0, {S.SettingsFile, 0}, true);
      Flow[at].TopSpace = before;
    };
    centred(S.Title, HeadingRole(1), PageRoom() / 4);
    centred(S.Author, BodyRole(), 24);
    centred(S.Publisher, CaptionRole(), 24);
    if (!Flow.empty()) Flow.back().KeepWithNext = false;
  }

};

TLayoutResult TLayout::Run(const TDocument &doc, bool coverPicture) {
  // Headings of the same words get -1, -2, ... (as GitHub numbers them); ids
  // given with {#id} stay as they are and must be unique.
  TDocument d = doc;
  std::set<std::string> taken;
  for (auto &b : d.Blocks)
    if (b.Kind == TBlock::Heading && b.ExplicitId) taken.insert(b.Id);
  for (auto &b : d.Blocks) {
    if (b.Kind != TBlock::Heading || b.ExplicitId) continue;
    std::string base = b.Id;
    for (int n = 1; taken.count(b.Id); ++n) b.Id = base + "-" + std::to_string(n);
    taken.insert(b.Id);
  }

  if (!coverPicture) {
    TitlePage();
    TFlowLine mark; // the text starts on the page after the title page
    mark.BreakBefore = true;
    Flow.push_back(mark);
  }
  bool firstInSection = true;
  for (size_t i = 0; i < d.Blocks.size(); ++i) {
    // A block that cannot be laid out is listed and left out; the blocks
    // after it, their links, anchors and pictures are still checked.
    const size_t flowBefore = Flow.size();
    BlockPos = d.Blocks[i].Pos;
    try {
      LayOutBlock(d, i, firstInSection);
    } catch (const BuildError &e) {
      if (!Problems) throw;
      Problems->Error(e);
      Flow.resize(flowBefore);
    }
  }
  // Page-break markers carry no line: move their break onto what follows.
  std::vector<TFlowLine> flow;
  bool pendingBreak = false;
  for (auto &f : Flow) {
    if (f.Line.Items.empty() && f.BreakBefore && f.Line.Ascent == 0 && f.NumberAnchor < 0 && !f.OverlapNext) {
      pendingBreak = true;
      continue;
    }
    if (pendingBreak) f.BreakBefore = true;
    pendingBreak = false;
    flow.push_back(std::move(f));
  }
  Flow.swap(flow);

  // Every link inside the book names an anchor that exists.
  for (auto &r : LinkRefs)
    if (!AnchorDefined.count(r.Id)) Fault(r.Pos, "link to anchor \"#" + r.Id + "\", which the book does not have");

  std::vector<std::vector<int32_t>> linePages;
  std::vector<TBuiltPage> pages = Paginate(Flow, S, linePages, coverPicture ? 1 : 0);

  TLayoutResult result;
  int32_t offset = 0;
  if (coverPicture) {
    result.Pages.emplace_back(); // the cover page shows only its picture
    offset = 1;
  }
  std::map<std::string, int32_t> anchorPage;
  for (size_t k = 0; k < Flow.size(); ++k)
    for (auto &a : Flow[k].Anchors)
      if (!anchorPage.count(a) && !linePages[k].empty()) anchorPage[a] = linePages[k][0] + offset;
  for (auto &id : AnchorOrder) {
    auto it = anchorPage.find(id);
    result.Anchors.push_back({id, it == anchorPage.end() ? 0 : it->second});
  }
  for (auto &p : pages) result.Pages.push_back(std::move(p));
  // The outline for the reader's contents panel: each heading where it landed.
  for (const TBlock &b : d.Blocks) {
    if (b.Kind != TBlock::Heading) continue;
    auto it = anchorPage.find(b.Id);
    if (it == anchorPage.end()) continue;
    TOutlineEntry e;
    e.Level = std::clamp(b.Level, 1, OutlineMaxLevel);
    e.Page = it->second;
    for (const TInline &in : b.Inlines)
      if (in.Kind == TInline::Text) e.Title += in.Bytes;
    while (!e.Title.empty() && e.Title.back() == ' ') e.Title.pop_back();
    if (!e.Title.empty()) result.Outline.push_back(std::move(e));
  }

  // Number lines: the digits end at the column's edge once the page is known.
  for (size_t k = 0; k < Flow.size(); ++k) {
    if (Flow[k].NumberAnchor < 0 || linePages[k].empty()) continue;
    int32_t page = result.Anchors[Flow[k].NumberAnchor].second;
    int32_t digits = static_cast<int32_t>(std::to_string(page).size());
    TBuiltPage &p = result.Pages[linePages[k][0] + offset];
    for (auto &line : p.Lines)
      if ((line.Items.size() == 1 ||
           (line.Items.size() == 2 && line.Items[1].Style == PresetControl && line.Items[1].Code == ControlEnd)) &&
          line.Items[0].Style == PresetNumberField &&
          line.Items[0].Code == Flow[k].NumberAnchor && line.Alignment == AlignRight)
        line.LeftIndent = (4 - digits) * Flow[k].DigitWidth;
  }
  return result;
}

} // namespace

TLayoutResult LayOutBook(const TDocument &doc, const TBookSettings &settings, TMeasurer &measurer,
                         TPictureSource &pictures, bool coverPicture, TDiagnostics *problems) {
  // Page numbers in running text are digits whose width moves lines and so
  // pages: lay out again with the pages found until nothing changes.
  std::unique_ptr<THyphenator> hyphenator;
  if (!settings.Hyphenation.empty())
    hyphenator = std::make_unique<THyphenator>(settings.Hyphenation, settings.Codepage);
  std::map<std::string, int32_t> known;
  for (int pass = 0;; ++pass) {
    TLayout layout(settings, measurer, pictures, known, hyphenator.get(), problems);
    TLayoutResult result = layout.Run(doc, coverPicture);
    std::map<std::string, int32_t> found;
    for (auto &a : result.Anchors) found[a.first] = a.second;
    if (found == known || !layout.HasTextReferences()) return result;
    if (pass == 8)
      throw BuildError("the page numbers in the text do not settle: each layout moves them again");
    known = found;
  }
}
