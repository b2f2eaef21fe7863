/*
 * Turns one CommonMark text into blocks appended to a TDocument. ParseMarkdown first tests the
 * whole text against the code page, then lets cmark build a node tree and hands it to a TWalker.
 * Blocks goes down through the containers, and paragraphs and headings flatten their nested
 * formatting into a list of runs through Inlines. The order of the walk matters: a directive
 * comment leaves a pending setting behind, and the next block made by NewBlock takes it. The first
 * thing that is not understood ends the parse with a BuildError. Built without cmark,
 * ParseMarkdown does nothing but throw.
 */
#include "build_markdown.h"

#include "build_codepage.h"

#if QUORLIN_HAVE_CMARK
#include <cmark.h>
#endif

#include <cctype>
#include <memory>
#include <vector>

// A separator is only remembered, and written just before the next letter or digit, so a slug
// never starts or ends with "-" or has two in a row. Other bytes, such as punctuation and
// everything outside ASCII, are dropped without leaving a separator: "Chapter 2: The End" gives
// "chapter-2-the-end" and "don't" gives "dont". A text with no usable character gives "section",
// so the result is never empty.
std::string SlugOf(const std::string &text) {
  std::string slug;
  bool dash = false;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !slug.empty()) slug.push_back('-');
      dash = false;
      slug.push_back(static_cast<char>(c));
    } else if (c >= 'A' && c <= 'Z') {
      if (dash && !slug.empty()) slug.push_back('-');
      dash = false;
      slug.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == ' ' || c == '-' || c == '_' || c == '\t') {
      dash = true;
    }
  }
  return slug.empty() ? "section" : slug;
}

bool IsAllowedOutsideLink(const std::string &target) {
  static const char *schemes[] = {"http://", "https://", "mailto:"};
  for (const char *s : schemes) {
    std::string p = s;
    if (target.size() > p.size()) {
      bool same = true;
      for (size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(target[i])) != p[i]) same = false;
      if (!same) continue;
      // The target goes to the system opener as one argument: no quotes or
      // control characters that could split or hide it.
      for (unsigned char c : target)
        if (c <= 32 || c == '"' || c == 127) return false;
      return true;
    }
  }
  return false;
}

#if QUORLIN_HAVE_CMARK

namespace {

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Walks the node tree of one source file. File, Dir and Doc are references to the caller's
// objects, so a walker must not outlive the call that made it. The two pending members are the
// only state carried from one block to the next; indent, quote and text format travel as
// parameters.
struct TWalker {
  const std::string &File;
  const std::string &Dir;
  int Codepage;
  TDocument &Doc;
  // -1 means that no alignment directive is waiting. NewBlock copies the value into the block, so
  // -1 also marks a block without an alignment of its own.
  int PendingAlign = -1;
  bool PendingNoIndent = false;

  // Handed down by value: each nested node changes its own copy, so a format or link ends with the
  // node that set it. Format is a set of bits, and bold inside italic carries both.
  struct TContext {
    uint8_t Format = 0;
    std::string Link;
  };

  [[noreturn]] void Fail(cmark_node *n, const std::string &what) const {
    throw BuildError(File, n ? cmark_node_get_start_line(n) : 0, what);
  }

  // The replacements work on code page bytes and so must come after the conversion; in the UTF-8
  // input a byte of 150 can be part of some other character. A null literal counts as empty text.
  std::string Convert(cmark_node *n, const char *utf8) const {
    std::string s = ToCodePage(utf8 ? utf8 : "", Codepage, File, cmark_node_get_start_line(n));
    // Byte 150 is the reader's invisible marker, so an en dash is stored as
    // a hyphen; tabs become spaces; other control characters are refused.
    for (char &c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u == 150) c = '-';
      else if (u == '\t' || u == '\r' || u == '\n') c = ' ';
      else if (u < 32) Fail(n, "control character " + std::to_string(u) + " in the text");
    }
    return s;
  }

