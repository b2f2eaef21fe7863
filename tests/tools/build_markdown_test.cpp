// Markdown through the builder: small sources and the page items they become,
// read back from the built book; what is not rendered warns, and the text
// stays; a real README from a Debian package builds with only the warnings
// listed for it.
#include "built_book.h"
#include "render/imageclass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
using namespace builtbook;

namespace {

// One stored line as text: alignment first ("<" left, "=" justified, "|"
// centred, ">" right), "{...}" where the character style changes (b bold,
// i italic, u underlined, s struck out, c code font, ->target for a link,
// {} plain again), "[pic WxH]" for a picture and "[rule]" for a picture one
// pixel high.
std::string Describe(TLine &line, const std::string &codeFont) {
  // Indexed by the line's Alignment, so the order of the marks matters: 0 is justified, 1 left, 2
  // centred, 3 right. A value of 4 or more shows as "?" instead of reading past the array.
  static const char aligns[] = {'=', '<', '|', '>'};
  std::string out(1, line.Alignment < 4 ? aligns[line.Alignment] : '?');
  // The style last written out. It starts empty, so a line that opens in plain text gets no "{}".
  // In "A ~~gone~~ word." it turns to "s" at the g and back to empty at the space after the e,
  // which gives "<A {s}gone{} word.".
  std::string tag;
  for (auto &it : line.Items) {
    TStyle &st = StyleAt(it->Style);
    if (st.Kind == skImage || st.Kind == skImgChar) {
      TImageItem &img = ImageAt(it->Code);
      if (img.PictureHeight() == 1) out += "[rule]";
      else out += "[pic " + std::to_string(img.PictureWidth()) + "x" + std::to_string(img.PictureHeight()) + "]";
      // Leaves tag as it was, so text that goes on in the same style after a picture gets no
      // second mark.
      continue;
    }
    if (st.Kind != skCharacter) continue;
    std::string t;
    // The letters are added in a fixed order with the link last, so a combination of styles has
    // just one spelling: bold code is "bc", not "cb".
    if (st.Font.Flags & ffBold) t += "b";
    if (st.Font.Flags & ffItalic) t += "i";
    if (st.Font.Flags & ffUnderline) t += "u";
    if (st.Font.Flags & ffStrikeOut) t += "s";
    if (st.Font.Name() == codeFont) t += "c";
    if (!st.Link.empty()) t += "->" + st.Link;
    if (t != tag) out += "{" + t + "}";
    tag = t;
    // Keeps the low byte, the character in the book's code page. Expected lines are therefore
    // written in those bytes and not in UTF-8: a capital U umlaut goes into the source as C3 9C
    // and is expected back as DC.
    out.push_back(static_cast<char>(it->Code & 0xFF));
  }
  return out;
}

struct TBuilt {
  int Exit = -1;
  std::string Err;
  std::vector<std::string> Lines; // every text page's lines, described
};

// Builds a one-text book in a temporary folder and reads it back through Describe. The folders are
// removed with the locals, so the result holds only strings and no pointer into the book.
TBuilt BuildAndDescribe(const std::string &markdown, const std::string &settings = "") {
  TempDir src, out;
  // Justification is off, so ordinary paragraphs are expected with "<" in front. The caller's
  // settings follow these two lines and must be whole lines themselves.
  WriteText(src.File("book.txt"), "title = T\njustify = no\n" + settings);
  WriteText(src.File("t.md"), markdown);
  TBuilt r;
  std::string stdoutText;
  r.Exit = Build(src.Path(), out.File("b.bin"), &stdoutText, &r.Err);
  // Without a book there is nothing to open: Lines stays empty, and Err carries the messages for
  // the caller to print.
  if (r.Exit != 0) return r;
  TOpenBook b(out.File("b.bin"));
  ExpectEveryLineFits(b);
  // Page 0 is passed over, so whatever stands there never appears among the expected lines.
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) r.Lines.push_back(Describe(*l, "Courier New"));
  return r;
}

