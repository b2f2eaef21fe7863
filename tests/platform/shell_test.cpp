// Handing link targets to the desktop's opener: one argument, never through
// a shell, detached; and recorded instead on the headless display.
#include "platform/emulation/user_internal.h"
#include "platform/headless/headless.h"
#include "platform/win32.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace hl = qplat::headless;

namespace {

// Checks how link targets travel from the program to an external opener. The fixture points
// QUORLIN_OPENER at a generated script that writes its argument count and first argument to a
// file, and tests compare that file with "1\n" plus the target. The two child tests skip
// themselves unless an environment variable is set; fixture tests set it and start this same
// binary again, because the display must be chosen in a fresh process.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that does not exist reads as an empty string, which Report takes as "not yet".
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Shell : public ::testing::Test {
protected:
  void SetUp() override {
    Out = Dir.File("args");
    Witness = Dir.File("pwned");
    // The fake opener writes how many arguments it got and the first one.
    std::string script = Dir.File("opener.sh");
    // The script writes a .tmp file and renames it, so a polling reader finds either no report or
    // a whole one. The stream is a temporary, closed at the end of this statement; a script still
    // open for writing could fail to start.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" << Out << ".tmp' && mv '" << Out << ".tmp' '"
                          << Out << "'\n";
    chmod(script.c_str(), 0755);
    setenv("QUORLIN_OPENER", script.c_str(), 1);
  }
  void TearDown() override { unsetenv("QUORLIN_OPENER"); }

  // The opener runs detached: wait for its report.
  std::string Report() {
    // Up to 500 polls of 10 ms, about five seconds; after that the empty result fails the caller's
    // comparison.
    for (int i = 0; i < 500; i++) {
      std::string s = Slurp(Out);
      if (!s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  testsupport::TempDir Dir;
  // No test creates Witness itself: if it exists, part of a target was run as a command.
  std::string Out, Witness;
};

TEST_F(Shell, TheTargetReachesTheOpenerAsOneArgumentUnchanged) {
  const std::string targets[] = {
      "http://example.com/a b?c=\"d\"&e='f'",
      "book; touch " + Witness,
      "$(touch " + Witness + ")",
      "`touch " + Witness + "`",
      "file name with spaces.pdf",
      "mailto:someone@example.com?subject=Hello%20there",
  };
  for (const std::string &t : targets) {
    // Without this, Report would return the previous target's report at once.
    unlink(Out.c_str());
    ASSERT_TRUE(qplat::LaunchOpener(t)) << t;
    // Split at its spaces, "file name with spaces.pdf" would report "4\nfile" instead.
    EXPECT_EQ(Report(), "1\n" + t);
    struct stat st;
    EXPECT_NE(stat(Witness.c_str(), &st), 0) << "a shell ran: " << t;
  }
}

TEST_F(Shell, ATargetStartingWithADashIsNotTakenForAnOption) {
  ASSERT_TRUE(qplat::LaunchOpener("--version"));
  // The added "./" turns the text into a path, and the count stays 1.
  EXPECT_EQ(Report(), "1\n./--version");
}

TEST_F(Shell, TheOpenerLeavesNoChildBehind) {
  ASSERT_TRUE(qplat::LaunchOpener("x"));
  // Waits until the opener has run; the text itself does not matter here.
  Report();
  errno = 0;
  // With WNOHANG, a running child gives 0 and an unreaped one its pid; only having no children at
  // all gives -1 with ECHILD.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Shell, AnOpenerThatCannotRunIsReportedAsAFailure) {
  setenv("QUORLIN_OPENER", Dir.File("no-such-opener").c_str(), 1);
  EXPECT_FALSE(qplat::LaunchOpener("http://example.com"));
}

// Runs in a fresh copy of this program, where no display exists yet, so that
// ShellExecuteA itself starts the opener.
TEST(ShellChild, OpensTheTargetItIsGiven) {
  // The variable is both the switch for this test and the target to open.
  const char *target = std::getenv("QUORLIN_SHELL_CHILD");
  if (!target) GTEST_SKIP() << "runs only when started by the test below";
  HINSTANCE r = ShellExecuteA(nullptr, "open", target, "new", "", SW_SHOW);
  EXPECT_GT(reinterpret_cast<uintptr_t>(r), 32u);
}

// A fresh copy again, on the display QUORLIN_DISPLAY names: the headless one
// records the target and no opener runs.
TEST(ShellHeadlessChild, RecordsOnTheHeadlessDisplay) {
  if (!std::getenv("QUORLIN_SHELL_HEADLESS_CHILD")) GTEST_SKIP() << "runs only when started by the test below";
  HINSTANCE r = ShellExecuteA(nullptr, "open", "http://example.com/", "new", "", SW_SHOW);
  EXPECT_GT(reinterpret_cast<uintptr_t>(r), 32u);
  EXPECT_EQ(hl::OpenedTargets(), std::vector<std::string>{"http://example.com/"});
}

TEST_F(Shell, HeadlessInAnySpellingOpensNothing) {
  for (const char *spelling : {"headless", "Headless", " HEADLESS "}) {
    SCOPED_TRACE(spelling);
    testsupport::TScopedEnv display("QUORLIN_DISPLAY", spelling);
    testsupport::TScopedEnv child("QUORLIN_SHELL_HEADLESS_CHILD", "1");
    std::string out, err;
    int rc = testsupport::RunCommand(testsupport::ShellQuote(qplat::SelfPath()) +
                                         " --gtest_filter=ShellHeadlessChild.RecordsOnTheHeadlessDisplay --gtest_color=no",
                                     &out, &err);
    EXPECT_EQ(rc, 0) << out << err;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    // A skipped test also exits with 0, so the exit code alone would not show that the check ran.
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  }
  // The opener runs detached: give one that was started the time to report.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  struct stat st;
  // The copies inherit QUORLIN_OPENER, so an opener started by any of them would have written this
  // file.
  EXPECT_NE(stat(Out.c_str(), &st), 0) << "an opener ran: " << Slurp(Out);
}

TEST_F(Shell, ShellExecuteHandsTheTargetOverAsOneArgument) {
  std::string target = "http://example.com/a b;touch " + Witness + " $(touch " + Witness + ") \"q\" 'r' `x`";
  // Passed through the environment, the target's quotes and backticks stay out of the command line
  // built below.
  setenv("QUORLIN_SHELL_CHILD", target.c_str(), 1);
  std::string out, err;
  std::string command = "'";
  command += qplat::SelfPath();
  command += "' --gtest_filter=ShellChild.* --gtest_color=no";
  int rc = testsupport::RunCommand(command, &out, &err);
  unsetenv("QUORLIN_SHELL_CHILD");
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  EXPECT_EQ(Report(), "1\n" + target);
  struct stat st;
  EXPECT_NE(stat(Witness.c_str(), &st), 0) << "a shell ran";
}

TEST_F(Shell, HeadlessRecordsTargetsAndChecksTheOperation) {
  hl::Enable();
  auto code = [](HINSTANCE h) { return reinterpret_cast<uintptr_t>(h); };
  EXPECT_GT(code(ShellExecuteA(nullptr, "open", "http://example.com/ x", "new", "", SW_SHOW)), 32u);
  EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, "second", nullptr, nullptr, SW_SHOW)), 32u);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "print", "third", nullptr, nullptr, SW_SHOW)), static_cast<uintptr_t>(SE_ERR_NOASSOC));
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, SW_SHOW)), static_cast<uintptr_t>(SE_ERR_FNF));
  // The refused verb and the empty target leave no entry; a null verb counts as "open".
  EXPECT_EQ(hl::OpenedTargets(), (std::vector<std::string>{"http://example.com/ x", "second"}));
  EXPECT_EQ(Slurp(Out), ""); // nothing was run
}

} // namespace
