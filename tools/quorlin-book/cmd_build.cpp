// quorlin-book build: a folder of sources (book.txt, Markdown, PNG pictures)
// or an EPUB into a laid-out book container.
#include "authoring/build_container.h"
#include "command.h"
#if QUORLIN_HAVE_EPUB
#include "authoring/build_epub.h"
#endif

#include "base/outputfile.h"
#include "base/parallel.h"

#include <cstdio>
#include <filesystem>

static int BuildCommand(const std::vector<std::string> &args) {
  std::string source, output, settings;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) throw UsageError{"-o needs a file name"};
      output = args[++i];
    } else if (args[i] == "-j" || args[i] == "--jobs") {
      if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a number"};
      const std::string &n = args[++i];
      if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == 0)
        throw UsageError{"jobs must be a number from 1: '" + n + "'"};
      ParallelJobLimit = static_cast<size_t>(std::stoi(n));
    } else if (args[i] == "--settings") {
      if (i + 1 >= args.size()) throw UsageError{"--settings needs a file name"};
      settings = args[++i];
    } else if (args[i] == "-q" || args[i] == "--quiet") {
      quiet = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      throw UsageError{"unknown option " + args[i]};
    } else if (source.empty()) {
      source = args[i];
    } else {
      throw UsageError{"more than one source folder"};
    }
  }
  if (source.empty()) throw UsageError{"no source folder"};
  if (output.empty()) throw UsageError{"no output file (-o)"};

  TBuildSummary summary;
  TDiagnostics problems;
  std::string container;
#if QUORLIN_HAVE_EPUB
  if (IsEpubPath(source)) {
    // The working folder goes where temporary files go, not beside the
    // output, which may be standard output or a device such as /dev/null.
    const std::string work = (std::filesystem::temp_directory_path() / "quorlin-build").string();
    container = BuildEpubBook(source, settings, work, problems, &summary, true);
  } else
#endif
  {
    if (!settings.empty()) throw UsageError{"--settings is for an EPUB; a folder has its own book.txt"};
    container = BuildBook(source, problems, &summary);
  }
  problems.Print(stderr, "build");
  if (problems.HasErrors()) return 1;

  // Through a temporary file beside the target, so a failed write leaves no half book.
  WriteOutputFile(output, container.data(), container.size());
  // A book sent to standard output keeps it to itself.
  if (!quiet)
    std::fprintf(output == "-" ? stderr : stdout,
                 "%s: %d pages, %d pictures (%d in HWL form), %d anchors, %d styles, %d bytes\n", output.c_str(),
                 summary.Pages, summary.Images, summary.HwlImages, summary.Anchors, summary.Styles, summary.Bytes);
  return 0;
}

QUORLIN_COMMAND("build",
                "SRC_DIR|BOOK.epub -o BOOK [--settings book.txt] [-q] [-j N]: lay out a folder of sources (book.txt, *.md, "
                "pictures) or an EPUB into a book",
                BuildCommand,
                "  -o BOOK              the book to write (\"-\": standard output); written whole or not at all\n"
                "  --settings book.txt  for an EPUB: settings of one's own that win over the EPUB's; files it\n"
                "                       names (cover, background, anime, locale) come from its folder\n"
                "  -q, --quiet          no summary line (pages, pictures, anchors, styles, bytes) after a build\n"
                "  -j, --jobs N         lay out and code pictures on at most N cores (default: all)\n");