std::string Joined(const std::vector<std::string> &lines) {
  std::string s;
  for (auto &l : lines) s += "  " + l + "\n";
  return s;
}

TEST(BuildMarkdown, SmallSourcesAndTheirPageItems) {
  struct TCase {
    const char *Name;
    std::string Markdown;
    std::vector<std::string> Lines;
    std::vector<std::string> Warnings; // each a part of one warning line, in order
  } cases[] = {
      {"struck out", "A ~~gone~~ word.\n", {"<A {s}gone{} word."}, {}},
      {"emphasis and code", "*it* **bo** `co`\n", {"<{i}it{} {b}bo{} {c}co"}, {}},
      {"autolink", "See https://example.org/x now.\n",
       {"<See {->https://example.org/x}https://example.org/x{} now."}, {}},
      {"address in the old form", "See <URL:http://example.org/>.\n",
       {"<See {->http://example.org/}URL:http://example.org/{}."}, {}},
      {"www autolink", "At www.example.org.\n", {"<At {->http://www.example.org}www.example.org{}."}, {}},
      {"footnote", "Text[^n] here.\n\n[^n]: The note.\n",
       {"<Text{->#fn-1}[1]{} here.", "|{b}Notes", "<{->#fnref-1}[1]{} The note."}, {}},
      {"task list", "- [ ] open\n- [x] done\n", {"<[\xA0\xA0]\xA0open", "<[x]\xA0" "done"}, {}},
      {"level four heading", "#### Small\n\nText.\n", {"|{b}Small", "<Text."}, {}},
      {"near-miss directives accepted", "<!-- CENTER -->\nMiddle.\n", {"|Middle."}, {}},
      {"table", "| a | b |\n|---|--:|\n| x | y |\n",
       {"<[rule]", "<{b}a", "<{b}b", "<[rule]", "<x", "<y", "<[rule]"}, {}},
      {"alert", "> [!NOTE]\n> Mind the gap.\n", {"<{b}Note", "<Mind the gap."},
       {"t.md:1: warning: alert [!NOTE] is not rendered as such: it is set as a quotation headed \"Note\""}},
      {"html block", "<div align=\"center\">Kept <b>text</b> &amp; more</div>\n", {"<Kept text & more"},
       {"t.md:1: warning: HTML block <div> is not rendered: only its text is shown"}},
      {"html block without text", "<p><img src=\"logo.png\"></p>\n\nAfter.\n", {"<After."},
       {"t.md:1: warning: HTML block <p> is not rendered (its pictures are not shown) and has no text: it is left out"}},
      {"inline html", "A <kbd>key</kbd> press.\n", {"<A key press."},
       {"t.md:1: warning: HTML tag <kbd> is not rendered: only the text inside it is kept"}},
      {"math", "Area $a^2$ here, and $5 or $6.\n", {"<Area $a^2$ here, and $5 or $6."},
       {"t.md:1: warning: math is not typeset: its formula is shown as written"}},
      {"math block", "```math\nE = mc^2\n```\n", {"<{c}E = mc^2"},
       {"t.md:1: warning: math is not typeset: the formula is shown as code"}},
      {"definition list", "Term\n: The meaning.\n", {"<Term", "<The meaning."},
       {"t.md:2: warning: definition lists are not supported: the definition is set on a line of its own"}},
      {"picture on the web", "![Build status](https://ci.example.org/badge.png)\n", {"<{i}Build status"},
       {"t.md:1: warning: picture \"https://ci.example.org/badge.png\" is on the web, not in the book folder: its text "
        "\"Build status\" is shown instead"}},
      {"heading anchors as GitHub makes them",
       "## \xC3\x9C" "ber die Stra\xC3\x9F" "e!\n\n## \xC3\x9C" "ber die Stra\xC3\x9F" "e!\n\n"
       "[1](#%C3%BC" "ber-die-stra%C3%9F" "e-1) [2](#a_b---c)\n\n## A_b - C\n",
       {"|{b}\xDC" "ber die Stra\xDF" "e!", "|{b}\xDC" "ber die Stra\xDF" "e!",
        "<{->#\xFC" "ber-die-stra\xDF" "e-1}1{} {->#a_b---c}2", "|{b}A_b - C"},
       {}},
      // From the source's text, as GitHub makes it: "--" is not a dash there.
      {"heading anchors from the source text",
       "# GnuTLS -- Information\n\n[a](#gnutls----information) [b](#dont-stop) [c](#x) [d](#price-5-y)\n\n"
       "## Don't stop...\n\n## *X* {#x}\n\n## Price \\$5 \\{#y}\n",
       {"|{b}GnuTLS - Information", "<{->#gnutls----information}a{} {->#dont-stop}b{} {->#x}c{} {->#price-5-y}d",
        "|{b}Don\x92t stop\x85", "|{bi}X", "|{b}Price $5 {#y}"},
       {}},
      {"links to a text of the book", "[top](t.md) and [part](./t.md#part-two).\n\n## Part two\n",
       {"<{->#t.md}top{} and {->#part-two}part{}.", "|{b}Part two"}, {}},
      {"link to a file", "Read [the guide](docs/guide.md).\n", {"<Read the guide."},
       {"t.md:1: warning: link to \"docs/guide.md\" is not an anchor of the book nor a web address"}},
      {"not a directive", "Use {{ name }} here.\n", {"<Use {{ name }} here."},
       {"t.md:1: warning: \"{{name}}\" is not a directive of the builder; it is shown as it stands"}},
      {"footnote without definition", "A[^x] and [^a-z].\n", {"<A[^x] and [^a-z]."},
       {"t.md:1: warning: \"[^x]\" looks like a footnote reference, but no such footnote is defined",
        "t.md:1: warning: \"[^a-z]\" looks like a footnote reference"}},
      {"unused footnote", "Text.\n\n[^z]: Never used.\n", {"<Text."},
       {"t.md:3: warning: footnote [^z] is never referred to: it is left out"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TBuilt r = BuildAndDescribe(c.Markdown);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Lines, c.Lines) << Joined(r.Lines);
    // Exactly the expected warnings, in order.
    std::vector<std::string> got;
    for (size_t at = 0; at < r.Err.size();) {
      size_t nl = r.Err.find('\n', at);
      std::string l = r.Err.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (l.find(": warning: ") != std::string::npos) got.push_back(l);
      at = nl == std::string::npos ? r.Err.size() : nl + 1;
    }
    ASSERT_EQ(got.size(), c.Warnings.size()) << r.Err;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i].find(c.Warnings[i]), std::string::npos) << got[i];
  }
}

