// Books from EPUB: the reader's Markdown for each construct, the package's
// settings, the damage cases, and the tool end to end on EPUBs that pandoc
// makes from real texts.
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_settings.h"
#include "authoring/sources/epub_archive.h"
#include "authoring/sources/epub_content.h"
#include "authoring/sources/epub_pictures.h"
#include "authoring/sources/epub_source.h"
#include "authoring/pictures/pngio.h"
#include "testsupport.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gif_lib.h>
#include <png.h>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// One archive member before zipping: its path inside the book and its uncompressed bytes. The
// order in a vector becomes the order in the zip, and tests that swap a member reach it by index.
struct TMember {
  std::string Name, Bytes;
};

// A zip made with libzip: the mimetype stored, everything else deflated.
std::string MakeZip(const std::vector<TMember> &members) {
  TempDir dir;
  std::string path = dir.File("book.zip");
  int err = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (auto &m : members) {
    // The last argument 0 leaves the buffer with the caller, so libzip holds a bare pointer into
    // m.Bytes. The members are taken by reference and outlive zip_close, which is when the bytes
    // are really read.
    zip_source_t *src = zip_source_buffer(z, m.Bytes.data(), m.Bytes.size(), 0);
    zip_int64_t at = zip_file_add(z, m.Name.c_str(), src, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(at, 0) << m.Name;
    // An EPUB's mimetype is meant to be readable at a fixed place without unpacking, so this one
    // member is stored. It also has to come first, which is up to the order of the vector.
    if (m.Name == "mimetype") zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  }
  // Nothing has been written until this call: it packs the members and writes the file, so reading
  // the path back has to come after it.
  EXPECT_EQ(zip_close(z), 0);
  auto b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}


// A zip written byte by byte, for archives libzip would never make: central
// records that point into one member's data, sizes that lie.
class TRawZip {
public:
  // Where a member's data lies and what its records say of it. Offset is that of the local header,
  // not of the data behind it. Add hands this back so that Point can write further records for the
  // same bytes.
  struct TStored {
    uint64_t Offset = 0, CompSize = 0;
    uint32_t Crc = 0;
    uint16_t Method = 0;
  };
  // A member's local header and data; declared is the size the records claim.
  TStored Add(const std::string &name, const std::string &data, bool deflate, uint64_t declared = UINT64_MAX) {
    // UINT64_MAX stands for "tell the truth" and becomes data.size(). The CRC is taken over the
    // unpacked data, so a record with a false size still has the right checksum and differs in the
    // size alone.
    return AddStored(name, deflate ? Deflated(data) : data, CrcOf(data), deflate,
                     declared == UINT64_MAX ? data.size() : declared);
  }
  // Takes bytes that are packed already, so one deflated block can go in under many names without
  // being packed again. The CRC has to be that of the unpacked data, and size is written as given,
  // true or not.
  TStored AddStored(const std::string &name, const std::string &stored, uint32_t crc, bool deflated, uint64_t size) {
    // Bytes.size() is read before the header is appended, which makes it the offset of this
    // member's local header.
    TStored s{Bytes.size(), stored.size(), crc, uint16_t(deflated ? 8 : 0)};
    // The local file header in the zip format's order, 30 bytes: signature, version, flags,
    // method, time and date, CRC, packed size, unpacked size, name length, extra length. Only the
    // unpacked size may lie; the packed size is what follows in fact. The comma operator keeps the
    // writes in this order.
    Put32(0x04034b50), Put16(20), Put16(0), Put16(s.Method), Put32(0), Put32(s.Crc), Put32(uint32_t(s.CompSize)),
        Put32(uint32_t(size)), Put16(uint16_t(name.size())), Put16(0);
    Bytes += name + stored;
    Point(name, s, size);
    return s;
  }
  // One more central record for data stored already.
  void Point(const std::string &name, const TStored &s, uint64_t size) {
    // The record is built in its own string, with local writers, because Put16 and Put32 append to
    // Bytes. Central records must stay apart until the last member is in, since the directory
    // follows the members' data.
    std::string r;
    auto p16 = [&](uint32_t v) { r.push_back(char(v)), r.push_back(char(v >> 8)); };
    auto p32 = [&](uint32_t v) { p16(v & 0xFFFF), p16(v >> 16); };
    // The fixed part of a central directory record, 46 bytes. It ends with the local header's
    // offset, so two records with the same s.Offset share one member's data although their names
    // differ.
    p32(0x02014b50), p16(20), p16(20), p16(0), p16(s.Method), p32(0), p32(s.Crc), p32(uint32_t(s.CompSize)),
        p32(uint32_t(size)), p16(uint16_t(name.size())), p16(0), p16(0), p16(0), p16(0), p32(0), p32(uint32_t(s.Offset));
    Central += r + name;
    ++Count;
  }
  std::string Finish() {
    // The directory's offset has to be taken before Central is appended, since the end record
    // below names it as the directory's start.
    const uint64_t at = Bytes.size();
    Bytes += Central;
    // The end of central directory record, 22 bytes with an empty comment. The count stands twice,
    // for this disk and for the whole archive, and is cut to 16 bits, so it holds for up to 65535
    // records. Finish appends to Bytes itself, so it is to be called once, after the last Add or
    // Point.
    Put32(0x06054b50), Put16(0), Put16(0), Put16(uint16_t(Count)), Put16(uint16_t(Count)), Put32(uint32_t(Central.size())),
        Put32(uint32_t(at)), Put16(0);
    return Bytes;
  }
  static uint32_t CrcOf(const std::string &data) {
    // 0 is the starting value zlib's crc32 expects for a checksum made in one go. The length is a
    // uInt, which bounds the data to what 32 bits can count.
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  }
  // The members of a book, each deflated but the mimetype.
  void AddAll(const std::vector<TMember> &members) {
    for (auto &m : members) Add(m.Name, m.Bytes, m.Name != "mimetype");
  }
  // Packs in a single call. The negative window size, -15, asks for a raw deflate stream without
  // zlib's header and checksum, which is the form a zip member holds.
  static std::string Deflated(const std::string &data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst case for this stream's settings, so it has to follow
    // deflateInit2. With that much room one deflate call with Z_FINISH reaches Z_STREAM_END, and
    // the string is cut to total_out afterwards.
    std::string out(deflateBound(&z, data.size()), '\0');
    // next_in may be declared without const, hence the cast; deflate reads its input and does not
    // write to it.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

private:
  // Low byte first, as zip wants its numbers: 0x1234 goes out as 34 12. Put32 sends its low half
  // first for the same reason.
  void Put16(uint32_t v) { Bytes.push_back(char(v)), Bytes.push_back(char(v >> 8)); }
  void Put32(uint32_t v) { Put16(v & 0xFFFF), Put16(v >> 16); }
  std::string Bytes, Central;
  size_t Count = 0;
};

// Names OEBPS/content.opf as the package, so the manifest's relative hrefs count from OEBPS:
// "text/one.xhtml" is the member OEBPS/text/one.xhtml.
const char *Container = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

// Builds the package document. extraManifest is added to the fixed items, while a spine that is
// given replaces the default of c1 and c2 altogether. The navigation is in the manifest but not in
// the default spine, so a test that wants it in reading order has to pass a spine.
std::string Opf(const std::string &language, const std::string &extraManifest = "", const std::string &spine = "",
                const std::string &meta = "") {
  return R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:identifier id="id">urn:isbn:9780000000002</dc:identifier><dc:title>A Test Book</dc:title>
<dc:creator>Ann Author</dc:creator><dc:creator>Bob Writer</dc:creator><dc:publisher>Small Press</dc:publisher>
<dc:language>)" + language + "</dc:language>" + meta + R"(</metadata>
<manifest>
<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="c1" href="text/one.xhtml" media-type="application/xhtml+xml"/>
<item id="c2" href="text/two.xhtml" media-type="application/xhtml+xml"/>
<item id="css" href="style.css" media-type="text/css"/>
)" + extraManifest + R"(</manifest>
<spine>)" + (spine.empty() ? std::string(R"(<itemref idref="c1"/><itemref idref="c2"/>)") : spine) +
         R"(</spine></package>)";
}

// Two entries on the top level and one nested, which gives the contents page both depths. They
// point at the ids "part" in chapter one and "two" in chapter two, so a chapter needs those ids
// for the links to land.
const char *Nav = R"(<?xml version="1.0"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><h1>Table of Contents</h1><ol>
<li><a href="text/one.xhtml">Chapter One</a><ol><li><a href="text/one.xhtml#part">A part</a></li></ol></li>
<li><a href="text/two.xhtml#two">Chapter Two</a></li></ol></nav></body></html>)";

std::string Xhtml(const std::string &body, const std::string &head = "") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head>)" +
         head + "<link rel=\"stylesheet\" href=\"../style.css\"/></head><body>" + body + "</body></html>";
}

// A small valid EPUB 3 with the two chapters given.
std::vector<TMember> Book(const std::string &one, const std::string &two, const std::string &language = "en") {
  // The order matters to the tests that replace parts by index: 2 is the package, 5 is chapter
  // one, and back() is chapter two. The stylesheet's classes are what the construct cases use for
  // centring, italics, small caps and page breaks.
  return {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml", Container},
          {"OEBPS/content.opf", Opf(language)},
          {"OEBPS/nav.xhtml", Nav},
          {"OEBPS/style.css", ".centre { text-align: center } p.first { text-indent: 0 } "
                              ".chapter { page-break-before: always } span.it { font-style: italic } "
                              "p.it { font-style: italic } .epigraph { font-style: italic } dt { font-weight: bold } "
                              ".sc { font-variant: small-caps }"},
          {"OEBPS/text/one.xhtml", Xhtml(one)},
          {"OEBPS/text/two.xhtml", Xhtml(two)}};
}

// Looks a file up by the end of its name, since the text files carry a running number: "-two.md"
// finds "003-two.md" as well as "002-two.md". The first match wins. For no match it returns a
// readable text, so a failed search prints the reason and a test can check that a file is absent.
std::string FileOf(const TSourceFolder &f, const std::string &suffix) {
  for (auto &file : f.Files)
    if (file.first.size() >= suffix.size() && file.first.compare(file.first.size() - suffix.size(), suffix.size(), suffix) == 0)
      return file.second;
  return "(no file *" + suffix + ")";
}

std::string AllWarnings(const TSourceFolder &f) {
  std::string s;
  for (auto &w : f.Warnings) s += w + "\n";
  return s;
}

