// Markdown's block structure: the walk over the blocks, paragraphs,
// headings and their anchors, quotations and alerts, lists, code, HTML
// blocks and the comment directives.
#include "authoring/sources/build_markdown_internal.h"

#if QUORLIN_HAVE_CMARK

#include "authoring/common/build_codepage.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/build_mdtext.h"

#include "base/codepages.h"
#include "base/text.h"

#include <cmark-gfm-core-extensions.h>

#include <cctype>
#include <cstring>

namespace mdwalk {

// Walks the block nodes of a parsed Markdown tree and appends the result to Doc.Blocks in source
// order. Blocks picks a method by node type; quotations and lists call it again with a larger
// indent and a depth one higher, and TooDeep ends that recursion beyond the limit. Alignment and
// indent directives only set PendingAlign or PendingNoIndent, which the next call of NewBlock
// takes over and resets, so the order of those calls decides which block a directive reaches.
// Alert markers, heading ids and definition marks are cut out of the tree itself, which has to
// happen before the children are read.
bool TWalker::TooDeep(cmark_node *n, int depth) {
  if (depth <= MaxMarkdownDepth) return false;
  if (!DepthReported)
    Error(n, "quotations, lists or emphasis nested deeper than " + std::to_string(MaxMarkdownDepth) +
                 " levels; the deeper text is left out");
  DepthReported = true;
  return true;
}

// Takes over the pending directives and clears them, so each reaches just the next block made,
// whatever its kind: after "center", a heading or page break uses it up and the paragraph behind
// it has the default. A block that is made and then dropped as empty uses it up too.
TBlock TWalker::NewBlock(cmark_node *n, TBlock::TKind kind) {
  TBlock b;
  b.Kind = kind;
  b.Pos = Pos(n);
  b.Align = PendingAlign;
  b.NoIndent = PendingNoIndent;
  PendingAlign = -1;
  PendingNoIndent = false;
  return b;
}

// An HTML comment: a directive, a slip of one, or a comment.
void TWalker::CheckComment(cmark_node *n, const std::string &comment, bool inLine) {
  // Compared trimmed and in lower case, so "<!-- Center -->" is looked up as "center".
  std::string d = AsciiLower(TrimBlanks(comment, mdtext::kLineBlanks));
  for (const std::string &k : mdtext::CommentDirectives()) {
    if (d != k) continue;
    // Within a paragraph the block has already been made by NewBlock, so a pending setting would
    // land on the block after it: hence an error instead of a call to Directive.
    if (inLine) Error(n, "directive <!-- " + d + " --> must stand on a line of its own");
    else Directive(n, d);
    return;
  }
  // Only a comment that passes as a single word is tested for a slip; longer remarks stay silent.
  if (mdtext::IsWord(d)) {
    std::string meant = mdtext::NearMiss(d, mdtext::CommentDirectives());
    if (!meant.empty())
      Error(n, "unknown directive <!-- " + TrimBlanks(comment, mdtext::kLineBlanks) + " -->; did you mean <!-- " + meant + " -->?");
  }
  // Any other comment is a comment.
}

// d comes trimmed and in lower case, already matched against the list. A page break or contents
// list becomes a block at once; the others wait for the next block. Of two alignments the later
// wins, while "noindent" combines with either.
void TWalker::Directive(cmark_node *n, const std::string &d) {
  if (d == "pagebreak" || d == "newpage") Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
  else if (d == "center" || d == "centre") PendingAlign = AlignCentre;
  else if (d == "right") PendingAlign = AlignRight;
  else if (d == "left") PendingAlign = AlignLeft;
  else if (d == "justify") PendingAlign = AlignJustify;
  else if (d == "noindent") PendingNoIndent = true;
  else if (d == "toc") Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
}

void TWalker::HtmlBlock(cmark_node *n, const TListState &state) {
  std::string html = TrimBlanks(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "", mdtext::kLineBlanks);
  // One HTML block may hold several comments in a row: each is checked and cut off the front, so
  // "<!-- center --><!-- noindent -->" sets both before the next block. The loop ends at the first
  // thing that is no comment, or at one without its "-->".
  while (html.rfind("<!--", 0) == 0) {
    size_t end = html.find("-->");
    if (end == std::string::npos) break;
    CheckComment(n, html.substr(4, end - 4), false);
    html = TrimBlanks(html.substr(end + 3), mdtext::kLineBlanks);
  }
  if (html.empty()) return;
  std::string tag = mdtext::TagName(html);
  std::string text = mdtext::HtmlText(html);
  std::string what = "HTML block <" + (tag.empty() ? std::string("?") : tag) + "> is not rendered";
  if (html.find("<img") != std::string::npos) what += " (its pictures are not shown)";
  if (text.empty()) {
    Warn(n, what + " and has no text: it is left out");
    return;
  }
  Warn(n, what + ": only its text is shown");
  TBlock b = NewBlock(n, TBlock::Paragraph);
  b.Indent = state.Indent;
  b.Quote = state.Quote;
  TContext ctx;
  // Goes through AddText and not AddTextWithMarkers, so a {{...}} inside HTML is not read as a
  // directive.
  AddText(b.Inlines, n, Convert(n, text.c_str()), ctx);
  if (!b.Inlines.empty()) Doc.Blocks.push_back(std::move(b));
}

void TWalker::CodeBlock(cmark_node *n, const TListState &state) {
  if (mdtext::IsMathFence(cmark_node_get_fence_info(n)))
    Warn(n, "math is not typeset: the formula is shown as code");
  // Counted over the whole document, not per file. Every line of the block below becomes a
  // paragraph block of its own, and this shared number is what ties them together.
  const int number = ++Doc.CodeBlocks;
  const bool fit = mdtext::IsFitFence(cmark_node_get_fence_info(n));
  int line = Line(n);
  // One stored line per source line, as it stands.
  std::string raw = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
  int fenceLength = 0, fenceOffset = 0;
  char fenceChar = 0;
  bool fenced = cmark_node_get_fenced(n, &fenceLength, &fenceOffset, &fenceChar) != 0;
  if (!fenced) --line;
  size_t pos = 0;
  // A final newline ends the loop without an extra empty line: "a\nb\n" gives two blocks. An empty
  // code block gives none, though it has used up a number.
  while (pos < raw.size()) {
    size_t nl = raw.find('\n', pos);
    std::string l = raw.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    TBlock b = NewBlock(n, TBlock::Paragraph);
    b.Code = true;
    b.CodeBlock = number;
    b.CodeFit = fit;
    // Replaces whatever NewBlock took from a pending directive: code is set left even after
    // "center".
    b.Align = AlignLeft;
    b.Indent = state.Indent + 12;
    b.Pos.Line = ++line;
    std::string bytes = Convert(n, l.c_str());
    TInline in;
    // An empty source line is kept as one space, so its block still has text.
    in.Bytes = bytes.empty() ? " " : bytes;
    in.Format = FmtCode;
    in.Pos = b.Pos;
    b.Inlines.push_back(in);
    Doc.Blocks.push_back(std::move(b));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

// GitHub's alerts: a quotation that starts with "[!TIP]" and the like.
std::string TWalker::AlertOf(cmark_node *quote) {
  cmark_node *para = cmark_node_first_child(quote);
  if (!para || cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return "";
  cmark_node *first = cmark_node_first_child(para);
  std::string lead;
  cmark_node *n = first;
  // The parser may split "[!TIP]" into several text nodes, so the leading ones are joined up to
  // the first node of another type. Text on the marker's own line is joined too and makes the test
  // for the closing "]" fail: "[!TIP] Read this" stays an ordinary quotation.
  for (; n && cmark_node_get_type(n) == CMARK_NODE_TEXT; n = cmark_node_next(n))
    lead += cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
  lead = TrimBlanks(lead, mdtext::kLineBlanks);
  static const char *kinds[] = {"note", "tip", "important", "warning", "caution"};
  if (lead.size() < 4 || lead.rfind("[!", 0) != 0 || lead.back() != ']') return "";
  std::string kind = AsciiLower(lead.substr(2, lead.size() - 3));
  for (const char *k : kinds)
    if (kind == k) {
      // The marker's text nodes and the break after them leave the tree.
      cmark_node *stop = n;
      // The break goes with the marker; left in the tree it would put a space before the alert's
      // first word.
      if (stop && (cmark_node_get_type(stop) == CMARK_NODE_SOFTBREAK || cmark_node_get_type(stop) == CMARK_NODE_LINEBREAK))
        stop = cmark_node_next(stop);
      // The next node is fetched before the current one is freed, since a freed node can't be
      // asked for it. With no stop node the whole paragraph is emptied, which Quote deals with.
      for (cmark_node *k2 = first; k2 && k2 != stop;) {
        cmark_node *next = cmark_node_next(k2);
        cmark_node_free(k2);
        k2 = next;
      }
      std::string word = kind;
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
      return word;
    }
  return "";
}

void TWalker::Quote(cmark_node *n, const TListState &state, int depth) {
  TListState s = state;
  // Added to the surrounding indent, so a quotation within a quotation stands at 48.
  s.Indent += 24;
  s.Quote = true;
  int line = Line(n);
  // Has to run before Blocks, as it removes the marker that would otherwise be set as text.
  std::string alert = AlertOf(n);
  if (!alert.empty()) {
    std::string mark = alert;
    for (char &c : mark) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    P.Warning(File, line, "alert [!" + mark + "] is not rendered as such: it is set as a quotation headed \"" + alert + "\"");
    // This heading line is the first block made, so a directive before the alert applies to it and
    // not to the alert's text.
    TBlock head = NewBlock(n, TBlock::Paragraph);
    head.Indent = s.Indent;
    head.Quote = true;
    head.Pos.Line = line;
    TContext bold;
    bold.Format = FmtBold;
    AddText(head.Inlines, n, alert, bold);
    Doc.Blocks.push_back(std::move(head));
    // An alert whose text followed on the same paragraph keeps it.
    cmark_node *para = cmark_node_first_child(n);
    if (para && !cmark_node_first_child(para)) cmark_node_free(para);
  }
  Blocks(n, s, depth + 1);
}

// The state is a copy, so indent and quotation flag hold for this subtree only. Headings and rules
// are not given it: they carry no indent from a list or quotation around them.
void TWalker::Blocks(cmark_node *parent, TListState state, int depth) {
  if (TooDeep(parent, depth)) return;
  for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH: Paragraph(n, state, depth); break;
    case CMARK_NODE_HEADING: Heading(n, depth); break;
    case CMARK_NODE_THEMATIC_BREAK: Doc.Blocks.push_back(NewBlock(n, TBlock::Rule)); break;
    case CMARK_NODE_BLOCK_QUOTE: Quote(n, state, depth); break;
    case CMARK_NODE_LIST: List(n, state, depth); break;
    case CMARK_NODE_CODE_BLOCK: CodeBlock(n, state); break;
    case CMARK_NODE_HTML_BLOCK: HtmlBlock(n, state); break;
    case CMARK_NODE_FOOTNOTE_DEFINITION: break; // FootnoteDefinitions
    default:
      // Extensions register their node types at run time, so these are no constants for the switch
      // and are told apart by name.
      if (TypeName(n) == "table") {
        Table(n, state, depth);
      } else {
        Warn(n, "Markdown \"" + TypeName(n) + "\" is not rendered: only its text is kept");
        Blocks(n, state, depth + 1);
      }
      break;
    }
  }
}

void TWalker::List(cmark_node *list, TListState state, int depth) {
  bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  // Only the first number is read from the source; items then count up by one, so a list written
  // 3, 3, 7 is shown as 3, 4, 5.
  int number = cmark_node_get_list_start(list);
  for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
    TListState s = state;
    s.Indent += 22;
    // An index and not a pointer, because the vector may move its blocks as the item's own are
    // appended.
    size_t first = Doc.Blocks.size();
    Blocks(item, s, depth + 1);
    // 0x95 is the bullet in the Windows code pages, written directly as the marker doesn't pass
    // through Convert.
    std::string marker = ordered ? std::to_string(number) + "." : std::string(1, static_cast<char>(0x95));
    if (TypeName(item) == "tasklist") {
      // Boxes of characters both code pages have: "[ ]" and "[x]" with
      // no-break spaces, so that they keep their width.
      bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
      marker = checked ? "[x]" : "[\xA0\xA0]";
    }
    // The marker stands before the item's first line, in the indent.
    for (size_t i = first; i < Doc.Blocks.size(); ++i) {
      // Headings, pictures and rules are passed over. Lines of code are of kind Paragraph as well,
      // so an item that opens with code gets its marker on the first of them.
      if (Doc.Blocks[i].Kind != TBlock::Paragraph) continue;
      Doc.Blocks[i].Bullet = marker;
      break;
    }
    for (size_t i = first; i < Doc.Blocks.size(); ++i) Doc.Blocks[i].NoIndent = true;
  }
}

void TWalker::Paragraph(cmark_node *n, const TListState &state, int depth) {
  // A paragraph of its own directive text.
  cmark_node *only = cmark_node_first_child(n);
  // Despite its name, this is just the first child; where it must stand alone, the missing sibling
  // is tested as well.
  if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_TEXT) {
    std::string t = TrimBlanks(cmark_node_get_literal(only), mdtext::kLineBlanks);
    // The length test keeps "{{}}" out. For "{{ TOC }}" the four brace characters are taken off,
    // then the blanks, leaving "toc".
    std::string inner = t.size() > 4 && t.rfind("{{", 0) == 0 && t.compare(t.size() - 2, 2, "}}") == 0
                            ? AsciiLower(TrimBlanks(t.substr(2, t.size() - 4), mdtext::kLineBlanks))
                            : std::string();
    if (t == "\\newpage" || t == "\\pagebreak") {
      Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
      return;
    }
    if (inner == "toc") {
      // Must be caught here: AddTextWithMarkers reports the same text as an error.
      Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
      return;
    }
    if (t.rfind("\\", 0) == 0 && mdtext::IsWord(t.substr(1))) {
      std::string meant = mdtext::NearMiss(AsciiLower(t.substr(1)), {"newpage", "pagebreak"});
      // No return after the error: the text is still set as a paragraph, so that further faults in
      // the file are found.
      if (!meant.empty()) Error(n, "unknown directive \"" + t + "\"; did you mean \"\\" + meant + "\"?");
    }
  }
  // A picture alone in its paragraph stands on a line of its own, with its
  // title (if any) as the caption below it.
  if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_IMAGE && state.Indent == 0 &&
      !IsWebAddress(cmark_node_get_url(only) ? cmark_node_get_url(only) : "")) {
    TBlock b = NewBlock(n, TBlock::Picture);
    b.Path = PicturePath(only, cmark_node_get_url(only) ? cmark_node_get_url(only) : "");
    // PicturePath has already listed the error when it returns an empty path.
    if (b.Path.empty()) return;
    const char *title = cmark_node_get_title(only);
    if (title && *title) {
      TInline cap;
      // Plain: the caption's style is italic already (italic on italic
      // would be set upright).
      cap.Bytes = Convert(only, title);
      cap.Pos = b.Pos;
      b.Inlines.push_back(cap);
    }
    Doc.Blocks.push_back(std::move(b));
    return;
  }
  TBlock b = NewBlock(n, TBlock::Paragraph);
  b.Indent = state.Indent;
  b.Quote = state.Quote;
  // ": text" after a term's paragraph: a definition list.
  if (only && cmark_node_get_type(only) == CMARK_NODE_TEXT && cmark_node_get_literal(only) &&
      std::strncmp(cmark_node_get_literal(only), ": ", 2) == 0) {
    Warn(only, "definition lists are not supported: the definition is set as a paragraph of its own");
    // Cut from the node itself, so that Inlines below reads only the definition.
    cmark_node_set_literal(only, cmark_node_get_literal(only) + 2);
  }
  Inlines(n, b.Inlines, {}, depth + 1);
  // A paragraph may hold nothing that shows, such as a lone inline comment; it leaves no block.
  if (b.Inlines.empty()) return;
  Doc.Blocks.push_back(std::move(b));
}

