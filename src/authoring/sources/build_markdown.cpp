// Markdown into the document model: cmark-gfm parses, the walker
// (build_markdown_internal.h) turns its tree into blocks and lists every problem with
// its line.
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/build_markdown_internal.h"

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
  // Capitals and small letters lie at a fixed distance within each alphabet, so most cases are one
  // addition: "A" 0x41 + 32 gives "a" 0x61. What no case matches comes back unchanged.
  if (u >= 'A' && u <= 'Z') return u + 32;
  // The holes in these ranges are not capitals: 0xD7 is the multiplication sign and 0x3A2 is
  // unassigned.
  if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB && u != 0x3A2) || (u >= 0x410 && u <= 0x42F))
    return u + 32;
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  // The accented Greek capitals stand apart from the plain ones, each group at its own distance:
  // 0x388 + 37 = 0x3AD, and 0x38E + 63 = 0x3CD below.
  if (u >= 0x388 && u <= 0x38A) return u + 37;
  if (u == 0x386) return 0x3AC;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 63;
  if (u == 0x178) return 0xFF;
  if (u == 0x490) return 0x491;
  // Here capital and small letter alternate, the capital on the even number: 0x104 becomes 0x105,
  // and 0x105 stays.
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177) || (u >= 0x1A0 && u <= 0x1A1))
    return u % 2 == 0 ? u + 1 : u;
  // In these two stretches the capitals are on the odd numbers, so the test is reversed: 0x141
  // becomes 0x142.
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
  // The text is in the code page, one byte per character, and so is the slug. Neighbouring dashes
  // are not merged: "Size & Weight" loses the "&" but keeps both spaces, giving "size--weight".
  // Nothing here remembers earlier slugs, so equal headings get equal ones.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      slug.push_back(static_cast<char>(c));
    } else if (c == ' ' || c == '\t' || c == 0xA0) {
      slug.push_back('-');
    } else if (IsWordLetter(c, codepage)) {
      // ASCII capitals come this way too, as the first branch takes only small letters. The letter
      // goes to Unicode, is lowered there, and the loop looks for the byte that stands for the
      // result: in 1252, 0xC4 becomes U+00E4 and then byte 0xE4.
      char32_t lower = LowerChar(CodePageChar(codepage, c));
      // Stays as it is when the code page has no byte for the small letter.
      unsigned char byte = c;
      for (int b = 0x41; b <= 0xFF; ++b)
        if (CodePageDefines(codepage, static_cast<uint8_t>(b)) && CodePageChar(codepage, static_cast<uint8_t>(b)) == lower) {
          byte = static_cast<unsigned char>(b);
          break;
        }
      slug.push_back(static_cast<char>(byte));
    }
  }
  // A heading of nothing but punctuation would otherwise leave an anchor without a name.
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
  // Notes are emptied at the end, so a second call adds no second heading. Call it after the last
  // source is parsed, or later blocks would follow the notes.
  if (doc.Notes.empty()) return;
  TBlock h;
  h.Kind = TBlock::Heading;
  h.Level = 1;
  h.Id = SlugOf(notesHeading, 1252);
  TInline t;
  t.Bytes = notesHeading;
  h.Inlines.push_back(t);
  // The heading has no source line of its own and borrows the first note's; this has to be read
  // before the notes are moved away below.
  h.Pos = doc.Notes.front().Pos;
  doc.Blocks.push_back(std::move(h));
  for (TBlock &b : doc.Notes) doc.Blocks.push_back(std::move(b));
  doc.Notes.clear();
}

#if QUORLIN_HAVE_CMARK

