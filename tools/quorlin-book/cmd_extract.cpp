// quorlin-book extract: the book a reader program carries, byte for byte.
#include "command.h"
#include "programfile.h"

#include "bookdata/peresource.h"

#include <cstdio>

namespace {

int Extract(const std::vector<std::string> &args) {
  std::string programPath, outPath;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) throw UsageError{"-o needs a file name"};
      outPath = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (programPath.empty()) {
      programPath = a;
    } else {
      throw UsageError{"more than one PROGRAM given"};
    }
  }
  if (programPath.empty()) throw UsageError{"no PROGRAM given"};
  if (outPath.empty()) throw UsageError{"no output given (-o book.bin)"};
  std::string program = ReadWholeFile(programPath);
  // Something that starts like a Windows program gets the detailed reason.
  if (program.compare(0, 2, "MZ") == 0 && !LooksLikePe(program)) ParsePe(program);
  std::string book;
  if (!BookFromProgram(program, book)) throw EQuorlin(programPath + " is not a reader program");
  WriteOutputFile(outPath, book.data(), book.size());
  // With -o - the book is the output; the note goes to stderr.
  std::fprintf(IsStdout(outPath) ? stderr : stdout, "%s: %zu bytes\n", outPath.c_str(), book.size());
  return 0;
}

} // namespace

QUORLIN_COMMAND("extract", "PROGRAM -o book.bin  write the book a reader program carries", Extract);
