#include "authoring/typesetting/build_elements.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t HyphenCost = 100;
constexpr int32_t NameHyphenCost = 3000;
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
std::vector<uint8_t> TTextElements::HyphenPoints(const std::string &bytes) const {
  std::vector<uint8_t> out(bytes.size(), 0);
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
    // Identifiers and addresses are not words: a part of snake_case,
    // CamelCase, x86_64, name@example.org or example.org keeps whole.
    auto joins = [&](size_t k) {
      unsigned char c = static_cast<unsigned char>(bytes[k]);
      return c == '_' || c == '@' || (c >= '0' && c <= '9') ||
             (c == '.' && k + 1 < bytes.size() && IsWordLetter(static_cast<unsigned char>(bytes[k + 1]), Codepage) &&
              k > 0 && IsWordLetter(static_cast<unsigned char>(bytes[k - 1]), Codepage));
    };
    bool identifier = (i > 0 && joins(i - 1)) || (j < bytes.size() && joins(j));
    for (size_t k = i + 1; k < j && !identifier; ++k) {
      unsigned char c = static_cast<unsigned char>(bytes[k]), before = static_cast<unsigned char>(bytes[k - 1]);
      identifier = c >= 'A' && c <= 'Z' && before >= 'a' && before <= 'z';
    }
    if (!identifier && word.find(static_cast<char>(SoftHyphen)) == std::string::npos) {
      // A capitalised word beside another, both short, is taken for a name
      // ("Rod Vagg, Mikeal Rogers"): broken only where nothing else will do.
      auto capital = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); };
      // The word beside, past a space or a comma and a space: capitalised
      // and short (k steps through size_t; past the start it wraps and stops).
      auto neighbourIsName = [&](size_t from, int step) {
        size_t k = from;
        int gap = 0;
        while (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == ',') && gap < 3) k += step, ++gap;
        if (gap == 0 || k >= bytes.size() || !letterOrShy(k)) return false;
        size_t first = k, len = 0;
        while (k < bytes.size() && letterOrShy(k)) first = k, k += step, ++len;
        if (step < 0) k = first; // back at the word's first letter
        else k = from + gap;
        return len <= 12 && capital(static_cast<unsigned char>(bytes[k]));
      };
      const bool name = capital(static_cast<unsigned char>(bytes[i])) && j - i <= 12 &&
                        ((i > 0 && neighbourIsName(i - 1, -1)) || neighbourIsName(j, 1));
      auto pts = Hyphenator->Points(word);
      for (size_t k = 0; k < pts.size(); ++k) out[i + k] = pts[k] ? (name ? 2 : 1) : 0;
    }
    i = j;
  }
  return out;
}

void TTextElements::Text(std::vector<TElement> &els, const std::string &bytes, uint16_t style, bool justified,
                         bool code, bool url, bool span) {
  const int32_t asc = M.Ascent(style), desc = M.Descent(style);
  const bool anyCode = code || span;
  const std::vector<uint8_t> hyphens =
      justified && !anyCode ? HyphenPoints(bytes) : std::vector<uint8_t>(bytes.size(), 0);
  // A code line's indent is part of it: its spaces stand and never break.
  bool indent = code && !span;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    unsigned char next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned char prev = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : 0;
    indent = indent && c == ' ';
    if (indent) {
      AddBox(els, ' ', style, M.CharWidth(style, ' '), asc, desc);
    } else if (c == ' ' && code && !span && CodeMark) {
      // The space stays at the end of a broken line, then the mark. No
      // break inside a run of spaces; a break before "\", "&&" or "||" costs,
      // before a line's last "\" nearly as much as one inside a word: they
      // stay with the words before them where they can.
      AddBox(els, ' ', style, M.CharWidth(style, ' '), asc, desc);
      size_t end = bytes.find(' ', i + 1);
      std::string token = bytes.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      const bool last = end == std::string::npos || bytes.find_first_not_of(' ', end) == std::string::npos;
      const bool joiner = token == "\\" || token == "&&" || token == "||";
      const int32_t cost = token == "\\" && last ? EmergencyBreakCost - 1000 : joiner ? 1000 : 0;
      if (next != ' ' && next != 0) AddPenalty(els, cost, false, CodeMarkWidth, CodeMark);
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
        // Never right after "https://": the scheme stays with the host.
        bool separator = c == '/' || c == '.' || c == '-' || c == '_' || c == '?' || c == '&' || c == '=' || c == '@';
        bool afterScheme = c == '/' && prev == '/' && i >= 2 && bytes[i - 2] == ':';
        if (separator && !afterScheme && next != 0 && next != c && next != ' ' && i > 0) AddPenalty(els, 10, false);
      } else if (hyphens[i]) {
        TBuiltItem hy{'-', style};
        AddPenalty(els, hyphens[i] == 2 ? NameHyphenCost : HyphenCost, true, M.CharWidth(style, '-'), &hy);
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
