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
// Takes the "$" delimiters of math out of the text; whether there were any.
bool TakeMath(std::string &bytes);

} // namespace mdtext
