// quorlin-book import: an EPUB into a source folder (book.txt, one Markdown
// file per spine document, the pictures) that `build` turns into the book.
#include "authoring/common/build_common.h"
#include "command.h"
#include "authoring/build_epub.h"

#include <cstdio>

// Reads the whole EPUB into a TSourceFolder in memory, then writes that to the output folder.
// Warnings do not change the exit status; -q only silences them and the summary.
static int ImportCommand(const std::vector<std::string> &args) {
  std::string source, output, settings;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) throw UsageError{"-o needs a folder name"};
      // The value is taken without looking at it, so a folder name may start with a dash here,
      // though not as the EPUB argument.
      output = args[++i];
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
      throw UsageError{"more than one EPUB"};
    }
  }
  if (source.empty()) throw UsageError{"no EPUB"};
  if (output.empty()) throw UsageError{"no output folder (-o)"};
  TDiagnostics problems;
  TSourceFolder folder = LoadEpubSource(source, settings, problems);
  WriteSourceFolder(folder, output);
  if (!quiet) problems.Print(stderr, "import");
  if (!quiet) {
    int texts = 0, pictures = 0;
    for (auto &f : folder.Files) {
      // The length test keeps the subtraction from wrapping round for names shorter than the
      // ending; a file called just ".md" is not counted.
      if (f.first.size() > 3 && f.first.substr(f.first.size() - 3) == ".md") ++texts;
      // rfind from position 0 can only match at the start, so this tests for the prefix without
      // searching the rest of the name.
      if (f.first.rfind("images/", 0) == 0) ++pictures;
    }
    std::printf("%s: %d texts, %d pictures, %zu warnings\n", output.c_str(), texts, pictures, folder.Warnings.size());
  }
  return 0;
}

QUORLIN_COMMAND("import", "BOOK.epub -o DIR [--settings book.txt] [-q]: an EPUB into a source folder to edit and build",
                ImportCommand,
                "  -o DIR               the folder to write the sources to (book.txt, Markdown, pictures)\n"
                "  --settings book.txt  settings of one's own that win over the EPUB's\n"
                "  -q, --quiet          neither the warnings nor the summary line\n");
