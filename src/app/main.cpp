// The reader program. On Windows it shows the book it carries (or book.bin);
// the Linux reader also takes one optional argument: a book file, or a
// program file carrying a book.
#include "app/ReaderClass.h"
#include "base/appendres.h"
#include "bookdata/loading.h"
#include "bookdata/peresource.h"
#include "base/regularfile.h"

#include <cstdio>
#include <string>

#ifndef _WIN32
namespace {

// A program file (Windows or Linux) hands over the book it carries; any
// other file is taken as a book container.
bool UseBookFrom(const std::string &path) {
  const std::string bytes = ReadRegularFile(path);
  std::string book;
  if (LooksLikePe(bytes) && FindBookResource(bytes, book)) {
    SetBookSourceOverride(std::move(book));
    return true;
  }
  if (appendres::Extract(bytes, appendres::ResName::Num(10), appendres::ResName::Parse("QUORLIN"), book)) {
    SetBookSourceOverride(std::move(book));
    return true;
  }
  SetBookPathOverride(path);
  return true;
}

} // namespace
#endif

int main(int argc, char **argv) {
#ifndef _WIN32
  if (argc > 2) {
    std::fprintf(stderr, "usage: quorlin [book-or-program-file]\n");
    return 2;
  }
  if (argc == 2) {
    try {
      if (!UseBookFrom(argv[1])) return 1;
    } catch (const std::exception &e) {
      std::fprintf(stderr, "quorlin: %s: %s\n", argv[1], e.what());
      return 1;
    }
  }
#else
  (void)argc;
  (void)argv;
#endif
  return RunReader();
}
