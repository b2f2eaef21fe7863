// Subcommands of quorlin-book register themselves with QUORLIN_COMMAND.
#pragma once

#include <string>
#include <vector>

using CommandFn = int (*)(const std::vector<std::string> &args);

struct CommandInfo {
  const char *Name;
  const char *Usage; // one line: arguments and what it does
  CommandFn Run;
};

void RegisterCommand(const CommandInfo &info);

struct CommandRegistrar {
  explicit CommandRegistrar(const CommandInfo &info) { RegisterCommand(info); }
};

#define QUORLIN_COMMAND(name, usage, fn) static CommandRegistrar registrar_##fn({name, usage, fn})

// A usage error: main prints it with the usage line and exits with 2.
struct UsageError {
  std::string Message;
};
