// Markdown into the document model: cmark-gfm parses, the walker below turns
// its tree into blocks and lists every problem with its line.
#include "authoring/sources/build_markdown.h"

#include "authoring/common/build_codepage.h"
#include "authoring/typesetting/build_hyphenate.h"
#include "authoring/sources/build_mdtext.h"

#include "base/codepages.h"
#include "base/text.h"

#if QUORLIN_HAVE_CMARK
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Lower case of the letters the Windows code pages carry.
char32_t LowerChar(char32_t u) {
  if (u >= 'A' && u <= 'Z') return u + 32;
  if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB && u != 0x3A2) || (u >= 0x410 && u <= 0x42F))
    return u + 32;
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  if (u >= 0x388 && u <= 0x38A) return u + 37;
  if (u == 0x386) return 0x3AC;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 63;
  if (u == 0x178) return 0xFF;
  if (u == 0x490) return 0x491;
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177) || (u >= 0x1A0 && u <= 0x1A1))
    return u % 2 == 0 ? u + 1 : u;
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u % 2 == 1 ? u + 1 : u;
  if (u == 0x1AF) return 0x1B0;
  if (u == 0x110) return 0x111;
  return u;
}

} // namespace

std::string SlugOf(const std::string &text, int codepage) {
  // As GitHub makes them: letters (any script) and digits in lower case,
  // "-" and "_" kept, every space a "-", everything else left out.
  std::string slug;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      slug.push_back(static_cast<char>(c));
    } else if (c == ' ' || c == '\t' || c == 0xA0) {
      slug.push_back('-');
    } else if (IsWordLetter(c, codepage)) {
      char32_t lower = LowerChar(CodePageChar(codepage, c));
      unsigned char byte = c;
      for (int b = 0x41; b <= 0xFF; ++b)
        if (CodePageDefines(codepage, static_cast<uint8_t>(b)) && CodePageChar(codepage, static_cast<uint8_t>(b)) == lower) {
          byte = static_cast<unsigned char>(b);
          break;
        }
      slug.push_back(static_cast<char>(byte));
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


void FinishDocument(TDocument &doc, const std::string &notesHeading) {
  if (doc.Notes.empty()) return;
  TBlock h;
  h.Kind = TBlock::Heading;
  h.Level = 1;
  h.Id = SlugOf(notesHeading, 1252);
  TInline t;
  t.Bytes = notesHeading;
  h.Inlines.push_back(t);
  h.Pos = doc.Notes.front().Pos;
  doc.Blocks.push_back(std::move(h));
  for (TBlock &b : doc.Notes) doc.Blocks.push_back(std::move(b));
  doc.Notes.clear();
}

#if QUORLIN_HAVE_CMARK

namespace {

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

  bool TooDeep(cmark_node *n, int depth) {
    if (depth <= MaxMarkdownDepth) return false;
    if (!DepthReported)
      Error(n, "quotations, lists or emphasis nested deeper than " + std::to_string(MaxMarkdownDepth) +
                   " levels; the deeper text is left out");
    DepthReported = true;
    return true;
  }

  static std::string TypeName(cmark_node *n) {
    const char *t = cmark_node_get_type_string(n);
    return t ? t : "";
  }

  // Text in the code page. Characters it lacks were listed by the check of
  // the whole file; here they become "?" so that the rest is still checked.
  // Escaped characters (mdtext::MarkEscapes) become the bytes
  // mdtext::EscapeByte gives, for AddTextWithMarkers to read past.
  std::string Convert(cmark_node *n, const char *utf8) {
    std::string in = utf8 ? utf8 : "";
    if (in.find("\xE2\xB8") == std::string::npos) return ConvertPiece(n, in);
    std::string out;
    size_t from = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      size_t len = 0;
      char b = mdtext::EscapeByte(in, i, &len);
      if (!b) continue;
      out += ConvertPiece(n, in.substr(from, i - from));
      out.push_back(b);
      i += len - 1;
      from = i + 1;
    }
    return out + ConvertPiece(n, in.substr(from));
  }

  std::string ConvertPiece(cmark_node *n, const std::string &in) {
    if (in.empty()) return in;
    std::string s;
    try {
      s = ToCodePage(in, Codepage, File, Line(n));
    } catch (const BuildError &) {
      s.clear();
      size_t i = 0;
      while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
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

  // A picture's path inside the book folder; "" after an error.
  std::string PicturePath(cmark_node *n, const std::string &url) {
    if (url.empty()) {
      Error(n, "a picture without a file name");
      return "";
    }
    if (url.find("://") != std::string::npos || url[0] == '/' || url.find(':') != std::string::npos) {
      Error(n, "picture \"" + url + "\" must be a file next to the text, not \"" + url + "\"");
      return "";
    }
    // Relative to the text's folder, and inside the book folder.
    std::string joined = Dir.empty() ? url : Dir + "/" + url;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
      size_t end = joined.find_first_of("/\\", start);
      std::string part = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == "..") {
        if (parts.empty()) {
          Error(n, "picture \"" + url + "\" lies outside the book folder");
          return "";
        }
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

  static bool IsWebAddress(const std::string &url) {
    std::string l = AsciiLower(url.substr(0, 8));
    return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
  }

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
    in.Pos = Pos(n);
    out.push_back(std::move(in));
  }

  void AddAnchor(std::vector<TInline> &out, cmark_node *n, const std::string &id) {
    TInline a;
    a.Kind = TInline::Anchor;
    a.RefId = id;
    a.Pos = Pos(n);
    out.push_back(a);
  }

  void AddLineBreak(std::vector<TInline> &out, cmark_node *n) {
    TInline br;
    br.Kind = TInline::LineBreak;
    br.Pos = Pos(n);
    out.push_back(br);
  }

  // Plain text with {{...}} directives split out.
  // Escaped characters arrive as control bytes (mdtext::EscapeByte): the
  // readings below never see them, and they leave as themselves.
  void AddTextWithMarkers(std::vector<TInline> &out, cmark_node *n, const std::string &marked, const TContext &ctx) {
    const std::string &bytes = marked;
    auto AddText = [this](std::vector<TInline> &o, cmark_node *at, const std::string &b, const TContext &c) {
      this->AddText(o, at, mdtext::UnmarkEscapeBytes(b), c);
    };
    if (!(ctx.Format & FmtCode) && bytes.find('$') != std::string::npos && mdtext::HasMath(bytes))
      Warn(n, "math is not typeset: its formula is shown as written");
    for (size_t open = bytes.find("[^"); open != std::string::npos; open = bytes.find("[^", open + 2)) {
      size_t close = bytes.find(']', open);
      if (close == std::string::npos) break;
      // Text such as a pattern "[^a-z]" looks the same: said, not refused.
      Warn(n, "\"" + mdtext::UnmarkEscapeBytes(bytes.substr(open, close - open + 1)) +
                  "\" looks like a footnote reference, but no such footnote is defined; it is shown as it stands");
    }
    size_t pos = 0;
    while (true) {
      size_t open = bytes.find("{{", pos);
      if (open == std::string::npos) break;
      size_t close = bytes.find("}}", open + 2);
      if (close == std::string::npos) {
        if (AsciiLower(bytes.substr(open + 2, 5)).find("page") != std::string::npos)
          Error(n, "\"{{page:\" without its closing \"}}\"");
        break;
      }
      std::string inner = mdtext::UnmarkEscapeBytes(TrimBlanks(bytes.substr(open + 2, close - open - 2), mdtext::kLineBlanks));
      size_t colon = inner.find(':');
      std::string word = AsciiLower(TrimBlanks(inner.substr(0, colon), mdtext::kLineBlanks));
      if (colon != std::string::npos && word == "page") {
        AddText(out, n, bytes.substr(pos, open - pos), ctx);
        TInline ref;
        ref.Kind = TInline::PageRef;
        ref.RefId = TrimBlanks(inner.substr(colon + 1), mdtext::kLineBlanks);
        if (ref.RefId.empty()) Error(n, "\"{{page:}}\" names no anchor");
        ref.Link = "#" + ref.RefId;
        ref.Format = ctx.Format;
        ref.Pos = Pos(n);
        if (!ref.RefId.empty()) out.push_back(ref);
        pos = close + 2;
        continue;
      }
      std::string meant = mdtext::NearMiss(word, {"page", "toc"});
      if (word == "toc") {
        Error(n, "{{toc}} must stand alone in its paragraph");
      } else if (!meant.empty() || (colon != std::string::npos && mdtext::NearMiss(word, {"pages"}) == "pages")) {
        std::string shown = meant == "toc" ? "{{toc}}" : "{{page:" + TrimBlanks(inner.substr(colon == std::string::npos ? inner.size() : colon + 1), mdtext::kLineBlanks) + "}}";
        Error(n, "unknown directive \"{{" + inner + "}}\"; did you mean \"" + shown + "\"?");
      } else {
        Warn(n, "\"{{" + inner + "}}\" is not a directive of the builder; it is shown as it stands");
      }
      AddText(out, n, bytes.substr(pos, close + 2 - pos), ctx);
      pos = close + 2;
    }
    AddText(out, n, bytes.substr(pos), ctx);
  }

  // Text of the inline children, for alt texts and link tests.
  static std::string PlainOf(cmark_node *parent) {
    std::string s;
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
    return s;
  }

  void FootnoteReference(std::vector<TInline> &out, cmark_node *n, const TContext &ctx) {
    int ordinal = std::atoi(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "0");
    int number = NoteBase + ordinal;
    std::string num = std::to_string(number);
    TContext c = ctx;
    // Past the limit the note is not set (its definition says why): no link.
    if (number > MaxFootnotes) {
      AddText(out, n, "[" + num + "]", c);
      return;
    }
    if (NoteRefs.insert(number).second) AddAnchor(out, n, "fnref-" + num);
    c.Link = "#fn-" + num;
    c.Format &= static_cast<uint8_t>(~FmtUrl);
    AddText(out, n, "[" + num + "]", c);
  }

  void Link(cmark_node *n, std::vector<TInline> &out, const TContext &ctx, int depth) {
    std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    // "<URL:http://...>", the old way of writing an address in plain text.
    if (AsciiLower(url.substr(0, 4)) == "url:" && IsAllowedOutsideLink(url.substr(4))) url = url.substr(4);
    std::string title = cmark_node_get_title(n) ? cmark_node_get_title(n) : "";
    TContext c = ctx;
    if (url.empty()) {
      Error(n, "a link without a target");
    } else if (url[0] == '#') {
      url = PercentDecoded(url);
      if (url.size() == 1) Error(n, "link \"#\" names no anchor");
      // [](#id "page"): the page number of an anchor.
      if (cmark_node_first_child(n) == nullptr && title == "page" && url.size() > 1) {
        TInline ref;
        ref.Kind = TInline::PageRef;
        ref.RefId = url.substr(1);
        ref.Link = url;
        ref.Format = ctx.Format;
        ref.Pos = Pos(n);
        out.push_back(ref);
        return;
      }
      c.Link = Convert(n, url.c_str());
    } else if (IsAllowedOutsideLink(url)) {
      c.Link = Convert(n, url.c_str());
      // A link that shows its own address (an autolink) breaks like one.
      std::string text = PlainOf(n);
      if (AsciiLower(text.substr(0, 4)) == "url:") text = text.substr(4);
      if (text == url || "http://" + text == url || "https://" + text == url || "mailto:" + text == url)
        c.Format |= FmtUrl;
    } else if (std::string file = BookFileOf(url); !file.empty() && Doc.TextFiles.count(file)) {
      // Another text of the book: its anchor, or the file's own anchor at
      // its start (every anchor of the book is known book-wide).
      size_t hash = url.find('#');
      std::string fragment = hash == std::string::npos ? "" : PercentDecoded(url.substr(hash + 1));
      c.Link = "#" + Convert(n, (fragment.empty() ? file : fragment).c_str());
    } else if (url.find(':') != std::string::npos && url.find(':') < url.find_first_of("/?#.")) {
      Error(n, "link target \"" + url + "\" is neither an anchor (#name) nor a web or mail address");
    } else {
      // A file next to the source (another README): nothing the reader can open.
      Warn(n, "link to \"" + url + "\" is not an anchor of the book nor a web address: its text is shown without the link");
    }
    Inlines(n, out, c, depth + 1);
  }

  // The path inside the book folder of a link to a Markdown file ("b.md",
  // "../part2/c.md#x"), relative to this text's folder; empty for any other
  // target.
  std::string BookFileOf(const std::string &url) const {
    std::string path = PercentDecoded(url.substr(0, url.find('#')));
    if (path.size() < 4 || AsciiLower(path.substr(path.size() - 3)) != ".md" || path.find(':') != std::string::npos ||
        path[0] == '/')
      return "";
    return JoinInside(Dir, path);
  }

  void Picture(cmark_node *n, std::vector<TInline> &out, const TContext &ctx) {
    std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    if (IsWebAddress(url)) {
      // The book carries its pictures; one on the web is named by its text.
      std::string alt = TrimBlanks(PlainOf(n), mdtext::kLineBlanks);
      Warn(n, "picture \"" + url + "\" is on the web, not in the book folder: " +
                  (alt.empty() ? "it is left out" : "its text \"" + alt + "\" is shown instead"));
      TContext c = ctx;
      c.Format |= FmtItalic;
      AddText(out, n, Convert(n, alt.c_str()), c);
      return;
    }
    TInline pic;
    pic.Kind = TInline::Picture;
    pic.Path = PicturePath(n, url);
    pic.Link = ctx.Link;
    pic.Pos = Pos(n);
    if (!pic.Path.empty()) out.push_back(pic);
  }

  void InlineHtml(cmark_node *n, std::vector<TInline> &out) {
    std::string html = TrimBlanks(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "", mdtext::kLineBlanks);
    std::string tag = mdtext::TagName(html);
    // <a id="name"></a> (or name="...") marks an anchor; </a> and comments
    // are dropped; <br> breaks the line.
    if (html.rfind("<a ", 0) == 0 && (html.find("id=\"") != std::string::npos || html.find("name=\"") != std::string::npos)) {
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

  void Inlines(cmark_node *parent, std::vector<TInline> &out, TContext ctx, int depth) {
    if (TooDeep(parent, depth)) return;
    for (cmark_node *n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      std::string type = TypeName(n);
      switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
        AddTextWithMarkers(out, n, Convert(n, cmark_node_get_literal(n)), ctx);
        break;
      case CMARK_NODE_SOFTBREAK: {
        cmark_node *next = cmark_node_next(n);
        const char *lit = next && cmark_node_get_type(next) == CMARK_NODE_TEXT ? cmark_node_get_literal(next) : nullptr;
        if (lit && std::strncmp(lit, ": ", 2) == 0 && cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH) {
          Warn(next, "definition lists are not supported: the definition is set on a line of its own");
          AddLineBreak(out, n);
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

  TBlock NewBlock(cmark_node *n, TBlock::TKind kind) {
    TBlock b;
    b.Kind = kind;
    b.Pos = Pos(n);
    b.Align = PendingAlign;
    b.NoIndent = PendingNoIndent;
    PendingAlign = -1;
    PendingNoIndent = false;
    return b;
  }

  struct TListState {
    int32_t Indent = 0;
    bool Quote = false;
  };

  // An HTML comment: a directive, a slip of one, or a comment.
  void CheckComment(cmark_node *n, const std::string &comment, bool inLine) {
    std::string d = AsciiLower(TrimBlanks(comment, mdtext::kLineBlanks));
    for (const std::string &k : mdtext::CommentDirectives()) {
      if (d != k) continue;
      if (inLine) Error(n, "directive <!-- " + d + " --> must stand on a line of its own");
      else Directive(n, d);
      return;
    }
    if (mdtext::IsWord(d)) {
      std::string meant = mdtext::NearMiss(d, mdtext::CommentDirectives());
      if (!meant.empty())
        Error(n, "unknown directive <!-- " + TrimBlanks(comment, mdtext::kLineBlanks) + " -->; did you mean <!-- " + meant + " -->?");
    }
    // Any other comment is a comment.
  }

  void Directive(cmark_node *n, const std::string &d) {
    if (d == "pagebreak" || d == "newpage") Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
    else if (d == "center" || d == "centre") PendingAlign = AlignCentre;
    else if (d == "right") PendingAlign = AlignRight;
    else if (d == "left") PendingAlign = AlignLeft;
    else if (d == "justify") PendingAlign = AlignJustify;
    else if (d == "noindent") PendingNoIndent = true;
    else if (d == "toc") Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
  }

  void HtmlBlock(cmark_node *n, const TListState &state) {
    std::string html = TrimBlanks(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "", mdtext::kLineBlanks);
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
    AddText(b.Inlines, n, Convert(n, text.c_str()), ctx);
    if (!b.Inlines.empty()) Doc.Blocks.push_back(std::move(b));
  }

  void CodeBlock(cmark_node *n, const TListState &state) {
    if (mdtext::IsMathFence(cmark_node_get_fence_info(n)))
      Warn(n, "math is not typeset: the formula is shown as code");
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
    while (pos < raw.size()) {
      size_t nl = raw.find('\n', pos);
      std::string l = raw.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      TBlock b = NewBlock(n, TBlock::Paragraph);
      b.Code = true;
      b.CodeBlock = number;
      b.CodeFit = fit;
      b.Align = AlignLeft;
      b.Indent = state.Indent + 12;
      b.Pos.Line = ++line;
      std::string bytes = Convert(n, l.c_str());
      TInline in;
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
  std::string AlertOf(cmark_node *quote) {
    cmark_node *para = cmark_node_first_child(quote);
    if (!para || cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH) return "";
    cmark_node *first = cmark_node_first_child(para);
    std::string lead;
    cmark_node *n = first;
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
        if (stop && (cmark_node_get_type(stop) == CMARK_NODE_SOFTBREAK || cmark_node_get_type(stop) == CMARK_NODE_LINEBREAK))
          stop = cmark_node_next(stop);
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

  void Quote(cmark_node *n, const TListState &state, int depth) {
    TListState s = state;
    s.Indent += 24;
    s.Quote = true;
    int line = Line(n);
    std::string alert = AlertOf(n);
    if (!alert.empty()) {
      std::string mark = alert;
      for (char &c : mark) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      P.Warning(File, line, "alert [!" + mark + "] is not rendered as such: it is set as a quotation headed \"" + alert + "\"");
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

  void Blocks(cmark_node *parent, TListState state, int depth) {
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

  void Table(cmark_node *table, const TListState &state, int depth) {
    TBlock b = NewBlock(table, TBlock::Table);
    b.Indent = state.Indent;
    b.Quote = state.Quote;
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
    // Refused before its cells are read: no page could hold it.
    if (columns > MaxTableColumns) {
      Error(table, "a table of " + std::to_string(columns) + " columns cannot be set: a page holds at most " +
                       std::to_string(MaxTableColumns) + " columns");
      return;
    }
    const uint8_t *align = cmark_gfm_extensions_get_table_alignments(table);
    for (uint16_t c = 0; c < columns; ++c) {
      uint8_t a = align ? align[c] : 0;
      b.ColumnAlign.push_back(a == 'r' ? AlignRight : a == 'c' ? AlignCentre : AlignLeft);
    }
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
      TTableRow r;
      r.Header = TypeName(row) == "table_header" || cmark_gfm_extensions_get_table_row_is_header(row);
      r.Pos = Pos(row);
      TContext ctx;
      if (r.Header) ctx.Format = FmtBold;
      for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        r.Cells.emplace_back();
        Inlines(cell, r.Cells.back(), ctx, depth + 1);
      }
      r.Cells.resize(columns);
      b.Rows.push_back(std::move(r));
    }
    if (columns > 0 && !b.Rows.empty()) Doc.Blocks.push_back(std::move(b));
  }

  void List(cmark_node *list, TListState state, int depth) {
    bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    int number = cmark_node_get_list_start(list);
    for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
      TListState s = state;
      s.Indent += 22;
      size_t first = Doc.Blocks.size();
      Blocks(item, s, depth + 1);
      std::string marker = ordered ? std::to_string(number) + "." : std::string(1, static_cast<char>(0x95));
      if (TypeName(item) == "tasklist") {
        // Boxes of characters both code pages have: "[ ]" and "[x]" with
        // no-break spaces, so that they keep their width.
        bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
        marker = checked ? "[x]" : "[\xA0\xA0]";
      }
      // The marker stands before the item's first line, in the indent.
      for (size_t i = first; i < Doc.Blocks.size(); ++i) {
        if (Doc.Blocks[i].Kind != TBlock::Paragraph) continue;
        Doc.Blocks[i].Bullet = marker;
        break;
      }
      for (size_t i = first; i < Doc.Blocks.size(); ++i) Doc.Blocks[i].NoIndent = true;
    }
  }

  void Paragraph(cmark_node *n, const TListState &state, int depth) {
    // A paragraph of its own directive text.
    cmark_node *only = cmark_node_first_child(n);
    if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_TEXT) {
      std::string t = TrimBlanks(cmark_node_get_literal(only), mdtext::kLineBlanks);
      std::string inner = t.size() > 4 && t.rfind("{{", 0) == 0 && t.compare(t.size() - 2, 2, "}}") == 0
                              ? AsciiLower(TrimBlanks(t.substr(2, t.size() - 4), mdtext::kLineBlanks))
                              : std::string();
      if (t == "\\newpage" || t == "\\pagebreak") {
        Doc.Blocks.push_back(NewBlock(n, TBlock::PageBreak));
        return;
      }
      if (inner == "toc") {
        Doc.Blocks.push_back(NewBlock(n, TBlock::Toc));
        return;
      }
      if (t.rfind("\\", 0) == 0 && mdtext::IsWord(t.substr(1))) {
        std::string meant = mdtext::NearMiss(AsciiLower(t.substr(1)), {"newpage", "pagebreak"});
        if (!meant.empty()) Error(n, "unknown directive \"" + t + "\"; did you mean \"\\" + meant + "\"?");
      }
    }
    // A picture alone in its paragraph stands on a line of its own, with its
    // title (if any) as the caption below it.
    if (only && !cmark_node_next(only) && cmark_node_get_type(only) == CMARK_NODE_IMAGE && state.Indent == 0 &&
        !IsWebAddress(cmark_node_get_url(only) ? cmark_node_get_url(only) : "")) {
      TBlock b = NewBlock(n, TBlock::Picture);
      b.Path = PicturePath(only, cmark_node_get_url(only) ? cmark_node_get_url(only) : "");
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
      cmark_node_set_literal(only, cmark_node_get_literal(only) + 2);
    }
    Inlines(n, b.Inlines, {}, depth + 1);
    if (b.Inlines.empty()) return;
    Doc.Blocks.push_back(std::move(b));
  }

  // A trailing "{#id}" of a heading's last text (not an escaped "\\{#id}"):
  // the id, taken out of the text.
  static std::string TakeExplicitId(cmark_node *heading, bool *found) {
    *found = false;
    cmark_node *last = cmark_node_last_child(heading);
    if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT || !cmark_node_get_literal(last)) return "";
    std::string t = cmark_node_get_literal(last);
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

  void Heading(cmark_node *n, int depth) {
    TBlock b = NewBlock(n, TBlock::Heading);
    b.Level = cmark_node_get_heading_level(n);
    if (b.Level > 3) b.Level = 3;
    bool explicitId = false;
    std::string id = TakeExplicitId(n, &explicitId);
    if (explicitId) {
      b.Id = mdtext::UnmarkEscapeBytes(Convert(n, id.c_str()));
      b.ExplicitId = true;
      if (b.Id.empty() || b.Id.find_first_of(" {}") != std::string::npos)
        Error(n, "\"{#" + b.Id + "}\" is not an anchor name");
    }
    Inlines(n, b.Inlines, {}, depth + 1);
    if (b.Id.empty() || b.Id.find_first_of(" {}") != std::string::npos) {
      std::string plain;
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

  // cmark gathers the footnotes that are referred to at the end of the
  // document, in the order of their first reference.
  void FootnoteDefinitions(cmark_node *root, const std::string &text) {
    std::set<int> defined;
    int ordinal = 0;
    for (cmark_node *n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
      if (cmark_node_get_type(n) != CMARK_NODE_FOOTNOTE_DEFINITION) continue;
      ++ordinal;
      int number = NoteBase + ordinal;
      defined.insert(Line(n));
      // Each note is two links, each link target a style of the book's
      // 65536: the notes past the limit are refused before any is set.
      if (number > MaxFootnotes) {
        if (number == MaxFootnotes + 1 || ordinal == 1)
          Error(n, "footnote " + std::to_string(number) + " is one too many: a book may have at most " +
                       std::to_string(MaxFootnotes) + " footnotes (each takes two of its 65536 styles)");
        continue;
      }
      std::string num = std::to_string(number);
      std::vector<TBlock> saved;
      saved.swap(Doc.Blocks);
      TListState s;
      Blocks(n, s, 1);
      std::vector<TBlock> note;
      note.swap(Doc.Blocks);
      Doc.Blocks.swap(saved);
      if (note.empty() || note.front().Kind != TBlock::Paragraph) note.insert(note.begin(), NewBlock(n, TBlock::Paragraph));
      // The note's number leads back to where it was referred to.
      TBlock &head = note.front();
      std::vector<TInline> lead;
      AddAnchor(lead, n, "fn-" + num);
      TContext back;
      if (NoteRefs.count(number)) back.Link = "#fnref-" + num;
      AddText(lead, n, "[" + num + "]", back);
      TContext plain;
      AddText(lead, n, " ", plain);
      head.Inlines.insert(head.Inlines.begin(), lead.begin(), lead.end());
      for (TBlock &b : note) {
        b.NoIndent = true;
        Doc.Notes.push_back(std::move(b));
      }
    }
    Doc.NoteCount = NoteBase + ordinal;
    // A definition nothing refers to is dropped by cmark: say so.
    int line = 1;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      size_t lead = l.find_first_not_of(' ');
      if (lead != std::string::npos && lead <= 3 && l.compare(lead, 2, "[^") == 0 &&
          l.find("]:", lead) != std::string::npos && !defined.count(line)) {
        std::string label = l.substr(lead, l.find("]:", lead) - lead + 1);
        if (label.find(' ') == std::string::npos)
          P.Warning(File, line, "footnote " + label + " is never referred to: it is left out");
      }
      if (end == std::string::npos) break;
      start = end + 1;
      ++line;
    }
  }
};

// Characters outside the code page: every different one of a line, at the
// column (in characters) where it first stands.
void CheckLineCharacters(const std::string &l, int codepage, const std::string &file, int line,
                         TDiagnostics &problems) {
  std::set<std::string> seen;
  int column = 1;
  for (size_t i = 0; i < l.size(); ++column) {
    unsigned char c = static_cast<unsigned char>(l[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    len = std::min(len, l.size() - i);
    std::string ch = l.substr(i, len);
    i += len;
    if (c < 0x80) continue;
    try {
      ToCodePage(ch, codepage, file, line);
    } catch (const BuildError &e) {
      if (seen.insert(ch).second) problems.ErrorAt(file, line, column, e.What);
    }
  }
}

void CheckCharacters(const std::string &text, int codepage, const std::string &file, TDiagnostics &problems) {
  int line = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    try {
      ToCodePage(l, codepage, file, line);
    } catch (const BuildError &) {
      CheckLineCharacters(l, codepage, file, line, problems);
    }
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
}

// The cells of a table's delimiter row ("| --- | :-: |"), or 0 when the
// line is none.
size_t DelimiterCells(const std::string &text, size_t start, size_t end) {
  size_t cells = 0;
  bool dash = false, any = false;
  for (size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (c == '-') dash = any = true;
    else if (c == '|') cells += dash, dash = false;
    else if (c != ':' && c != ' ' && c != '\t' && c != '\r') return 0;
  }
  return any ? cells + dash : 0;
}

// A table wider than any page is refused before the Markdown library reads
// it: a few megabytes of "|x" make it millions of nodes and gigabytes. The
// table (its header, delimiter row and the rows after them up to a line
// without "|") is blanked, the line count kept, and the build goes on
// without it.
std::string WithoutWideTables(const std::string &text, const std::string &file, TDiagnostics &problems) {
  std::string out;
  int line = 1;
  for (size_t start = 0, previous = 0; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t cells = DelimiterCells(text, start, end);
    if (cells > size_t(MaxTableColumns) && line > 1) {
      // The header above has as many cells, or it is no table.
      const size_t bars = size_t(std::count(text.begin() + static_cast<std::ptrdiff_t>(previous),
                                            text.begin() + static_cast<std::ptrdiff_t>(start), '|'));
      if (bars >= size_t(MaxTableColumns)) {
        problems.Error(file, line - 1,
                       "a table of " + std::to_string(cells) + " columns cannot be set: a page holds at most " +
                           std::to_string(MaxTableColumns) + " columns");
        if (out.empty()) out = text;
        size_t stop = end;
        for (size_t row = end + 1; row < text.size();) {
          size_t rowEnd = text.find('\n', row);
          if (rowEnd == std::string::npos) rowEnd = text.size();
          if (text.find('|', row) >= rowEnd) break;
          stop = rowEnd;
          row = rowEnd + 1;
        }
        for (size_t i = previous; i < stop; ++i)
          if (out[i] != '\n') out[i] = ' ';
        line += int(std::count(text.begin() + static_cast<std::ptrdiff_t>(end),
                               text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
        end = stop;
      }
    }
    previous = start;
    start = end + 1;
  }
  return out;
}

// Escapes marked before parsing go back into every node but text, where
// the walker reads past them: as the character where cmark reads escapes,
// with the backslash in code and HTML.
void UnmarkNodes(cmark_node *root) {
  cmark_iter *it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node *n = cmark_iter_get_node(it);
    auto fix = [n](const char *v, bool raw, int (*set)(cmark_node *, const char *)) {
      if (!v || !std::strstr(v, "\xE2\xB8")) return;
      std::string u = mdtext::UnmarkEscapes(v, raw);
      set(n, u.c_str());
    };
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_CODE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE: fix(cmark_node_get_literal(n), true, cmark_node_set_literal); break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
      fix(cmark_node_get_url(n), false, cmark_node_set_url);
      fix(cmark_node_get_title(n), false, cmark_node_set_title);
      break;
    default: break;
    }
    if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK)
      fix(cmark_node_get_fence_info(n), false, cmark_node_set_fence_info);
  }
  cmark_iter_free(it);
}

struct TParserFree {
  void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct TNodeFree {
  void operator()(cmark_node *n) const { cmark_node_free(n); }
};

std::unique_ptr<cmark_node, TNodeFree> Parse(const std::string &text, const std::string &file, bool smart) {
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, TParserFree> parser(
      cmark_parser_new((smart ? CMARK_OPT_SMART : 0) | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES));
  if (!parser) throw BuildError(file, 0, "cannot be parsed");
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_syntax_extension *ext = cmark_find_syntax_extension(name);
    if (!ext || !cmark_parser_attach_syntax_extension(parser.get(), ext))
      throw BuildError(std::string("the Markdown library lacks its \"") + name + "\" extension");
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, TNodeFree> root(cmark_parser_finish(parser.get()));
  if (!root) throw BuildError(file, 0, "cannot be parsed");
  return root;
}

// Each heading's text (of its text and code) by its first line.
std::map<int, std::string> HeadingTexts(cmark_node *root) {
  std::map<int, std::string> texts;
  cmark_iter *it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node *n = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    std::string t;
    cmark_iter *in = cmark_iter_new(n);
    while ((ev = cmark_iter_next(in)) != CMARK_EVENT_DONE) {
      cmark_node *c = cmark_iter_get_node(in);
      if (ev != CMARK_EVENT_ENTER) continue;
      cmark_node_type type = cmark_node_get_type(c);
      const char *lit = cmark_node_get_literal(c);
      if (type == CMARK_NODE_TEXT && lit) t += mdtext::UnmarkEscapes(lit, false);
      else if (type == CMARK_NODE_CODE && lit) t += mdtext::UnmarkEscapes(lit, true);
      else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) t += " ";
    }
    cmark_iter_free(in);
    texts[cmark_node_get_start_line(n)] = t;
  }
  cmark_iter_free(it);
  return texts;
}

} // namespace

void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc, TDiagnostics &problems) {
  if (text.size() > MaxMarkdownBytes) {
    problems.Error(file, 0,
                   "the file is " + std::to_string(text.size() >> 20) + " MiB; a source file may have at most " +
                       std::to_string(MaxMarkdownBytes >> 20) + " MiB");
    return;
  }
  CheckCharacters(text, codepage, file, problems);
  // A table wider than any page never reaches the library.
  const std::string narrowed = WithoutWideTables(text, file, problems);
  const std::string marked = mdtext::MarkEscapes(narrowed.empty() ? text : narrowed);
  std::unique_ptr<cmark_node, TNodeFree> root = Parse(marked, file, true);
  UnmarkNodes(root.get());
  TWalker w(file, dir, codepage, doc, problems);
  // Anchors are made from the source's text, as GitHub makes them: the
  // headings read again without typographic punctuation ("--" stays "--").
  if (marked.find('#') != std::string::npos || marked.find("\n-") != std::string::npos ||
      marked.find("\n=") != std::string::npos) {
    std::unique_ptr<cmark_node, TNodeFree> plain = Parse(marked, file, false);
    w.HeadingSource = HeadingTexts(plain.get());
  }
  const size_t first = doc.Blocks.size();
  w.Blocks(root.get(), {}, 0);
  // The file's own anchor, its path in the book folder, for links to the
  // file without a fragment: at its first heading or paragraph.
  for (size_t k = first; k < doc.Blocks.size(); ++k) {
    TBlock &b = doc.Blocks[k];
    if ((b.Kind != TBlock::Heading && b.Kind != TBlock::Paragraph) || b.Code) continue;
    size_t slash = file.rfind('/');
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    TInline a;
    a.Kind = TInline::Anchor;
    a.RefId = w.Convert(nullptr, (dir.empty() ? name : dir + "/" + name).c_str());
    a.Pos = b.Pos;
    b.Inlines.insert(b.Inlines.begin(), a);
    break;
  }
  w.FootnoteDefinitions(root.get(), text);
}

#else

void ParseMarkdown(const std::string &, const std::string &file, const std::string &, int, TDocument &,
                   TDiagnostics &) {
  throw BuildError(file, 0, "Markdown sources are not supported in this build of the tool");
}

#endif

void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc) {
  TDiagnostics problems;
  ParseMarkdown(text, file, dir, codepage, doc, problems);
  problems.ThrowFirstError();
}
