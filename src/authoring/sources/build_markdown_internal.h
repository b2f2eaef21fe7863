// The walker over cmark-gfm's tree, shared by the files that make up the
// Markdown reader; private to this folder.
#pragma once

#if QUORLIN_HAVE_CMARK

#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_document.h"

#include <cmark-gfm.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mdwalk {

struct TWalker {
  TWalker(const std::string &file, const std::string &dir, int codepage, TDocument &doc, TDiagnostics &p)
      : File(file), Dir(dir), Codepage(codepage), Doc(doc), P(p), NoteBase(doc.NoteCount) {}
  const std::string &File;
  const std::string &Dir;
  int Codepage;
  TDocument &Doc;
  TDiagnostics &P;
  int NoteBase; // book-wide number of this file's first footnote, less one
  int PendingAlign = -1;
  bool PendingNoIndent = false;
  int LastLine = 1;
  bool DepthReported = false;
  std::set<int> NoteRefs; // notes whose first reference carries the anchor
  std::map<int, std::string> HeadingSource; // by first line: the text without typographic punctuation

  struct TContext {
    uint8_t Format = 0;
    std::string Link;
  };

  struct TListState {
    int32_t Indent = 0;
    bool Quote = false;
  };

  // Nodes made by extensions (autolinks, soft breaks) carry no line of their
  // own: they get the line of the node before them.
  int Line(cmark_node *n) {
    int l = n ? cmark_node_get_start_line(n) : 0;
    if (l > 0) LastLine = l;
    return LastLine;
  }
  TSourcePos Pos(cmark_node *n) { return {File, Line(n)}; }
  void Error(cmark_node *n, const std::string &what) { P.Error(File, Line(n), what); }
  void Warn(cmark_node *n, const std::string &what) { P.Warning(File, Line(n), what); }

  bool TooDeep(cmark_node *n, int depth);

  static std::string TypeName(cmark_node *n) {
    const char *t = cmark_node_get_type_string(n);
    return t ? t : "";
  }

  // Inline text, emphasis and directives in the text (build_mdinline.cpp).
  // Text in the code page. Characters it lacks were listed by the check of
  // the whole file; here they become "?" so that the rest is still checked.
  // Escaped characters (mdtext::MarkEscapes) become the bytes
  // mdtext::EscapeByte gives, for AddTextWithMarkers to read past.
  std::string Convert(cmark_node *n, const char *utf8);
  std::string ConvertPiece(cmark_node *n, const std::string &in);
  void AddText(std::vector<TInline> &out, cmark_node *n, const std::string &bytes, const TContext &ctx);
  void AddAnchor(std::vector<TInline> &out, cmark_node *n, const std::string &id);
  void AddLineBreak(std::vector<TInline> &out, cmark_node *n);
  // Plain text with {{...}} directives split out.
  // Escaped characters arrive as control bytes (mdtext::EscapeByte): the
  // readings below never see them, and they leave as themselves.
  void AddTextWithMarkers(std::vector<TInline> &out, cmark_node *n, const std::string &marked, const TContext &ctx);
  // Text of the inline children, for alt texts and link tests.
  static std::string PlainOf(cmark_node *parent);
  void InlineHtml(cmark_node *n, std::vector<TInline> &out);
  void Inlines(cmark_node *parent, std::vector<TInline> &out, TContext ctx, int depth);

  // Links, footnotes and pictures (build_mdlinks.cpp).
  void FootnoteReference(std::vector<TInline> &out, cmark_node *n, const TContext &ctx);
  void Link(cmark_node *n, std::vector<TInline> &out, const TContext &ctx, int depth);
  // The path inside the book folder of a link to a Markdown file ("b.md",
  // "../part2/c.md#x"), relative to this text's folder; empty for any other
  // target.
  std::string BookFileOf(const std::string &url) const;
  // cmark gathers the footnotes that are referred to at the end of the
  // document, in the order of their first reference.
  void FootnoteDefinitions(cmark_node *root, const std::string &text);
  static bool IsWebAddress(const std::string &url);
  // A picture's path inside the book folder; "" after an error.
  std::string PicturePath(cmark_node *n, const std::string &url);
  void Picture(cmark_node *n, std::vector<TInline> &out, const TContext &ctx);

  // The blocks: paragraphs, headings, quotations, lists, code, HTML and
  // directives (build_mdblocks.cpp).
  TBlock NewBlock(cmark_node *n, TBlock::TKind kind);
  // An HTML comment: a directive, a slip of one, or a comment.
  void CheckComment(cmark_node *n, const std::string &comment, bool inLine);
  void Directive(cmark_node *n, const std::string &d);
  void HtmlBlock(cmark_node *n, const TListState &state);
  void CodeBlock(cmark_node *n, const TListState &state);
  // GitHub's alerts: a quotation that starts with "[!TIP]" and the like.
  std::string AlertOf(cmark_node *quote);
  void Quote(cmark_node *n, const TListState &state, int depth);
  void Blocks(cmark_node *parent, TListState state, int depth);
  void List(cmark_node *list, TListState state, int depth);
  void Paragraph(cmark_node *n, const TListState &state, int depth);
  // A trailing "{#id}" of a heading's last text (not an escaped "\\{#id}"):
  // the id, taken out of the text.
  static std::string TakeExplicitId(cmark_node *heading, bool *found);
  void Heading(cmark_node *n, int depth);

  // Tables (build_mdtables.cpp).
  void Table(cmark_node *table, const TListState &state, int depth);
};

// A table wider than any page is refused before the Markdown library reads
// it: a few megabytes of "|x" make it millions of nodes and gigabytes. The
// table (its header, delimiter row and the rows after them up to a line
// without "|") is blanked, the line count kept, and the build goes on
// without it.
std::string WithoutWideTables(const std::string &text, const std::string &file, TDiagnostics &problems);

} // namespace mdwalk

#endif
