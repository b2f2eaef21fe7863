// The document model between the Markdown sources and the layout: blocks of
// inline runs, text already in the book's code page.
#pragma once

#include "authoring/common/build_common.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

enum TFormat : uint8_t {
  FmtBold = 1,
  FmtItalic = 2,
  FmtCode = 4,
  FmtStrike = 8, // struck out
  FmtUrl = 16,   // a web address as text: may break after "/", "." and "-"
};

struct TInline {
  enum TKind : uint8_t {
    Text,      // Bytes: characters of one format and link (spaces included)
    Picture,   // Path: a picture standing in the line
    PageRef,   // RefId: the page number of an anchor
    Anchor,    // RefId: an anchor marking the page where this point lands
    LineBreak, // a hard line break
  };
  TKind Kind = Text;
  std::string Bytes;
  uint8_t Format = 0;
  std::string Link; // "#id" inside the book, or an outside target
  std::string Path;
  std::string RefId;
  TSourcePos Pos;
};

// One row of a table: a run of inlines per cell, as many cells as the
// table has columns.
struct TTableRow {
  std::vector<std::vector<TInline>> Cells;
  bool Header = false;
  TSourcePos Pos;
};

struct TBlock {
  enum TKind : uint8_t {
    Paragraph,
    Heading,   // Level 1-3
    Picture,   // a picture on a line of its own, Inlines may hold a caption
    PageBreak, // the next block starts a new page
    Rule,      // a thematic break
    Toc,       // the table of contents goes here
    Table,     // Rows of cells, ColumnAlign per column
  };
  TKind Kind = Paragraph;
  int Level = 0;
  std::string Id;      // heading anchor
  bool ExplicitId = false; // given as {#id}, not made from the heading's words
  std::string Path;    // Picture
  int Align = -1;      // -1: the block kind's usual alignment
  int32_t Indent = 0;  // left indent of every line (lists, quotes)
  std::string Bullet;  // list marker set before the first line, hanging
  bool Quote = false;  // inside a block quote
  bool NoIndent = false; // no first-line indent (first paragraph of a section, list items)
  bool Code = false;   // a code block: lines as they stand
  int CodeBlock = 0;   // code: the number of its code block in the book (its lines share it)
  bool CodeFit = false; // code: the block is set smaller to fit its widest line (down to code_min_size)
  std::vector<TInline> Inlines;
  std::vector<TTableRow> Rows;  // Table
  std::vector<int> ColumnAlign; // Table: AlignLeft, AlignCentre or AlignRight per column
  TSourcePos Pos;
};

struct TDocument {
  std::vector<TBlock> Blocks;
  int CodeBlocks = 0; // code blocks numbered so far
  // Footnotes of every file, numbered through the book; FinishDocument sets
  // them after the text.
  std::vector<TBlock> Notes;
  int NoteCount = 0;
  // The book's texts, as paths in the book folder: links to them resolve.
  std::set<std::string> TextFiles;
};
