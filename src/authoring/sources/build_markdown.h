// Markdown sources (GitHub's dialect through libcmark-gfm: tables,
// strikethrough, autolinks, task lists, footnotes) into the document model.
#pragma once

#include "authoring/common/relpath.h"

#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_document.h"

#include <cstddef>
#include <string>

// Source files larger than this are refused before they are parsed.
constexpr size_t MaxMarkdownBytes = 16u << 20;
// The most footnotes a book may have, all its files together.
constexpr int MaxFootnotes = 30000;
// The most columns a table may have: the widest view (4000 pixels) holds no
// more, a pixel each and a gap of 12 between two.
constexpr int MaxTableColumns = (4000 + 12) / 13;
// Quotations, lists and emphasis nested deeper than this are refused.
constexpr int MaxMarkdownDepth = 48;

// Parses one Markdown file and appends its blocks to doc (its footnotes to
// doc.Notes). text is the file's UTF-8 content, file the name used in
// messages and dir the folder that pictures are relative to. Every fault is
// listed in problems with its line (characters outside the code page,
// unknown directives, pictures outside the folder, ...), and every construct
// that is not rendered as such is a warning, its text kept.
void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc, TDiagnostics &problems);
// The same, raising the first error as a BuildError; warnings are dropped.
void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc);

// After the last file: the footnotes as a chapter of their own at the end
// of the book, under a heading of the given text (in the code page).
void FinishDocument(TDocument &doc, const std::string &notesHeading);

// The anchor name a heading gets when it has no {#id}, as GitHub makes it:
// letters of any script (in lower case) and digits, "-" and "_" kept, every
// space a "-", other characters left out. text is in the code page.
std::string SlugOf(const std::string &text, int codepage);

// Whether the builder hands this outside link target to the reader (which
// passes it to the system's opener): web and mail addresses only.
bool IsAllowedOutsideLink(const std::string &target);
