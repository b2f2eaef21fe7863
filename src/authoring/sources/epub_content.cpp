/*
 * Turns the XHTML documents of a book into Markdown, one call of Convert for each document. Survey
 * has to run first over all documents: it names each link target and finds the note bodies, and
 * Convert only looks these up. Blocks and Block walk the tree and append finished Markdown blocks
 * to a vector, while Inline and Link return marked text that Paragraph, Heading and Table pass
 * through emphasis::Resolve. Formatting travels down by value in TCtx; anchors and page breaks not
 * yet written wait in Pending and PendingBreak, and unplaced anchors carry over to the next
 * document or to Leftover.
 */
#include "authoring/sources/epub_content.h"

#include "authoring/sources/epub_emphasis.h"
#include "authoring/sources/epub_package.h"
#include "base/codepages.h"
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {

using emphasis::Atom;
constexpr char HardBreak = emphasis::LineBreak; // a line break inside inline text until the paragraph is written
// Checked by Inline and Block against the depth they pass down, so that recursion ends on extreme
// nesting. Past it the element's text is kept and its formatting is lost.
constexpr int MaxDepth = 120;      // deeper nesting is read as plain text

// Elements that end a running paragraph in Blocks. Table cells and list items are listed too, so
// when Inline meets one inside a cell it adds a space that keeps neighbouring words apart.
const std::set<std::string> &BlockNames() {
  static const std::set<std::string> names = {
      "p",      "div",     "section", "article", "header",     "footer",  "aside", "main",   "nav",
      "h1",     "h2",      "h3",      "h4",      "h5",         "h6",      "ul",    "ol",     "li",
      "dl",     "dt",      "dd",      "blockquote", "pre",     "table",   "figure", "figcaption",
      "hr",     "address", "center",  "details", "summary",    "body",    "hgroup", "caption", "thead",
      "tbody",  "tfoot",   "tr",      "td",      "th",         "form",    "fieldset", "menu", "dir"};
  return names;
}

// Elements skipped with all their content. Since rt and rp are among them, ruby text keeps its
// base characters and loses the reading beside them.
const std::set<std::string> &DroppedNames() {
  static const std::set<std::string> names = {"head", "script", "style", "noscript", "template", "button",
                                              "input", "select", "textarea", "canvas", "iframe", "object",
                                              "embed", "map", "area", "track", "source", "rp", "rt", "link",
                                              "meta", "title", "param"};
  return names;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Also strips HardBreak, so a break at either end of a paragraph leaves no empty line behind. Text
// made only of spaces and breaks comes back empty, which callers use as their test for nothing to
// write.
std::string TrimSpace(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (IsSpace(s[a]) || s[a] == HardBreak)) ++a;
  while (b > a && (IsSpace(s[b - 1]) || s[b - 1] == HardBreak)) --b;
  return s.substr(a, b - a);
}

// Marks inline text as bold, italic or struck out, keeping the spaces and
// breaks at its ends outside, where emphasis can open and close.
std::string Wrap(const std::string &s, char open, char close) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == HardBreak)) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == HardBreak)) --b;
  // Nothing but spaces and breaks: marks around it would enclose no text, so it goes back
  // unmarked.
  if (a == b) return s;
  return s.substr(0, a) + open + s.substr(a, b - a) + close + s.substr(b);
}

// A word for an anchor name: lower-case letters, digits and "-". The names
// join the file's and the id's words with ".", which no heading's own name
// holds, so they never meet.
std::string AnchorWord(const std::string &s) {
  std::string out;
  // A run of other characters becomes one "-", and none stands at the start or end: "Ch 1: Intro"
  // gives "ch-1-intro". Bytes outside ASCII count as other characters, so an id without ASCII
  // letters or digits gives an empty word, which Target replaces.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
    else if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (!out.empty() && out.back() != '-') out.push_back('-');
    if (out.size() >= 40) break;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Line starts that Markdown would read as a block of its own.
std::string EscapeLineStart(const std::string &line) {
  if (line.empty()) return line;
  char c = line[0];
  // These characters start a heading, list, quotation, underline or definition only at the start
  // of a line, so "-" and others can stay bare elsewhere. EscapeMarkdown has no notion of lines,
  // which is why Paragraph calls this for each line it writes.
  if (c == '#' || c == '-' || c == '+' || c == '=' || c == '>' || c == ':') return "\\" + line;
  // A star or tilde of the text is escaped already: a leading one is our
  // emphasis, a list marker only before a space (or a rule of stars alone).
  if (c == '*' && (line.size() == 1 || line[1] == ' ' || line[1] == '\t' ||
                   line.find_first_not_of("* \t") == std::string::npos))
    return "\\" + line;
  size_t i = 0;
  while (i < line.size() && i < 10 && line[i] >= '0' && line[i] <= '9') ++i;
  // A number followed by "." or ")" would open an ordered list, so the backslash goes between
  // them: "1990. It was" becomes "1990\. It was". A number followed by anything else stays as it
  // is.
  if (i > 0 && i < line.size() && (line[i] == '.' || line[i] == ')'))
    return line.substr(0, i) + "\\" + line.substr(i);
  return line;
}

// Puts first before the first line and rest before the others, which is how nested blocks stay
// inside their list item, quotation or note. With "- " and two spaces, "a", an empty line and "b"
// become "- a", an empty line and "  b". An empty block still gets its first prefix.
std::string Indent(const std::string &block, const std::string &first, const std::string &rest) {
  std::string out;
  size_t start = 0;
  bool firstLine = true;
  while (start <= block.size()) {
    size_t nl = block.find('\n', start);
    std::string line = block.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string prefix = firstLine ? first : rest;
    if (line.empty() && !firstLine) {
      // Blank lines keep a quotation's marker so that it goes on.
      std::string p = prefix;
      while (!p.empty() && p.back() == ' ') p.pop_back();
      out += p;
    } else {
      out += prefix + line;
    }
    firstLine = false;
    if (nl == std::string::npos) break;
    out += "\n";
    start = nl + 1;
  }
  return out;
}

// Separates blocks by one empty line and skips empty ones. Convert counts lines by the same two
// rules, so a change here has to be made there too.
std::string Join(const std::vector<std::string> &blocks) {
  std::string out;
  for (auto &b : blocks) {
    if (b.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += b;
  }
  return out;
}

// For text inside a double-quoted Markdown title: a bare quote would end the title early, and a
// bare backslash would escape what follows.
std::string Quoted(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A fence has to be longer than any run of backticks inside the code, or the code would close it.
// With least 1, code holding "``" gets three backticks; with least 3, code without backticks also
// gets three.
std::string Backticks(const std::string &s, size_t least) {
  size_t run = 0, longest = 0;
  for (char c : s) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max(least, longest + 1), '`');
}

// The class list is padded with spaces so that a search for " noteref " finds the whole word, also
// at either end, and not a part of a longer class name.
bool IsNoteRefLink(const xmlNode *a) {
  std::string type = AttrOf(a, "epub:type"), role = AttrOf(a, "role"), cls = " " + AttrOf(a, "class") + " ";
  return HasWord(type, "noteref") || role == "doc-noteref" || cls.find(" footnote-ref ") != std::string::npos ||
         cls.find(" noteref ") != std::string::npos;
}

bool IsNoteBody(const xmlNode *n) {
  std::string type = AttrOf(n, "epub:type"), role = AttrOf(n, "role");
  return HasWord(type, "footnote") || HasWord(type, "endnote") || HasWord(type, "rearnote") ||
         HasWord(type, "note") || role == "doc-footnote" || role == "doc-endnote";
}

// Marks the element around a group of notes, not a single note. Block sets InNotes for what is
// inside, which drops rules, note references and back links there.
bool IsNotesContainer(const xmlNode *n) {
  std::string type = AttrOf(n, "epub:type"), role = AttrOf(n, "role"), cls = " " + AttrOf(n, "class") + " ";
  return HasWord(type, "footnotes") || HasWord(type, "endnotes") || HasWord(type, "rearnotes") ||
         role == "doc-endnotes" || role == "doc-footnotes" || cls.find(" footnotes ") != std::string::npos;
}

bool IsBackLink(const xmlNode *a) {
  std::string role = AttrOf(a, "role"), cls = " " + AttrOf(a, "class") + " ";
  return role == "doc-backlink" || cls.find(" footnote-back ") != std::string::npos;
}

// Calls fn for the elements below n in document order, a parent before its children; n itself is
// not visited. A null n has no children and does nothing, and the depth limit keeps a very deep
// tree from exhausting the stack.
void Visit(const xmlNode *n, int depth, const std::function<void(const xmlNode *)> &fn) {
  if (depth > 400) return;
  for (const xmlNode *c = n ? n->children : nullptr; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    fn(c);
    Visit(c, depth + 1, fn);
  }
}

} // namespace

std::string EscapeMarkdown(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
    case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '|': case '~':
    case '!': case '&': case '{': case '}': case '$': case '#':
      out.push_back('\\');
      out.push_back(c);
      break;
    // A single hyphen stays bare and each one after another hyphen is escaped: "a--b" becomes
    // "a-\-b". A hyphen at the start of a line is left to EscapeLineStart.
    case '-':
      // Two hyphens would become a dash.
      if (i > 0 && text[i - 1] == '-') out.push_back('\\');
      out.push_back(c);
      break;
    default: out.push_back(c);
    }
  }
  return out;
}

