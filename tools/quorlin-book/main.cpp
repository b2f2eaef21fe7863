// quorlin-book: the command-line tool for people who make and check books.
#include "command.h"

#include "base/version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>

namespace {

// Looks up the command named by the first argument in a map filled through RegisterCommand, runs
// it with the remaining arguments and turns the outcome into an exit status. The map is created on
// first use, so registration works even during static initialisation; main registers nothing
// itself, so the commands must be there before it starts. Help texts are built from the same
// entries, with SplitUsage cutting each usage line in two.
std::map<std::string, CommandInfo> &Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

// A usage line in its two halves: the arguments and what the command does.
struct TUsage {
  std::string Arguments, Summary;
};

// The cut is at the first double space or ": ", whichever comes earlier; npos is the largest
// size_t, so min picks the one that was found. "BOOK: list views" gives "BOOK" and "list views".
// Without a separator, everything counts as arguments.
TUsage SplitUsage(const std::string &usage) {
  const size_t spaces = usage.find("  "), colon = usage.find(": ");
  const size_t cut = std::min(spaces, colon);
  if (cut == std::string::npos) return {usage, ""};
  size_t start = usage.find_first_not_of(' ', cut + 1);
  return {usage.substr(0, cut), start == std::string::npos ? "" : usage.substr(start)};
}

// Keep this in step with the values main returns.
const char *const ExitStatus = "Exit status:\n"
                               "  0  success\n"
                               "  1  failure: a file that cannot be read or written, a damaged book or picture,\n"
                               "     sources with errors\n"
                               "  2  usage error: an unknown command or option, a missing or extra argument\n";

void PrintCommand(FILE *out, const std::string &name, const CommandInfo &info, bool alone) {
  const TUsage u = SplitUsage(info.Usage);
  if (alone) {
    std::fprintf(out, "Usage: quorlin-book %s %s\n", name.c_str(), u.Arguments.c_str());
    // Summaries are kept without capital and full stop, as the command list shows them; "list
    // views" becomes "List views." here.
    if (!u.Summary.empty()) std::fprintf(out, "%c%s.\n", std::toupper(u.Summary[0]), u.Summary.c_str() + 1);
    // Options is printed as it is, so unless empty it must end in a newline, or the -h line would
    // run on from it.
    std::fprintf(out, "\nOptions:\n%s  -h, --help  show this help and exit\n\n%s", info.Options, ExitStatus);
    return;
  }
  std::fprintf(out, "  %s %s\n", name.c_str(), u.Arguments.c_str());
  if (!u.Summary.empty()) std::fprintf(out, "      %s\n", u.Summary.c_str());
}

void PrintHelp(FILE *out) {
  std::fprintf(out, "Usage: quorlin-book COMMAND [ARGS]\n"
                    "  or:  quorlin-book COMMAND --help\n"
                    "Make and check books for the Quorlin reader: lay out sources into a book, show\n"
                    "what a book holds, draw its views, pack it into reader programs.\n"
                    "\nCommands:\n");
  // The map keeps its keys sorted, so commands are listed by name, whatever order they were
  // registered in.
  for (auto &[name, info] : Commands()) PrintCommand(out, name, info, false);
  std::fprintf(out, "\nOptions:\n"
                    "  -h, --help     show this help and exit (COMMAND --help: that command's options)\n"
                    "  --version      show the version and the build date and exit\n"
                    "  -o -           (every command that writes a file) write to standard output\n"
                    "  -o FILE        FILE appears only whole, written beside it first; a link's file is\n"
                    "                 replaced, a device or a FIFO written to as it is\n"
                    "\n%s",
               ExitStatus);
}

void PrintShortUsage(FILE *out) {
  std::fprintf(out, "usage: quorlin-book COMMAND [ARGS]; commands:");
  for (auto &[name, info] : Commands()) std::fprintf(out, " %s", name.c_str());
  std::fprintf(out, "\nTry 'quorlin-book --help' for more.\n");
}

bool IsHelp(const std::string &a) { return a == "-h" || a == "--help"; }

} // namespace

// Registering a name a second time replaces the earlier entry.
void RegisterCommand(const CommandInfo &info) { Commands()[info.Name] = info; }

int main(int argc, char **argv) {
  if (argc < 2) {
    PrintShortUsage(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (IsHelp(first)) {
    PrintHelp(stdout);
    // The text may still sit in the buffer, so a full disk or closed output can show up only at
    // this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (first == "--version") {
    std::fputs(VersionText("quorlin-book").c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto it = Commands().find(first);
  if (it == Commands().end()) {
    // An empty first argument is reported as a command, since first[0] is then the terminating
    // zero.
    std::fprintf(stderr, "quorlin-book: unknown %s '%s'\n", first[0] == '-' ? "option" : "command", argv[1]);
    PrintShortUsage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // Help wins wherever it stands, even as the value of another option, and the command does not
  // run.
  if (std::any_of(args.begin(), args.end(), IsHelp)) {
    PrintCommand(stdout, it->first, it->second, true);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    // The command's own return value becomes the exit status.
    return it->second.Run(args);
  } catch (const UsageError &e) {
    // Two lines: what is wrong, and the usage (COMMAND --help tells more).
    std::fprintf(stderr, "quorlin-book %s: %s\nusage: quorlin-book %s %s\n", argv[1], e.Message.c_str(), argv[1],
                 SplitUsage(it->second.Usage).Arguments.c_str());
    return 2;
  } catch (const std::exception &e) {
    // Exactly one line naming what is wrong.
    std::fprintf(stderr, "quorlin-book %s: %s\n", argv[1], e.what());
    return 1;
  }
}
