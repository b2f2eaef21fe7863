/*
 * Swaps the curly double quotes in a document's text for the pair its language uses.
 * LocalizeQuotes gets that pair from QuoteMarksOf, encodes it and the curly pair in the book's
 * code page, and rewrites the text inlines in place, leaving code alone.
 */
#include "build_quotes.h"

#include "build_codepage.h"

#include <utility>

TQuoteMarks QuoteMarksOf(const std::string &language) {
  std::string lang = language.substr(0, language.find('_'));
  for (char &c : lang) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const std::string region = language.find('_') == std::string::npos ? "" : language.substr(language.find('_') + 1);
  // Tested before plain German: "de_CH" must get « », not „ “. Only the language part was lowered,
  // so the region has to come in capitals.
  if (lang == "de" && (region == "CH" || region == "LI")) return {"«", "»"};
  if (lang == "de" || lang == "cs" || lang == "sk" || lang == "sl" || lang == "hr" || lang == "lt" || lang == "is")
    return {"„", "“"};
  if (lang == "pl" || lang == "hu" || lang == "ro") return {"„", "”"};
  if (lang == "fr") return {"«\u00A0", "\u00A0»"};
  if (lang == "ru" || lang == "uk" || lang == "be" || lang == "es" || lang == "it" || lang == "el" || lang == "pt" ||
      lang == "ca" || lang == "nb" || lang == "nn")
    return {"«", "»"};
  return {"“", "”"};
}

void LocalizeQuotes(TDocument &doc, const std::string &language, int codepage) {
  const TQuoteMarks marks = QuoteMarksOf(language);
  std::string open, close, curlyOpen, curlyClose;
  try {
    open = ToCodePage(marks.Open, codepage, "", 0);
    close = ToCodePage(marks.Close, codepage, "", 0);
    curlyOpen = ToCodePage("“", codepage, "", 0);
    curlyClose = ToCodePage("”", codepage, "", 0);
  } catch (const BuildError &) {
    // If one of the marks cannot be encoded, the text keeps its quotes.
    return;
  }
  if (open == curlyOpen && close == curlyClose) return;
  for (TBlock &block : doc.Blocks) {
    if (block.Code) continue;
    for (TInline &in : block.Inlines) {
      if (in.Kind != TInline::Text || (in.Format & FmtCode)) continue;
      std::string out;
      out.reserve(in.Bytes.size());
      // A single pass, so inserted marks are not examined again: the German closing mark “ is also
      // the curly opening one.
      for (char c : in.Bytes) {
        if (c == curlyOpen[0]) out += open;
        else if (c == curlyClose[0]) out += close;
        else out.push_back(c);
      }
      in.Bytes = std::move(out);
    }
  }
}