// A trailing "{#id}" of a heading's last text (not an escaped "\\{#id}"):
// the id, taken out of the text.
std::string TWalker::TakeExplicitId(cmark_node *heading, bool *found) {
  *found = false;
  cmark_node *last = cmark_node_last_child(heading);
  if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT || !cmark_node_get_literal(last)) return "";
  std::string t = cmark_node_get_literal(last);
  // For "Setup {#inst}" the brace opens at 6 and closes at 12, so the id is the four characters
  // from 8, "inst", and "Setup" stays. Blanks after the brace are allowed, but the whole mark must
  // lie within the last text node.
  size_t end = t.find_last_not_of(' ');
  if (end == std::string::npos || t[end] != '}') return "";
  size_t open = t.rfind("{#");
  if (open == std::string::npos) return "";
  *found = true;
  std::string id = t.substr(open + 2, end - open - 2);
  t = t.substr(0, open);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) cmark_node_free(last);
  else cmark_node_set_literal(last, t.c_str());
  return id;
}

void TWalker::Heading(cmark_node *n, int depth) {
  TBlock b = NewBlock(n, TBlock::Heading);
  b.Level = cmark_node_get_heading_level(n);
  // Levels 4 to 6 are set as level 3.
  if (b.Level > 3) b.Level = 3;
  bool explicitId = false;
  // Before Inlines, or the id would appear in the heading's text.
  std::string id = TakeExplicitId(n, &explicitId);
  if (explicitId) {
    b.Id = mdtext::UnmarkEscapeBytes(Convert(n, id.c_str()));
    b.ExplicitId = true;
    if (b.Id.empty() || b.Id.find_first_of(" {}") != std::string::npos)
      Error(n, "\"{#" + b.Id + "}\" is not an anchor name");
  }
  Inlines(n, b.Inlines, {}, depth + 1);
  // A faulty id was reported above; the heading still gets a generated anchor, like one without an
  // id.
  if (b.Id.empty() || b.Id.find_first_of(" {}") != std::string::npos) {
    std::string plain;
    // The anchor is made from the plain source, since typographic punctuation would change it: "a
    // -- b" gives "a----b", but with an en dash, which ConvertPiece stores as one hyphen, it would
    // give "a---b".
    auto source = HeadingSource.find(cmark_node_get_start_line(n));
    if (source != HeadingSource.end()) {
      plain = Convert(n, source->second.c_str());
    } else {
      for (auto &in : b.Inlines)
        if (in.Kind == TInline::Text) plain += in.Bytes;
    }
    b.Id = SlugOf(plain, Codepage);
    b.ExplicitId = false;
  }
  Doc.Blocks.push_back(std::move(b));
}

} // namespace mdwalk

#endif