// The formatting in force at one place of the tree. It is copied on the way down, so what an
// element sets ends with that element and nothing has to be undone.
struct TContentConverter::TCtx {
  bool Italic = false, Bold = false, Strike = false, SmallCaps = false;
  bool InLink = false, InHeading = false, InTable = false, InNotes = false;
  // -1 when nothing set it, else 0 justified, 1 left, 2 centred, 3 right; Directives uses the
  // number as an index.
  int Align = -1;
  // -1 when nothing set it; only 0 has an effect, as the noindent directive.
  int Indent = -1;
  int32_t Room = 0; // width the text has
};

TContentConverter::TContentConverter(std::vector<TContentDoc> &docs, TCodePageFilter &text, TEpubLog &log,
                                     TPictureFn pictures, int32_t column, const std::string &coverPath)
    : Docs(docs), Text(text), Log(log), Pictures(std::move(pictures)), Column(column), CoverPath(coverPath) {
  // ByPath keeps pointers to the elements of Docs, so that vector must not grow, shrink or be
  // reordered while the converter is in use.
  for (auto &d : Docs) ByPath[d.Path] = &d;
}

// An empty fragment means the document's start, which each document of the book has; any other
// must be among the ids of that document.
bool TContentConverter::Known(const std::string &member, const std::string &fragment) const {
  auto it = ByPath.find(member);
  if (it == ByPath.end()) return false;
  return fragment.empty() || it->second->Ids.count(fragment);
}

// Gives the same name for the same target each time and a new one for a new target. With the stem
// "ch1", the id "Sec_A" becomes "ch1.sec-a"; a second id "sec a" comes to the same word and is
// numbered "ch1.sec-a-2". Names holds the names of all documents, so they differ across the whole
// book.
std::string TContentConverter::Target(const std::string &member, const std::string &fragment) {
  auto key = std::make_pair(member, fragment);
  auto it = Anchors.find(key);
  if (it != Anchors.end()) return it->second;
  std::string stem = ByPath.count(member) ? ByPath[member]->Stem : "doc";
  std::string word = fragment.empty() ? std::string("start") : AnchorWord(fragment);
  std::string base = stem + "." + (word.empty() ? std::string("x") : word);
  std::string name = base;
  for (int n = 2; Names.count(name); ++n) name = base + "-" + std::to_string(n);
  Anchors[key] = name;
  Names.insert(name);
  return name;
}

// Answers from what Survey recorded and not from the link's markup, so Link treats as note
// references exactly those links whose note was found. Null means an ordinary link.
const xmlNode *TContentConverter::NoteBodyFor(const xmlNode *link, std::string &key) const {
  auto it = NoteBodyOf.find(link);
  if (it == NoteBodyOf.end()) return nullptr;
  key = it->second;
  auto b = NoteBodies.find(key);
  return b == NoteBodies.end() ? nullptr : b->second;
}

