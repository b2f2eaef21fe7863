// Text helpers of the Markdown reader: near-miss words, the text of HTML,
// math delimiters.
#include "authoring/sources/build_mdtext.h"
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mdtext {

// Edits (insertions, deletions, changes) between two short words.
int Distance(const std::string &a, const std::string &b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diag = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The known word a slip of the pen most likely meant, or "".
std::string NearMiss(const std::string &word, const std::vector<std::string> &known) {
  if (word.size() < 3 || word.size() > 12) return "";
  for (const std::string &k : known) {
    int allowed = k.size() <= 4 ? 1 : 2;
    if (Distance(word, k) <= allowed) return k;
  }
  return "";
}

bool IsWord(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

const std::vector<std::string> &CommentDirectives() {
  static const std::vector<std::string> known = {"pagebreak", "newpage", "center", "centre", "right",
                                                 "left",      "justify", "noindent", "toc"};
  return known;
}

// The visible text of a piece of HTML: tags dropped, a few entities decoded,
// white space folded.
std::string HtmlText(const std::string &html) {
  std::string out;
  bool inTag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    if (c == '<') {
      inTag = true;
      if (html.compare(i, 4, "<!--") == 0) {
        size_t end = html.find("-->", i + 4);
        if (end == std::string::npos) break;
        i = end + 2;
        inTag = false;
      } else if (!out.empty()) {
        out.push_back(' ');
      }
      continue;
    }
    if (c == '&') {
      static const std::pair<const char *, const char *> entities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
      bool done = false;
      for (auto &e : entities)
        if (html.compare(i, std::strlen(e.first), e.first) == 0) {
          out += e.second;
          i += std::strlen(e.first) - 1;
          done = true;
          break;
        }
      if (done) continue;
    }
    out.push_back(c == '\n' || c == '\t' || c == '\r' ? ' ' : c);
  }
  std::string folded;
  for (char c : out) {
    if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
    folded.push_back(c);
  }
  return TrimBlanks(folded, kLineBlanks);
}

// The first tag's name of a piece of HTML ("div" for "<div class=x>").
std::string TagName(const std::string &html) {
  size_t lt = html.find('<');
  if (lt == std::string::npos) return "";
  size_t i = lt + 1;
  if (i < html.size() && html[i] == '/') ++i;
  size_t j = i;
  while (j < html.size() && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-')) ++j;
  return AsciiLower(html.substr(i, j - i));
}

bool IsMathFence(const char *info) {
  std::string i = AsciiLower(TrimBlanks(info ? info : "", kLineBlanks));
  return i == "math" || i == "latex" || i == "tex";
}

// "$x$" and "$$x$$" as GitHub reads them: the opening "$" before a
// non-space, the closing one after a non-space and not before a digit.
bool TakeMath(std::string &bytes) {
  bool found = false;
  size_t pos = 0;
  while ((pos = bytes.find('$', pos)) != std::string::npos) {
    size_t width = bytes.compare(pos, 2, "$$") == 0 ? 2 : 1;
    size_t open = pos + width;
    if (open >= bytes.size() || bytes[open] == ' ') {
      pos = open;
      continue;
    }
    size_t close = bytes.find(width == 2 ? "$$" : "$", open);
    if (close == std::string::npos || bytes[close - 1] == ' ' ||
        (close + width < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[close + width])))) {
      pos = open;
      continue;
    }
    bytes.erase(close, width);
    bytes.erase(pos, width);
    pos = close - width;
    found = true;
  }
  return found;
}

} // namespace mdtext