// Texts that must come out exactly as written, whatever the builder reads
// specially: escapes come first, then maths, directives, typographic
// punctuation, entities and emphasis marks.
TEST(BuildMarkdown, LiteralTextsComeOutAsWritten) {
  struct TCase {
    const char *Markdown;
    const char *Line;
    bool Warns;
  } cases[] = {
      {"Si \\$MANPAGER ou \\$PAGER ne sont pas d\xC3\xA9" "finis.", "<Si $MANPAGER ou $PAGER ne sont pas d\xE9" "finis.", false},
      {"eine 20$-Note \xE2\x80\xA6 eine 20$-Note", "<eine 20$-Note \x85 eine 20$-Note", true},
      {"Area $a^2$ and $$b$$.", "<Area $a^2$ and $$b$$.", true},
      {"\\$x$ and $y\\$ and \\$z\\$", "<$x$ and $y$ and $z$", false},
      {"Prices $5 and $10, or 5 $ each.", "<Prices $5 and $10, or 5 $ each.", false},
      {"a \\\\$b$", "<a \\$b$", true},
      {"\\{{toc}}", "<{{toc}}", false},
      {"Not \\{{page:x}} nor \\{\\{tco\\}\\}.", "<Not {{page:x}} nor {{tco}}.", false},
      {"\\\\newpage", "<\\newpage", false},
      {"\\[^1] and \\[^a-z]", "<[^1] and [^a-z]", false},
      {"\\[!NOTE] text", "<[!NOTE] text", false},
      {"\\*not\\* \\_not\\_ \\~\\~no\\~\\~ \\`no\\`", "<*not* _not_ ~~no~~ `no`", false},
      {"\\&amp; and &amp;copy; and \\&#65;", "<&amp; and &copy; and &#65;", false},
      {"\\-\\- and \\.\\.\\. and \\\"q\\\" and \\'a\\'", "<-- and ... and \"q\" and 'a'", false},
      {"\\<!\\-\\- center \\-\\-\\>", "<<!-- center -->", false},
      {"C:\\Program Files\\ and a\\b", "<C:\\Program Files\\ and a\\b", false},
      {"`\\$HOME` `{{toc}}` `$x$` `\\\\`", "<{c}\\$HOME{} {c}{{toc}}{} {c}$x${} {c}\\\\", false},
      {"```\necho \\$HOME {{toc}} \\\\n\n```", "<{c}echo \\$HOME {{toc}} \\\\n", false},
      // What the EPUB importer writes for "20$ {{x}} [^1] a--b".
      {"20\\$ \\{\\{x\\}\\} \\[^1\\] a-\\-b", "<20$ {{x}} [^1] a--b", false},
      {"[a \\$ link](#t)\n\n# T", "<{->#t}a $ link", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Markdown);
    TBuilt r = BuildAndDescribe(std::string(c.Markdown) + "\n");
    ASSERT_EQ(r.Exit, 0) << r.Err;
    ASSERT_FALSE(r.Lines.empty());
    EXPECT_EQ(r.Lines.front(), c.Line) << Joined(r.Lines);
    EXPECT_EQ(r.Err.find("warning") != std::string::npos, c.Warns) << r.Err;
  }
}