// Zips the members, reads the book and gives back the exception's text, or "(no error)" when the
// book was made, so one string comparison covers both outcomes.
std::string ErrorOf(const std::vector<TMember> &members) {
  try {
    ReadEpub(MakeZip(members));
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

// Each case is read as a book of its own, and the expected text may stand anywhere in chapter
// two's Markdown. That is why some expectations begin with a newline: it pins the construct to the
// start of a line, where characters such as * and # mean something else.
TEST(EpubContent, ConstructsBecomeTheBuildersMarkdown) {
  struct TCase {
    const char *Name;
    const char *Xhtml;
    const char *Markdown; // expected in the chapter's Markdown
  } cases[] = {
      {"heading", "<h2>Big <em>news</em></h2>", "## Big *news*"},
      {"emphasis", "<p>a <em>b</em> <strong>c</strong> <i><b>d</b></i></p>", "a *b* **c** ***d***"},
      {"spaces stay outside marks", "<p>x<em> y </em>z</p>", "x *y* z"},
      {"emphasis opens a paragraph", "<p>x</p><p><strong>man</strong> is</p>", "\n**man** is"},
      {"punctuation keeps no marks", "<p><strong>apropos</strong><em> printf</em><strong>.</strong></p>",
       "**apropos** *printf*."},
      {"bold term, bold inside", "<dl><dt><strong>man -l -T</strong><em>dvi</em></dt><dd>d</dd></dl>",
       "**man -l -T*dvi***"},
      {"a star opens a paragraph", "<p>x</p><p>* not a list</p>", "\n\\* not a list"},
      {"css italic", "<p>plain <span class=\"it\">slanted</span></p>", "plain *slanted*"},
      {"style attribute bold", "<p><span style=\"font-weight: 700\">heavy</span></p>", "**heavy**"},
      {"outside link", "<p><a href=\"https://example.org/a?b=1&amp;c=2\">site</a></p>",
       "[site](https://example.org/a?b=1\\&c=2)"},
      {"mail link", "<p><a href=\"mailto:a@b.org\">mail</a></p>", "[mail](mailto:a@b.org)"},
      {"refused link keeps text", "<p><a href=\"javascript:x()\">run</a> on</p>", "run on"},
      {"internal link", "<p><a href=\"two.xhtml#two\">next</a></p>", "[next](#two.two)"},
      {"unordered list", "<ul><li>one</li><li>two</li></ul>", "- one\n\n- two"},
      {"ordered list start", "<ol start=\"3\"><li>c</li><li>d</li></ol>", "3. c\n\n4. d"},
      {"nested list", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n\n  - b"},
      {"quotation", "<blockquote><p>q1</p><p>q2</p></blockquote>", "> q1\n>\n> q2"},
      {"pre", "<pre><code>int x;\n\tfoo();</code></pre>", "```\nint x;\n    foo();\n```"},
      {"code span", "<p>call <code>f()</code></p>", "call `f()`"},
      {"br", "<p>line one<br/>line two</p>", "line one\\\nline two"},
      {"hr", "<p>a</p><hr/><p>b</p>", "a\n\n* * *\n\nb"},
      {"table", "<table><tr><th>h1</th><th style=\"text-align:right\">h2</th></tr><tr><td>1</td><td>2</td></tr></table>",
       "| h1 | h2 |\n|---|---:|\n| 1 | 2 |"},
      {"footnote", "<p>text<a epub:type=\"noteref\" href=\"#n1\">1</a></p><aside epub:type=\"footnote\" id=\"n1\"><p>the note</p></aside>",
       "text[^1]\n\n[^1]: the note"},
      {"footnote without directives", "<p>see<a epub:type=\"noteref\" href=\"#m\">2</a></p>"
       "<aside epub:type=\"footnote\" id=\"m\"><p class=\"first\">styled</p><p>more</p></aside>",
       "see[^1]\n\n[^1]: styled\n\n    more"},
      {"note that starts with its back link",
       "<p>text<sup id=\"r1\"><a epub:type=\"noteref\" href=\"#n1\">1</a></sup> and<a id=\"r2\" href=\"#n2\" "
       "epub:type=\"noteref\">2</a></p><aside epub:type=\"footnote\" id=\"n1\"><p><a href=\"#r1\">1</a> the "
       "note</p></aside><aside epub:type=\"footnote\" id=\"n2\"><p><a href=\"two.xhtml#r2\">[2]</a> another, "
       "see <a href=\"#two\">x</a></p></aside>",
       "[^2]\n\n[^1]: the note\n\n[^2]: another, see [x](#two.two)"},
      {"italic paragraph by class", "<p class=\"it\">slanted words</p>", "*slanted words*"},
      {"italic paragraph by style", "<p style=\"font-style:italic\">slanted</p>", "*slanted*"},
      {"bold block by style", "<div style=\"font-weight:bold\"><p>heavy</p></div>", "**heavy**"},
      {"epigraph class", "<blockquote class=\"epigraph\"><p>quoted</p></blockquote>", "> *quoted*"},
      {"definition list", "<dl><dt>Term</dt><dd>The meaning.</dd><dd><p>More.</p></dd></dl>",
       "**Term**\n\n> The meaning.\n\n> More."},
      {"strong inside dt", "<dl><dt><strong>Term</strong></dt><dd>d</dd></dl>", "**Term**"},
      {"small caps", "<p><span class=\"sc\">Small Caps</span> text</p>", "SMALL CAPS text"},
      {"centred by class", "<p class=\"centre\">mid</p>", "<!-- center -->\nmid"},
      {"no indent", "<p class=\"first\">flush</p>", "<!-- noindent -->\nflush"},
      {"title page lines", "<section epub:type=\"titlepage\"><h1>T</h1><p>author</p><p>date</p></section><p>body</p>",
       "# T\n\n<!-- noindent -->\nauthor\n\n<!-- noindent -->\ndate\n\nbody"},
      {"page break", "<p>a</p><div class=\"chapter\"><p>b</p></div>", "a\n\n<!-- pagebreak -->\nb"},
      {"markdown characters escaped", "<p>*not* [a] 1. x # y</p>", "\\*not\\* \\[a\\] 1. x \\# y"},
      {"heading ending in a hash", "<h3>Issue #</h3>", "### Issue \\#"},
      {"line start escaped", "<p>1. first</p><p># hash</p><p>- dash</p>", "1\\. first\n\n\\# hash\n\n\\- dash"},
      {"dashes stay dashes", "<p>a--b</p>", "a-\\-b"},
      {"mathml fallback", "<p>x <math><semantics><mi>x</mi><annotation encoding=\"application/x-tex\">x^2</annotation></semantics></math></p>",
       "x x^2"},
      {"anchor of a linked id", "<p id=\"two\">target</p>", "<a id=\"two.two\"></a>target"},
      {"html that is not xml", "<p>open <b>bold<p>next", "**bold**"},
      {"italic in a heading between letters", "<h2>Wort<i>(x)</i>Wort</h2>", "## Wort(*x*)Wort"},
      {"bold in a table cell before a letter", "<table><tr><td><b>-o=</b>Wert</td></tr></table>", "| **-o**=Wert |"},
      {"struck text opens a line", "<p>x</p><p><s>gone</s> now</p>", "\n~~gone~~ now"},
      {"anchor stands before the marks", "<p>w<b id=\"two\">x</b>y</p>", "w<a id=\"two.two\"></a>**x**y"},
      {"marks around a link between letters go inside it", "<p>w<b><a href=\"https://example.org/\">link</a></b>w</p>",
       "w[**link**](https://example.org/)w"},
  };
  for (auto &c : cases) {
    // The leading paragraph gives the id "two" a place, so that the navigation and chapter one's
    // link have a target whatever the case contains.
    std::string two = std::string("<p id=\"two\">x</p>") + c.Xhtml;
    // These cases carry the id themselves or make up the whole document. With the extra paragraph
    // in front the id would stand twice and the anchor would not be where the case looks for it.
    if (std::string(c.Name) == "anchor of a linked id" || std::string(c.Name) == "html that is not xml" ||
        std::string(c.Name) == "anchor stands before the marks")
      two = c.Xhtml;
    // Chapter one's link to #two is what makes the id in chapter two a linked one, and the anchor
    // cases expect an anchor for it.
    auto members = Book("<h1>One</h1><p id=\"part\">p</p><p><a href=\"two.xhtml#two\">to two</a></p>", two);
    // The unclosed tags have to reach the reader raw, in a document without an XML declaration or
    // namespace, so the bytes of chapter two, the last member, are replaced after Book has wrapped
    // it.
    if (std::string(c.Name) == "html that is not xml")
      members.back().Bytes = "<html><body><p id=\"two\">x</p>" + std::string(c.Xhtml) + "</body></html>";
    TSourceFolder f = ReadEpub(MakeZip(members));
    std::string md = FileOf(f, "-two.md");
    EXPECT_NE(md.find(c.Markdown), std::string::npos) << c.Name << "\n--- got:\n" << md;
  }
}

// Emphasis as it is seen: every visible character (spaces left out) with
// its bold, italic and strike bits, one list per paragraph.
struct TShownChar {
  // One visible character: its code point and the marks it is seen with, as a sum of the bits
  // below. Both the XHTML and the Markdown are turned into lists of these, so they compare without
  // regard to how the marks are spelled.
  uint32_t Cp;
  uint8_t Format;
};
using TShown = std::vector<TShownChar>;
// Separate bits, so nested marks combine by OR: bold inside italic is 3, and the order of nesting
// makes no difference.
constexpr uint8_t ShownBold = 1, ShownItalic = 2, ShownStrike = 4;

// Decodes UTF-8 and appends each visible character with the format given. Both walkers below end
// here, so both sides leave out the same spaces and count characters alike.
void AddShown(TShown &out, const std::string &utf8, uint8_t format) {
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the sequence. A stray continuation byte falls through to
    // 4; the input here is what the tests and the converter write, and it is not validated.
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 BC that leaves 3, and the next line makes (3 << 6) | 0x3C = 0xFC, the
    // letter ü.
    uint32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    // The check on the size keeps a sequence cut off at the end of the string from being read past
    // it.
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // Spaces are dropped because the converter moves them out of the marks and line breaks may
    // become spaces, so their format carries nothing to compare. The no-break space is treated
    // alike.
    if (cp != ' ' && cp != '\n' && cp != '\t' && cp != 0xA0) out.push_back({cp, format});
  }
}

// The paragraphs of Markdown as cmark-gfm reads them with the builder's options.
std::vector<TShown> MarkdownParagraphs(const std::string &md) {
  // Has to run before the extensions are looked up by name below; until they are registered the
  // lookup finds nothing to attach.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, void (*)(cmark_parser *)> parser(
      cmark_parser_new(CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES), cmark_parser_free);
  // Strikethrough matters most here: without it ~~ would stay as plain tildes and no text would
  // get the strike bit.
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
  cmark_parser_feed(parser.get(), md.data(), md.size());
  // The tree belongs to the caller once the parser is finished, so it has an owner and a free
  // function of its own.
  std::unique_ptr<cmark_node, void (*)(cmark_node *)> root(cmark_parser_finish(parser.get()), cmark_node_free);
  // A std::function because the lambda calls itself. The format goes down by value, so a mark
  // holds for the node's children and is gone again at its next sibling.
  std::function<void(cmark_node *, uint8_t, TShown &)> walk = [&](cmark_node *n, uint8_t f, TShown &out) {
    for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
      // Types are compared by name, which covers the strikethrough extension's nodes in the same
      // way as the built-in ones. Links and other containers go to the last branch and pass the
      // format through; line breaks and inline HTML such as anchors have no children there and add
      // nothing.
      std::string type = cmark_node_get_type_string(c);
      if (type == "text" || type == "code") AddShown(out, cmark_node_get_literal(c), f);
      else if (type == "emph") walk(c, f | ShownItalic, out);
      else if (type == "strong") walk(c, f | ShownBold, out);
      else if (type == "strikethrough") walk(c, f | ShownStrike, out);
      else walk(c, f, out);
    }
  };
  std::vector<TShown> paragraphs;
  // Only top-level paragraphs are taken. The converter's layout directives are HTML comments that
  // parse as blocks of their own, so they do not upset the pairing with the XHTML's paragraphs.
  for (cmark_node *c = cmark_node_first_child(root.get()); c; c = cmark_node_next(c))
    if (cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH) walk(c, 0, paragraphs.emplace_back());
  return paragraphs;
}