void TContentConverter::Survey() {
  // Elements by id, per document, for the footnotes.
  std::map<std::string, std::map<std::string, const xmlNode *>> byId;
  // The ids of all documents are gathered before any link is looked at, because a note reference
  // may point into a later document. Where an id occurs twice, its first element counts.
  for (auto &d : Docs) {
    Visit(xmlDocGetRootElement(d.Doc.get()), 0, [&](const xmlNode *n) {
      std::string id = AttrOf(n, "id");
      if (!id.empty() && !byId[d.Path].count(id)) byId[d.Path][id] = n;
    });
  }
  for (auto &d : Docs) {
    Visit(xmlDocGetRootElement(d.Doc.get()), 0, [&](const xmlNode *n) {
      if (!IsElement(n, "a") || !HasAttr(n, "href")) return;
      std::string href = AttrOf(n, "href");
      // Back links get no target here: a note's number already leads back to its reference.
      if (IsBackLink(n)) return;
      size_t hash = href.find('#');
      std::string member = href[0] == '#' ? d.Path : ResolveHref(FolderOf(d.Path), href);
      std::string fragment = hash == std::string::npos ? "" : href.substr(hash + 1);
      // Outside addresses and links that leave the book resolve to no known member. They need no
      // anchor, and Link decides later what becomes of them.
      if (member.empty() || !ByPath.count(member)) return;
      const xmlNode *target = nullptr;
      if (!fragment.empty()) {
        auto it = byId[member].find(fragment);
        if (it != byId[member].end()) target = it->second;
      }
      // Either end may declare the note: a link marked as a reference makes its target a note, and
      // a target marked as a note makes any link to it a reference.
      if (target && (IsNoteRefLink(n) || IsNoteBody(target))) {
        // The note's body: the element itself when it is a block, else the
        // block that holds the marked word.
        const xmlNode *body = target;
        while (body && body->parent && !IsBlockElement(body) && body->parent->type == XML_ELEMENT_NODE)
          body = body->parent;
        // When the climb ends at the body element, the note would be the whole document and its
        // text would vanish from the chapter. Such a link goes on below as an ordinary one.
        if (body && !IsElement(body, "body")) {
          std::string key = member + "#" + fragment;
          // The key names the place the link points to, so several references to one note share
          // its body and, in Convert, its number.
          NoteBodyOf[n] = key;
          NoteBodies[key] = body;
          // Block, List and Inline skip these nodes where they stand, so that a note's text
          // appears only in its definition.
          BodyNodes.insert(body);
          // The reference's place: the link's id, or that of the inline
          // element around it (<sup id="r1"><a href="#n1">).
          for (const xmlNode *p = n; p && p->type == XML_ELEMENT_NODE && !IsBlockElement(p); p = p->parent)
            if (HasAttr(p, "id")) RefPlaces.insert(d.Path + "#" + AttrOf(p, "id"));
          return;
        }
      }
      if (!fragment.empty() && !Known(member, fragment)) {
        Log.Warn(d.Path + (n->line > 0 ? ":" + std::to_string(n->line) : std::string()) + ": link to \"" + href +
                 "\", which the document does not have; it points at the "
                 "document's start");
        fragment.clear();
      }
      // Reserves the name now, since Convert writes an anchor only for ids that have one in
      // Anchors, and a link in an earlier document may need the name before its target is
      // converted.
      Target(member, fragment);
    });
  }
}

// A link to where a note is referred to: in a note, the back link that
// the note's own number replaces.
bool TContentConverter::IsLinkBack(const xmlNode *a) const {
  // Compares the target with RefPlaces, which Survey filled with the ids of note references and of
  // the inline elements around them. This finds back links that carry no role or class saying so.
  std::string href = AttrOf(a, "href");
  size_t hash = href.find('#');
  if (href.empty() || hash == std::string::npos) return false;
  std::string member = href[0] == '#' ? Doc->Path : ResolveHref(FolderOf(Doc->Path), href);
  return RefPlaces.count(member + "#" + href.substr(hash + 1)) > 0;
}

// Letters in capitals, as the C.UTF-8 locale knows them (Latin, Greek,
// Cyrillic); anything else as it stands.
static std::string UpperCase(const std::string &utf8) {
  // Created once and kept for the life of the program. If the system lacks this locale, letters is
  // null and the text keeps its case.
  static const locale_t letters = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte, and a byte that cannot lead counts as one character.
    // The next line cuts a sequence off at the end of the string, so damaged text is never read
    // past its end.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    len = std::min(len, utf8.size() - i);
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. For "é",
    // C3 A9, that is 3, then 3 * 64 + 0x29 = 0xE9, whose capital 0xC9 is "É".
    char32_t cp = len == 1 ? c : static_cast<char32_t>(c & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    char32_t up = letters ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), letters)) : cp;
    if (up == cp || cp == 0xDF) out.append(utf8, i, len); // ß has no one-letter capital here
    else AppendUtf8(out, up);
    i += len;
  }
  return out;
}

std::string TContentConverter::Here(const xmlNode *n) const {
  return Doc->Path + (n && n->line > 0 ? ":" + std::to_string(n->line) : std::string());
}

// The blocks of the document that have no line yet came from this one.
void TContentConverter::Came(const std::vector<std::string> &out, int line) {
  // Compares addresses: only blocks of the top vector get a line, while those gathered for a list
  // item, quotation or note become part of a larger block. A div passes the same vector on, so the
  // blocks inside it get their own lines before the div's line is given to the rest.
  if (&out != Top) return;
  while (TopLines.size() < out.size()) TopLines.push_back(line);
}

bool TContentConverter::IsBlockElement(const xmlNode *n) const {
  return IsElement(n) && BlockNames().count(NameOf(n));
}

// Finds blocks inside elements that are not blocks themselves, such as a span around a div.
// Dropped elements are not searched, as their content is never written.
bool TContentConverter::HasBlockChild(const xmlNode *n, int depth) const {
  if (depth > 30) return false;
  for (const xmlNode *c = n->children; c; c = c->next) {
    if (IsBlockElement(c)) return true;
    if (IsElement(c) && !DroppedNames().count(NameOf(c)) && HasBlockChild(c, depth + 1)) return true;
  }
  return false;
}

// Later sources win over earlier ones: the inherited context, the style sheet, the style
// attribute, the align attribute, then the element's own meaning. It also has a side effect: a
// page break asked for by the style is noted in PendingBreak even when the caller throws the
// result away.
TContentConverter::TContentConverter::TCtx TContentConverter::ContextFor(const xmlNode *n, const TCtx &outer) {
  TCtx c = outer;
  std::string name = NameOf(n);
  TCssStyle st = Doc->Sheet.For(name, AttrOf(n, "class"));
  st.Merge(ParseCssDeclarations(AttrOf(n, "style")));
  std::string align = AsciiLower(AttrOf(n, "align"));
  if (align == "center") st.Align = 2;
  else if (align == "right") st.Align = 3;
  else if (align == "left") st.Align = 1;
  else if (align == "justify") st.Align = 0;
  if (name == "center") st.Align = 2;
  if (st.Italic >= 0) c.Italic = st.Italic == 1;
  if (st.Bold >= 0) c.Bold = st.Bold == 1;
  if (st.Align >= 0) c.Align = st.Align;
  // The lines of a title page (author, date, publisher) are not running
  // text: none of them takes a first-line indent.
  if (HasWord(AttrOf(n, "epub:type"), "titlepage") || AttrOf(n, "role") == "doc-titlepage") c.Indent = 0;
  if (st.Indent >= 0) c.Indent = st.Indent;
  if (st.SmallCaps >= 0) c.SmallCaps = st.SmallCaps == 1;
  // Emphasis inside italic text turns upright, so this flips the outer state and overrides what
  // the style said. Inline compares the two contexts to see that something changed.
  if (name == "em" || name == "i" || name == "cite" || name == "dfn" || name == "var") c.Italic = !outer.Italic;
  if (name == "strong" || name == "b") c.Bold = true;
  if (name == "s" || name == "del" || name == "strike") c.Strike = true;
  if (st.BreakBefore) PendingBreak = true;
  return c;
}