  // Resolves "." and ".." by hand, taking both slashes as separators. With Dir "text/ch1", the url
  // "../img/a.png" pushes text and ch1, drops ch1 and ends as "text/img/a.png". The result has no
  // leading slash and is relative to the book folder.
  std::string PicturePath(cmark_node *n, const std::string &url) const {
    if (url.empty()) Fail(n, "a picture without a file name");
    if (url.find("://") != std::string::npos || url[0] == '/' || url.find(':') != std::string::npos)
      Fail(n, "picture \"" + url + "\" must be a file next to the text, not \"" + url + "\"");
    // Relative to the text's folder, and inside the book folder.
    std::string joined = Dir.empty() ? url : Dir + "/" + url;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
      size_t end = joined.find_first_of("/\\", start);
      std::string part = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == "..") {
        // With nothing left to drop, ".." would climb above the book folder. The test is made at
        // each step, so a path that leaves the folder and comes back in is refused as well.
        if (parts.empty()) Fail(n, "picture \"" + url + "\" lies outside the book folder");
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    std::string path;
    for (auto &p : parts) path += (path.empty() ? "" : "/") + p;
    return path;
  }

  // Neighbouring text of the same format and link becomes one run, so the space of a soft break
  // joins the words on both sides of it. Heading relies on this when it looks for {#id} in the
  // last run alone. A merged run keeps the position of its first piece.
  void AddText(std::vector<TInline> &out, cmark_node *n, const std::string &bytes, const TContext &ctx) {
    if (bytes.empty()) return;
    if (!out.empty() && out.back().Kind == TInline::Text && out.back().Format == ctx.Format &&
        out.back().Link == ctx.Link) {
      out.back().Bytes += bytes;
      return;
    }
    TInline in;
    in.Kind = TInline::Text;
    in.Bytes = bytes;
    in.Format = ctx.Format;
    in.Link = ctx.Link;
    in.Pos = {File, cmark_node_get_start_line(n)};
    out.push_back(std::move(in));
  }

  // Plain text with {{page:id}} markers split out.
  void AddTextWithMarkers(std::vector<TInline> &out, cmark_node *n, const std::string &bytes, const TContext &ctx) {
    size_t pos = 0;
    while (true) {
      size_t open = bytes.find("{{page:", pos);
      if (open == std::string::npos) break;
      size_t close = bytes.find("}}", open);
      if (close == std::string::npos) Fail(n, "\"{{page:\" without its closing \"}}\"");
      AddText(out, n, bytes.substr(pos, open - pos), ctx);
      TInline ref;
      ref.Kind = TInline::PageRef;
      // 7 is the length of "{{page:". In "see {{page:end}}." the marker opens at 4 and closes at
      // 14, so the name is the 3 bytes from 11, and the search goes on at 16 with the final full
      // stop.
      ref.RefId = Trim(bytes.substr(open + 7, close - open - 7));
      if (ref.RefId.empty()) Fail(n, "\"{{page:}}\" names no anchor");
      ref.Link = "#" + ref.RefId;
      ref.Format = ctx.Format;
      ref.Pos = {File, cmark_node_get_start_line(n)};
      out.push_back(ref);
      pos = close + 2;
    }
    AddText(out, n, bytes.substr(pos), ctx);
  }

