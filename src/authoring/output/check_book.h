// quorlin-book check BOOK: every page and picture of a book read once, each
// damaged one listed with its error; what a publisher runs before shipping.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct TBookDamage {
  enum TPart { Page, Picture, Other } Part = Other;
  std::string What;  // "page 11", "picture 4", "style block", ...
  std::string Error; // the error reading it raised
};

struct TBookCheck {
  int Pages = 0, Pictures = 0;
  std::vector<TBookDamage> Damage;
};

// Bytes whose header or entry table cannot be read: not a book at all.
struct TNotABook {
  std::string Why;
};

// Reads the container bytes part by part; a part that is damaged is noted and
// the reading goes on behind it wherever the container's frames allow; then
// opens the book as the reader does, and notes what stops that. Errors
// in the frames themselves end the check: TNotABook for the header and the
// entry table, the error itself for the page table.
TBookCheck CheckBookBytes(const std::string &bytes);

// Prints the damaged parts and a summary line; returns the exit code: 0 only
// when every part is sound.
int ReportBookCheck(const std::string &name, const TBookCheck &check, FILE *out);