// Returns the comment lines that go right before a block. It uses up the pending page break, so it
// must be called only when a block is really written; otherwise the break would be lost.
std::string TContentConverter::Directives(const TCtx &ctx) {
  std::string d;
  if (PendingBreak) {
    d += "<!-- pagebreak -->\n";
    PendingBreak = false;
  }
  static const char *aligns[] = {"justify", "left", "center", "right"};
  // Justified is what paragraphs are anyway; headings are centred unless told.
  if (ctx.Align >= 1 && ctx.Align <= 3 && !(ctx.InHeading && ctx.Align == 2))
    d += std::string("<!-- ") + aligns[ctx.Align] + " -->\n";
  if (ctx.Indent == 0 && !ctx.InHeading) d += "<!-- noindent -->\n";
  return d;
}

// Placed makes sure that each anchor is written once in the whole book, also when it was queued
// and then written by AnchorsOf in the meantime.
std::string TContentConverter::TakePending() {
  std::string s;
  for (auto &a : Pending) {
    if (Placed.insert(a).second) s += "<a id=\"" + a + "\"></a>";
  }
  Pending.clear();
  return s;
}

// For block elements, whose anchor cannot be written until some text follows. An id that no link
// points to has no entry in Anchors and is passed over.
void TContentConverter::PendAnchor(const xmlNode *n) {
  std::string id = AttrOf(n, "id");
  if (id.empty()) return;
  auto it = Anchors.find({Doc->Path, id});
  if (it == Anchors.end() || Placed.count(it->second)) return;
  if (std::find(Pending.begin(), Pending.end(), it->second) == Pending.end()) Pending.push_back(it->second);
}

// Writes the anchor on the spot and marks it as placed, so the caller has to use the result; if it
// dropped it, links to this name would lead nowhere.
std::string TContentConverter::AnchorsOf(const xmlNode *n) {
  std::string id = AttrOf(n, "id");
  if (id.empty()) return "";
  auto it = Anchors.find({Doc->Path, id});
  if (it == Anchors.end() || Placed.count(it->second)) return "";
  Placed.insert(it->second);
  return "<a id=\"" + it->second + "\"></a>";
}

// Inlines ---------------------------------------------------------------------

std::string TContentConverter::Inlines(const xmlNode *parent, const TCtx &ctx, int depth) {
  std::string out;
  for (const xmlNode *c = parent->children; c; c = c->next) out += Inline(c, ctx, depth + 1);
  return out;
}

std::string TContentConverter::Math(const xmlNode *n) {
  if (!MathWarned) {
    Log.Warn(Here(n) + ": MathML is shown as its plain text");
    MathWarned = true;
  }
  std::string fallback;
  // Takes the first annotation that has text, then the alttext attribute, and only then the bare
  // text of the formula, which loses its structure.
  Visit(n, 0, [&](const xmlNode *c) {
    if (fallback.empty() && NameOf(c) == "annotation") fallback = TextOf(c);
  });
  if (fallback.empty()) fallback = AttrOf(n, "alttext");
  if (fallback.empty()) fallback = TextOf(n);
  return EscapeMarkdown(Text.Filter(CollapseSpaces(fallback)));
}

std::string TContentConverter::PictureMember(const xmlNode *img) const {
  std::string src = IsElement(img, "image") ? AttrOf(img, "href") : AttrOf(img, "src");
  if (src.empty()) return "";
  return ResolveHref(FolderOf(Doc->Path), src);
}

// Returns the bare Markdown of the picture, or nothing when it is left out. PictureBlock relies on
// the result ending in ")" to add a caption, so nothing may be appended here.
std::string TContentConverter::Image(const xmlNode *n, const TCtx &ctx) {
  std::string member = PictureMember(n);
  if (member.empty()) {
    std::string src = AttrOf(n, "src");
    if (!src.empty()) Log.Warn(Here(n) + ": picture \"" + src.substr(0, 80) + "\" is not in the book; left out");
    return "";
  }
  if (member == CoverPath) return ""; // the cover already opens the book
  std::string path = Pictures(member, ctx.Room);
  if (path.empty()) return "";
  std::string alt = EscapeMarkdown(Text.Filter(CollapseSpaces(AttrOf(n, "alt"))));
  return "![" + alt + "](" + path + ")";
}

std::string TContentConverter::Link(const xmlNode *n, const TCtx &ctx, int depth) {
  std::string href = AttrOf(n, "href");
  std::string key;
  if (NoteBodyFor(n, key)) {
    // Inside a note or another link the reference is dropped. This also keeps NoteOrder from
    // growing while NoteDefinitions goes through it.
    if (ctx.InNotes || ctx.InLink) return "";
    auto it = NoteLabels.find(key);
    if (it == NoteLabels.end()) {
      // Notes are numbered from 1 in the order of their first reference in the document; a later
      // reference to the same note finds its label and gets the same number.
      it = NoteLabels.emplace(key, std::to_string(NoteLabels.size() + 1)).first;
      NoteOrder.push_back(key);
    }
    return Atom(AnchorsOf(n) + "[^" + it->second + "]");
  }
  if (ctx.InNotes && (IsBackLink(n) || IsLinkBack(n))) return "";
  TCtx inner = ctx;
  inner.InLink = true;
  std::string text = Atom(AnchorsOf(n)) + Inlines(n, inner, depth);
  // Markdown has no links within links, so an inner one gives only its text, as does a link
  // without an address.
  if (ctx.InLink || href.empty() || TrimSpace(text).empty()) return text;
  std::string target;
  if (href.find(':') != std::string::npos) {
    // Outside links: web and mail addresses only, as in Markdown sources.
    std::string url;
    for (unsigned char c : href) {
      // Bytes outside ASCII are percent-encoded, so "é" in an address becomes %C3%A9.
      if (c >= 0x80) {
        static const char hex[] = "0123456789ABCDEF";
        url += '%';
        url += hex[c >> 4];
        url += hex[c & 15];
      } else {
        url.push_back(static_cast<char>(c));
      }
    }
    std::string lower = AsciiLower(url.substr(0, 8));
    bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
    bool plain = url.find_first_of(" \"<>\\`\t\r\n") == std::string::npos;
    if (!web || !plain) {
      Log.Warn(Here(n) + ": link to \"" + href.substr(0, 80) + "\" is neither a web nor a mail address; its text is kept");
      return text;
    }
    for (char c : url) {
      // A bare parenthesis could end the Markdown target early, and an ampersand could be read as
      // the start of a character entity.
      if (c == '&' || c == '(' || c == ')') target.push_back('\\');
      target.push_back(c);
    }
  } else {
    size_t hash = href.find('#');
    std::string member = href[0] == '#' ? Doc->Path : ResolveHref(FolderOf(Doc->Path), href);
    std::string fragment = hash == std::string::npos ? "" : href.substr(hash + 1);
    // The same step back to the document's start as in Survey, which has already warned about it.
    // Without it the lookup would miss the name reserved there.
    if (!fragment.empty() && !Known(member, fragment)) fragment.clear();
    auto it = Anchors.find({member, fragment});
    if (member.empty() || it == Anchors.end()) {
      Log.Warn(Here(n) + ": link to \"" + href.substr(0, 80) + "\", which is not part of the book; its text is kept");
      return text;
    }
    target = "#" + it->second;
  }
  // Spaces at the ends stay outside the link text.
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == HardBreak)) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == HardBreak)) --b;
  return text.substr(0, a) + Atom("[") + text.substr(a, b - a) + Atom("](" + target + ")") + text.substr(b);
}