// A wrapped code line: it breaks after a space before inside a word, every
// broken line ends in the mark, the rest hangs under the line's own indent
// by two characters, and a lone "\\" or "&&" stays with its words. A block
// marked "fit" is set smaller to keep its lines whole.
TEST(BuildMarkdown, CodeLinesWrapVisiblyAndFitWhenAsked) {
  struct TCase {
    const char *Name;
    std::string Markdown;
    std::vector<std::string> Lines; // text, then "@" and the left indent
  } cases[] = {
      {"breaks at spaces, the space kept",
       "```\n./configure --prefix=/usr --sysconfdir=/etc --localstatedir=/var --disable-static\n```\n",
       {"./configure --prefix=/usr --sysconfdir=/etc \xAC@12", "--localstatedir=/var --disable-static@28"}},
      {"an indented line hangs under its indent",
       "```\n    if [ -n \"$MANPAGER\" ]; then exec $MANPAGER \"$@\"; else exec less; fi\n```\n",
       {"    if [ -n \"$MANPAGER\" ]; then exec \xAC@12", "$MANPAGER \"$@\"; else exec less; fi@60"}},
      {"a word too long breaks inside, with the mark",
       "```\nx = very_long_identifier_name_that_cannot_possibly_fit_on_one_line\n```\n",
       {"x = very_long_identifier_name_that_cannot_po\xAC@12", "ssibly_fit_on_one_line@28"}},
      // Without the rule the first line would hold "bb" and leave "\\" alone.
      {"a backslash stays with its words", "```\n" + std::string(41, 'a') + " bb \\\n```\n",
       {std::string(41, 'a') + " \xAC@12", "bb \\@28"}},
      {"&& ends the line where it can", "```\n" + std::string(40, 'a') + " && make\n```\n",
       {std::string(40, 'a') + " && \xAC@12", "make@28"}},
      // Rather a line that starts with "&&" than a word broken in two.
      {"&& may start a line", "```\n" + std::string(41, 'a') + " && make\n```\n",
       {std::string(41, 'a') + " \xAC@12", "&& make@28"}},
      {"a diagram marked fit stays whole",
       "```text fit\n+------------------+        +------------------+        +-----------+\n"
       "|  cmark-gfm tree  | -----> |  document model  | -----> |  layout   |\n```\n",
       {"+------------------+        +------------------+        +-----------+@12",
        "|  cmark-gfm tree  | -----> |  document model  | -----> |  layout   |@12"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir src, out;
    WriteText(src.File("book.txt"), "title = T\n");
    WriteText(src.File("t.md"), c.Markdown);
    std::string err;
    ASSERT_EQ(Build(src.Path(), out.File("b.bin"), nullptr, &err), 0) << err;
    TOpenBook b(out.File("b.bin"));
    ExpectEveryLineFits(b);
    std::vector<std::string> got;
    for (auto &l : b.Page(1).Lines) got.push_back(LineText(*l) + "@" + std::to_string(l->LeftIndent));
    EXPECT_EQ(got, c.Lines) << Joined(got);
  }
  // code_size sets every block; a block marked fit goes no smaller than code_min_size.
  TempDir src, out;
  WriteText(src.File("book.txt"), "title = T\ncode_size = 9\ncode_min_size = 8\n");
  WriteText(src.File("t.md"), "```\nshort\n```\n\n```{.fit}\n" + std::string(80, '=') + "\n```\n");
  std::string err;
  ASSERT_EQ(Build(src.Path(), out.File("b.bin"), nullptr, &err), 0) << err;
  TOpenBook b(out.File("b.bin"));
  auto &lines = b.Page(1).Lines;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(StyleAt(lines[0]->Items.front()->Style).Font.Size, 9);
  EXPECT_EQ(StyleAt(lines[1]->Items.front()->Style).Font.Size, 8);
  EXPECT_EQ(LineText(*lines[1]).back(), '\xAC') << "80 characters do not fit at 8 points: the line wraps";
}

// A picture taller than the page with a caption is scaled so that both
// share one page; a text that does not open with a level-1 heading starts
// a page of its own, as every text does.
TEST(BuildMarkdown, CaptionsStayWithTheirPicturesAndTextsStartPages) {
  TempDir src, out;
  std::filesystem::copy_file(DataDir() + "/books/tall.png", src.File("tall.png"));
  WriteText(src.File("book.txt"), "title = T\n");
  WriteText(src.File("a.md"), "# A\n\nText.\n\n![t](tall.png \"The caption of a tall picture\")\n");
  WriteText(src.File("b.md"), "No heading here, yet a page of its own.\n");
  std::string err;
  ASSERT_EQ(Build(src.Path(), out.File("b.bin"), nullptr, &err), 0) << err;
  EXPECT_NE(err.find("larger than the page with its caption"), std::string::npos) << err;
  TOpenBook b(out.File("b.bin"));
  ExpectEveryLineFits(b);
  int pictureAt = -1, captionAt = -1, textAt = -1;
  for (int32_t p = 1; p < b.Book.PageCount(); ++p)
    for (auto &l : b.Page(p).Lines) {
      if (!l->Items.empty() && StyleKind(l->Items.front()->Style) == skImage && l->Height > 100) pictureAt = p;
      if (LineText(*l).find("The caption") != std::string::npos) captionAt = p;
      if (LineText(*l).find("No heading here") != std::string::npos) {
        textAt = p;
        EXPECT_EQ(l.get(), b.Page(p).Lines.front().get()) << "the text opens its page";
      }
    }
  EXPECT_GT(pictureAt, 0);
  EXPECT_EQ(captionAt, pictureAt);
  EXPECT_GT(textAt, pictureAt);

  // A picture taller than the text in a line takes no more room than its height.
  std::filesystem::copy_file(DataDir() + "/books/icon48.png", src.File("icon.png"));
  WriteText(src.File("a.md"), "# A\n\nA line of text that runs on for a while before the icon ![i](icon.png) comes, and "
                              "then the text goes on for a few more lines after it.\n");
  std::filesystem::remove(src.File("b.md"));
  ASSERT_EQ(Build(src.Path(), out.File("c.bin"), nullptr, &err), 0) << err;
  TOpenBook c(out.File("c.bin"));
  bool seen = false;
  for (auto &l : c.Page(1).Lines)
    for (auto &it : l->Items)
      if (StyleKind(it->Style) == skImage) {
        seen = true;
        EXPECT_EQ(l->Height, 48) << LineText(*l);
      }
  EXPECT_TRUE(seen);
}

// A table: columns as wide as their content allows, the text wrapping
// inside a cell, alignment per column, the cells of a line on one baseline.
TEST(BuildMarkdown, TablesLaidOutAsTables) {
  TempDir src, out;
  WriteText(src.File("book.txt"), "title = T\n");
  WriteText(src.File("t.md"),
            "| Name | Amount | Where |\n"
            "|:-----|-------:|:-----:|\n"
            "| Apples | 12 | north |\n"
            "| A much longer cell that must wrap inside its column because it is long | 3.50 | the south quay of "
            "the harbour |\n");
  std::string err;
  ASSERT_EQ(Build(src.Path(), out.File("b.bin"), nullptr, &err), 0) << err;
  TOpenBook b(out.File("b.bin"));
  ExpectEveryLineFits(b);
  // Finds a line by its whole text; where two lines read the same, the later one wins, so the
  // texts looked up below occur once each in the table. The pointers lead into the page held by b,
  // which has to outlive them.
  std::map<std::string, TLine *> byText;
  std::vector<TLine *> lines;
  for (auto &l : b.Page(1).Lines) {
    byText[LineText(*l)] = l.get();
    lines.push_back(l.get());
  }
  // Checked first because operator[] on a missing text would insert a null pointer, and the lines
  // below would dereference it.
  for (const char *t : {"Name", "Amount", "Where", "Apples", "12", "north", "3.50"}) ASSERT_TRUE(byText.count(t)) << t;
  auto right = [](TLine *l) { return l->LeftIndent + l->Width; };
  // Twice the middle of the line, which avoids halving an odd width.
  auto centre = [](TLine *l) { return l->LeftIndent * 2 + l->Width; };
  EXPECT_TRUE(StyleAt(byText["Name"]->Items.front()->Style).Font.Flags & ffBold);
  EXPECT_FALSE(StyleAt(byText["Apples"]->Items.front()->Style).Font.Flags & ffBold);
  EXPECT_EQ(byText["Name"]->LeftIndent, byText["Apples"]->LeftIndent);
  EXPECT_EQ(right(byText["Amount"]), right(byText["12"]));
  EXPECT_EQ(right(byText["12"]), right(byText["3.50"]));
  // One unit here is half a pixel, the rounding of an odd remainder. In a cell 100 wide, a text of
  // 41 starts at 29 and one of 40 at 30, which gives 99 and 100.
  EXPECT_NEAR(centre(byText["Where"]), centre(byText["north"]), 1);
  // Name | 12 | north share one baseline: the first two take no height.
  EXPECT_EQ(byText["Apples"]->Height, 0);
  EXPECT_EQ(byText["12"]->Height, 0);
  // The last cell of a row carries the height, and that moves the next row down.
  EXPECT_GT(byText["north"]->Height, 0);
  // The long cell wraps in its column, left of the amounts.
  int wrapped = 0;
  // Lines of the first column are known by sharing the left edge of "Name". The search for "long"
  // also matches "longer", so one or two lines of the wrapped cell may count.
  for (TLine *l : lines)
    if (l->LeftIndent == byText["Name"]->LeftIndent && LineText(*l).find("long") != std::string::npos) {
      ++wrapped;
      EXPECT_LT(right(l), byText["3.50"]->LeftIndent);
    }
  EXPECT_GE(wrapped, 1);
  int cellLines = 0;
  // Adds 1 for each first-column line that starts with a character, which leaves out the rules.
  // The test for an empty line must stay ahead of front().
  for (TLine *l : lines) cellLines += l->LeftIndent == byText["Name"]->LeftIndent && !l->Items.empty() &&
                                      StyleKind(l->Items.front()->Style) == skCharacter;
  EXPECT_GE(cellLines, 4) << "Name, Apples and the long cell on at least two lines";
  // Three rules as wide as the table.
  int rules = 0;
  for (TLine *l : lines)
    if (l->Items.size() == 1 && StyleKind(l->Items[0]->Style) == skImage) {
      ++rules;
      EXPECT_EQ(l->Width, b.Book.Header.ColumnWidth()) << "a table wider than the column wraps to fill it";
      EXPECT_EQ(ImageAt(l->Items[0]->Code).PictureHeight(), 1);
    }
  // One rule above the header, one below it and one after the last row.
  EXPECT_EQ(rules, 3);

  // More columns than a column can hold, even one pixel each, is an error.
  std::string row = "|", rule = "|";
  for (int i = 0; i < 40; ++i) row += " a |", rule += "---|";
  WriteText(src.File("t.md"), "Text.\n\n" + row + "\n" + rule + "\n" + row + "\n");
  // Writes to another file, since b still has b.bin open.
  EXPECT_EQ(Build(src.Path(), out.File("c.bin"), nullptr, &err), 1);
  EXPECT_NE(err.find("t.md:3: error: a table of 40 columns does not fit a column of 372 pixels"), std::string::npos)
      << err;
}

// Real documents from Debian packages the project installs (libffi-dev's,
// mostly a table of platforms; googletest's), built with the warnings
// listed here and no others.
TEST(BuildMarkdown, ReadmesFromDebianPackages) {
  struct TCase {
    const char *Path;
    std::vector<std::string> Warnings;
    // When empty, the check of the pages is skipped and only the warnings are compared.
    std::string TableHead; // the first header cell of a table the document has
  } cases[] = {
      {"/usr/share/doc/libffi8/README.md.gz", {}, "Architecture"},
      {"/usr/share/doc/googletest/README.md.gz",
       {"README.md:42: warning: link to \"googletest/README.md\" is not an anchor of the book nor a web address: its "
        "text is shown without the link"},
       ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Path);
    ASSERT_TRUE(std::filesystem::exists(c.Path)) << "scripts/setup.sh installs the package";
    TempDir src, out;
    // Unpacks to a copy and leaves the package's file alone. The copy's name matters: the expected
    // warnings begin with it.
    ASSERT_EQ(RunCommand("gzip -dc " + Quote(c.Path) + " > " + Quote(src.File("README.md"))), 0);
    WriteText(src.File("book.txt"), "title = README\n");
    std::string stdoutText, err;
    ASSERT_EQ(Build(src.Path(), out.File("b.bin"), &stdoutText, &err), 0) << err;
    std::vector<std::string> warnings;
    for (size_t at = 0; at < err.size();) {
      size_t nl = err.find('\n', at);
      std::string l = err.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      // Takes every line that is not empty, not only warnings, so any other message fails the
      // comparison too. What stands before the file name is cut off, and the rest must match in
      // full, unlike the partial matches for the small sources.
      if (!l.empty()) warnings.push_back(l.substr(l.find("README.md:")));
      at = nl == std::string::npos ? err.size() : nl + 1;
    }
    EXPECT_EQ(warnings, c.Warnings) << err;
    TOpenBook b(out.File("b.bin"));
    ExpectEveryLineFits(b);
    if (c.TableHead.empty()) continue;
    bool head = false;
    int cells = 0;
    for (int32_t p = 1; p < b.Book.PageCount(); ++p)
      for (auto &l : b.Page(p).Lines) {
        // Passes over empty lines and rules, so that front() is valid and a character style is
        // what gets looked at below.
        if (l->Items.empty() || StyleKind(l->Items.front()->Style) != skCharacter) continue;
        // Once true it stays true. The word must also be bold, so the same word in an ordinary
        // cell does not pass for the header.
        head |= LineText(*l) == c.TableHead && (StyleAt(l->Items.front()->Style).Font.Flags & ffBold);
        // A row of single-line cells adds all its cells but the last: three cells add 2.
        cells += l->Height == 0; // a cell drawn on the baseline of the next
      }
    EXPECT_TRUE(head);
    EXPECT_GT(cells, 100) << "the platforms' rows as table lines";
  }
}

} // namespace
