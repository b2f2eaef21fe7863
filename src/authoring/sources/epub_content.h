// XHTML content documents of an EPUB into GitHub-flavoured Markdown that the
// book builder reads: headings, paragraphs, emphasis, links and anchors,
// lists, quotations, pictures, tables, footnotes, breaks, rules and code,
// with the few CSS properties a page can show as the builder's directives.
#pragma once

#include "authoring/sources/epub_archive.h"
#include "authoring/sources/epub_css.h"
#include "authoring/sources/epub_text.h"
#include "authoring/sources/epub_xml.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// One spine document, parsed, with what the whole book needs to know of it.
struct TContentDoc {
  std::string Path; // member name
  std::string Stem; // the Markdown file's name without the number and .md
  TXmlDoc Doc;
  TStyleSheet Sheet;
  std::set<std::string> Ids; // ids of its elements
};

// What links point at: (member, fragment) -> anchor name; fragment "" is the
// start of the document.
using TAnchorMap = std::map<std::pair<std::string, std::string>, std::string>;

class TContentConverter {
public:
  // Turns a picture member into the folder's picture path, or "" when it is
  // left out (already reported). maxWidth is the room the picture has.
  using TPictureFn = std::function<std::string(const std::string &member, int32_t maxWidth)>;

  TContentConverter(std::vector<TContentDoc> &docs, TCodePageFilter &text, TEpubLog &log, TPictureFn pictures,
                    int32_t column, const std::string &coverPath);

  // Records what links and contents entries point at; call for every target
  // before converting.
  std::string Target(const std::string &member, const std::string &fragment);
  // Looks at every link of every document (targets, footnotes).
  void Survey();
  // The Markdown of one document ("" when it shows nothing). first tells
  // whether it opens the book (no page break before it).
  std::string Convert(TContentDoc &doc, bool first);
  // Where the lines of the last Markdown Convert gave come from.
  const std::vector<TLineOrigin> &Origins() const { return LastOrigins; }
  // Anchors no document placed (ids inside what was left out), as a last
  // paragraph, so that every link still has its anchor.
  std::string Leftover();

  // Marks an anchor as placed by the caller (the contents page's heading).
  void Place(const std::string &name) { Placed.insert(name); }
  // Whether (member, fragment) names a place in a document of the book.
  bool Known(const std::string &member, const std::string &fragment) const;

private:
  struct TCtx;
  std::vector<TContentDoc> &Docs;
  TCodePageFilter &Text;
  TEpubLog &Log;
  TPictureFn Pictures;
  int32_t Column;
  std::string CoverPath;
  TAnchorMap Anchors;
  std::set<std::string> Names; // anchor names handed out
  std::set<std::string> Placed;
  std::vector<std::string> Pending;
  std::map<std::string, TContentDoc *> ByPath;
  std::map<const xmlNode *, std::string> NoteBodyOf; // noteref link -> member#id of its body
  std::map<std::string, const xmlNode *> NoteBodies;   // member#id -> the body element
  std::set<const xmlNode *> BodyNodes;
  std::set<std::string> RefPlaces; // member#id where a note is referred to: a link there from a note leads back
  // While converting one document:
  TContentDoc *Doc = nullptr;
  std::vector<std::string> NoteOrder;            // member#id in order of first reference
  std::map<std::string, std::string> NoteLabels; // member#id -> label
  bool MathWarned = false;
  bool SmallCapsWarned = false;
  const std::vector<std::string> *Top = nullptr; // the document's own blocks
  std::vector<int> TopLines;                     // the source line of each of them
  std::vector<TLineOrigin> LastOrigins;          // of the last document converted
  bool PendingBreak = false; // a page break waits for the next block

  // Blocks ----------------------------------------------------------------
  void Blocks(const xmlNode *parent, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void Block(const xmlNode *n, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void Paragraph(std::string inlineText, const TCtx &ctx, std::vector<std::string> &out);
  void Heading(const xmlNode *n, int level, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void List(const xmlNode *n, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void Table(const xmlNode *n, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void Pre(const xmlNode *n, std::vector<std::string> &out);
  void Figure(const xmlNode *n, const TCtx &ctx, std::vector<std::string> &out, int depth);
  void PictureBlock(const xmlNode *img, const std::string &caption, const TCtx &ctx, std::vector<std::string> &out);
  std::string Directives(const TCtx &ctx);

  // Inlines ---------------------------------------------------------------
  std::string Inlines(const xmlNode *parent, const TCtx &ctx, int depth);
  std::string Inline(const xmlNode *n, const TCtx &ctx, int depth);
  std::string Link(const xmlNode *n, const TCtx &ctx, int depth);
  std::string Image(const xmlNode *n, const TCtx &ctx);
  std::string Math(const xmlNode *n);
  std::string AnchorsOf(const xmlNode *n);
  void PendAnchor(const xmlNode *n);
  std::string TakePending();

  TCtx ContextFor(const xmlNode *n, const TCtx &outer);
  bool IsBlockElement(const xmlNode *n) const;
  bool IsLinkBack(const xmlNode *a) const;
  std::string Here(const xmlNode *n) const;
  void Came(const std::vector<std::string> &out, int line);
  bool HasBlockChild(const xmlNode *n, int depth) const;
  std::string PictureMember(const xmlNode *img) const;
  const xmlNode *NoteBodyFor(const xmlNode *link, std::string &key) const;
  std::string NoteDefinitions(int depth);
};

// Markdown text escaping for the builder's dialect (exposed for tests).
std::string EscapeMarkdown(const std::string &text);
