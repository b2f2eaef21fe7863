#include "authoring/typesetting/build_elements.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t HyphenCost = 100;
constexpr uint8_t SoftHyphen = 173;
constexpr uint8_t EmDash = 151;

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

} // namespace

void AddBox(std::vector<TElement> &els, uint16_t code, uint16_t style, int32_t width, int32_t asc, int32_t desc) {
  if (els.empty() || els.back().E.Kind != TBreakElement::Box) {
    // Room for a word's letters at once: a box grows item by item.
    TElement &b = els.emplace_back();
    b.E.Kind = TBreakElement::Box;
    b.Items.reserve(8);
  }
  TElement &b = els.back();
  b.E.Width += width;
  b.Items.push_back({{code, style}, width, asc, desc});
}

void AddPenalty(std::vector<TElement> &els, int32_t cost, bool flagged, int32_t width,
                const TBuiltItem *shown) {
  TElement el;
  el.E.Kind = TBreakElement::Penalty;
  el.E.Cost = cost;
  el.E.Flagged = flagged;
  el.E.Width = width;
  if (shown) {
    el.HasBreakItem = true;
    el.BreakItem = *shown;
  }
  els.push_back(std::move(el));
}

void AddFinish(std::vector<TElement> &els) {
  TElement glue;
  glue.E.Kind = TBreakElement::Glue;
  glue.E.Stretch = StretchFill;
  els.push_back(std::move(glue));
  AddPenalty(els, PenaltyForce, false);
}

void TTextElements::Glue(std::vector<TElement> &els, uint16_t style, bool justified) {
  TElement el;
  el.E.Kind = TBreakElement::Glue;
  el.E.Width = M.CharWidth(style, ' ');
  el.E.Stretch = justified ? std::max(1, el.E.Width) : 0;
  el.Items.push_back({{' ', style}, el.E.Width, M.Ascent(style), M.Descent(style)});
  els.push_back(std::move(el));
}

// Where the patterns allow a word of the text to be broken; words that
// carry soft hyphens keep the author's choice.
std::vector<bool> TTextElements::HyphenPoints(const std::string &bytes) const {
  std::vector<bool> out(bytes.size(), false);
  if (!Hyphenator) return out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto letterOrShy = [&](size_t k) {
      unsigned char c = static_cast<unsigned char>(bytes[k]);
      return c == SoftHyphen || IsWordLetter(c, Codepage);
    };
    if (!letterOrShy(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < bytes.size() && letterOrShy(j)) ++j;
    std::string word = bytes.substr(i, j - i);
    if (word.find(static_cast<char>(SoftHyphen)) == std::string::npos) {
      auto pts = Hyphenator->Points(word);
      for (size_t k = 0; k < pts.size(); ++k) out[i + k] = pts[k];
    }
    i = j;
  }
  return out;
}

void TTextElements::Text(std::vector<TElement> &els, const std::string &bytes, uint16_t style, bool justified,
                         bool code, bool url, bool span) {
  const int32_t asc = M.Ascent(style), desc = M.Descent(style);
  const bool anyCode = code || span;
  const std::vector<bool> hyphens =
      justified && !anyCode ? HyphenPoints(bytes) : std::vector<bool>(bytes.size(), false);
  // A code line's indent is part of it: its spaces stand and never break.
  bool indent = code && !span;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    unsigned char next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned char prev = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : 0;
    indent = indent && c == ' ';
    if (indent) {
      AddBox(els, ' ', style, M.CharWidth(style, ' '), asc, desc);
    } else if (c == ' ' && anyCode) {
      // Every space of code stands, at its own width; a line may end there.
      uint8_t item = span ? Nbsp : ' ';
      TElement el;
      el.E.Kind = TBreakElement::Glue;
      el.E.Width = M.CharWidth(style, item);
      el.Items.push_back({{item, style}, el.E.Width, asc, desc});
      els.push_back(std::move(el));
    } else if (c == ' ') {
      // Runs of spaces are one space.
      if (!els.empty() && els.back().E.Kind == TBreakElement::Glue) continue;
      Glue(els, style, justified);
    } else if (c == SoftHyphen) {
      TBuiltItem hy{'-', style};
      AddPenalty(els, HyphenCost, true, M.CharWidth(style, '-'), &hy);
    } else {
      AddBox(els, c, style, M.CharWidth(style, c), asc, desc);
      if (anyCode) {
        // Code breaks only at its spaces.
      } else if (url) {
        // After a separator of the address, not inside a run of them.
        bool separator = c == '/' || c == '.' || c == '-' || c == '_' || c == '?' || c == '&' || c == '=';
        if (separator && next != 0 && next != c && next != ' ' && i > 0) AddPenalty(els, 10, false);
      } else if (hyphens[i]) {
        TBuiltItem hy{'-', style};
        AddPenalty(els, HyphenCost, true, M.CharWidth(style, '-'), &hy);
      } else if (c == '-' && IsLetter(prev) && IsLetter(next)) AddPenalty(els, HyphenCost, true);
      else if (c == EmDash && next != ' ' && next != 0) AddPenalty(els, 0, false);
      else if (c == '/' && IsLetter(next)) AddPenalty(els, 200, false);
    }
  }
}

void SplitLongWords(std::vector<TElement> &els, int32_t narrowest) {
  // A piece runs from one place where the line may break to the next: a web
  // address broken after its slashes keeps its pieces whole.
  auto breaks = [](const TElement &e) {
    return e.E.Kind == TBreakElement::Glue || (e.E.Kind == TBreakElement::Penalty && e.E.Cost < PenaltyNever);
  };
  // The width of the piece starting at i, and where it ends.
  auto piece = [&](size_t i, size_t &j) {
    j = i;
    int64_t w = 0;
    while (j < els.size() && !breaks(els[j])) {
      if (els[j].E.Kind == TBreakElement::Box) w += els[j].E.Width;
      ++j;
    }
    // A hyphen shown at the break belongs to the piece before it.
    if (j < els.size() && els[j].E.Kind == TBreakElement::Penalty) w += els[j].E.Width;
    return w;
  };
  for (size_t i = 0; i < els.size();) {
    if (breaks(els[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    if (piece(i, j) > narrowest)
      for (size_t k = i; k < j; ++k)
        if (els[k].E.Kind == TBreakElement::Box) els[k].Split = true;
    i = j;
  }
}