std::string TContentConverter::Inline(const xmlNode *n, const TCtx &ctx, int depth) {
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    std::string raw = n->content ? reinterpret_cast<const char *>(n->content) : "";
    std::string s;
    bool space = false;
    // A run of white space becomes one space, and one is kept at each end: the words of
    // neighbouring nodes, as in "a <b>b</b>", would otherwise run together.
    for (char c : raw) {
      if (IsSpace(c)) {
        space = true;
      } else {
        if (space) s.push_back(' ');
        space = false;
        s.push_back(c);
      }
    }
    if (space) s.push_back(' ');
    if (ctx.SmallCaps) {
      // The reader has no small capitals: capitals of the text's size.
      if (!SmallCapsWarned) Log.WarnHere("small capitals are set as capitals of the text's size");
      SmallCapsWarned = true;
      s = UpperCase(s);
    }
    return EscapeMarkdown(Text.Filter(s));
  }
  if (n->type != XML_ELEMENT_NODE) return "";
  std::string name = NameOf(n);
  if (DroppedNames().count(name) || BodyNodes.count(n)) return "";
  if (depth > MaxDepth) return EscapeMarkdown(Text.Filter(CollapseSpaces(TextOf(n))));
  // Headings and table rows must stay on one line of Markdown, so a break becomes a space there.
  if (name == "br") return ctx.InHeading || ctx.InTable ? " " : std::string(1, HardBreak);
  if (name == "img" || name == "image") return Atom(Image(n, ctx));
  if (name == "math") return Math(n);
  if (name == "svg") {
    // A drawing that only frames a raster picture shows that picture.
    std::string pics;
    Visit(n, 0, [&](const xmlNode *c) {
      if (NameOf(c) == "image") pics += Image(c, ctx);
    });
    bool framed = false;
    // Counts pictures that Image left out as well, so the warning about a drawing appears only
    // when the SVG holds no raster picture at all.
    Visit(n, 0, [&](const xmlNode *c) { framed = framed || NameOf(c) == "image"; });
    if (!framed) Log.Warn(Here(n) + ": an SVG drawing cannot be shown in a book; left out");
    return Atom(pics);
  }
  if (name == "audio" || name == "video") {
    Log.Warn(Here(n) + ": " + name + " cannot be played in a book; left out");
    return "";
  }
  if (name == "code" || name == "kbd" || name == "samp" || name == "tt") {
    std::string code = Text.Filter(CollapseSpaces(TextOf(n)));
    if (code.empty()) return "";
    std::string fence = Backticks(code, 1);
    // Code that begins or ends with a backtick would merge with its fence, so a space goes
    // between: "`a" is written with two backticks and a space on each side.
    bool pad = code.front() == '`' || code.back() == '`';
    return Atom(AnchorsOf(n)) + Atom(fence + (pad ? " " : "") + code + (pad ? " " : "") + fence);
  }
  if (name == "a") return Link(n, ctx, depth);
  TCtx c = ContextFor(n, ctx);
  std::string inner = Inlines(n, c, depth);
  // Marks around punctuation alone (a bold full stop after an italic word)
  // show nothing, and next to other marks Markdown would read them wrongly.
  const std::string shown = TextOf(n);
  // Any byte outside ASCII counts as part of a word, so text in other scripts keeps its marks;
  // only ASCII punctuation and spaces lose them.
  const bool wordless = std::none_of(shown.begin(), shown.end(), [](char ch) {
    const unsigned char u = static_cast<unsigned char>(ch);
    return u >= 0x80 || std::isalnum(u);
  });
  if (!wordless) {
    // Marks are set only where the state changes from the surrounding text, so bold within bold
    // adds none. Italic is compared for any difference because it can also be switched off inside
    // italic text.
    if (c.Strike && !ctx.Strike) inner = Wrap(inner, emphasis::OpenStrike, emphasis::CloseStrike);
    if (c.Bold && !ctx.Bold) inner = Wrap(inner, emphasis::OpenBold, emphasis::CloseBold);
    if (c.Italic != ctx.Italic) inner = Wrap(inner, emphasis::OpenItalic, emphasis::CloseItalic);
  }
  // Anchors stand before the marks: they show nothing, and inside they
  // would stand between the marks and the text.
  inner = Atom(AnchorsOf(n)) + inner;
  if (IsBlockElement(n)) inner += " "; // paragraphs run together in a table cell
  return inner;
}

// Blocks ----------------------------------------------------------------------

void TContentConverter::Paragraph(std::string text, const TCtx &ctx, std::vector<std::string> &out) {
  text = TrimSpace(text);
  // Returns before TakePending and Directives, so waiting anchors and a page break pass on to the
  // next block that has text.
  if (text.empty()) return;
  // A picture alone stays a picture block; the anchors go before it.
  std::string anchors = TakePending();
  // Italic or bold given to the block itself (by its class, its style or an
  // element around it) marks the whole paragraph, as it would a span.
  if (ctx.Strike) text = Wrap(text, emphasis::OpenStrike, emphasis::CloseStrike);
  if (ctx.Bold) text = Wrap(text, emphasis::OpenBold, emphasis::CloseBold);
  if (ctx.Italic) text = Wrap(text, emphasis::OpenItalic, emphasis::CloseItalic);
  // The marked form is kept because the anchors may have to go in front of it, and the text is
  // then resolved a second time.
  const std::string marked = text;
  text = emphasis::Resolve(marked);
  bool lonePicture = text.rfind("![", 0) == 0 && text.find("](") != std::string::npos && text.back() == ')' &&
                     text.find(HardBreak) == std::string::npos && std::count(text.begin(), text.end(), '!') == 1;
  if (!anchors.empty() && lonePicture) {
    out.push_back(anchors);
  } else if (!anchors.empty()) {
    // The anchors stand beside the first marks: Markdown sees them there.
    text = emphasis::Resolve(Atom(anchors) + marked);
  }
  std::string body;
  size_t start = 0;
  bool firstLine = true;
  // Each stretch between breaks becomes a line of its own, joined to the next by a backslash at
  // the line's end. Empty stretches are dropped, so two breaks in a row between "a" and "b" give a
  // single one.
  while (start <= text.size()) {
    size_t br = text.find(HardBreak, start);
    std::string line = TrimSpace(text.substr(start, br == std::string::npos ? std::string::npos : br - start));
    if (!line.empty() || firstLine) {
      if (!firstLine) body += "\\\n";
      body += EscapeLineStart(line);
      firstLine = false;
    }
    if (br == std::string::npos) break;
    start = br + 1;
  }
  out.push_back(Directives(ctx) + body);
}

