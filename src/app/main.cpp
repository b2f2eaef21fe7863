// The reader program. On Windows it shows the book it carries (or book.bin);
// the Linux reader also takes one optional argument: a book file, or a
// program file carrying a book.
#include "app/ReaderClass.h"
#include "app/keylist.h"
#include "base/appendres.h"
#include "base/version.h"
#include "bookdata/loading.h"
#include "bookdata/peresource.h"
#include "base/regularfile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
namespace {

// A program file (Windows or Linux) hands over the book it carries; any
// other file is taken as a book container.
bool UseBookFrom(const std::string &path) {
  // The whole file is read up front, because both searches for a carried book work on its bytes.
  const std::string bytes = ReadRegularFile(path);
  std::string book;
  // A Windows program without a book resource is not refused here; it falls through to the search
  // for appended data.
  if (LooksLikePe(bytes) && FindBookResource(bytes, book)) {
    SetBookSourceOverride(std::move(book));
    return true;
  }
  if (appendres::Extract(bytes, appendres::ResName::Num(10), appendres::ResName::Parse("QUORLIN"), book)) {
    SetBookSourceOverride(std::move(book));
    return true;
  }
  // Only the path is kept; whether the file really is a book is not checked at this point.
  SetBookPathOverride(path);
  return true;
}

const char *const HelpHead =
    "Usage: quorlin [BOOK]\n"
    "Show a Quorlin book in a window of its own. BOOK is a book file (book.bin,\n"
    "*.qbook) or a reader program carrying a book, for Windows or Linux. Without\n"
    "BOOK the reader shows the book its own file carries, else book.bin in the\n"
    "current folder, else the sample book installed with the reader (see Files).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and the build date and exit\n"
    "\n";

const char *const HelpTail =
    "Mouse:\n"
    "  the page       drag it to move the window, click a link to follow it\n"
    "  the controls   fade in under the mouse: about, print, back (top left),\n"
    "                 close, minimise (top right), the page corners and the\n"
    "                 page slider\n"
    "\n"
    "Environment:\n"
    "  QUORLIN_DISPLAY   sdl (the default), auto (SDL, else no window at all) or\n"
    "                    headless\n"
    "  QUORLIN_REGISTRY  the settings file to use instead of ~/.config/quorlin/registry\n"
    "\n"
    "Files:\n"
    "  ~/.config/quorlin/registry  the page last read of each book, and whether the\n"
    "                              first start's hint was shown\n"
    "  PREFIX/share/quorlin/book.bin\n"
    "      the sample book, PREFIX being the folder above the reader's own (/usr for\n"
    "      /usr/bin/quorlin)\n"
    "  PREFIX/share/doc/quorlin/\n"
    "      the guides for readers (reading.html, .md) and publishers (publishing)\n"
    "\n"
    "Exit status:\n"
    "  0  the reader was closed\n"
    "  1  the book cannot be shown (missing, unreadable or damaged), or no display\n"
    "  2  usage error: an unknown option or more than one BOOK\n";

// The keys come from the one key list (data/keys.tsv): the plain reader's,
// then the extras' that a book switches on.
std::string HelpText() {
  std::vector<TKeyLine> plain, extras;
  for (TKeyLine &line : AllKeyLines()) (line.Feature == "reader" ? plain : extras).push_back(line);
  // One column for both tables.
  size_t width = 0;
  for (const TKeyLine &line : AllKeyLines()) width = std::max(width, line.Keys.size());
  auto pad = [&](std::vector<TKeyLine> lines) {
    for (TKeyLine &line : lines) line.Keys.resize(width, ' ');
    return lines;
  };
  return std::string(HelpHead) + "Keys:\n" + FormatKeyLines(pad(plain), false) + "\n" + "Keys of the extras:\n" +
         "Only when the book switches the extra on; quorlin-book info BOOK lists them.\n" +
         FormatKeyLines(pad(extras), true) + "\n" + HelpTail;
}

// --help and --version answer on stdout; a failed write is a failure.
int Answer(const std::string &text) {
  // Output is buffered, so a full disk may only show at the flush; ferror also catches an error
  // from the earlier write. Either one turns the exit status into 1.
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace
#endif

int main(int argc, char **argv) {
#ifndef _WIN32
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "-h" || first == "--help")) {
    return Answer(HelpText());
  }
  if (argc == 2 && first == "--version") return Answer(VersionText("quorlin"));
  if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
    if (argc == 2) std::fprintf(stderr, "quorlin: unknown option %s\n", argv[1]);
    std::fprintf(stderr, "usage: quorlin [BOOK]\nTry 'quorlin --help' for more.\n");
    return 2;
  }
  if (argc == 2) {
    try {
      if (!UseBookFrom(argv[1])) return 1;
    } catch (const std::exception &e) {
      // A file that cannot be read, or a program whose book is damaged: said
      // on stderr and in a box, as every other book that cannot be shown.
      std::fprintf(stderr, "quorlin: %s: %s\n", argv[1], e.what());
      return ShowBookError(std::string(argv[1]) + ": " + e.what());
    }
  }
#else
  (void)argc;
  (void)argv;
#endif
  return RunReader();
}