// The paragraphs of an XHTML body as its elements mean them.
std::vector<TShown> XhtmlParagraphs(const std::string &body) {
  // The wrapping element gives the XML its single root; the loop below then takes that root's
  // direct children.
  TXmlDoc doc = ParseXml("<body>" + body + "</body>");
  EXPECT_TRUE(doc) << body;
  std::vector<TShown> paragraphs;
  // The expectation above does not end the function, so without this return a body that fails to
  // parse would lead to a null document below.
  if (!doc) return paragraphs;
  std::function<void(const xmlNode *, uint8_t, TShown &)> walk = [&](const xmlNode *n, uint8_t f, TShown &out) {
    for (const xmlNode *c = n->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE) AddShown(out, reinterpret_cast<const char *>(c->content), f);
      if (!IsElement(c)) continue;
      std::string name = NameOf(c);
      // A copy for this element's children, so that siblings after it keep the parent's format.
      // Marks come from the element names alone: emphasis given by a class or style is not seen
      // here, and the emphasis cases therefore use tags.
      uint8_t g = f;
      if (name == "b" || name == "strong") g |= ShownBold;
      if (name == "i" || name == "em") g |= ShownItalic;
      if (name == "s" || name == "del") g |= ShownStrike;
      walk(c, g, out);
    }
  };
  for (const xmlNode *c = xmlDocGetRootElement(doc.get())->children; c; c = c->next)
    if (IsElement(c, "p")) walk(c, 0, paragraphs.emplace_back());
  return paragraphs;
}

// Letters and digits as far as the cases need them: ASCII, the accented Latin letters from U+00C0
// to U+024F without the multiplication and division signs, and Cyrillic. The test against 0x80
// comes first so that isalnum gets values it is defined for.
bool IsWordCp(uint32_t c) {
  return (c < 0x80 && std::isalnum(static_cast<int>(c))) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x400 && c <= 0x4FF);
}

// Writes the characters with a brace tag wherever the format changes: bold "ab" followed by plain
// "c" gives "{B}ab{}c". Spaces are not in the list and so do not appear in the message.
std::string Describe(const TShown &s) {
  std::string out;
  uint8_t f = 0;
  for (auto &c : s) {
    if (c.Format != f) out += std::string("{") + (c.Format & ShownBold ? "B" : "") + (c.Format & ShownItalic ? "I" : "") +
                              (c.Format & ShownStrike ? "S" : "") + "}";
    f = c.Format;
    std::string ch;
    AppendUtf8(ch, c.Cp);
    out += ch;
  }
  return out;
}

// Whether the Markdown shows the characters of the XHTML, each word character
// with the emphasis it has there (punctuation at the edge of a marked part may
// stand outside it); "" when it does, else what differs.
std::string EmphasisDiffers(const TShown &want, const TShown &got) {
  // Lengths are compared first, which keeps the loop inside both lists. For "<b>-o=</b>Wert" the
  // Markdown **-o**=Wert passes, since the = that lost its bold is punctuation; a W shown in bold,
  // or an o without it, would fail.
  bool same = want.size() == got.size();
  for (size_t i = 0; same && i < want.size(); ++i)
    same = want[i].Cp == got[i].Cp && (!IsWordCp(want[i].Cp) || want[i].Format == got[i].Format);
  return same ? "" : "wanted " + Describe(want) + "\n   got " + Describe(got);
}

// Converts the paragraphs and checks each as Markdown reads it.
void ExpectEmphasisKept(const std::vector<std::string> &paragraphs, const std::string &language = "en") {
  // The first paragraph holds the linked id and takes index 0 on both sides, so the caller's
  // paragraph k is found at k + 1. The checks below therefore start at 1 and look back with i - 1.
  std::string body = "<p id=\"two\">x</p>";
  for (auto &p : paragraphs) body += "<p>" + p + "</p>\n";
  TSourceFolder f = ReadEpub(MakeZip(Book("<h1>One</h1><p id=\"part\">p</p><p><a href=\"two.xhtml#two\">to two</a></p>",
                                          body, language)));
  std::string md = FileOf(f, "-two.md");
  std::vector<TShown> want = XhtmlParagraphs(body), got = MarkdownParagraphs(md);
  // Stops here when the counts differ, since a lost or split paragraph would shift every pair
  // after it and bury the cause under false differences.
  ASSERT_EQ(want.size(), got.size()) << md;
  // The Markdown's source blocks serve only the failure messages. They are cut at blank lines, and
  // blocks that start with a directive are left out to keep the numbering near that of the
  // paragraphs.
  std::vector<std::string> blocks;
  for (size_t at = 0; at <= md.size();) {
    size_t end = md.find("\n\n", at);
    if (end == std::string::npos) end = md.size();
    if (md.compare(at, 4, "<!--") != 0) blocks.push_back(md.substr(at, end - at));
    at = end + 2;
  }
  int shown = 0;
  for (size_t i = 1; i < want.size(); ++i) {
    std::string d = EmphasisDiffers(want[i], got[i]);
    // shown goes up for each misread paragraph, but only the first 20 are printed; the count is
    // checked at the end, so a mass failure stays readable and still tells how many there were.
    if (!d.empty() && ++shown <= 20)
      ADD_FAILURE() << paragraphs[i - 1] << "\n  " << (i < blocks.size() ? blocks[i] : "") << "\n  " << d;
  }
  EXPECT_EQ(shown, 0) << "paragraphs misread";
}

// Markdown decides whether a run of * may open or close by the characters on both sides of it, so
// marks next to punctuation or a letter can fail to be read. The result is judged by what a
// Markdown parser shows, not by the text of the marks, which leaves the converter free in how it
// writes them.
TEST(EpubContent, EmphasisReadsAsMeantBesidePunctuationAndOtherMarks) {
  const std::vector<std::string> cases = {
      // From pandoc's German apt-get page: the bold's closing marks met the italic's opening ones.
      "[<strong>-o=</strong><em>Konfigurationszeichenkette</em>] [<strong>-c=</strong><em>Datei</em>]",
      "<b>-o=</b>Wert",                  // closes after punctuation, before a letter
      "Wort<b>(x)</b>",                  // opens after a letter, before punctuation
      "Wort<b>(x)</b>Wort",
      "<b>a</b><i>b</i> <i>c</i><b>d</b> <em>e</em><em>f</em>",
      "<b>Note:</b> text, <i>see</i>: <b>x.</b>",
      "a<i>b<b>c</b></i>d <b>x<i>y</i></b>z",
      "<i>a <b>b</b></i><b>c</b>",       // bold goes on past the italic's end
      "<s>gone</s><b>bold</b><s>(x)</s>y",
      "<b>\xC2\xABQuote\xC2\xBB</b>word \xE2\x80\x9E<i>z</i>\xE2\x80\x9C<b>\xE2\x80\x9Eq\xE2\x80\x9C</b>q",
      "Haus<b>t\xC3\xBCr</b>schl\xC3\xBCssel",
      "w<b><a href=\"https://example.org/\">link</a></b>w and w<i><code>f()</code></i>w",
      "w<i><b><a href=\"https://example.org/\"><s>struck</s> link</a></b></i>w <a href=\"https://example.org/\">x</a><b><a href=\"https://example.org/\">y</a></b>z",
      "w<b id=\"x\">anchored</b> <i>x<a href=\"two.xhtml#two\">(in)</a></i>y",
      "<b>a<br/>(b)</b>c",
      "x <b>*star*</b>y <i>_under_</i>z",
      "<b>\xC2\xA0x</b>y w<b>x\xC2\xA0\xC2\xA0</b>y", // no-break spaces are spaces to Markdown
  };
  ExpectEmphasisKept(cases);
  // Long paragraphs of such marks, each one needing a fix.
  std::string italic = "<i>", bold, pairs;
  // One italic run holds 2000 bold parts, 2000 bold parts stand between letters, and 2000 bold and
  // italic pairs touch. The closing "w" below gives the last bold part a letter behind it like the
  // others.
  for (int i = 0; i < 2000; ++i) {
    italic += " w<b>(x)</b>w";
    bold += "w<b>(x)</b>";
    pairs += "<b>a</b><i>b</i>";
  }
  ExpectEmphasisKept({italic + "</i>", bold + "w", pairs});
}