void TContentConverter::Heading(const xmlNode *n, int level, const TCtx &outer, std::vector<std::string> &out,
                                int depth) {
  TCtx plain = outer;
  plain.Align = -1; // headings keep their own alignment unless they set one
  TCtx ctx = ContextFor(n, plain);
  ctx.InHeading = true;
  // Set after ContextFor so that it holds whatever the style says; Inline then sees no change to
  // bold inside the heading.
  ctx.Bold = true; // headings are bold already: no marks for it
  ctx.Indent = -1;
  PendAnchor(n);
  std::string marked = TrimSpace(Inlines(n, ctx, depth));
  for (char &c : marked)
    if (c == HardBreak) c = ' ';
  std::string text = emphasis::Resolve(marked);
  if (text.empty() || text == "\\*") return; // an empty heading marks a place only
  // The first anchor becomes the heading's own name, the others stand in it.
  std::string id, extra;
  // The first waiting anchor wins. In a document that opens with a heading this is the start
  // anchor, if one is linked to, since Convert queues it before the heading's own id; only anchors
  // left over from earlier documents stand before it.
  for (auto &a : Pending) {
    if (!Placed.insert(a).second) continue;
    if (id.empty()) id = a;
    else extra += "<a id=\"" + a + "\"></a>";
  }
  Pending.clear();
  if (!extra.empty()) text = emphasis::Resolve(Atom(extra) + marked);
  std::string line = std::string(static_cast<size_t>(std::min(level, 6)), '#') + " " + text;
  if (!id.empty()) line += " {#" + id + "}";
  out.push_back(Directives(ctx) + line);
}

void TContentConverter::Pre(const xmlNode *n, std::vector<std::string> &out) {
  std::string raw = Text.Filter(TextOf(n));
  std::string code;
  int col = 0;
  for (char c : raw) {
    if (c == '\t') {
      // Tabs go to the next multiple of four columns, so there is at least one space for each: in
      // "a" tab "b" the tab becomes three. The column starts again at each newline.
      do code.push_back(' '), ++col;
      while (col % 4);
    } else if (c == '\r') {
    } else {
      code.push_back(c);
      col = c == '\n' ? 0 : col + 1;
    }
  }
  while (!code.empty() && code.front() == '\n') code.erase(code.begin());
  while (!code.empty() && (code.back() == '\n' || code.back() == ' ')) code.pop_back();
  // Leading newlines and trailing spaces and newlines are gone by now, while the indentation of
  // the first line is kept. With nothing left no block is written, and the anchors keep waiting.
  if (code.empty()) return;
  std::string anchors = TakePending() + AnchorsOf(n);
  if (!anchors.empty()) out.push_back(anchors);
  std::string fence = Backticks(code, 3);
  // Code keeps its own alignment; only a page break before it counts.
  out.push_back(Directives(TCtx{}) + fence + "\n" + code + "\n" + fence);
}

void TContentConverter::PictureBlock(const xmlNode *img, const std::string &caption, const TCtx &ctx,
                                     std::vector<std::string> &out) {
  std::string pic = Image(img, ctx);
  // Checked before any anchor is taken, so that the anchors of a picture that is left out are not
  // used up.
  if (pic.empty()) return;
  std::string anchors = TakePending() + AnchorsOf(img);
  if (!anchors.empty()) out.push_back(anchors);
  // The caption goes in as the Markdown title, in front of the closing parenthesis: "![x](p.png)"
  // with the caption "Map" becomes "![x](p.png "Map")".
  if (!caption.empty()) pic = pic.substr(0, pic.size() - 1) + " \"" + Quoted(caption) + "\")";
  out.push_back(Directives(ctx) + pic);
}

void TContentConverter::Figure(const xmlNode *n, const TCtx &outer, std::vector<std::string> &out, int depth) {
  TCtx ctx = ContextFor(n, outer);
  PendAnchor(n);
  std::vector<const xmlNode *> pictures;
  const xmlNode *caption = nullptr;
  Visit(n, 0, [&](const xmlNode *c) {
    std::string name = NameOf(c);
    if (name == "img" || (name == "image" && c->parent && NameOf(c->parent) == "svg")) pictures.push_back(c);
    if (name == "figcaption" && !caption) caption = c;
  });
  // A figure may hold a table, code or text instead; it is then read like any other container, its
  // caption included.
  if (pictures.empty()) {
    Blocks(n, ctx, out, depth);
    return;
  }
  std::string cap;
  if (caption) {
    // Captions are plain text: the builder sets them in its caption style.
    cap = Text.Filter(CollapseSpaces(TextOf(caption)));
  }
  // The caption goes with the last picture, so that it stands below all of them.
  for (size_t i = 0; i < pictures.size(); ++i) PictureBlock(pictures[i], i + 1 == pictures.size() ? cap : "", ctx, out);
}

void TContentConverter::List(const xmlNode *n, const TCtx &outer, std::vector<std::string> &out, int depth) {
  TCtx ctx = ContextFor(n, outer);
  bool ordered = NameOf(n) == "ol";
  long number = 1;
  // A start that is no number counts as 0, a negative one is raised to 0, and the upper bound
  // keeps the marker within the nine digits Markdown allows for a list number.
  if (ordered && !AttrOf(n, "start").empty()) number = std::clamp(std::atol(AttrOf(n, "start").c_str()), 0L, 99999999L);
  PendAnchor(n);
  std::vector<std::string> items;
  for (const xmlNode *li = n->children; li; li = li->next) {
    if (!IsElement(li)) continue;
    if (BodyNodes.count(li)) continue;
    std::string marker = ordered ? std::to_string(number) + ". " : "- ";
    TCtx ic = ctx;
    // Nested text has less width, and Pictures is told the width left through Room.
    ic.Room = ctx.Room - 22;
    ic.Indent = -1;
    std::vector<std::string> blocks;
    // Something other than li directly in a list, such as a nested list, is read as a block in its
    // own right, because Blocks would look only at its children.
    if (IsElement(li, "li")) Blocks(li, ic, blocks, depth + 1);
    else Block(li, ic, blocks, depth + 1);
    std::string body = Join(blocks);
    // An item without text is left out before the number goes up, so the written numbers run on
    // without a gap. In a list of notes, whose items are skipped above, nothing remains and no
    // list is written.
    if (TrimSpace(body).empty()) continue;
    ++number;
    // Further lines are indented by the width of the marker, four spaces for "10. ", as Markdown
    // needs to keep them in the item.
    items.push_back(Indent(body, marker, std::string(marker.size(), ' ')));
  }
  if (items.empty()) return;
  std::string list;
  for (auto &i : items) list += (list.empty() ? "" : "\n\n") + i;
  out.push_back(list);
}

