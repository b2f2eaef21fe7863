// Markdown's inline text: the code page, emphasis, breaks, inline HTML and
// the {{...}} directives inside a paragraph's text.
#include "authoring/sources/build_markdown_internal.h"

#if QUORLIN_HAVE_CMARK

#include "authoring/common/build_codepage.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/build_mdtext.h"

#include "base/codepages.h"
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace mdwalk {

// Text in the code page. Characters it lacks were listed by the check of
// the whole file; here they become "?" so that the rest is still checked.
// Escaped characters (mdtext::MarkEscapes) become the bytes
// mdtext::EscapeByte gives, for AddTextWithMarkers to read past.
std::string TWalker::Convert(cmark_node *n, const char *utf8) {
  std::string in = utf8 ? utf8 : "";
  // Without this byte pair there is no escape mark to look for, and the text is converted in one
  // go.
  if (in.find("\xE2\xB8") == std::string::npos) return ConvertPiece(n, in);
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    size_t len = 0;
    char b = mdtext::EscapeByte(in, i, &len);
    if (!b) continue;
    out += ConvertPiece(n, in.substr(from, i - from));
    // Added past ConvertPiece, which would report a control byte as an error.
    out.push_back(b);
    // The loop adds the last step itself: a mark of three bytes at 5 moves i to 7, and both the
    // next piece and the search go on at 8.
    i += len - 1;
    from = i + 1;
  }
  return out + ConvertPiece(n, in.substr(from));
}

std::string TWalker::ConvertPiece(cmark_node *n, const std::string &in) {
  if (in.empty()) return in;
  std::string s;
  try {
    // The whole piece is tried first. Only when it holds something the code page lacks is it
    // converted again, character by character, to keep all the rest.
    s = ToCodePage(in, Codepage, File, Line(n));
  } catch (const BuildError &) {
    s.clear();
    size_t i = 0;
    while (i < in.size()) {
      unsigned char c = static_cast<unsigned char>(in[i]);
      // The length follows from the UTF-8 lead byte, 0xE2 giving 3 for example. A stray byte
      // counts as one so that the loop moves on, and the next line keeps a sequence cut off at the
      // end within the string.
      size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      len = std::min(len, in.size() - i);
      try {
        s += ToCodePage(in.substr(i, len), Codepage, File, 0);
      } catch (const BuildError &) {
        s.push_back('?');
      }
      i += len;
    }
  }
  // Byte 150 is the reader's invisible marker, so an en dash is stored as
  // a hyphen; tabs become spaces; other control characters are refused.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 150) out.push_back('-');
    else if (u == '\t' || u == '\r' || u == '\n') out.push_back(' ');
    else if (u < 32) Error(n, "control character " + std::to_string(u) + " in the text");
    else out.push_back(c);
  }
  return out;
}

// Joins neighbouring runs of the same format and link: "a", a soft break and "b" end up as one
// inline "a b", with the position of the first. An anchor, a line break or a page reference in
// between starts a new run. Empty text adds nothing.
void TWalker::AddText(std::vector<TInline> &out, cmark_node *n, const std::string &bytes, const TContext &ctx) {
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
  in.Pos = Pos(n);
  out.push_back(std::move(in));
}

void TWalker::AddAnchor(std::vector<TInline> &out, cmark_node *n, const std::string &id) {
  TInline a;
  a.Kind = TInline::Anchor;
  a.RefId = id;
  a.Pos = Pos(n);
  out.push_back(a);
}

void TWalker::AddLineBreak(std::vector<TInline> &out, cmark_node *n) {
  TInline br;
  br.Kind = TInline::LineBreak;
  br.Pos = Pos(n);
  out.push_back(br);
}