// Every pair of marked parts from a small set of shapes and texts, side by side,
// with nothing, a space or a letter between and around them.
TEST(EpubContent, EmphasisOfEveryNeighbourPairReadsAsMeant) {
  const std::vector<std::string> texts = {"ab", "-o=", "(x)", "x.", "\xC2\xABy\xC2\xBB"};
  // Each of the 5 texts gives 3 single marks, one double mark, and 2 nestings with each of 3 inner
  // texts: 10 parts, 50 in all.
  std::vector<std::string> parts;
  for (auto &t : texts) {
    for (const char *tag : {"b", "i", "s"}) parts.push_back(std::string("<") + tag + ">" + t + "</" + tag + ">");
    parts.push_back("<i><b>" + t + "</b></i>");
    for (auto &u : {"ab", "(x)", "x."}) {
      parts.push_back("<b>" + t + "<i>" + u + "</i></b>");
      parts.push_back("<i>" + std::string(u) + "<b>" + t + "</b></i>");
    }
  }
  // 2 ways to begin, 2 to end and 50 first parts make 200 starts, each alone and joined by 3
  // separators to 50 second parts: 200 x 151 = 30200 paragraphs. They go into one book, so the zip
  // is made and read once.
  std::vector<std::string> paragraphs;
  for (const char *before : {"", "w"})
    for (const char *after : {"", "w"})
      for (auto &a : parts) {
        paragraphs.push_back(before + a + after);
        for (const char *between : {"", " ", "w"})
          for (auto &b : parts) paragraphs.push_back(before + a + between + b + after);
      }
  ExpectEmphasisKept(paragraphs);
}

// A GIF written by giflib: a canvas, one frame at an offset with a
// transparent colour, interlaced or not.
std::string Gif(int canvasW, int canvasH, int left, int top, int w, int h, bool interlace, int transparent) {
  std::string out;
  int error = 0;
  // giflib hands each piece of output to this callback, which finds the string through UserData
  // and must return the number of bytes taken. It captures nothing, as a plain function pointer is
  // wanted, and out has to live until the file is closed.
  GifFileType *gif = EGifOpen(&out, [](GifFileType *g, const GifByteType *b, int n) {
    static_cast<std::string *>(g->UserData)->append(reinterpret_cast<const char *>(b), size_t(n));
    return n;
  }, &error);
  EXPECT_NE(gif, nullptr);
  // The rows use colours 0 to 2, so each is recognised by its red, green or blue; the fourth is
  // the canvas's background and appears in no row.
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  ColorMapObject *map = GifMakeMapObject(4, colours);
  // Selects the GIF89a form, which the graphics control extension with the transparent colour
  // belongs to.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, canvasW, canvasH, 2, 3, map), GIF_OK);
  // The extension applies to the image that follows, so it has to be put before the image
  // descriptor. A negative index leaves it out and the frame is opaque.
  if (transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, left, top, w, h, interlace, nullptr), GIF_OK);
  // Stored in the interlaced order when asked: each row holds its row number's colour.
  std::vector<int> rows;
  // giflib takes rows in the order they are stored, so interlacing is done here in four passes.
  // For a height of 10 the rows go out as 0 8, 4, 2 6, 1 3 5 7 9; the line of row y keeps the
  // colour of y, so a reader that does not put them back in order shows wrong colours.
  if (interlace) {
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < h; y += step[p]) rows.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) rows.push_back(y);
  }
  for (int y : rows) {
    std::vector<GifPixelType> line(size_t(w), GifPixelType(y % 3));
    EXPECT_EQ(EGifPutLine(gif, line.data(), w), GIF_OK);
  }
  // Closing writes the trailer into out. The colour map made above is still the caller's and is
  // freed separately.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST(EpubContent, GifFramesLandOnTheirCanvas) {
  // Both orders must give the same picture, so one set of expectations serves the two runs.
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace);
    // A 12 x 10 frame at (3, 2) on a 20 x 16 canvas; colour 1 is transparent.
    TConvertedPicture pic = ConvertPicture(Gif(20, 16, 3, 2, 12, 10, interlace, 1), 100, 100);
    ASSERT_EQ(pic.Refused, "");
    TPngImage back = ReadPngFromMemory(pic.Png, false);
    ASSERT_EQ(back.Width, 20);
    ASSERT_EQ(back.Height, 16);
    // An assertion rather than an expectation, because the lambda below indexes Alpha and would
    // read past an empty one.
    ASSERT_FALSE(back.Alpha.empty());
    // Gives the colour as 0xRRGGBB together with its opacity, from rows of 20 pixels. Where the
    // opacity is 0 only that is checked, since the colour under a clear pixel is of no account.
    auto at = [&](int x, int y) { return std::make_pair(back.Pixels[size_t(y) * 20 + x], int(back.Alpha[size_t(y) * 20 + x])); };
    EXPECT_EQ(at(0, 0).second, 0);                           // outside the frame
    EXPECT_EQ(at(3, 2), std::make_pair(0xFF0000u, 255));     // frame row 0: red
    EXPECT_EQ(at(4, 3).second, 0);                           // frame row 1: the transparent colour
    EXPECT_EQ(at(14, 4), std::make_pair(0x0000FFu, 255));    // frame row 2: blue
    EXPECT_EQ(at(5, 2 + 9), std::make_pair(0xFF0000u, 255)); // frame row 9: red
    EXPECT_EQ(at(15, 5).second, 0);                          // right of the frame
  }
  // A frame that claims more pixels than any picture may have is refused
  // before its rows are taken, whatever the canvas says.
  std::string huge = Gif(20, 16, 0, 0, 4, 4, false, -1);
  // 0x2C, the comma, opens an image descriptor. This GIF has no control extension and its header
  // and palette hold no such byte, so the first comma found is the descriptor's.
  const size_t desc = huge.find(',');
  ASSERT_NE(desc, std::string::npos);
  // Behind the separator come left and top with two bytes each, so the width is at +5 and the
  // height at +7, low byte first: 30 75 is 0x7530, 30000. The canvas keeps its 20 x 16, so the
  // refusal has to look at the frame.
  for (size_t i : {desc + 5, desc + 7}) huge[i] = char(0x30), huge[i + 1] = char(0x75); // 30000
  TConvertedPicture refused = ConvertPicture(huge, 100, 100);
  EXPECT_EQ(refused.Refused, "is enormous (30000 x 30000 pixels)");
  // No picture at all.
  std::string none = huge.substr(0, desc) + ";";
  EXPECT_EQ(ConvertPicture(none, 100, 100).Refused, "cannot be read (it has no picture)");
}

TEST(EpubContent, PicturesAreConvertedScaledOrRefused) {
  // A 2000 x 100 PNG made by libpng: scaled to the column.
  std::vector<uint8_t> rgb(2000 * 100 * 3, 200);
  // libpng's simplified interface wants the structure zeroed and the version set before any call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 2000;
  img.height = 100;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer the call only reports the size needed. The second call writes and sets size
  // to what was used, so the string is cut to that.
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::string wide(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&img, wide.data(), &size, 0, rgb.data(), 0, nullptr));
  wide.resize(size);
  // A PNG header that claims 60000 x 60000 pixels.
  std::string giant = wide.substr(0, 33);
  // The 33 bytes kept are the signature and the whole IHDR chunk. Width is at 16 and height at 20,
  // high byte first: 00 00 EA 60 is 60000. No pixel data follows, so the refusal must rest on the
  // header's numbers.
  for (int i = 16; i < 24; i += 4) {
    giant[i] = 0, giant[i + 1] = 0, giant[i + 2] = char(0xEA), giant[i + 3] = char(0x60);
  }
  auto members = Book("<p>x</p>", "<p>a</p><p><img src=\"../wide.png\" alt=\"w\"/></p>"
                                  "<figure><img src=\"../wide.png\"/><figcaption>Wide one</figcaption></figure>"
                                  "<p><img src=\"../giant.png\"/></p><p><img src=\"../d.svg\"/></p><svg><circle r=\"3\"/></svg>");
  members.push_back({"OEBPS/wide.png", wide});
  members.push_back({"OEBPS/giant.png", giant});
  members.push_back({"OEBPS/d.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"});
  // The same picture is used twice, once with alternative text and once in a figure: the first
  // must give the link's text and the second the quoted title. The refused one may leave no trace
  // in the text, only a warning.
  TSourceFolder f = ReadEpub(MakeZip(members));
  std::string md = FileOf(f, "-two.md");
  EXPECT_NE(md.find("![w](images/wide.png)"), std::string::npos) << md;
  EXPECT_NE(md.find("![](images/wide.png \"Wide one\")"), std::string::npos) << md;
  EXPECT_EQ(md.find("giant"), std::string::npos) << md;
  std::string png = FileOf(f, "images/wide.png");
  TPngImage back = ReadPngFromMemory(png, false);
  EXPECT_EQ(back.Width, 372); // the default column
  EXPECT_EQ(back.Height, 18); // 100 * 372 / 2000, rounded down
  std::string w = AllWarnings(f);
  EXPECT_NE(w.find("giant.png is enormous (60000 x 60000 pixels)"), std::string::npos) << w;
  EXPECT_NE(w.find("d.svg is an SVG drawing"), std::string::npos) << w;
  EXPECT_NE(w.find("an SVG drawing cannot be shown"), std::string::npos) << w;
}

// A generated identifier is no edition text, and the narrow spaces other
// tools write stand as spaces where the code page lacks them.
TEST(EpubPackage, UuidIdentifiersAndNarrowSpaces) {
  // The literal is split before the "a" because a hex escape takes in as many hex digits as
  // follow. The language ru brings code page 1251, which lacks U+2006 and U+00B4, so they must
  // come out as a space and an apostrophe.
  auto members = Book("<p>[\xE2\x80\x86" "a\xE2\x80\x86] b\xC2\xB4s</p>", "<p id=\"two\">\xD0\x94\xD0\xB0</p>", "ru");
  for (auto &m : members)
    if (m.Name == "OEBPS/content.opf") {
      const std::string isbn = "urn:isbn:9780000000002";
      m.Bytes.replace(m.Bytes.find(isbn), isbn.size(), "urn:uuid:51568bb7-0487-47bf-b65b-fc6d9fff48ad");
    }
  TSourceFolder f = ReadEpub(MakeZip(members));
  std::string settings = FileOf(f, "book.txt");
  // The package's only identifier is now a UUID, so it must not turn up in the settings, unlike
  // the ISBN that becomes the edition.
  EXPECT_EQ(settings.find("urn:uuid"), std::string::npos) << settings;
  std::string one = FileOf(f, "-one.md");
  EXPECT_NE(one.find("\\[ a \\] b's"), std::string::npos) << one;
}

