// quorlin-book pack: a reader program that carries one book.
#include "command.h"
#include "base/environment.h"
#include "programfile.h"

#include "authoring/output/pewrite.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Pack asks for at least four bytes more than this, so 1607 bytes is the shortest book it accepts.
constexpr size_t BookHeaderSize = 1603;

// The Windows reader next to the tool, in $QUORLIN_WIN_BIN, or in the
// Windows build beside a native build (build/bin -> build-win/bin).
std::string DefaultReader(std::vector<std::string> &tried) {
  namespace fs = std::filesystem;
  fs::path dir = ToolDirectory();
  std::vector<fs::path> candidates = {dir / "quorlin.exe"};
  if (EnvSet(TEnvVar::WinBin)) candidates.push_back(fs::path(EnvValue(TEnvVar::WinBin)) / "quorlin.exe");
  candidates.push_back(dir.parent_path().parent_path() / "build-win" / "bin" / "quorlin.exe");
  for (const auto &c : candidates) {
    // Noted before the test, so that a failed search can name each place in the error message.
    tried.push_back(c.string());
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) return c.string();
  }
  return "";
}

int Pack(const std::vector<std::string> &args) {
  std::string bookPath, outPath, readerPath;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    // Checked before the branches below step i forward, so args[++i] stays inside the list.
    if ((a == "-o" || a == "--reader") && i + 1 >= args.size()) throw UsageError{a + " needs a file name"};
    if (a == "-o") outPath = args[++i];
    else if (a == "--reader") readerPath = args[++i];
    else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (bookPath.empty()) bookPath = a;
    else throw UsageError{"more than one BOOK given"};
  }
  if (bookPath.empty()) throw UsageError{"no BOOK given"};
  if (outPath.empty()) throw UsageError{"no output given (-o OUT.exe)"};
  if (readerPath.empty()) {
    std::vector<std::string> tried;
    readerPath = DefaultReader(tried);
    if (readerPath.empty()) {
      std::string list;
      for (const auto &t : tried) list += (list.empty() ? "" : ", ") + t;
      throw EQuorlin("no reader program found (looked for " + list + "); name one with --reader");
    }
  }

  std::string book = ReadWholeFile(bookPath);
  // A packed program may stand for its book, so a book can move to a newer reader.
  std::string carried;
  // If no book is found inside, the input is taken to be a plain book and left as it was read.
  if (BookFromProgram(book, carried)) book = std::move(carried);
  if (book.size() < BookHeaderSize + 4)
    throw EQuorlin(bookPath + " is not a book: " + std::to_string(book.size()) + " bytes, shorter than a book header");

  std::string reader = ReadWholeFile(readerPath);
  std::vector<std::string> notes;
  std::string program;
  // On a reader shorter than two bytes the comparison simply fails, so an empty file ends in the
  // error below.
  if (reader.compare(0, 2, "MZ") == 0) program = WithBookResource(reader, book, &notes);
  else if (LooksLikeElf(reader)) program = WithBookAppended(reader, book);
  else throw EQuorlin(readerPath + " is neither a Windows nor a Linux program");

  // Read the book back as the reader will find it before writing anything.
  std::string check;
  // Comparing with the whole book also catches a copy that was cut short or altered on its way
  // into the program. Since this comes before the write, a failure leaves outPath untouched.
  if (!BookFromProgram(program, check) || check != book) throw EQuorlin("internal error: the packed book does not read back");
  WriteOutputFile(outPath, program.data(), program.size(), true);
  for (const auto &n : notes) std::fprintf(stderr, "quorlin-book pack: note: %s\n", n.c_str());
  // With "-o -" the program itself goes to standard output, so the summary line moves to standard
  // error and does not end up among its bytes.
  std::fprintf(IsStdout(outPath) ? stderr : stdout, "%s: %zu bytes (reader %s, book %zu bytes)\n", outPath.c_str(),
               program.size(), readerPath.c_str(), book.size());
  return 0;
}

} // namespace

QUORLIN_COMMAND("pack", "BOOK -o OUT.exe [--reader quorlin.exe|quorlin]  write a reader program (Windows, or Linux) that carries BOOK", Pack);
