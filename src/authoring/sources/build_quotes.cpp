/*
 * Turns a language tag into a pair of marks, converts these to the book's code page, then rewrites
 * the document's text in place, byte by byte. Everything is compared in code-page bytes, so the
 * inline text must already be converted.
 */
#include "authoring/sources/build_quotes.h"

#include "authoring/common/build_codepage.h"
#include "base/text.h"

#include <utility>

TQuoteMarks QuoteMarksOf(const std::string &language) {
  // "de_CH" splits into "de" and "CH"; only the language part ignores case, and a tag without "_"
  // has an empty region.
  const std::string lang = AsciiLower(language.substr(0, language.find('_')));
  const std::string region = language.find('_') == std::string::npos ? "" : language.substr(language.find('_') + 1);
  // Tested before plain "de", which would otherwise catch these regions too.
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
  auto inPage = [&](const std::string &mark) {
    try {
      return ToCodePage(mark, codepage, "", 0);
    } catch (const BuildError &) {
      // Empty stands for a mark the code page lacks.
      return std::string();
    }
  };
  const std::string open = inPage(marks.Open), close = inPage(marks.Close), curlyOpen = inPage("“"),
                    curlyClose = inPage("”"), low = inPage("„"), guillemet = inPage("«"), guillemetClose = inPage("»");
  // A missing low mark or guillemet does not stop the work; it only goes undetected below.
  if (open.empty() || close.empty() || curlyOpen.empty() || curlyClose.empty()) return;
  if (open == curlyOpen && close == curlyClose) return;
  for (TBlock &block : doc.Blocks) {
    if (block.Code) continue;
    // A quotation the author typed with the marks of another style („…“,
    // „…”, «…») keeps them: its closing “ or ” is not an English opening.
    bool typed = false;
    // The flag outlives each inline, so a quotation with italics inside still finds its closing
    // mark.
    for (TInline &in : block.Inlines) {
      if (in.Kind != TInline::Text || (in.Format & FmtCode)) continue;
      std::string out;
      out.reserve(in.Bytes.size());
      for (char c : in.Bytes) {
        if ((!low.empty() && c == low[0]) || (!guillemet.empty() && c == guillemet[0])) {
          typed = true;
          out.push_back(c);
        } else if (!guillemetClose.empty() && c == guillemetClose[0]) {
          typed = false;
          out.push_back(c);
        } else if (c == curlyOpen[0] || c == curlyClose[0]) {
          // With French marks, „a“ stays as typed, and a following “b” becomes « b ».
          if (typed)
            out.push_back(c);
          else
            out += c == curlyOpen[0] ? open : close;
          typed = false;
        } else {
          out.push_back(c);
        }
      }
      in.Bytes = std::move(out);
    }
  }
}