// Plain text with {{...}} directives split out.
// Escaped characters arrive as control bytes (mdtext::EscapeByte): the
// readings below never see them, and they leave as themselves.
void TWalker::AddTextWithMarkers(std::vector<TInline> &out, cmark_node *n, const std::string &marked, const TContext &ctx) {
  const std::string &bytes = marked;
  // Hides the member of the same name for the rest of this method: each piece of text leaves
  // through UnmarkEscapeBytes. Calling the member directly would leave control bytes in the block,
  // and unmarking earlier would let an escaped "\{{" be read as a directive.
  auto AddText = [this](std::vector<TInline> &o, cmark_node *at, const std::string &b, const TContext &c) {
    this->AddText(o, at, mdtext::UnmarkEscapeBytes(b), c);
  };
  if (!(ctx.Format & FmtCode) && bytes.find('$') != std::string::npos && mdtext::HasMath(bytes))
    Warn(n, "math is not typeset: its formula is shown as written");
  // A reference with a definition is a node of its own in the tree, so a "[^" still found in the
  // text has none.
  for (size_t open = bytes.find("[^"); open != std::string::npos; open = bytes.find("[^", open + 2)) {
    size_t close = bytes.find(']', open);
    if (close == std::string::npos) break;
    // Text such as a pattern "[^a-z]" looks the same: said, not refused.
    Warn(n, "\"" + mdtext::UnmarkEscapeBytes(bytes.substr(open, close - open + 1)) +
                "\" looks like a footnote reference, but no such footnote is defined; it is shown as it stands");
  }
  // Start of the text not yet passed on. "see {{page:x}} now" gives "see ", a page reference to
  // "x" and " now".
  size_t pos = 0;
  while (true) {
    size_t open = bytes.find("{{", pos);
    if (open == std::string::npos) break;
    size_t close = bytes.find("}}", open + 2);
    if (close == std::string::npos) {
      // Five characters leave room for a blank, as in "{{ page:x". Any other unclosed "{{" is
      // ordinary text, and the rest goes out after the loop.
      if (AsciiLower(bytes.substr(open + 2, 5)).find("page") != std::string::npos)
        Error(n, "\"{{page:\" without its closing \"}}\"");
      break;
    }
    std::string inner = mdtext::UnmarkEscapeBytes(TrimBlanks(bytes.substr(open + 2, close - open - 2), mdtext::kLineBlanks));
    size_t colon = inner.find(':');
    std::string word = AsciiLower(TrimBlanks(inner.substr(0, colon), mdtext::kLineBlanks));
    if (colon != std::string::npos && word == "page") {
      // The text before the directive goes first, to keep the order of the source.
      AddText(out, n, bytes.substr(pos, open - pos), ctx);
      TInline ref;
      ref.Kind = TInline::PageRef;
      ref.RefId = TrimBlanks(inner.substr(colon + 1), mdtext::kLineBlanks);
      if (ref.RefId.empty()) Error(n, "\"{{page:}}\" names no anchor");
      // The page number is also a link to its anchor.
      ref.Link = "#" + ref.RefId;
      ref.Format = ctx.Format;
      ref.Pos = Pos(n);
      // With no name the error is listed and the directive is left out of the text.
      if (!ref.RefId.empty()) out.push_back(ref);
      pos = close + 2;
      continue;
    }
    std::string meant = mdtext::NearMiss(word, {"page", "toc"});
    if (word == "toc") {
      Error(n, "{{toc}} must stand alone in its paragraph");
    } else if (!meant.empty() || (colon != std::string::npos && mdtext::NearMiss(word, {"pages"}) == "pages")) {
      // Built from what was written: "{{pages:intro}}" is answered with "{{page:intro}}". Without
      // a colon the name after "page:" stays empty.
      std::string shown = meant == "toc" ? "{{toc}}" : "{{page:" + TrimBlanks(inner.substr(colon == std::string::npos ? inner.size() : colon + 1), mdtext::kLineBlanks) + "}}";
      Error(n, "unknown directive \"{{" + inner + "}}\"; did you mean \"" + shown + "\"?");
    } else {
      Warn(n, "\"{{" + inner + "}}\" is not a directive of the builder; it is shown as it stands");
    }
    // Reached after an error as well as a warning: the text before the braces and the braces
    // themselves go out as written.
    AddText(out, n, bytes.substr(pos, close + 2 - pos), ctx);
    pos = close + 2;
  }
  AddText(out, n, bytes.substr(pos), ctx);
}

// Text of the inline children, for alt texts and link tests.
std::string TWalker::PlainOf(cmark_node *parent) {
  std::string s;
  // The iterator goes through the whole subtree, so text inside emphasis or links counts too. It
  // reports nodes with children on entering and on leaving; only entering is used, and the parent
  // itself is skipped.
  cmark_iter *it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node *c = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER || c == parent) continue;
    cmark_node_type t = cmark_node_get_type(c);
    if ((t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE) && cmark_node_get_literal(c))
      s += mdtext::UnmarkEscapes(cmark_node_get_literal(c), false);
    else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) s += " ";
  }
  cmark_iter_free(it);
  // Still UTF-8: nothing here passes through Convert.
  return s;
}

