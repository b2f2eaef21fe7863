// Text helpers of the Markdown reader: near-miss words, the text of HTML,
// math delimiters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mdtext {

// Blanks of a Markdown line (no form feed).
inline constexpr std::string_view kLineBlanks = " \t\r\n";
// Edits (insertions, deletions, changes) between two short words.
int Distance(const std::string &a, const std::string &b);
// The known word a slip of the pen most likely meant, or "".
std::string NearMiss(const std::string &word, const std::vector<std::string> &known);
// Letters only.
bool IsWord(const std::string &s);
// The names of the <!-- name --> directives.
const std::vector<std::string> &CommentDirectives();
// The visible text of a piece of HTML: tags dropped, a few entities decoded,
// white space folded.
std::string HtmlText(const std::string &html);
// The first tag's name of a piece of HTML ("div" for "<div class=x>").
std::string TagName(const std::string &html);
// Whether a code block's info string names math.
bool IsMathFence(const char *info);
// Whether a code block's info string asks for the block to be set smaller
// to fit its widest line: "fit" after the language ("text fit"), or
// "{.fit}" as pandoc writes classes.
bool IsFitFence(const char *info);
// Whether the text holds math by GitHub's dollar rule ("$x$", "$$x$$").
// Nothing is taken out: a formula is shown as written.
bool HasMath(const std::string &bytes);

// Backslash escapes come before any reading of the builder's own: before
// cmark sees the source, "\\", "\$", "\{", "\}" and "\[" become
// punctuation characters no code page has, so that maths, directives and
// footnote-like text never see an escaped character.
std::string MarkEscapes(const std::string &source);
// Marked text (UTF-8) back to the source's characters: the character alone
// where cmark reads escapes (text, link targets and titles, a fence's
// info), the backslash kept where it does not (code, HTML).
std::string UnmarkEscapes(const std::string &utf8, bool raw);
// The byte a marked character becomes in code-page text, 0 for none; and
// code-page text with such bytes back to the characters.
char EscapeByte(const std::string &utf8, size_t at, size_t *length);
std::string UnmarkEscapeBytes(std::string bytes);

} // namespace mdtext
