/*
 * Reduces CSS text to the few properties held in TCssStyle and looks them up by element name and
 * class. TStyleSheet::Add strips comments, cuts the sheet into rules, passes each body to
 * ParseCssDeclarations and merges the result into Rules under every simple selector of the group.
 * TStyleSheet::For then layers the matching entries from general to specific. TCssStyle::Merge
 * does the combining in both steps, so a property left unset never hides one set earlier.
 */
#include "authoring/sources/epub_css.h"
#include "base/text.h"

#include <cstdlib>

namespace {

std::string StripComments(const std::string &css) {
  std::string out;
  size_t i = 0;
  while (i < css.size()) {
    if (css.compare(i, 2, "/*") == 0) {
      size_t end = css.find("*/", i + 2);
      // An unclosed comment swallows the rest of the sheet; what was copied before it is kept.
      if (end == std::string::npos) break;
      i = end + 2;
      out.push_back(' ');
    } else {
      out.push_back(css[i++]);
    }
  }
  return out;
}

std::vector<std::string> Words(const std::string &s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!w.empty()) out.push_back(w), w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

} // namespace

// -1 means unset and leaves the current value alone, while 0 is a real value and overrides.
// BreakBefore has no unset state, so merging can turn it on but not off.
void TCssStyle::Merge(const TCssStyle &o) {
  if (o.Align >= 0) Align = o.Align;
  if (o.Italic >= 0) Italic = o.Italic;
  if (o.Bold >= 0) Bold = o.Bold;
  if (o.Indent >= 0) Indent = o.Indent;
  if (o.SmallCaps >= 0) SmallCaps = o.SmallCaps;
  if (o.BreakBefore) BreakBefore = true;
}

TCssStyle ParseCssDeclarations(const std::string &text) {
  TCssStyle s;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    std::string decl = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Advanced before any continue, so a piece without a colon is skipped and the loop still ends.
    // The last declaration needs no semicolon.
    start = end == std::string::npos ? text.size() : end + 1;
    size_t colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string name = AsciiLower(TrimBlanks(decl.substr(0, colon)));
    std::string value = AsciiLower(TrimBlanks(decl.substr(colon + 1)));
    // Cut off so that "center !important" compares equal to "center"; the mark gives no extra
    // priority.
    size_t important = value.find("!important");
    if (important != std::string::npos) value = TrimBlanks(value.substr(0, important));
    if (name == "text-align") {
      if (value == "center") s.Align = 2;
      else if (value == "right" || value == "end") s.Align = 3;
      else if (value == "left" || value == "start") s.Align = 1;
      else if (value == "justify") s.Align = 0;
    } else if (name == "font-style") {
      if (value == "italic" || value == "oblique") s.Italic = 1;
      else if (value == "normal") s.Italic = 0;
    } else if (name == "font-weight") {
      // Numeric weights count as bold from 600 up: "700" gives 1, "500" gives 0.
      if (value == "bold" || value == "bolder") s.Bold = 1;
      else if (value == "normal" || value == "lighter") s.Bold = 0;
      else if (!value.empty() && value[0] >= '1' && value[0] <= '9') s.Bold = std::atoi(value.c_str()) >= 600 ? 1 : 0;
    } else if (name == "font-variant" || name == "font-variant-caps") {
      if (value.find("small-caps") != std::string::npos || value.find("all-small-caps") != std::string::npos)
        s.SmallCaps = 1;
      else if (value == "normal") s.SmallCaps = 0;
    } else if (name == "text-indent") {
      // Any zero ("0", "0em", "0.0px") means no indent.
      bool zero = !value.empty();
      // One non-zero digit is enough: "0.5em" indents, "0.0px" does not.
      for (char c : value)
        if (c >= '1' && c <= '9') zero = false;
      if (!value.empty() && value[0] == '-') zero = true; // hanging: no first-line indent
      s.Indent = zero ? 0 : 1;
    } else if (name == "page-break-before" || name == "break-before") {
      if (value == "always" || value == "page" || value == "left" || value == "right" || value == "recto" ||
          value == "verso")
        s.BreakBefore = true;
    }
  }
  return s;
}

void TStyleSheet::Add(const std::string &cssText) {
  std::string css = StripComments(cssText);
  size_t i = 0;
  while (i < css.size()) {
    size_t open = css.find('{', i);
    if (open == std::string::npos) break;
    std::string selectors = TrimBlanks(css.substr(i, open - i));
    if (!selectors.empty() && selectors[0] == '@') {
      // At-rules: @media and the like hold rules for other media; skip the
      // whole block with its nested braces.
      int depth = 0;
      // Starts on the opening brace itself, so depth is 1 after the first step and returns to 0 at
      // its partner. If that never comes, k ends at css.size() and the outer loop stops.
      size_t k = open;
      for (; k < css.size(); ++k) {
        if (css[k] == '{') ++depth;
        else if (css[k] == '}' && --depth == 0) break;
      }
      i = k + 1;
      continue;
    }
    size_t close = css.find('}', open);
    if (close == std::string::npos) break;
    TCssStyle style = ParseCssDeclarations(css.substr(open + 1, close - open - 1));
    i = close + 1;
    size_t s = 0;
    // "<=" lets an empty piece after a trailing comma through, to be dropped as not simple; size()
    // + 1 marks the end.
    while (s <= selectors.size()) {
      size_t comma = selectors.find(',', s);
      std::string sel = AsciiLower(TrimBlanks(selectors.substr(s, comma == std::string::npos ? std::string::npos : comma - s)));
      s = comma == std::string::npos ? selectors.size() + 1 : comma + 1;
      // Spaces, ">", ":", "#" and the like, or a second dot, rule a selector out. Only that one is
      // dropped: "p, div p" still stores the style for "p".
      bool simple = !sel.empty();
      for (char c : sel)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) simple = false;
      size_t dot = sel.find('.');
      if (simple && dot != std::string::npos && sel.find('.', dot + 1) != std::string::npos) simple = false;
      if (!simple || sel == ".") continue;
      // Merging into the existing entry lets later rules win property by property, also across
      // several Add calls.
      Rules[sel].Merge(style);
    }
  }
}

TCssStyle TStyleSheet::For(const std::string &element, const std::string &classes) const {
  TCssStyle s;
  std::string tag = AsciiLower(element);
  auto apply = [&](const std::string &key) {
    auto it = Rules.find(key);
    if (it != Rules.end()) s.Merge(it->second);
  };
  // The order is the precedence: for a p of class "x", "p" comes first, then ".x", then "p.x",
  // each overriding the one before. Keys are lower case, as Add stored them.
  apply(tag);
  std::vector<std::string> names = Words(AsciiLower(classes));
  for (auto &c : names) apply("." + c);
  for (auto &c : names) apply(tag + "." + c);
  return s;
}
