// quorlin-book: the command-line tool for people who make and check books.
#include "command.h"

#include <cstdio>
#include <exception>
#include <map>

static std::map<std::string, CommandInfo> &Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

void RegisterCommand(const CommandInfo &info) { Commands()[info.Name] = info; }

static void PrintUsage(FILE *out) {
  std::fprintf(out, "usage: quorlin-book COMMAND [ARGS]\n\ncommands:\n");
  for (auto &[name, info] : Commands()) std::fprintf(out, "  %s %s\n", name.c_str(), info.Usage);
}

int main(int argc, char **argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::fprintf(stderr, "quorlin-book: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return it->second.Run(args);
  } catch (const UsageError &e) {
    std::fprintf(stderr, "quorlin-book %s: %s\nusage: quorlin-book %s %s\n", argv[1], e.Message.c_str(), argv[1],
                 it->second.Usage);
    return 2;
  } catch (const std::exception &e) {
    // Exactly one line naming what is wrong.
    std::fprintf(stderr, "quorlin-book %s: %s\n", argv[1], e.what());
    return 1;
  }
}