  // Flattens a tree of inline nodes into out, in reading order. Text in code spans goes straight
  // to AddText, so a {{page:id}} written as code stays as it is, while the same marker in plain
  // text becomes a page reference.
  void Inlines(cmark_node *parent, std::vector<TInline> &out, TContext ctx) {
    for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
        AddTextWithMarkers(out, n, Convert(n, cmark_node_get_literal(n)), ctx);
        break;
      case CMARK_NODE_SOFTBREAK:
        AddText(out, n, " ", ctx);
        break;
      case CMARK_NODE_LINEBREAK: {
        TInline br;
        br.Kind = TInline::LineBreak;
        br.Pos = {File, cmark_node_get_start_line(n)};
        out.push_back(br);
        break;
      }
      case CMARK_NODE_CODE: {
        TContext c = ctx;
        c.Format |= FmtCode;
        AddText(out, n, Convert(n, cmark_node_get_literal(n)), c);
        break;
      }
      case CMARK_NODE_EMPH: {
        TContext c = ctx;
        c.Format |= FmtItalic;
        Inlines(n, out, c);
        break;
      }
      case CMARK_NODE_STRONG: {
        TContext c = ctx;
        c.Format |= FmtBold;
        Inlines(n, out, c);
        break;
      }
      case CMARK_NODE_LINK: {
        std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
        std::string title = cmark_node_get_title(n) ? cmark_node_get_title(n) : "";
        if (url.empty()) Fail(n, "a link without a target");
        if (url[0] != '#' && !IsAllowedOutsideLink(url))
          Fail(n, "link target \"" + url + "\" is neither an anchor (#name) nor a web or mail address");
        if (url[0] == '#' && url.size() == 1) Fail(n, "link \"#\" names no anchor");
        // [](#id "page"): the page number of an anchor.
        if (cmark_node_first_child(n) == nullptr && title == "page" && url[0] == '#') {
          TInline ref;
          ref.Kind = TInline::PageRef;
          ref.RefId = url.substr(1);
          ref.Link = url;
          ref.Format = ctx.Format;
          ref.Pos = {File, cmark_node_get_start_line(n)};
          out.push_back(ref);
          break;
        }
        TContext c = ctx;
        c.Link = Convert(n, url.c_str());
        Inlines(n, out, c);
        break;
      }
      // The children of an image node, its alternative text, are not walked. A title has no effect
      // here; Paragraph uses it when the picture stands alone.
      case CMARK_NODE_IMAGE: {
        TInline pic;
        pic.Kind = TInline::Picture;
        pic.Path = PicturePath(n, cmark_node_get_url(n) ? cmark_node_get_url(n) : "");
        pic.Link = ctx.Link;
        pic.Pos = {File, cmark_node_get_start_line(n)};
        out.push_back(pic);
        break;
      }
      case CMARK_NODE_HTML_INLINE: {
        std::string html = Trim(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "");
        // <a id="name"></a> (or name="...") marks an anchor; </a> and
        // comments are dropped; other HTML has no meaning in a book.
        if (html.rfind("<a ", 0) == 0) {
          size_t at = html.find("id=\"");
          size_t len = 4;
          // len is the length of the attribute name with its equals sign and opening quote, 4 for
          // id and 6 for name, so at + len is where the value starts. In <a id="map"> that is 3 +
          // 4 = 7.
          if (at == std::string::npos) at = html.find("name=\""), len = 6;
          if (at == std::string::npos) Fail(n, "\"" + html + "\": only <a id=\"name\"> anchors are understood");
          size_t end = html.find('"', at + len);
          if (end == std::string::npos) Fail(n, "\"" + html + "\" is not closed");
          TInline a;
          a.Kind = TInline::Anchor;
          a.RefId = html.substr(at + len, end - at - len);
          if (a.RefId.empty()) Fail(n, "an anchor without a name");
          a.Pos = {File, cmark_node_get_start_line(n)};
          out.push_back(a);
        } else if (html == "</a>" || html.rfind("<!--", 0) == 0) {
        } else if (html == "<br>" || html == "<br/>" || html == "<br />") {
          TInline br;
          br.Kind = TInline::LineBreak;
          br.Pos = {File, cmark_node_get_start_line(n)};
          out.push_back(br);
        } else {
          Fail(n, "HTML \"" + html + "\" is not understood in a book");
        }
        break;
      }
      // A node type without a case of its own adds no format, but its children are still walked,
      // so their text is kept.
      default:
        Inlines(n, out, ctx);
        break;
      }
    }
  }

  // Takes the pending settings and resets them, so a directive acts on exactly one block: the next
  // one made, whatever its kind. A page break or rule that comes between a directive and its
  // paragraph uses the directive up.
  TBlock NewBlock(cmark_node *n, TBlock::TKind kind) {
    TBlock b;
    b.Kind = kind;
    b.Pos = {File, cmark_node_get_start_line(n)};
    b.Align = PendingAlign;
    b.NoIndent = PendingNoIndent;
    PendingAlign = -1;
    PendingNoIndent = false;
    return b;
  }

  // What the containers around a block add up to. Passed by value, so leaving a quote or list
  // restores the outer indent by itself; a quote inside a list item has 22 + 24 = 46.
  struct TListState {
    int32_t Indent = 0;
    bool Quote = false;
  };

  // Names are matched exactly, in lower case. Alignments overwrite each other, so the last one
  // before a block counts, while noindent is kept separately and can be combined with an
  // alignment.
  void Directive(cmark_node *n, const std::string &comment) {
    std::string d = Trim(comment);
    if (d == "pagebreak" || d == "newpage") Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
    else if (d == "center" || d == "centre") PendingAlign = AlignCentre;
    else if (d == "right") PendingAlign = AlignRight;
    else if (d == "left") PendingAlign = AlignLeft;
    else if (d == "justify") PendingAlign = AlignJustify;
    else if (d == "noindent") PendingNoIndent = true;
    else if (d == "toc") Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
    // Any other comment is a comment.
  }

  void Blocks(cmark_node *parent, TListState state) {
    for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH: Paragraph(n, state); break;
      case CMARK_NODE_HEADING: Heading(n); break;
      case CMARK_NODE_THEMATIC_BREAK: Doc.Blocks.push_back(NewBlock(n, TBlock::Rule)); break;
      case CMARK_NODE_BLOCK_QUOTE: {
        TListState s = state;
        s.Indent += 24;
        s.Quote = true;
        Blocks(n, s);
        break;
      }
      case CMARK_NODE_LIST: List(n, state); break;
      case CMARK_NODE_CODE_BLOCK: {
        int line = cmark_node_get_start_line(n);
        // One stored line per source line, as it stands.
        std::string raw = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
        size_t pos = 0;
        // A newline at the very end starts no further line, but an empty line in between is kept:
        // "a", an empty line and "b" give three blocks.
        while (pos < raw.size()) {
          size_t nl = raw.find('\n', pos);
          std::string l = raw.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
          // Only the first line's block receives pending settings, as NewBlock then clears them.
          // The alignment is overwritten below in any case, since code is set to the left.
          TBlock b = NewBlock(n, TBlock::Paragraph);
          b.Code = true;
          b.Align = AlignLeft;
          b.Indent = state.Indent + 12;
          b.Pos.Line = ++line;
          std::string bytes = ToCodePage(l, Codepage, File, b.Pos.Line);
          for (char &c : bytes) {
            if (c == '\t') c = ' ';
            if (static_cast<unsigned char>(c) == 150) c = '-';
          }
          TInline in;
          in.Bytes = bytes.empty() ? " " : bytes;
          in.Format = FmtCode;
          in.Pos = b.Pos;
          b.Inlines.push_back(in);
          Doc.Blocks.push_back(std::move(b));
          if (nl == std::string::npos) break;
          pos = nl + 1;
        }
        break;
      }
      case CMARK_NODE_HTML_BLOCK: {
        std::string html = Trim(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "");
        // One HTML block can hold several comments in a row, and each is run as a directive in
        // turn. Whatever is left after them, including a comment that is never closed, ends in the
        // error below.
        while (html.rfind("<!--", 0) == 0) {
          size_t end = html.find("-->");
          if (end == std::string::npos) break;
          Directive(n, html.substr(4, end - 4));
          html = Trim(html.substr(end + 3));
        }
        if (!html.empty()) Fail(n, "HTML \"" + html.substr(0, 40) + "\" is not understood in a book");
        break;
      }
      default: Blocks(n, state); break;
      }
    }
  }

  void List(cmark_node *list, TListState state) {
    bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    int number = cmark_node_get_list_start(list);
    for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
      TListState s = state;
      s.Indent += 22;
      // Blocks appends straight to the document, so the item's own blocks are those from this
      // index to the end once the call returns.
      size_t first = Doc.Blocks.size();
      Blocks(item, s);
      // The marker stands before the item's first line, in the indent.
      for (size_t i = first; i < Doc.Blocks.size(); ++i) {
        if (Doc.Blocks[i].Kind != TBlock::Paragraph) continue;
        Doc.Blocks[i].Bullet = ordered ? std::to_string(number) + "." : std::string(1, static_cast<char>(0x95));
        break;
      }
      for (size_t i = first; i < Doc.Blocks.size(); ++i) Doc.Blocks[i].NoIndent = true;
    }
  }

  // The special forms are tried first and count only when they are the paragraph's single child;
  // the same words within a sentence stay text. A lone picture becomes a block of its own only at
  // indent 0. In a list or quote it goes through Inlines and so keeps the indent.
  void Paragraph(cmark_node *n, const TListState &state) {
    // A paragraph of its own directive text.
    cmark_node *only = cmark_node_first_child(n);
    if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_TEXT) {
      std::string t = Trim(cmark_node_get_literal(only));
      if (t == "\\newpage" || t == "\\pagebreak") {
        Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
        return;
      }
      if (t == "{{toc}}") {
        Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
        return;
      }
    }
    // A picture alone in its paragraph stands on a line of its own, with its
    // title (if any) as the caption below it.
    if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_IMAGE && state.Indent == 0) {
      TBlock b = NewBlock(n, TBlock::Picture);
      b.Path = PicturePath(only, cmark_node_get_url(only) ? cmark_node_get_url(only) : "");
      const char *title = cmark_node_get_title(only);
      // cmark gives an empty string for an image without a title, so the first character is tested
      // as well as the pointer.
      if (title && *title) {
        TInline cap;
        cap.Bytes = Convert(only, title);
        cap.Format = FmtItalic;
        cap.Pos = b.Pos;
        b.Inlines.push_back(cap);
      }
      Doc.Blocks.push_back(std::move(b));
      return;
    }
    TBlock b = NewBlock(n, TBlock::Paragraph);
    b.Indent = state.Indent;
    b.Quote = state.Quote;
    Inlines(n, b.Inlines, {});
    if (b.Inlines.empty()) return;
    Doc.Blocks.push_back(std::move(b));
  }

  // Levels 4 to 6 are stored as 3. The anchor name comes from a trailing {#id} or else from the
  // heading's text, so Id is never empty when the block is stored.
  void Heading(cmark_node *n) {
    TBlock b = NewBlock(n, TBlock::Heading);
    b.Level = cmark_node_get_heading_level(n);
    if (b.Level > 3) b.Level = 3;
    Inlines(n, b.Inlines, {});
    // A trailing {#id} names the heading's anchor.
    if (!b.Inlines.empty() && b.Inlines.back().Kind == TInline::Text) {
      std::string &t = b.Inlines.back().Bytes;
      size_t end = t.find_last_not_of(' ');
      if (end != std::string::npos && t[end] == '}') {
        size_t open = t.rfind("{#");
        if (open != std::string::npos) {
          // In "The End {#end}" the brace opens at 8 and closes at 13, so the name is the 3 bytes
          // from 10. The text is cut only after the check, because the message quotes the marker
          // from it.
          b.Id = t.substr(open + 2, end - open - 2);
          b.ExplicitId = true;
          if (b.Id.empty() || b.Id.find_first_of(" {}") != std::string::npos)
            Fail(n, "\"" + t.substr(open) + "\" is not an anchor name");
          t = t.substr(0, open);
          while (!t.empty() && t.back() == ' ') t.pop_back();
          // A heading that ended in nothing but the marker would otherwise keep an empty run.
          if (t.empty()) b.Inlines.pop_back();
        }
      }
    }
    if (b.Id.empty()) {
      std::string plain;
      for (auto &in : b.Inlines)
        if (in.Kind == TInline::Text) plain += in.Bytes;
      b.Id = SlugOf(plain);
    }
    Doc.Blocks.push_back(std::move(b));
  }
};

} // namespace

void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc) {
  // Every character must exist in the code page: checked on the whole file
  // first so that the message names the exact line.
  ToCodePage(text, codepage, file, 1);
  // The walker reports problems by throwing, so the tree is held by an owner that frees it on that
  // way out too. The smart option makes an en dash of "--", which Convert turns into a single
  // hyphen where the code page has it at byte 150.
  std::unique_ptr<cmark_node, void (*)(cmark_node *)> root(
      cmark_parse_document(text.data(), text.size(), CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8), cmark_node_free);
  if (!root) throw BuildError(file, 0, "cannot be parsed");
  // Each file gets a new walker, so a directive at the end of one file does not reach the first
  // block of the next.
  TWalker w{file, dir, codepage, doc};
  w.Blocks(root.get(), {});
}

#else

void ParseMarkdown(const std::string &, const std::string &file, const std::string &, int, TDocument &) {
  throw BuildError(file, 0, "Markdown sources are not supported in this build of the tool");
}

#endif