namespace {

using mdwalk::TWalker;

// Characters outside the code page: every different one of a line, at the
// column (in characters) where it first stands.
void CheckLineCharacters(const std::string &l, int codepage, const std::string &file, int line,
                         TDiagnostics &problems) {
  std::set<std::string> seen;
  int column = 1;
  for (size_t i = 0; i < l.size(); ++column) {
    unsigned char c = static_cast<unsigned char>(l[i]);
    // The lead byte tells the length of the UTF-8 sequence; a stray byte counts as one character,
    // so the loop moves on even in broken text.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the line is taken as far as it goes.
    len = std::min(len, l.size() - i);
    std::string ch = l.substr(i, len);
    i += len;
    // The loop header still advances the column here. In "naïve ☃" the snowman is reported at
    // column 7, though it is the eighth byte.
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
    // The whole line is tried first; only a line that fails is taken apart character by character,
    // as that converts each non-ASCII character by itself.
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

// Escapes marked before parsing go back into every node but text, where
// the walker reads past them: as the character where cmark reads escapes,
// with the backslash in code and HTML.
void UnmarkNodes(cmark_node *root) {
  cmark_iter *it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    // Nodes with children are visited twice, on entry and on exit; acting on entry alone handles
    // each node once.
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node *n = cmark_iter_get_node(it);
    auto fix = [n](const char *v, bool raw, int (*set)(cmark_node *, const char *)) {
      if (!v || !std::strstr(v, "\xE2\xB8")) return;
      // A copy of its own, because v points into the node's storage, which the setter replaces.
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
    // The info string after the fence is not code: its escapes become plain characters, while the
    // block's content above keeps its backslashes.
    if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK)
      fix(cmark_node_get_fence_info(n), false, cmark_node_set_fence_info);
  }
  cmark_iter_free(it);
}

// The parser and the tree belong to the C library; these deleters free them also when a BuildError
// passes through.
struct TParserFree {
  void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct TNodeFree {
  void operator()(cmark_node *n) const { cmark_node_free(n); }
};

std::unique_ptr<cmark_node, TNodeFree> Parse(const std::string &text, const std::string &file, bool smart) {
  // The lookup by name below finds nothing until the extensions are registered.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, TParserFree> parser(
      cmark_parser_new((smart ? CMARK_OPT_SMART : 0) | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES));
  if (!parser) throw BuildError(file, 0, "cannot be parsed");
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_syntax_extension *ext = cmark_find_syntax_extension(name);
    // A missing extension stops the build, since its syntax would otherwise pass silently as
    // ordinary text.
    if (!ext || !cmark_parser_attach_syntax_extension(parser.get(), ext))
      throw BuildError(std::string("the Markdown library lacks its \"") + name + "\" extension");
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  // The finished tree belongs to the caller and outlives the parser, which is freed on return.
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
    // The inner loop reuses ev and leaves it at DONE; the outer loop fetches a new event before
    // testing it again.
    while ((ev = cmark_iter_next(in)) != CMARK_EVENT_DONE) {
      cmark_node *c = cmark_iter_get_node(in);
      if (ev != CMARK_EVENT_ENTER) continue;
      cmark_node_type type = cmark_node_get_type(c);
      const char *lit = cmark_node_get_literal(c);
      // This tree has not been through UnmarkNodes, so escapes are undone here for code as well as
      // for text.
      if (type == CMARK_NODE_TEXT && lit) t += mdtext::UnmarkEscapes(lit, false);
      else if (type == CMARK_NODE_CODE && lit) t += mdtext::UnmarkEscapes(lit, true);
      else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) t += " ";
    }
    cmark_iter_free(in);
    // The start line is the key that joins the two parses: they read the same marked text, so a
    // heading has the same line in both.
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
  // Runs on the text as given, before tables are taken out and escapes marked, so that lines and
  // columns are those of the source file.
  CheckCharacters(text, codepage, file, problems);
  // A table wider than any page never reaches the library.
  const std::string narrowed = mdwalk::WithoutWideTables(text, file, problems);
  // An empty result from WithoutWideTables means the text itself is used.
  const std::string marked = mdtext::MarkEscapes(narrowed.empty() ? text : narrowed);
  std::unique_ptr<cmark_node, TNodeFree> root = Parse(marked, file, true);
  UnmarkNodes(root.get());
  TWalker w(file, dir, codepage, doc, problems);
  // Anchors are made from the source's text, as GitHub makes them: the
  // headings read again without typographic punctuation ("--" stays "--").
  if (marked.find('#') != std::string::npos || marked.find("\n-") != std::string::npos ||
      marked.find("\n=") != std::string::npos) {
    // This second full parse is made only if the text has a "#" or a line beginning with "-" or
    // "=", the signs of a heading.
    std::unique_ptr<cmark_node, TNodeFree> plain = Parse(marked, file, false);
    w.HeadingSource = HeadingTexts(plain.get());
  }
  // The document may already hold blocks of earlier files; the search for the anchor's place must
  // not reach back into them.
  const size_t first = doc.Blocks.size();
  w.Blocks(root.get(), {}, 0);
  // The file's own anchor, its path in the book folder, for links to the
  // file without a fragment: at its first heading or paragraph.
  for (size_t k = first; k < doc.Blocks.size(); ++k) {
    TBlock &b = doc.Blocks[k];
    if ((b.Kind != TBlock::Heading && b.Kind != TBlock::Paragraph) || b.Code) continue;
    size_t slash = file.rfind('/');
    // With dir "part1" and file "book/part1/intro.md" the anchor is "part1/intro.md"; with an
    // empty dir it is "intro.md".
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    TInline a;
    a.Kind = TInline::Anchor;
    a.RefId = w.Convert(nullptr, (dir.empty() ? name : dir + "/" + name).c_str());
    a.Pos = b.Pos;
    b.Inlines.insert(b.Inlines.begin(), a);
    // One anchor per file; a file without a heading or an ordinary paragraph gets none.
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
  // Thrown only after the whole file is read, so doc may already hold its blocks when the error
  // arrives.
  problems.ThrowFirstError();
}