void TContentConverter::Table(const xmlNode *n, const TCtx &outer, std::vector<std::string> &out, int depth) {
  TCtx ctx = ContextFor(n, outer);
  ctx.InTable = true;
  PendAnchor(n);
  struct TRow {
    std::vector<std::string> Cells;
    std::vector<int> Aligns;
    bool Header = false;
  };
  std::vector<TRow> rows;
  std::string caption;
  // Calls itself for thead, tbody and tfoot, so rows arrive in the order they stand in. The depth
  // limit ends the recursion on sections nested in each other.
  std::function<void(const xmlNode *, bool, int)> collect = [&](const xmlNode *p, bool head, int d) {
    if (d > 6) return;
    for (const xmlNode *c = p->children; c; c = c->next) {
      if (!IsElement(c)) continue;
      std::string name = NameOf(c);
      if (name == "caption") caption = Text.Filter(CollapseSpaces(TextOf(c)));
      else if (name == "thead") collect(c, true, d + 1);
      else if (name == "tbody" || name == "tfoot") collect(c, false, d + 1);
      else if (name == "tr") {
        TRow row;
        row.Header = head;
        bool allTh = true;
        for (const xmlNode *cell = c->children; cell; cell = cell->next) {
          if (!IsElement(cell, "td") && !IsElement(cell, "th")) continue;
          allTh = allTh && IsElement(cell, "th");
          TCtx cc = ContextFor(cell, ctx);
          // Cells are read as inline text, as a Markdown table cell holds no blocks; paragraphs or
          // an inner table in a cell run together into one line.
          std::string text = TrimSpace(Atom(AnchorsOf(cell)) + Inlines(cell, cc, depth + 1));
          for (char &ch : text)
            if (ch == HardBreak || ch == '\n') ch = ' ';
          row.Cells.push_back(emphasis::Resolve(text));
          row.Aligns.push_back(cc.Align);
          // A missing colspan reads as 0 and is raised to 1. A span of 3 adds two empty cells, so
          // that the cells after it stay in their columns; the upper bound keeps a huge value from
          // filling memory.
          long span = std::clamp(std::atol(AttrOf(cell, "colspan").c_str()), 1L, 50L);
          for (long k = 1; k < span; ++k) row.Cells.push_back(""), row.Aligns.push_back(-1);
        }
        if (!row.Cells.empty()) {
          if (allTh && rows.empty()) row.Header = true;
          rows.push_back(row);
        }
      }
    }
  };
  collect(n, false, 0);
  if (rows.empty()) return;
  size_t cols = 0;
  for (auto &r : rows) cols = std::max(cols, r.Cells.size());
  cols = std::min<size_t>(cols, 50);
  if (!caption.empty())
    Paragraph(emphasis::OpenItalic + EscapeMarkdown(caption) + emphasis::CloseItalic, TCtx{}, out);
  // With a caption, Paragraph has already taken the anchors and put them beside it; without one
  // they get a block of their own before the table.
  std::string anchors = TakePending();
  if (!anchors.empty()) out.push_back(anchors);
  auto line = [&](const TRow &r) {
    std::string s = "|";
    // Shorter rows are filled up with empty cells, and cells beyond the column limit are cut off.
    for (size_t i = 0; i < cols; ++i) s += " " + (i < r.Cells.size() ? r.Cells[i] : std::string()) + " |";
    return s;
  };
  // GitHub tables need a header row: a table without one uses its first row.
  std::string md = line(rows[0]) + "\n|";
  for (size_t i = 0; i < cols; ++i) {
    // Markdown sets the alignment per column, so the first row decides for the whole column;
    // columns it lacks keep the default.
    int a = i < rows[0].Aligns.size() ? rows[0].Aligns[i] : -1;
    md += a == 2 ? ":---:|" : a == 3 ? "---:|" : a == 1 ? ":---|" : "---|";
  }
  for (size_t r = 1; r < rows.size(); ++r) md += "\n" + line(rows[r]);
  out.push_back(md);
}

// Gathers neighbouring inline nodes in para and writes them as one paragraph when a block or the
// end comes. Text beside a block, as in a div holding both words and a list, thus becomes a
// paragraph in its proper place.
void TContentConverter::Blocks(const xmlNode *parent, const TCtx &ctx, std::vector<std::string> &out, int depth) {
  std::string para;
  // Inline things beside the pictures: a picture with none stands as a block.
  int inlineThings = 0;
  for (const xmlNode *s = parent->children; s; s = s->next)
    if (s->type == XML_TEXT_NODE ? !CollapseSpaces(TextOf(s)).empty() : (IsElement(s) && !IsBlockElement(s)))
      ++inlineThings;
  int paraLine = 0;
  for (const xmlNode *c = parent->children; c; c = c->next) {
    if (c->line > 0) Log.Where = Here(c);
    // An inline element that holds blocks is read as a block, or its paragraphs would run
    // together. A link is the exception: it stays inline so that it remains one link around all
    // its text.
    bool block = IsBlockElement(c) || (IsElement(c) && !IsElement(c, "a") && HasBlockChild(c, 0) &&
                                       !DroppedNames().count(NameOf(c)) && NameOf(c) != "svg" && NameOf(c) != "math");
    // A lone picture between blocks is a picture block of its own.
    if (!block && IsElement(c, "img") && TrimSpace(para).empty()) {
      // The picture is the only inline thing here. Beside text or other inline elements it stays
      // in the paragraph, like a small symbol within a sentence.
      if (inlineThings == 1) {
        Paragraph(para, ctx, out);
        Came(out, paraLine);
        para.clear();
        PictureBlock(c, Text.Filter(CollapseSpaces(AttrOf(c, "title"))), ctx, out);
        Came(out, c->line);
        continue;
      }
    }
    if (block) {
      Paragraph(para, ctx, out);
      Came(out, paraLine);
      para.clear();
      Block(c, ctx, out, depth + 1);
      Came(out, c->line);
    } else {
      // The line of the first node that brings text is the paragraph's line, not that of blank
      // space before it.
      if (TrimSpace(para).empty()) paraLine = c->line;
      para += Inline(c, ctx, depth + 1);
    }
  }
  // No line is recorded here: the caller's Came gives this last paragraph the line of the
  // enclosing element.
  Paragraph(para, ctx, out);
}