TEST(EpubPackage, SettingsComeFromThePackage) {
  auto members = Book("<h1>One</h1><p id=\"part\">It\xE2\x80\x99s \xE2\x80\x93 \xE2\x80\xA6 \xE2\x80\x99</p>", "<p id=\"two\">\xD0\x94\xD0\xB0</p>", "ru");
  TSourceFolder f = ReadEpub(MakeZip(members));
  std::string settings = FileOf(f, "book.txt");
  for (const char *want : {"title = A Test Book\n", "author = Ann Author, Bob Writer\n", "publisher = Small Press\n",
                           "edition = ISBN 9780000000002\n", "codepage = 1251\n"})
    EXPECT_NE(settings.find(want), std::string::npos) << want << "\n" << settings;
  // The language chooses the patterns (and, where the builder has the
  // setting, is given as it is written there).
  EXPECT_NE(settings.find("hyphenation = ru_RU\n"), std::string::npos) << settings;
  // Asks the builder itself whether it knows the setting: if parsing it throws, the reader must
  // not have written it, as the book could not be built then. The expectation below compares the
  // two answers, so either state of the builder passes.
  bool languageSetting = true;
  try {
    ParseBookSettings("language = ru\n", "b", "b.txt");
  } catch (const BuildError &) {
    languageSetting = false;
  }
  EXPECT_EQ(settings.find("language = ru\n") != std::string::npos, languageSetting) << settings;
  // A language without patterns must be written as "none" in the settings.
  std::string unknown = FileOf(ReadEpub(MakeZip(Book("<p>x</p>", "<p id=\"two\">y</p>", "xx-YY"))), "book.txt");
  EXPECT_NE(unknown.find("hyphenation = none\n"), std::string::npos) << unknown;
  // The contents page sits before the first chapter it lists, with page numbers.
  EXPECT_NE(settings.find("text = 001-contents.md, 002-one.md, 003-two.md\n"), std::string::npos) << settings;
  // Each entry appears as a link followed by an empty link titled "page", which stands for the
  // page number. The nested entry is set in with a quotation mark, one level for one level of the
  // list.
  std::string contents = FileOf(f, "-contents.md");
  EXPECT_NE(contents.find("# Table of Contents"), std::string::npos) << contents;
  EXPECT_NE(contents.find("[Chapter One](#one.start) [](#one.start \"page\")"), std::string::npos) << contents;
  EXPECT_NE(contents.find("> [A part](#one.part) [](#one.part \"page\")"), std::string::npos) << contents;
  // 1251 has the typographic quote, the en dash and the ellipsis: nothing is
  // replaced, and the Cyrillic stays.
  std::string one = FileOf(f, "-one.md");
  EXPECT_NE(one.find("It\xE2\x80\x99s \xE2\x80\x93 \xE2\x80\xA6"), std::string::npos) << one;
  EXPECT_NE(FileOf(f, "-two.md").find("\xD0\x94\xD0\xB0"), std::string::npos);

  // Polish wants 1250, which the builder may not have yet: then 1252 with
  // stand-ins, one warning per character.
  TSourceFolder g = ReadEpub(MakeZip(Book("<p>\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x81</p>", "<p id=\"two\">x</p>", "pl")));
  // Which branch runs depends on the code pages built in. In the second, the word and the single
  // letter after it hold U+0141 twice, and the count of exactly 1 shows that the warning is given
  // per character and not per place.
  std::string w = AllWarnings(g);
  if (KnownCodePage(1250)) {
    EXPECT_NE(FileOf(g, "book.txt").find("codepage = 1250"), std::string::npos);
  } else {
    EXPECT_NE(w.find("code page 1250"), std::string::npos) << w;
    EXPECT_NE(FileOf(g, "-one.md").find("L\xC3\xB3" "dz L"), std::string::npos) << FileOf(g, "-one.md");
    EXPECT_EQ(std::count(g.Warnings.begin(), g.Warnings.end(),
                         std::string("character U+0141 (\"\xC5\x81\") is not in code page 1252; shown as \"L\"")),
              1)
        << w;
  }
  // Settings given with the EPUB win; contents = false drops the contents page.
  TSourceFolder h = ReadEpub(MakeZip(Book("<p>x</p>", "<p id=\"two\">y</p>")), "title = Mine\ncontents = false\n",
                             "given.txt");
  // The title given replaces the package's, so the old one may appear nowhere in the settings. The
  // last check reads the placeholder text FileOf returns when it finds nothing, which proves that
  // the contents page was not made.
  std::string hs = FileOf(h, "book.txt");
  EXPECT_NE(hs.find("title = Mine\n"), std::string::npos) << hs;
  EXPECT_EQ(hs.find("A Test Book"), std::string::npos) << hs;
  EXPECT_EQ(FileOf(h, "-contents.md").rfind("(no file", 0), 0u);
}

TEST(EpubPackage, CoverAndSpineOrder) {
  std::vector<uint8_t> rgb(40 * 60 * 3, 90);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 40;
  img.height = 60;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::string pic(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&img, pic.data(), &size, 0, rgb.data(), 0, nullptr));
  pic.resize(size);
  // The two versions mark the cover differently: EPUB 2 with a meta element that names the
  // manifest item's id, EPUB 3 with a property on the item. Both must end in the same cover
  // setting.
  for (bool epub2 : {false, true}) {
    auto members = Book("<p>first</p>", "<p id=\"two\">second</p>");
    std::string manifest = "<item id=\"cov\" href=\"c.png\" media-type=\"image/png\"" +
                           std::string(epub2 ? "" : " properties=\"cover-image\"") +
                           "/><item id=\"c3\" href=\"text/notes.xhtml\" media-type=\"application/xhtml+xml\"/>";
    // The notes come first in the spine but are marked linear="no". The expected text list puts
    // them last, as 004, behind the chapters in reading order.
    members[2].Bytes = Opf("en", manifest, "<itemref idref=\"c3\" linear=\"no\"/><itemref idref=\"c1\"/><itemref idref=\"c2\"/>",
                           epub2 ? "<meta name=\"cover\" content=\"cov\"/>" : "");
    members.push_back({"OEBPS/c.png", pic});
    members.push_back({"OEBPS/text/notes.xhtml", Xhtml("<p>notes</p>")});
    TSourceFolder f = ReadEpub(MakeZip(members));
    std::string s = FileOf(f, "book.txt");
    EXPECT_NE(s.find("cover = images/c.png\n"), std::string::npos) << s;
    EXPECT_NE(s.find("text = 001-contents.md, 002-one.md, 003-two.md, 004-notes.md\n"), std::string::npos) << s;
  }
}

// A navigation without a title of its own: the contents page is headed in
// the book's language.
TEST(EpubPackage, UntitledContentsAreHeadedInTheBooksLanguage) {
  struct Case {
    const char *Language, *Heading;
  } cases[] = {{"en", "# Contents"}, {"de-DE", "# Inhalt"},
               {"ru", "# \u0421\u043E\u0434\u0435\u0440\u0436\u0430\u043D\u0438\u0435"}, {"xx-YY", "# Contents"}};
  // "de-DE" has to match by its language without the region, and an unknown language falls back to
  // the English word. The title is cut out of the navigation first, since a heading found there
  // would be used as it stands.
  for (const Case &c : cases) {
    std::vector<TMember> members = Book("<p>x</p>", "<p id=\"two\">y</p>", c.Language);
    for (TMember &m : members) {
      if (m.Name != "OEBPS/nav.xhtml") continue;
      const std::string title = "<h1>Table of Contents</h1>";
      m.Bytes.erase(m.Bytes.find(title), title.size());
    }
    const std::string contents = FileOf(ReadEpub(MakeZip(members)), "-contents.md");
    EXPECT_NE(contents.find(c.Heading), std::string::npos) << c.Language << "\n" << contents;
  }
}

TEST(EpubPackage, NavigationInTheSpineIsTheContentsPage) {
  auto members = Book("<p>x <a href=\"../nav.xhtml\">contents</a> <a href=\"two.xhtml#gone\">gone</a></p>",
                      "<p id=\"two\">y</p><script><p id=\"hidden\">z</p></script>");
  // The navigation stands between the chapters, so the contents page must take place 002 there and
  // not be put before the first chapter as well.
  members[2].Bytes = Opf("en", "", "<itemref idref=\"c1\"/><itemref idref=\"nav\"/><itemref idref=\"c2\"/>");
  // The link now points at an id inside the script element, whose content is not shown. That is
  // the case the anchor checks at the end are about.
  members[5].Bytes = Xhtml("<p>x <a href=\"../nav.xhtml\">contents</a> <a href=\"two.xhtml#hidden\">hidden</a></p>");
  TSourceFolder f = ReadEpub(MakeZip(members));
  EXPECT_NE(FileOf(f, "book.txt").find("text = 001-one.md, 002-contents.md, 003-two.md\n"), std::string::npos)
      << FileOf(f, "book.txt");
  EXPECT_NE(FileOf(f, "-contents.md").find("# Table of Contents {#contents.start}"), std::string::npos)
      << FileOf(f, "-contents.md");
  EXPECT_NE(FileOf(f, "-one.md").find("[contents](#contents.start)"), std::string::npos) << FileOf(f, "-one.md");
  // An id inside what is left out still gets its anchor, once, so the link holds.
  std::string all;
  // The files are joined because it does not matter which one holds the anchor. The second search
  // starts behind the first hit and must fail, as two anchors of one name would leave the link's
  // target open.
  for (auto &file : f.Files) all += file.second;
  size_t first = all.find("<a id=\"two.hidden\">");
  EXPECT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("<a id=\"two.hidden\">", first + 1), std::string::npos) << all;
}

// A book in a language written right to left is refused, not set left to right.
TEST(EpubDamage, RightToLeftBooksAreRefused) {
  // "ar-EG" shows that a region behind the language does not hide it. The German book at the end
  // proves that the refusal comes from the language and not from the rest of this small book.
  for (const char *language : {"he", "ar-EG", "fa"})
    EXPECT_NE(ErrorOf(Book("<p>x</p>", "<p id=\"two\">y</p>", language)).find("is written right to left, which the "
                                                                             "builder does not lay out"),
              std::string::npos)
        << language;
  EXPECT_EQ(ErrorOf(Book("<p>x</p>", "<p id=\"two\">y</p>", "de")), "(no error)");
}

