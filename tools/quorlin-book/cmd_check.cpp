// quorlin-book check: every problem of a folder of sources, as build lists
// them, without writing a book.
#include "build_container.h"
#include "command.h"

#include <cstdio>
#include <sys/stat.h>

static int CheckCommand(const std::vector<std::string> &args) {
  if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) throw UsageError{"one source folder"};
  const std::string &source = args[0];
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) throw BuildError(source, 0, "no such folder");
  if (!S_ISDIR(st.st_mode)) throw UsageError{source + " is not a folder of sources"};
  TDiagnostics problems;
  BuildBook(source, problems, nullptr, false);
  problems.Print(stderr, "check");
  if (problems.HasErrors()) return 1;
  std::printf("%s: no errors, %d warning%s\n", source.c_str(), problems.Warnings(), problems.Warnings() == 1 ? "" : "s");
  return 0;
}

QUORLIN_COMMAND("check", "SRC_DIR: list every problem of a folder of sources (book.txt, *.md, pictures) without writing a book",
                CheckCommand);
