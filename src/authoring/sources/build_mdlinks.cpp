// Markdown's links, anchors, footnotes and pictures: where each points in
// the book, and the notes gathered at the end.
#include "authoring/sources/build_markdown_internal.h"

#if QUORLIN_HAVE_CMARK

#include "authoring/common/build_codepage.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/build_mdtext.h"

#include "base/codepages.h"
#include "base/text.h"

#include <cstdlib>

namespace mdwalk {

void TWalker::FootnoteReference(std::vector<TInline> &out, cmark_node *n, const TContext &ctx) {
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

void TWalker::Link(cmark_node *n, std::vector<TInline> &out, const TContext &ctx, int depth) {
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
std::string TWalker::BookFileOf(const std::string &url) const {
  std::string path = PercentDecoded(url.substr(0, url.find('#')));
  if (path.size() < 4 || AsciiLower(path.substr(path.size() - 3)) != ".md" || path.find(':') != std::string::npos ||
      path[0] == '/')
    return "";
  return JoinInside(Dir, path);
}

// cmark gathers the footnotes that are referred to at the end of the
// document, in the order of their first reference.
void TWalker::FootnoteDefinitions(cmark_node *root, const std::string &text) {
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

bool TWalker::IsWebAddress(const std::string &url) {
  std::string l = AsciiLower(url.substr(0, 8));
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

// A picture's path inside the book folder; "" after an error.
std::string TWalker::PicturePath(cmark_node *n, const std::string &url) {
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

void TWalker::Picture(cmark_node *n, std::vector<TInline> &out, const TContext &ctx) {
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

} // namespace mdwalk

#endif
