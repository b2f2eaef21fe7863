// The spacing of a laid-out book, as a typographer measures it: how much the
// reader widens each space of the justified lines, and how many lines in a
// row end in a hyphen. `quorlin-book spacing` prints it; the tests hold real
// books to it.
#pragma once

#include <cstdint>
#include <string>

class TBook;

struct TSpacing {
  int32_t JustifiedLines = 0;
  // Extra pixels per space of a justified line (the line's spare width over
  // its spaces), over every justified line.
  double Median = 0, Percentile95 = 0, Worst = 0;
  int32_t WorstPage = -1;
  std::string WorstLine; // its text, in the book's code page
  int32_t Lines = 0;           // text lines of the book
  int32_t HyphenatedLines = 0; // lines that end in a hyphen after a letter
  int32_t LongestHyphenRun = 0;
  int32_t LongestHyphenRunPage = -1; // the page its last line is on
};

TSpacing MeasureSpacing(TBook &book);
