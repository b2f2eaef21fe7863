// Subcommands of quorlin-book register themselves with QUORLIN_COMMAND; the
// table of them gives the tool's --help, each COMMAND --help and the manual.
#pragma once

#include "base/errors.h"

#include <string>
#include <vector>

using CommandFn = int (*)(const std::vector<std::string> &args);

struct CommandInfo {
  const char *Name;
  // One line: the arguments, then two spaces (or ": ") and what it does.
  const char *Usage;
  CommandFn Run;
  // Optional lines for COMMAND --help and the manual, one option each:
  // "  -o FILE  what it does\n".
  const char *Options = "";
};

void RegisterCommand(const CommandInfo &info);

struct CommandRegistrar {
  explicit CommandRegistrar(const CommandInfo &info) { RegisterCommand(info); }
};

// QUORLIN_COMMAND(name, usage, fn) or QUORLIN_COMMAND(name, usage, fn, options).
#define QUORLIN_COMMAND(name, usage, fn, ...) \
  static CommandRegistrar registrar_##fn({name, usage, fn __VA_OPT__(, ) __VA_ARGS__})

// A usage error: main prints it with the usage line and exits with 2.
struct UsageError : EQuorlin {
  explicit UsageError(const std::string &message) : EQuorlin(message), Message(message) {}
  std::string Message;
};

// "-" as an output file name: standard output.
inline bool IsStdout(const std::string &path) { return path == "-"; }