void TContentConverter::Block(const xmlNode *n, const TCtx &outer, std::vector<std::string> &out, int depth) {
  if (BodyNodes.count(n)) return;
  std::string name = NameOf(n);
  if (DroppedNames().count(name)) return;
  if (depth > MaxDepth) {
    Paragraph(EscapeMarkdown(Text.Filter(CollapseSpaces(TextOf(n)))), outer, out);
    return;
  }
  // The digit test tells h1 to h6 from hr, which is also two letters long and starts with h.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    Heading(n, name[1] - '0', outer, out, depth);
    return;
  }
  if (name == "hr") {
    if (!outer.InNotes) out.push_back("* * *");
    return;
  }
  if (name == "pre") {
    ContextFor(n, outer); // for a page break it asks for
    Pre(n, out);
    return;
  }
  if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
    List(n, outer, out, depth);
    return;
  }
  if (name == "table") {
    Table(n, outer, out, depth);
    return;
  }
  if (name == "figure") {
    Figure(n, outer, out, depth);
    return;
  }
  // The kinds handled above that need a context make their own. Calling ContextFor before them as
  // well would note the same page break twice.
  TCtx ctx = ContextFor(n, outer);
  PendAnchor(n);
  if (IsNotesContainer(n)) ctx.InNotes = true;
  if (name == "blockquote" || name == "dd") {
    // A definition is indented under its term, as a quotation is.
    TCtx q = ctx;
    // The quotation's indent takes its share of the width, which counts for the pictures inside
    // it.
    q.Room = ctx.Room - 48;
    std::vector<std::string> inner;
    Blocks(n, q, inner, depth);
    std::string body = Join(inner);
    if (!body.empty()) out.push_back(Indent(body, "> ", "> "));
    return;
  }
  if (name == "dt") {
    // The term is bold as a whole: bold inside it needs no marks of its own.
    TCtx bold = ctx;
    // Keeps Inline from marking bold parts of the term, as the whole term is wrapped once below.
    // If the context is bold already, Paragraph adds the marks.
    bold.Bold = true;
    std::string text = TrimSpace(Inlines(n, bold, depth));
    if (!text.empty()) Paragraph(ctx.Bold ? text : Wrap(text, emphasis::OpenBold, emphasis::CloseBold), ctx, out);
    return;
  }
  Blocks(n, ctx, out, depth);
}

// Has to run after the document's blocks, when all references have been met and numbered. The
// definitions come in the order of NoteOrder and are joined into one block.
std::string TContentConverter::NoteDefinitions(int depth) {
  std::vector<std::string> defs;
  for (size_t i = 0; i < NoteOrder.size(); ++i) {
    const std::string key = NoteOrder[i];
    const xmlNode *body = NoteBodies[key];
    TCtx ctx;
    ctx.InNotes = true;
    ctx.Room = Column - 30;
    std::vector<std::string> blocks;
    // Blocks reads the children of the note's body and so passes by the BodyNodes check that Block
    // would make on the body itself. Another note nested inside is still skipped.
    Blocks(body, ctx, blocks, depth);
    // Directives have no meaning inside a note.
    for (auto &b : blocks)
      while (b.rfind("<!-- ", 0) == 0 && b.find(" -->\n") != std::string::npos) b = b.substr(b.find(" -->\n") + 5);
    // An empty note still gets a definition, since a reference to it is already in the text.
    if (blocks.empty()) blocks.push_back(" ");
    std::string first = blocks[0];
    std::string label = NoteLabels[key];
    std::string def = "[^" + label + "]: " + first;
    // Markdown keeps further paragraphs in a note only when they are indented by four spaces.
    for (size_t b = 1; b < blocks.size(); ++b) def += "\n\n" + Indent(blocks[b], "    ", "    ");
    defs.push_back(def);
  }
  return Join(defs);
}

std::string TContentConverter::Convert(TContentDoc &doc, bool first) {
  Doc = &doc;
  // Note numbers and the warnings given once start afresh for each document. Anchors, Placed and
  // Pending are not reset, because links and waiting anchors cross documents.
  NoteOrder.clear();
  NoteLabels.clear();
  MathWarned = false;
  SmallCapsWarned = false;
  PendingBreak = false;
  auto start = Anchors.find({doc.Path, ""});
  if (start != Anchors.end() && !Placed.count(start->second)) Pending.push_back(start->second);
  xmlNode *root = xmlDocGetRootElement(doc.Doc.get());
  const xmlNode *body = ChildNamed(root, "body");
  if (!body) body = root;
  TCtx ctx;
  ctx.Room = Column;
  std::vector<std::string> blocks;
  // Came compares against this address, so Top is set before the first block is written and
  // cleared below, before the local vector goes away.
  Top = &blocks;
  TopLines.clear();
  Log.Where = doc.Path;
  if (body) {
    ctx = ContextFor(body, ctx);
    // Drops a break asked for by the body's own style: every document but the first already gets
    // one in front of its text, and two would follow each other.
    PendingBreak = false;
    PendAnchor(body);
    Blocks(body, ctx, blocks, 0);
  }
  // Gives a line to what the outermost Blocks call wrote last; it must come before the notes are
  // appended, which have a line of their own.
  Came(blocks, body ? body->line : 0);
  const int notesLine = NoteOrder.empty() || !NoteBodies.count(NoteOrder.front()) ? 0 : NoteBodies[NoteOrder.front()]->line;
  std::string notes = NoteDefinitions(0);
  if (!notes.empty()) blocks.push_back(notes);
  Came(blocks, notesLine);
  Top = nullptr;
  Log.Where.clear();
  // The Markdown line each block starts on, as Join lays them out.
  LastOrigins.clear();
  int line = first ? 1 : 3; // after "<!-- pagebreak -->" and an empty line
  for (size_t k = 0; k < blocks.size(); ++k) {
    // Skips just what Join skips, while k still counts every block, as TopLines does.
    if (blocks[k].empty()) continue;
    LastOrigins.push_back({line, doc.Path, k < TopLines.size() ? TopLines[k] : 0});
    line += 2 + static_cast<int>(std::count(blocks[k].begin(), blocks[k].end(), '\n'));
  }
  // Targets inside what was left out go with the next text.
  for (auto &a : Anchors)
    if (a.first.first == doc.Path && !Placed.count(a.second) &&
        std::find(Pending.begin(), Pending.end(), a.second) == Pending.end())
      Pending.push_back(a.second);
  // A document without blocks adds nothing, not even a page break; its anchors have been queued
  // above for the next one.
  if (blocks.empty()) return "";
  std::string md = Join(blocks);
  if (!first) md = "<!-- pagebreak -->\n\n" + md;
  return md + "\n";
}

// To be called after the last Convert, when no further text can take the waiting anchors. The
// no-break space gives them a paragraph with some content to stand in.
std::string TContentConverter::Leftover() {
  std::string anchors = TakePending();
  if (anchors.empty()) return "";
  return anchors + "\xC2\xA0\n";
}
