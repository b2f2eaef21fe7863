// quorlin-book check: every problem of a folder of sources, or of an EPUB,
// as build lists them, without writing a book; or every damaged page and
// picture of a finished book.
#include "authoring/build_container.h"
#include "authoring/output/check_book.h"
#include "cmd_info.h"
#include "command.h"
#if QUORLIN_HAVE_EPUB
#include "authoring/build_epub.h"

#include <filesystem>
#endif

#include <cstdio>
#include <sys/stat.h>

static int CheckCommand(const std::vector<std::string> &args) {
  std::string source, settings;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--settings") {
      if (i + 1 >= args.size()) throw UsageError{"--settings needs a file name"};
      settings = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      throw UsageError{"unknown option " + args[i]};
    } else if (source.empty()) {
      source = args[i];
    } else {
      throw UsageError{"one source folder, EPUB or book"};
    }
  }
  if (source.empty()) throw UsageError{"one source folder, EPUB or book"};
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) throw BuildError(source, 0, "no such folder or file");
  const bool isEpub =
#if QUORLIN_HAVE_EPUB
      IsEpubPath(source);
#else
      false;
#endif
  if (!S_ISDIR(st.st_mode) && !isEpub) {
    // A book container, or a reader program carrying one.
    if (!settings.empty()) throw UsageError{"--settings is for an EPUB"};
    TBookCheck check;
    try {
      check = CheckBookBytes(ReadBookBytes(source));
    } catch (const TNotABook &e) {
      throw UsageError{source + " is not a folder of sources, an EPUB or a book (" + e.Why + ")"};
    }
    return ReportBookCheck(source, check, stdout);
  }
  TDiagnostics problems;
#if QUORLIN_HAVE_EPUB
  if (IsEpubPath(source)) {
    // The working folder goes where temporary files go: check writes nothing beside the EPUB.
    std::string work = (std::filesystem::temp_directory_path() / "quorlin-check").string();
    BuildEpubBook(source, settings, work, problems, nullptr, false);
  } else
#endif
  {
    if (!settings.empty()) throw UsageError{"--settings is for an EPUB; a folder has its own book.txt"};
    BuildBook(source, problems, nullptr, false);
  }
  problems.Print(stderr, "check");
  if (problems.HasErrors()) return 1;
  std::printf("%s: no errors, %d warning%s\n", source.c_str(), problems.Warnings(), problems.Warnings() == 1 ? "" : "s");
  return 0;
}

QUORLIN_COMMAND("check",
                "SRC_DIR|BOOK.epub [--settings book.txt]|BOOK: list every problem of a folder of sources (book.txt, "
                "*.md, pictures) or of an EPUB without writing a book, or every damaged page and picture of a book",
                CheckCommand,
                "  --settings book.txt  for an EPUB: settings of one's own that win over the EPUB's\n");