TEST(EpubDamage, EachIsOneClearMessage) {
  auto good = Book("<p>x</p>", "<p id=\"two\">y</p>");
  // Both helpers change a copy, so the good book stays whole and each case differs from it in one
  // member. A name that matches nothing would leave the book unchanged.
  auto without = [&](const std::string &name) {
    auto m = good;
    m.erase(std::remove_if(m.begin(), m.end(), [&](const TMember &x) { return x.Name == name; }), m.end());
    return m;
  };
  auto with = [&](const std::string &name, const std::string &bytes) {
    auto m = good;
    for (auto &x : m)
      if (x.Name == name) x.Bytes = bytes;
    return m;
  };
  // Half of this zip serves as the cut-off case: a zip's directory is at its end, so the first
  // half has members but nothing that lists them.
  std::string zip = MakeZip(good);
  struct TCase {
    const char *Name;
    std::string Zip;
    const char *Error; // "" when the book is still made
    const char *Warning;
  } cases[] = {
      {"not a zip", "plain text, no zip at all", "is not a readable zip archive", ""},
      {"cut-off zip", zip.substr(0, zip.size() / 2), "is not a readable zip archive", ""},
      {"wrong mimetype", MakeZip(with("mimetype", "application/zip")), "is not an EPUB: its mimetype is \"application/zip\"", ""},
      {"missing mimetype", MakeZip(without("mimetype")), "", "has no \"mimetype\" member"},
      {"missing package", MakeZip(without("OEBPS/content.opf")), "the package document OEBPS/content.opf is missing", ""},
      {"package not xml", MakeZip(with("OEBPS/content.opf", "<package")), "is not well-formed XML", ""},
      {"missing spine item", MakeZip(without("OEBPS/text/one.xhtml")), "", "spine item OEBPS/text/one.xhtml is missing"},
      {"nothing in the spine", MakeZip(with("OEBPS/content.opf", Opf("en", "", "<itemref idref=\"nope\"/>"))),
       "the spine holds no document the book has", ""},
  };
  for (auto &c : cases) {
    std::string error;
    TSourceFolder f;
    try {
      f = ReadEpub(c.Zip);
    } catch (const std::exception &e) {
      error = e.what();
    }
    // An error text means that reading must throw, with a message of one line. An empty one means
    // that the book is made in spite of the damage and the warning must say what was wrong.
    if (*c.Error) {
      EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.Name;
    } else {
      EXPECT_EQ(error, "") << c.Name;
      EXPECT_NE(AllWarnings(f).find(c.Warning), std::string::npos) << c.Name << ": " << AllWarnings(f);
    }
  }
}

TEST(EpubDamage, BombsAndEscapingPathsAreStopped) {
  // A member that unpacks past the cap: its document is left out.
  auto bomb = Book("<p>x</p>", "<p id=\"two\">y</p>");
  bomb[5].Bytes = Xhtml("<p>" + std::string(TEpubArchive::MemberCap + 1024, ' ') + "</p>");
  // The chapter is made longer than the cap for any member, but a source document has the lower
  // limit of 16 MiB, and the warning names that one. The package is held to 64 MiB in the next
  // case, and as no book can be made without it, it gives an error and not a warning.
  TSourceFolder f = ReadEpub(MakeZip(bomb));
  EXPECT_NE(AllWarnings(f).find("unpacks to more than 16 MiB"), std::string::npos) << AllWarnings(f);
  // A package that is the bomb ends the run.
  auto bomb2 = Book("<p>x</p>", "<p id=\"two\">y</p>");
  bomb2[2].Bytes = std::string(TEpubArchive::MemberCap + 10, '<');
  EXPECT_NE(ErrorOf(bomb2).find("unpacks to more than 64 MiB"), std::string::npos) << ErrorOf(bomb2);

  // Names that leave the book are never read, whatever points at them.
  auto escape = Book("<p><img src=\"../../../evil.png\"/>x</p>", "<p id=\"two\">y</p>");
  escape.push_back({"../evil.png", "\x89PNG"});
  escape.push_back({"/abs.xhtml", "x"});
  escape[2].Bytes = Opf("en", "<item id=\"e\" href=\"../../x.xhtml\" media-type=\"application/xhtml+xml\"/>");
  // Four ways out of the book are tried together: a member name with "..", an absolute member
  // name, a manifest href that climbs too far and a picture reference that does. The book is still
  // made, each of the first three gives its warning, and no file handed on may have ".." in its
  // name.
  TSourceFolder g = ReadEpub(MakeZip(escape));
  std::string w = AllWarnings(g);
  EXPECT_NE(w.find("member \"../evil.png\" lies outside the book"), std::string::npos) << w;
  EXPECT_NE(w.find("member \"/abs.xhtml\" lies outside the book"), std::string::npos) << w;
  EXPECT_NE(w.find("manifest item \"e\" (../../x.xhtml) lies outside the book"), std::string::npos) << w;
  for (auto &file : g.Files) EXPECT_EQ(file.first.find(".."), std::string::npos) << file.first;
}

TEST(EpubDamage, SharedDataIsNeverUnpackedTwice) {
  // Three hundred records point at one member's 100 MiB of data.
  TRawZip raw;
  raw.AddAll(Book("<p>x</p>", "<p id=\"two\">y</p>"));
  TRawZip::TStored big = raw.Add("OEBPS/big.png", std::string(100u << 20, '\0'), true);
  // Only central records are added, all with the first record's offset, so the archive stays small
  // while its directory claims 301 members of 100 MiB.
  for (int i = 0; i < 300; ++i) raw.Point("OEBPS/big-" + std::to_string(i) + ".png", big, 100u << 20);
  const std::string zip = raw.Finish();
  TEpubLog log;
  TEpubArchive archive(zip, log);
  // The sharing is found when the archive is opened, before any member is read, and 300 cases of
  // it make one warning.
  ASSERT_EQ(log.Warnings.size(), 1u);
  EXPECT_EQ(log.Warnings[0], "300 members store their data inside another member's; they are not read");
  int refused = 0;
  for (const std::string &name : archive.Names()) {
    // Goes through every name that starts with "OEBPS/big": the owner of the data is refused for
    // its declared size, the others for lying inside it. Any other message or a successful read is
    // a failure.
    if (name.rfind("OEBPS/big", 0) != 0) continue;
    try {
      archive.Read(name);
      ADD_FAILURE() << name << " was read";
    } catch (const EpubError &e) {
      const std::string what = e.what();
      if (name == "OEBPS/big.png") EXPECT_EQ(what, "\"OEBPS/big.png\" unpacks to more than 64 MiB");
      else if (what == "\"" + name + "\" stores its data inside \"OEBPS/big.png\"'s, which no honest zip does") ++refused;
      else ADD_FAILURE() << what;
    }
  }
  EXPECT_EQ(refused, 300);
  // The declared size is past the cap: nothing at all was unpacked for them.
  EXPECT_EQ(archive.UnpackedBytes(), 0u);
  // The honest members still read.
  EXPECT_NE(archive.Read("OEBPS/text/one.xhtml").find("<p>x</p>"), std::string::npos);
}

TEST(EpubDamage, EveryUnpackedByteCountsToTheBook) {
  // Ten pictures that each claim 1 KiB and unpack to 65 MiB: each fails at
  // the member cap, and together they pass the book's total, which ends it.
  std::string one;
  for (int i = 0; i < 10; ++i) one += "<img src=\"../p" + std::to_string(i) + ".png\"/>";
  TRawZip raw;
  raw.AddAll(Book("<p>" + one + "x</p>", "<p id=\"two\">y</p>"));
  // The 65 MiB are packed once and the packed bytes are written ten times, each behind its own
  // local header. The members share no data, so the check for overlaps has nothing to object to.
  const std::string data(65u << 20, '\0'), stored = TRawZip::Deflated(data);
  const uint32_t crc = TRawZip::CrcOf(data);
  // The declared 1024 bytes pass a check of the sizes, so only the count of bytes really unpacked
  // can stop these members.
  for (int i = 0; i < 10; ++i) raw.AddStored("OEBPS/p" + std::to_string(i) + ".png", stored, crc, true, 1024);
  const std::string zip = raw.Finish();
  std::string error = "(no error)";
  try {
    ReadEpub(zip);
  } catch (const EpubError &e) {
    error = e.what();
  }
  // A picture too large costs only that picture, but ten of them at 64 MiB would come to 640 MiB.
  // The book's total has to end the whole reading, where the member cap alone would go on.
  EXPECT_EQ(error, "the book unpacks to more than 512 MiB");

  TEpubLog log;
  TEpubArchive archive(zip, log);
  // Reading one by one shows where the total strikes: seven refused members have used 7 x 64 = 448
  // MiB, and the eighth brings it to 512. The bytes of a refused member therefore count, although
  // nothing of it was handed out.
  for (int i = 0; i < 10; ++i) {
    std::string what;
    bool total = false;
    try {
      archive.Read("OEBPS/p" + std::to_string(i) + ".png");
    } catch (const EpubTotalError &e) {
      // The total's error has its own handler in front of the general one, so the test can tell
      // which of the two limits was met.
      what = e.what(), total = true;
    } catch (const EpubError &e) {
      what = e.what();
    }
    // 64 MiB and one read's worth each: the eighth reaches the total.
    if (i < 7) EXPECT_EQ(what, "\"OEBPS/p" + std::to_string(i) + ".png\" unpacks to more than 64 MiB") << i;
    else EXPECT_TRUE(total) << i << ": " << what;
  }
  // The count may pass the cap by one read of at most 64 KiB, since a piece is counted once it has
  // been unpacked.
  EXPECT_LE(archive.UnpackedBytes(), TEpubArchive::TotalCap + (1u << 16));
  // Past the total not even a small member is read.
  EXPECT_THROW(archive.Read("mimetype"), EpubTotalError);
}

TEST(EpubDamage, AnUnreadableSpineSaysWhy) {
  // Both chapters claim 2 KiB and unpack to 20 MiB, past what a source may hold.
  auto members = Book("<p>x</p>", "<p>y</p>");
  TRawZip raw;
  for (auto &m : members) {
    if (m.Name.find("/text/") != std::string::npos) m.Bytes = Xhtml("<p>" + std::string(20u << 20, 'a') + "</p>");
    // Only the two chapters lie about their size, with 2048 against 20 MiB. The other members pass
    // UINT64_MAX and so declare their true one.
    raw.Add(m.Name, m.Bytes, m.Name != "mimetype", m.Name.find("/text/") != std::string::npos ? 2048 : UINT64_MAX);
  }
  std::string error = "(no error)";
  try {
    ReadEpub(raw.Finish());
  } catch (const EpubError &e) {
    error = e.what();
  }
  // With both chapters refused the spine has no text left. The message carries the first chapter's
  // reason, so the publisher learns more than that the book is empty.
  EXPECT_EQ(error, "no document of the spine has any text: \"OEBPS/text/one.xhtml\" unpacks to more than 16 MiB");
  // Told truthfully, such a chapter is refused before anything is unpacked.
  TRawZip honest;
  // The loop above changed the members in place, so these are the same 20 MiB chapters, now with
  // their true size. The limit of 16 MiB is given to Read, and the count of 0 shows that the
  // declared size was enough to refuse.
  honest.AddAll(members);
  TEpubLog log;
  TEpubArchive archive(honest.Finish(), log);
  EXPECT_THROW(archive.Read("OEBPS/text/one.xhtml", 16u << 20), EpubError);
  EXPECT_EQ(archive.UnpackedBytes(), 0u);
}

