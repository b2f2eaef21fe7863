// The command-line conventions of quorlin and quorlin-book: help on stdout
// with exit 0 for the program and every command, --version, usage errors
// with exit 2 and other failures with 1.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct TRun {
  int Code;
  std::string Out, Err;
};

TRun RunProgram(const std::string &program, const std::string &args) {
  TRun r{};
  r.Code = testsupport::RunCommand(testsupport::ShellQuote(testsupport::BinDir() + "/" + program) + " " + args, &r.Out,
                                   &r.Err);
  return r;
}

struct TCase {
  const char *Program, *Args;
  int Code;
  const char *OutStarts, *ErrHas;
};

const TCase Cases[] = {
    {"quorlin", "--help", 0, "Usage: quorlin [BOOK]\n", ""},
    {"quorlin", "-h", 0, "Usage: quorlin [BOOK]\n", ""},
    {"quorlin", "--version", 0, "quorlin 0.", ""},
    {"quorlin", "--bogus", 2, "", "unknown option --bogus"},
    {"quorlin", "a.bin b.bin", 2, "", "usage: quorlin [BOOK]"},
    {"quorlin", "/nonexistent/book.bin", 1, "", "cannot read /nonexistent/book.bin"},
    {"quorlin-book", "--help", 0, "Usage: quorlin-book COMMAND [ARGS]\n", ""},
    {"quorlin-book", "-h", 0, "Usage: quorlin-book COMMAND [ARGS]\n", ""},
    {"quorlin-book", "--version", 0, "quorlin-book 0.", ""},
    {"quorlin-book", "", 2, "", "usage: quorlin-book COMMAND"},
    {"quorlin-book", "frobnicate", 2, "", "unknown command 'frobnicate'"},
    {"quorlin-book", "--bogus", 2, "", "unknown option '--bogus'"},
    {"quorlin-book", "render", 2, "", "usage: quorlin-book render BOOK "},
    {"quorlin-book", "info /nonexistent/book.bin", 1, "", "quorlin-book info: "},
};

TEST(CommandLine, HelpVersionAndExitCodes) {
  for (const TCase &c : Cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Args);
    const TRun r = RunProgram(c.Program, c.Args);
    EXPECT_EQ(r.Code, c.Code) << r.Out << r.Err;
    EXPECT_EQ(r.Out.rfind(c.OutStarts, 0), 0u) << r.Out;
    EXPECT_NE(r.Err.find(c.ErrHas), std::string::npos) << r.Err;
    if (c.Code == 0) EXPECT_EQ(r.Err, "");
  }
}

TEST(CommandLine, VersionNamesTheBuildDate) {
  for (const char *program : {"quorlin", "quorlin-book"}) {
    const TRun r = RunProgram(program, "--version");
    EXPECT_NE(r.Out.find("\nBuilt 20"), std::string::npos) << r.Out;
  }
}

// Every command the tool lists answers -h and --help with its own usage.
TEST(CommandLine, EveryCommandHasItsHelp) {
  const TRun all = RunProgram("quorlin-book", "--help");
  std::istringstream lines(all.Out.substr(all.Out.find("\nCommands:\n") + 11));
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line) && !line.empty();)
    if (line.rfind("  ", 0) == 0 && line[2] != ' ') commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GE(commands.size(), 8u) << all.Out;
  for (const std::string &command : commands) {
    for (const char *flag : {"--help", "-h"}) {
      SCOPED_TRACE(command + " " + flag);
      const TRun r = RunProgram("quorlin-book", command + " x " + flag);
      EXPECT_EQ(r.Code, 0) << r.Err;
      EXPECT_EQ(r.Out.rfind("Usage: quorlin-book " + command + " ", 0), 0u) << r.Out;
      EXPECT_NE(r.Out.find("Exit status:"), std::string::npos) << r.Out;
    }
  }
}

} // namespace

namespace {

// "-o -" writes to standard output the same bytes as to a file; notes go to stderr.
TEST(CommandLine, DashAsOutputIsStandardOutput) {
  testsupport::TempDir dir;
  const std::string bin = testsupport::BinDir(), q = testsupport::ShellQuote(dir.Path());
  const std::string book = testsupport::ShellQuote(bin + "/../book.bin");
  ASSERT_EQ(RunProgram("quorlin-book", "render " + book + " --page 5 -o " + q + "/cover.png").Code, 0);
  ASSERT_EQ(RunProgram("quorlin-book", "hwl-encode " + q + "/cover.png -o " + q + "/cover.hwl").Code, 0);
  const struct {
    const char *Name;
    std::string Args;
  } cases[] = {
      {"render", "render " + book + " --page 3 -o "},
      {"extract", "extract " + testsupport::ShellQuote(bin + "/SampleBook") + " -o "},
      {"hwl-decode", "hwl-decode " + q + "/cover.hwl -o "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun toFile = RunProgram("quorlin-book", c.Args + q + "/out");
    ASSERT_EQ(toFile.Code, 0) << toFile.Err;
    const TRun toStdout = RunProgram("quorlin-book", c.Args + "-");
    ASSERT_EQ(toStdout.Code, 0) << toStdout.Err;
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(dir.File("out"));
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::vector<uint8_t>(toStdout.Out.begin(), toStdout.Out.end()) == file)
        << toStdout.Out.size() << " bytes on stdout, " << file.size() << " in the file";
  }
  const TRun both = RunProgram("quorlin-book", "render " + book + " --page 3 -o - --links");
  EXPECT_EQ(both.Code, 2) << both.Err;
}

} // namespace
