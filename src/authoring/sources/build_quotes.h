// Typographic quotation marks of the book's language: the curly double
// quotes of the Markdown sources become the language's own.
#pragma once

#include "authoring/common/build_document.h"

#include <string>

// The language's opening and closing double quotes as UTF-8, spaces that go
// inside them included (French « … » with no-break spaces); English “ ” for
// a language without marks of its own here.
struct TQuoteMarks {
  std::string Open, Close;
};
TQuoteMarks QuoteMarksOf(const std::string &language);

// Replaces “ and ” in the running text of every block (code spans and
// blocks left as they stand). Marks the code page lacks leave the text as it is.
void LocalizeQuotes(TDocument &doc, const std::string &language, int codepage);