TEST(EpubArchive, ResolvesReferencesInsideTheBook) {
  // The base is a folder inside the book, not a document. Escapes such as %20 are decoded, the
  // fragment is dropped and dot segments are resolved. An empty result means that the reference
  // names no member: it leaves the book, is absolute, has a scheme or is a fragment alone.
  struct TCase {
    const char *Base, *Href, *Path;
  } cases[] = {
      {"OEBPS/text", "one.xhtml#x", "OEBPS/text/one.xhtml"},
      {"OEBPS/text", "../img/a%20b.png", "OEBPS/img/a b.png"},
      {"OEBPS", "./a/./b.xhtml", "OEBPS/a/b.xhtml"},
      {"OEBPS", "../../x", ""},
      {"", "/etc/passwd", ""},
      {"OEBPS", "http://x.org/a", ""},
      {"OEBPS", "#frag", ""},
  };
  for (auto &c : cases) EXPECT_EQ(ResolveHref(c.Base, c.Href), c.Path) << c.Base << " + " << c.Href;
}

// End to end, with the tool ------------------------------------------------------

std::string Tool() { return BinDir() + "/quorlin-book"; }

bool HavePandoc() { return RunCommand("pandoc --version") == 0; }

// An EPUB of a real text, made by pandoc (no network: the text has no remote pictures).
std::string PandocEpub(const TempDir &dir, const std::string &format, const std::string &name) {
  // The text is made once per folder and serves both formats. Lines of the README that contain a
  // picture are dropped by grep.
  std::string md = dir.File("text.md");
  if (RunCommand("test -f " + ShellQuote(md)) != 0) {
    std::string text = SourceDir() + "/README.md";
    RunCommand("grep -v '!\\[' " + ShellQuote(text) + " > " + ShellQuote(md));
  }
  std::string out = dir.File(name);
  std::string err;
  // The metadata given here is what the callers look for later: title and author in the tool's
  // report, and en-GB as the hyphenation en_GB.
  int rc = RunCommand("pandoc " + ShellQuote(md) + " -t " + format + " -o " + ShellQuote(out) +
                          " --toc --metadata title='The Reader' --metadata author='Its Makers' --metadata lang=en-GB",
                      nullptr, &err);
  EXPECT_EQ(rc, 0) << err;
  return out;
}

TEST(EpubTool, BuildsPandocBooksAndImportGivesTheSameBook) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  TempDir dir;
  for (const char *format : {"epub2", "epub3"}) {
    std::string epub = PandocEpub(dir, format, std::string(format) + ".epub");
    std::string direct = dir.File(std::string(format) + ".bin");
    std::string out, err;
    ASSERT_EQ(RunCommand(Tool() + " build " + ShellQuote(epub) + " -o " + ShellQuote(direct), &out, &err), 0) << err;
    std::string folder = dir.File(std::string(format) + "-src");
    ASSERT_EQ(RunCommand(Tool() + " import " + ShellQuote(epub) + " -o " + ShellQuote(folder) + " -q", &out, &err), 0)
        << err;
    std::string again = dir.File(std::string(format) + "-again.bin");
    ASSERT_EQ(RunCommand(Tool() + " build " + ShellQuote(folder) + " -o " + ShellQuote(again) + " -q", &out, &err), 0)
        << err;
    // The book built straight from the EPUB and the one built from the imported folder must agree
    // byte for byte. Anything the import leaves out of the folder, or writes in a different way,
    // shows up here.
    EXPECT_EQ(ReadFileBytes(direct), ReadFileBytes(again)) << format;
    ASSERT_EQ(RunCommand(Tool() + " info " + ShellQuote(direct), &out, &err), 0) << err;
    EXPECT_NE(out.find("Title:        The Reader"), std::string::npos) << out;
    EXPECT_NE(out.find("Author:       Its Makers"), std::string::npos) << out;
    std::string settings;
    auto b = ReadFileBytes(folder + "/book.txt");
    settings.assign(b.begin(), b.end());
    EXPECT_NE(settings.find("hyphenation = en_GB"), std::string::npos) << settings;
  }
  // Nothing but the books, the folders and the EPUBs is left behind.
  int entries = 0;
  // Only the top level is listed, so the imported folder counts as one entry. The two name checks
  // catch working folders and temporary files that a finished run should have removed or renamed.
  for (auto &e : std::filesystem::directory_iterator(dir.Path())) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".src-"), std::string::npos) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    ++entries;
  }
  EXPECT_EQ(entries, 9); // text.md, and per format the EPUB, its book, the folder and the book built from it
}

TEST(EpubTool, EveryConstructBuildsWithGivenSettings) {
  TempDir dir;
  std::string chapter =
      "<h1 id=\"two\">Two</h1><p>a <em>b</em> <strong>c</strong> <a href=\"https://example.org/x?a=1&amp;b=2\">site</a> "
      "<a href=\"one.xhtml#part\">back</a> <code>f()</code> x<br/>y</p><ul><li>one<ul><li>deeper</li></ul></li></ul>"
      "<ol start=\"3\"><li>c</li></ol><blockquote><p>q1</p><p>q2</p></blockquote><pre>int x;\n  y();</pre><hr/>"
      "<p class=\"centre\">mid</p><p class=\"first\">flush</p><div class=\"chapter\"><p>new page</p></div>"
      "<p>*stars* [brackets] 1. # &lt;tag&gt; a--b \xE2\x80\x99 \xE2\x80\x94 \xE2\x80\xA6</p><p>1. not a list</p>"
      "<p><math><mi>x</mi></math></p><h2><span id=\"sub\">Sub</span> heading</h2><p><img src=\"../p.png\" alt=\"a\"/></p>"
      // A heading whose own name could be the anchor of a linked paragraph.
      "<p id=\"para\">linked paragraph</p><h2>two_para</h2><h2>two.para</h2>";
  auto members =
      Book("<h1>One</h1><p id=\"part\">p <a href=\"two.xhtml#sub\">sub</a> <a href=\"two.xhtml#para\">para</a></p>", chapter);
  std::vector<uint8_t> rgb(30 * 20 * 3, 120);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 30;
  img.height = 20;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::string pic(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&img, pic.data(), &size, 0, rgb.data(), 0, nullptr));
  pic.resize(size);
  members.push_back({"OEBPS/p.png", pic});
  std::string epub = dir.File("all.epub");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the tool is started. The settings and the picture below are written in the same way.
  std::ofstream(epub, std::ios::binary) << MakeZip(members);
  // Settings of one's own, with a cover picture beside them.
  std::filesystem::create_directories(dir.File("mine"));
  std::ofstream(dir.File("mine/book.txt"), std::ios::binary) << "title = My Title\ncover = art.png\nbody_size = 12\n";
  std::ofstream(dir.File("mine/art.png"), std::ios::binary) << pic;
  std::string book = dir.File("all.bin"), out, err;
  // The settings lie in a folder of their own and name "art.png" without a path, so the cover has
  // to be found beside the settings file and not beside the EPUB.
  ASSERT_EQ(RunCommand(Tool() + " build " + ShellQuote(epub) + " -o " + ShellQuote(book) + " --settings " +
                           ShellQuote(dir.File("mine/book.txt")),
                       &out, &err),
            0)
      << err;
  EXPECT_NE(err.find("all.epub: OEBPS/text/two.xhtml:3: warning: MathML is shown as its plain text"), std::string::npos)
      << err;
  ASSERT_EQ(RunCommand(Tool() + " info " + ShellQuote(book), &out, &err), 0) << err;
  EXPECT_NE(out.find("Title:        My Title"), std::string::npos) << out;
  // The settings given have no author, so the package's two creators remain: the settings replace
  // single values and not the whole.
  EXPECT_NE(out.find("Author:       Ann Author, Bob Writer"), std::string::npos) << out;
  EXPECT_NE(out.find("Cover image:  0"), std::string::npos) << out;

  // check lists the same problems and writes nothing.
  auto before = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
  ASSERT_EQ(RunCommand(Tool() + " check " + ShellQuote(epub) + " --settings " + ShellQuote(dir.File("mine/book.txt")),
                       &out, &err),
            0)
      << err;
  EXPECT_NE(out.find("all.epub: no errors"), std::string::npos) << out;
  EXPECT_NE(err.find("all.epub: OEBPS/text/two.xhtml:3: warning: MathML is shown as its plain text"), std::string::npos)
      << err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), before);
}

// Problems of an EPUB name its document and line: those the reading finds,
// and those found in the Markdown made from it, which the publisher never sees.
TEST(EpubTool, ProblemsNameTheDocumentAndLine) {
  TempDir dir;
  std::string row = "<tr>", head = "<tr>";
  for (int i = 0; i < 40; ++i) row += "<td>a</td>", head += "<th>h</th>";
  std::string two = "<h1 id=\"two\">Two</h1>\n<p>text</p>\n<p>more\n<a href=\"#nowhere\">x</a></p>\n"
                    "<p>snow \xE2\x98\x83</p>\n<table>" + head + "</tr>\n" + row + "</tr></table>\n<p><img src=\"../gone.png\" "
                    "alt=\"g\"/> and text</p>\n";
  auto members = Book("<h1>One</h1><p id=\"part\">p</p>", "");
  members.back().Bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                         "<body>\n" + two + "</body></html>";
  std::string epub = dir.File("lines.epub");
  std::ofstream(epub, std::ios::binary) << MakeZip(members);
  std::string out, err;
  // The exit code is 1 because the table of 40 columns is an error. Warnings alone leave it at 0,
  // as the check in the test before this one shows.
  ASSERT_EQ(RunCommand(Tool() + " check " + ShellQuote(epub), &out, &err), 1) << err;
  for (const char *said : {"lines.epub: OEBPS/text/two.xhtml:6: warning: link to \"#nowhere\"",
                           "lines.epub: OEBPS/text/two.xhtml:7: warning: character U+2603",
                           "lines.epub: OEBPS/text/two.xhtml:8: error: a table of 40 columns does not fit",
                           "lines.epub: OEBPS/text/two.xhtml:10: warning: picture OEBPS/gone.png is missing"})
    EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
  // The Markdown's own file names must not leak into the messages, since the table and the
  // characters are judged only after the conversion.
  EXPECT_EQ(err.find(".md"), std::string::npos) << err;
}

