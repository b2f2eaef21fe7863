// Text helpers of the Markdown reader: near-miss words, the text of HTML,
// math delimiters.
#include "authoring/sources/build_mdtext.h"
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mdtext {

// Edits (insertions, deletions, changes, two neighbours swapped) between two
// short words: "tco" is one slip from "toc".
int Distance(const std::string &a, const std::string &b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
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

bool IsFitFence(const char *info) {
  std::string i = AsciiLower(TrimBlanks(info ? info : "", kLineBlanks));
  if (i.find(".fit") != std::string::npos && i.find('{') != std::string::npos) {
    size_t at = i.find(".fit");
    size_t after = at + 4;
    if (after >= i.size() || i[after] == ' ' || i[after] == '}' || i[after] == '.') return true;
  }
  // Words after the first (the language).
  size_t space = i.find(' ');
  while (space != std::string::npos) {
    size_t start = i.find_first_not_of(' ', space);
    if (start == std::string::npos) break;
    space = i.find(' ', start);
    if (i.substr(start, space == std::string::npos ? std::string::npos : space - start) == "fit") return true;
  }
  return false;
}

// "$x$" and "$$x$$" as GitHub reads them: the opening "$" before a
// non-space, the closing one after a non-space and not before a digit.
bool HasMath(const std::string &bytes) {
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
    return true;
  }
  return false;
}

namespace {

// U+2E30 to U+2E34: Unicode punctuation, as the escaped characters are
// ASCII punctuation, so that cmark's emphasis rules read them alike.
constexpr char EscapedChars[] = {'\\', '$', '{', '}', '['};
constexpr int EscapedCount = 5;

int MarkAt(const std::string &s, size_t at) {
  if (at + 2 >= s.size() || static_cast<unsigned char>(s[at]) != 0xE2 || static_cast<unsigned char>(s[at + 1]) != 0xB8)
    return -1;
  int k = static_cast<unsigned char>(s[at + 2]) - 0xB0;
  return k >= 0 && k < EscapedCount ? k : -1;
}

} // namespace

std::string MarkEscapes(const std::string &source) {
  if (source.find('\\') == std::string::npos) return source;
  std::string out;
  out.reserve(source.size() + 16);
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\' || i + 1 >= source.size()) {
      out.push_back(source[i]);
      continue;
    }
    const char *hit = std::find(EscapedChars, EscapedChars + EscapedCount, source[i + 1]);
    if (hit == EscapedChars + EscapedCount) {
      out.push_back(source[i]);
      continue;
    }
    out += "\xE2\xB8";
    out.push_back(static_cast<char>(0xB0 + (hit - EscapedChars)));
    ++i;
  }
  return out;
}

std::string UnmarkEscapes(const std::string &utf8, bool raw) {
  if (utf8.find("\xE2\xB8") == std::string::npos) return utf8;
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    int k = MarkAt(utf8, i);
    if (k < 0) {
      out.push_back(utf8[i]);
      continue;
    }
    if (raw) out.push_back('\\');
    out.push_back(EscapedChars[k]);
    i += 2;
  }
  return out;
}

// Bytes 1 to 5: control characters, which the text never keeps otherwise.
char EscapeByte(const std::string &utf8, size_t at, size_t *length) {
  int k = MarkAt(utf8, at);
  if (k < 0) return 0;
  *length = 3;
  return static_cast<char>(1 + k);
}

std::string UnmarkEscapeBytes(std::string bytes) {
  for (char &c : bytes)
    if (c >= 1 && c <= EscapedCount) c = EscapedChars[c - 1];
  return bytes;
}

} // namespace mdtext
