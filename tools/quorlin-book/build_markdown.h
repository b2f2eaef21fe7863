// Markdown sources (CommonMark through libcmark) into the document model.
#pragma once

#include "build_document.h"

#include <string>

// Parses one Markdown file and appends its blocks to doc. text is the file's
// UTF-8 content, file the name used in messages and dir the folder that
// pictures are relative to. Characters outside the code page, unknown
// directives and pictures given as URLs are BuildErrors with file and line.
void ParseMarkdown(const std::string &text, const std::string &file, const std::string &dir, int codepage,
                   TDocument &doc);

// The anchor name a heading gets when it has no {#id}: lower-case letters
// and digits, words joined by "-".
std::string SlugOf(const std::string &text);

// Whether the builder hands this outside link target to the reader (which
// passes it to the system's opener): web and mail addresses only.
bool IsAllowedOutsideLink(const std::string &target);