TEST(EpubTool, DamageIsOneLineAndNoBook) {
  TempDir dir;
  std::string bad = dir.File("bad.epub");
  // Begins with the signature of a zip member but has no directory, so it fails when it is opened
  // and not by a look at its first bytes.
  std::ofstream(bad, std::ios::binary) << "PK\x03\x04 this is no zip";
  std::string out, err;
  std::string book = dir.File("out.bin");
  EXPECT_EQ(RunCommand(Tool() + " build " + ShellQuote(bad) + " -o " + ShellQuote(book), &out, &err), 1);
  // One newline in the error output means one line in all, without a second message on top of the
  // first. No output file may have been made either.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("bad.epub: is not a readable zip archive"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_EQ(RunCommand(Tool() + " check " + ShellQuote(bad), &out, &err), 1);
  EXPECT_NE(err.find("bad.epub: is not a readable zip archive"), std::string::npos) << err;
  // import refuses to write into a folder that has files.
  std::string zip = MakeZip(Book("<p>x</p>", "<p id=\"two\">y</p>"));
  std::string good = dir.File("good.epub");
  std::ofstream(good, std::ios::binary) << zip;
  // The target is the test's own folder, which holds the EPUBs by now. Import has to refuse it
  // rather than mix its files with what is there.
  EXPECT_EQ(RunCommand(Tool() + " import " + ShellQuote(good) + " -o " + ShellQuote(dir.Path()), &out, &err), 1);
  EXPECT_NE(err.find("is not empty"), std::string::npos) << err;
}

// A process number no process has: a child that has ended and been reaped.
int GonePid() {
  const pid_t child = fork();
  // _exit leaves the child without flushing the streams or running the exit handlers it shares
  // with the test program.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child still holds its number and would look alive. After this
  // the number is free, so it is gone for as long as the system does not hand it out again.
  waitpid(child, &status, 0);
  return static_cast<int>(child);
}

TEST(EpubTool, WhatAKilledRunLeftIsClearedAndImportAppearsWhole) {
  TempDir dir;
  std::string epub = dir.File("good.epub");
  std::ofstream(epub, std::ios::binary) << MakeZip(Book("<p>x</p>", "<p id=\"two\">y</p>"));
  // The test's own number serves as the running one, since this process lasts through every
  // command below.
  const std::string gone = std::to_string(GonePid()), alive = std::to_string(getpid());
  std::filesystem::create_directories(dir.File("tmp"));
  // Leftovers of a killed build, import and write, and those of a run still going.
  const std::vector<std::string> stale = {"tmp/quorlin-build.tmp-quorlin-" + gone + "-abcdef",
                                          "src.tmp-quorlin-" + gone + "-abcdef", "out.bin.tmp-quorlin-" + gone + "-abcdef"};
  const std::vector<std::string> kept = {"tmp/quorlin-build.tmp-quorlin-" + alive + "-abcdef",
                                         "src.tmp-quorlin-" + alive + "-abcdef", "out.bin.tmp-quorlin-" + alive + "-abcdef",
                                         "out.bin.XYZ123"};
  // The first two leftovers are folders with something inside, so clearing them has to work on a
  // whole tree; the third is a plain file. In the kept list the last name has no process number in
  // it and must be left alone whatever its age.
  for (size_t i = 0; i < 2; ++i) std::filesystem::create_directories(dir.File(stale[i] + "/images"));
  std::ofstream(dir.File(stale[2]), std::ios::binary) << "half a book";
  for (auto &name : kept) std::ofstream(dir.File(name), std::ios::binary) << "in use";
  std::string out, err;
  // TMPDIR sends the build's working folder into "tmp", where the first leftover lies. The build
  // is to clear that one and the file beside its output; the import that follows clears the folder
  // beside "src".
  ASSERT_EQ(RunCommand("TMPDIR=" + ShellQuote(dir.File("tmp")) + " " + Tool() + " build " + ShellQuote(epub) + " -o " +
                           ShellQuote(dir.File("out.bin")),
                       &out, &err),
            0)
      << err;
  ASSERT_EQ(RunCommand(Tool() + " import " + ShellQuote(epub) + " -o " + ShellQuote(dir.File("src")), &out, &err), 0) << err;
  for (auto &name : stale) EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  for (auto &name : kept) EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  // Nothing of this run is left: no working folder, no temporary file.
  for (auto &e : std::filesystem::recursive_directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    // Skips names without the temporary marker and those with the living process's number, which
    // were put there on purpose. What remains would be a folder or file of the two runs above.
    if (name.find(".tmp-quorlin-") == std::string::npos || name.find(alive) != std::string::npos) continue;
    ADD_FAILURE() << "left behind: " << e.path();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("src/book.txt")));

  // An import stopped by a file-size limit, killed by it or told why, leaves
  // no folder of the name asked for (and a killed one's folder goes next time).
  std::ofstream(epub, std::ios::binary) << MakeZip(Book("<p>" + std::string(20000, 'x') + "</p>", "<p id=\"two\">y</p>"));
  // A limit of 8 blocks is 4 or 8 KiB, depending on the shell's unit, and the chapter of 20000
  // letters passes either. Without the trap the signal kills the tool in the middle of a write;
  // with it the signal is ignored, the tool inherits that, and the write fails with an error it
  // can report.
  for (const char *signal : {"", "trap '' XFSZ; "}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(dir.File("big"));
    // The limit is set in the shell that runs this one command, so neither the test nor later
    // commands are bound by it.
    const int rc = RunCommand(std::string(signal) + "ulimit -f 8; " + Tool() + " import " + ShellQuote(epub) + " -o " +
                                  ShellQuote(dir.File("big")),
                              &out, &err);
    EXPECT_NE(rc, 0);
    if (*signal) {
      EXPECT_NE(err.find("cannot be written: File too large"), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("big")));
  }
  // Without the limit the same import must succeed, and on the way clear what the killed run left
  // beside the target.
  ASSERT_EQ(RunCommand(Tool() + " import " + ShellQuote(epub) + " -o " + ShellQuote(dir.File("big")), &out, &err), 0) << err;
  for (auto &e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find("big.tmp-quorlin-"), std::string::npos) << e.path();
}

// The tool loads the authoring libraries when a command first needs one: it
// links none of them, and one that is missing is a one-line error naming it
// and its package, exit 1, nothing written.
struct TLazyCase {
  // Package may be empty, and the message then goes without it. Needs is the opening of the
  // expected message, and Command is the subcommand that first calls for the library.
  const char *Soname, *Package, *Needs, *Command;
};

// The names come from the build as macros, so the test follows the libraries the tool was
// configured with. The first two are reached by reading an EPUB, the other three by building from
// Markdown.
const TLazyCase LazyCases[] = {
    {QUORLIN_ZIP_SONAME, QUORLIN_ZIP_PACKAGE, "EPUB import needs", "import"},
    {QUORLIN_XML_SONAME, QUORLIN_XML_PACKAGE, "EPUB import needs", "import"},
    {QUORLIN_CMARK_SONAME, QUORLIN_CMARK_PACKAGE, "Markdown sources need", "build"},
    {QUORLIN_CMARK_EXTENSIONS_SONAME, QUORLIN_CMARK_EXTENSIONS_PACKAGE, "Markdown sources need", "build"},
    {QUORLIN_HYPHEN_SONAME, QUORLIN_HYPHEN_PACKAGE, "hyphenation needs", "build"},
};

TEST(EpubTool, LinksNoAuthoringLibrary) {
  std::string out, err;
  ASSERT_EQ(RunCommand("objdump -p " + ShellQuote(Tool()), &out, &err), 0) << err;
  // Makes sure that the listing shows linked libraries at all; otherwise the searches for absent
  // names below would pass on any output.
  ASSERT_NE(out.find("NEEDED"), std::string::npos) << out;
  for (const TLazyCase &c : LazyCases) EXPECT_EQ(out.find(c.Soname), std::string::npos) << c.Soname;
}

TEST(EpubTool, AMissingLibraryIsNamedWithItsPackage) {
  TempDir dir;
  std::string epub = dir.File("book.epub");
  std::ofstream(epub, std::ios::binary) << MakeZip(Book("<p>x</p>", "<p id=\"two\">y</p>"));
  std::filesystem::create_directories(dir.File("src"));
  // A hyphenation has to be named here, as the hyphenation library's case counts on the build
  // calling for it.
  std::ofstream(dir.File("src/book.txt"), std::ios::binary) << "title = T\nhyphenation = en_US\ntext = a.md\n";
  std::ofstream(dir.File("src/a.md"), std::ios::binary) << "# One\n\nSome representative documentation.\n";
  for (const TLazyCase &c : LazyCases) {
    SCOPED_TRACE(c.Soname);
    // A separate output for each library, so what the successful run at the end of one round
    // writes cannot be taken for output of the next failing one.
    const std::string output = dir.File(std::string("out-") + c.Soname);
    const std::string args = std::string(c.Command) == "import" ? "import " + ShellQuote(epub) + " -o " + ShellQuote(output)
                                                                : "build " + ShellQuote(dir.File("src")) + " -o " +
                                                                      ShellQuote(output) + " -q";
    std::string out, err;
    // The variable makes the tool treat this one library as absent, so the test needs no change to
    // the system.
    EXPECT_EQ(RunCommand("QUORLIN_TEST_HIDE_LIBRARY=" + ShellQuote(c.Soname) + " " + Tool() + " " + args, &out, &err), 1);
    std::string named = std::string(c.Needs) + " " + c.Soname;
    if (*c.Package) named += std::string(" (Debian package ") + c.Package + ")";
    // Searching at position 0 compares the start of the message only: the command, the need, the
    // library and its package are fixed, and the reason that follows the last colon may vary.
    EXPECT_EQ(err.rfind("quorlin-book " + std::string(c.Command) + ": " + named + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(output));
    // Found, the same command works.
    EXPECT_EQ(RunCommand(Tool() + " " + args, &out, &err), 0) << err;
  }
}

} // namespace
