// The few CSS properties a page can show (text-align, font-style,
// font-weight, text-indent, page-break-before), from style sheets and style
// attributes. Only simple selectors count (p, .name, p.name); the rest of CSS
// is ignored, as the page has no way to show it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TCssStyle {
  int Align = -1;     // -1 unset, else the alignment codes of the page (0 justify, 1 left, 2 centre, 3 right)
  int Italic = -1;    // -1 unset, 0 normal, 1 italic
  int Bold = -1;      // -1 unset, 0 normal, 1 bold
  int Indent = -1;    // -1 unset, 0 no first-line indent, 1 indented
  int SmallCaps = -1; // -1 unset, 0 normal, 1 small capitals
  bool BreakBefore = false;

  // Properties set in other override this one's.
  void Merge(const TCssStyle &other);
};

// Declarations of one style attribute ("text-align: center; ...").
TCssStyle ParseCssDeclarations(const std::string &text);

class TStyleSheet {
public:
  void Add(const std::string &css);
  // The style of an element by its name and class attribute.
  TCssStyle For(const std::string &element, const std::string &classes) const;

private:
  std::map<std::string, TCssStyle> Rules; // "p", ".name", "p.name"
};
