// quorlin-book page: one page of a book as stored, before the reader measures it.
#include "cmd_info.h"
#include "command.h"

#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "render/bookstyle.h"
#include "render/paraclasses.h"

#include <cstdio>

namespace {

// Each item is a pair [code, style], and the page holds only numbers, so nothing here needs
// escaping. Codes stay as stored and are not converted to Unicode.
std::string PageJson(const TPage &page) {
  std::string s = "{\"background\": " + std::to_string(page.Background) + ", \"lines\": [";
  for (size_t i = 0; i < page.Lines.size(); i++) {
    const TLine &line = *page.Lines[i];
    s += i ? ", " : "";
    s += "{\"width\": " + std::to_string(line.Width) + ", \"height\": " + std::to_string(line.Height) +
         ", \"ascent\": " + std::to_string(line.Ascent) + ", \"descent\": " + std::to_string(line.Descent) +
         ", \"left_indent\": " + std::to_string(line.LeftIndent) +
         ", \"right_indent\": " + std::to_string(line.RightIndent) +
         ", \"alignment\": " + std::to_string(line.Alignment) + ", \"items\": [";
    for (size_t j = 0; j < line.Items.size(); j++) {
      s += j ? ", " : "";
      s += "[" + std::to_string(line.Items[j]->Code) + ", " + std::to_string(line.Items[j]->Style) + "]";
    }
    s += "]}";
  }
  return s + "]}";
}

void PrintPage(const TPage &page) {
  static const char *kAlign[] = {"justify", "left", "centre", "right"};
  std::printf("Background: %d\nLines: %zu\n", page.Background, page.Lines.size());
  for (size_t i = 0; i < page.Lines.size(); i++) {
    const TLine &line = *page.Lines[i];
    // An alignment of 4 or more has no name in kAlign and prints as "?".
    std::printf("%4zu  %s width %d height %d (ascent %d, descent %d) indents %d/%d, %zu items: ", i,
                line.Alignment < 4 ? kAlign[line.Alignment] : "?", line.Width, line.Height, line.Ascent,
                line.Descent, line.LeftIndent, line.RightIndent, line.Items.size());
    // Characters of the common styles shown as text, other items as [code/style].
    for (const auto &item : line.Items) {
      // The code must be below 256 before it is cut down to one char for ShownText. Code 65 in a
      // character style 7 prints as A, while the same code in style 2 prints as [65/2]. Control
      // codes, 127 and CodeInvisible also take the bracket form.
      if (item->Style >= 5 && item->Code >= 32 && item->Code != 127 && item->Code != CodeInvisible && item->Code < 256 && StyleKind(item->Style) == skCharacter)
        std::printf("%s", ShownText(std::string(1, static_cast<char>(item->Code))).c_str());
      else std::printf("[%u/%u]", static_cast<unsigned>(item->Code), static_cast<unsigned>(item->Style));
    }
    std::printf("\n");
  }
}

int Page(const std::vector<std::string> &args) {
  std::string path, number;
  bool json = false;
  for (const std::string &a : args) {
    if (a == "--json") json = true;
    else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) throw UsageError{"unknown option " + a};
    else if (path.empty()) path = a;
    else if (number.empty()) number = a;
    else throw UsageError{"too many arguments"};
  }
  if (path.empty() || number.empty()) throw UsageError{"BOOK and N are needed"};
  // A leading minus is skipped and the rest must be digits. The limit of ten characters, sign
  // included, keeps the number far inside the range of long long.
  for (size_t i = number[0] == '-' ? 1 : 0; i < number.size(); i++)
    if (number[i] < '0' || number[i] > '9' || number.size() > 10) throw UsageError{"N must be a page number"};
  long long n = std::stoll(number);
  TBook book;
  OpenBookForTool(book, path);
  // Compared as long long, before the cast below: 9999999999 passes the digit test but does not
  // fit int32_t, and casting first could turn it into some other page.
  if (n < 0 || n >= book.PageCount())
    throw ERangeError("page " + number + " is outside the book (pages 0 to " + std::to_string(book.PageCount() - 1) +
                      ")");
  // The page record is read at this point, so damage in another page does not stop this one from
  // being shown.
  TPage &page = book.PageAt(static_cast<int32_t>(n));
  if (json) std::printf("%s\n", PageJson(page).c_str());
  else PrintPage(page);
  return 0;
}

} // namespace

QUORLIN_COMMAND("page", "BOOK N [--json]  show page N (from 0) as stored: lines and items", Page);