void TWalker::InlineHtml(cmark_node *n, std::vector<TInline> &out) {
  std::string html = TrimBlanks(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "", mdtext::kLineBlanks);
  std::string tag = mdtext::TagName(html);
  // <a id="name"></a> (or name="...") marks an anchor; </a> and comments
  // are dropped; <br> breaks the line.
  if (html.rfind("<a ", 0) == 0 && (html.find("id=\"") != std::string::npos || html.find("name=\"") != std::string::npos)) {
    // An id is preferred to a name. In <a name="top"> the attribute is at 3 and its value starts 6
    // further on, at 9; the quote at 12 ends it, giving "top".
    size_t at = html.find("id=\"");
    size_t len = 4;
    if (at == std::string::npos) at = html.find("name=\""), len = 6;
    size_t end = html.find('"', at + len);
    if (end == std::string::npos) {
      Error(n, "\"" + html + "\" is not closed");
      return;
    }
    std::string id = html.substr(at + len, end - at - len);
    if (id.empty()) Error(n, "an anchor without a name");
    else AddAnchor(out, n, id);
    if (html.find("href=") != std::string::npos)
      Warn(n, "HTML link \"" + html.substr(0, 60) + "\" is not rendered: its text is shown without the link");
  } else if (html == "</a>") {
  } else if (html.rfind("<!--", 0) == 0) {
    // Seven is the length of "<!--" and "-->" together; anything shorter has no content to check.
    std::string inner = html.size() >= 7 ? TrimBlanks(html.substr(4, html.size() - 7), mdtext::kLineBlanks) : "";
    CheckComment(n, inner, true);
  } else if (tag == "br") {
    AddLineBreak(out, n);
  } else if (html.size() > 1 && html[1] == '/') {
    // A closing tag: its opening one was reported.
  } else if (tag == "img") {
    Warn(n, "HTML picture \"" + html.substr(0, 60) + "\" is not shown; write ![text](file.png) instead");
  } else {
    Warn(n, "HTML tag <" + tag + "> is not rendered: only the text inside it is kept");
  }
}

// Format and link travel down in ctx, which is copied at each level: strong text inside emphasis
// has both flags, and the text after it is back to the outer ones. Each level of emphasis counts
// towards the same depth limit as quotations and lists.
void TWalker::Inlines(cmark_node *parent, std::vector<TInline> &out, TContext ctx, int depth) {
  if (TooDeep(parent, depth)) return;
  for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
    std::string type = TypeName(n);
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT:
      // Only text nodes are searched for directives. Code below goes straight to AddText, so a
      // {{page:x}} in it is shown as written.
      AddTextWithMarkers(out, n, Convert(n, cmark_node_get_literal(n)), ctx);
      break;
    case CMARK_NODE_SOFTBREAK: {
      cmark_node *next = cmark_node_next(n);
      // Looks ahead to the next line's text: if it begins with ": ", the definition gets a line
      // break in place of the space.
      const char *lit = next && cmark_node_get_type(next) == CMARK_NODE_TEXT ? cmark_node_get_literal(next) : nullptr;
      if (lit && std::strncmp(lit, ": ", 2) == 0 && cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH) {
        Warn(next, "definition lists are not supported: the definition is set on a line of its own");
        AddLineBreak(out, n);
        // Changed before the loop reaches that node, so its text is read without the mark.
        cmark_node_set_literal(next, lit + 2);
      } else {
        AddText(out, n, " ", ctx);
      }
      break;
    }
    case CMARK_NODE_LINEBREAK: AddLineBreak(out, n); break;
    case CMARK_NODE_CODE: {
      TContext c = ctx;
      c.Format |= FmtCode;
      AddText(out, n, Convert(n, cmark_node_get_literal(n)), c);
      break;
    }
    case CMARK_NODE_EMPH: {
      TContext c = ctx;
      c.Format |= FmtItalic;
      Inlines(n, out, c, depth + 1);
      break;
    }
    case CMARK_NODE_STRONG: {
      TContext c = ctx;
      c.Format |= FmtBold;
      Inlines(n, out, c, depth + 1);
      break;
    }
    case CMARK_NODE_LINK: Link(n, out, ctx, depth); break;
    case CMARK_NODE_IMAGE: Picture(n, out, ctx); break;
    case CMARK_NODE_FOOTNOTE_REFERENCE: FootnoteReference(out, n, ctx); break;
    case CMARK_NODE_HTML_INLINE: InlineHtml(n, out); break;
    default:
      // Another type an extension registers at run time, so it is known by its name only.
      if (type == "strikethrough") {
        TContext c = ctx;
        c.Format |= FmtStrike;
        Inlines(n, out, c, depth + 1);
      } else {
        Warn(n, "Markdown \"" + type + "\" is not rendered: only its text is kept");
        Inlines(n, out, ctx, depth + 1);
      }
      break;
    }
  }
}

} // namespace mdwalk

#endif
