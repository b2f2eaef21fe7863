// Emphasis for the EPUB reader's Markdown. While a paragraph is being put
// together its bold, italic and struck-out parts are marked with the bytes
// below; only when it is whole are both sides of every mark known, and the
// marks are then written so that CommonMark's rules for where emphasis may
// open and close (delimiter runs, flanking, "_" inside words) read them as
// meant.
#pragma once

#include <string>

namespace emphasis {

constexpr char OpenBold = '\x02', CloseBold = '\x03';
constexpr char OpenItalic = '\x04', CloseItalic = '\x05';
constexpr char OpenStrike = '\x06', CloseStrike = '\x07';
// Markup that is no text (link brackets and targets, code spans, anchors,
// pictures, footnote references): never split, its characters never moved.
constexpr char AtomStart = '\x0E', AtomEnd = '\x0F';
// A hard line break inside the paragraph, written as "\" and a new line.
constexpr char LineBreak = '\x01';

inline std::string Atom(const std::string &markup) {
  return markup.empty() ? markup : AtomStart + markup + AtomEnd;
}

// The Markdown of marked inline text: marks become "*", "_", "**", "__" and
// "~~" as Markdown reads them where they stand; punctuation at the edge of
// a marked part moves outside it only where the marks could not be read
// otherwise. Line breaks stay as LineBreak.
std::string Resolve(const std::string &marked);

} // namespace emphasis
