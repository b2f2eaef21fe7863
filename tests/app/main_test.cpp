// The reader program's command line and its failure path: a missing or
// damaged book ends with an error message and a non-zero exit code before
// any window is shown.
#include "app/ReaderClass.h"
#include "bookdata/loading.h"
#include "platform/headless/headless.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the reader both as a separate program, to check exit codes and error output, and inside the
// test process, where the message box text can be read back. Exit code 2 stands for wrong usage
// and 1 for a book that cannot be opened.
std::string Reader() { return testsupport::BinDir() + "/quorlin"; }

// args goes to the shell unquoted, so "a b" becomes two arguments and a path needs its own quotes.
// Nothing can exist below /dev/null, which keeps the user's settings out of the run.
int RunReaderWith(const std::string &args, std::string *err = nullptr) {
  return testsupport::RunCommand("QUORLIN_DISPLAY=headless QUORLIN_REGISTRY=/dev/null/none '" + Reader() + "' " + args,
                                 nullptr, err);
}

TEST(ReaderProgram, MoreThanOneArgumentIsAUsageError) {
  std::string err;
  EXPECT_EQ(RunReaderWith("a b", &err), 2);
  EXPECT_NE(err.find("usage: quorlin"), std::string::npos) << err;
}

TEST(ReaderProgram, MissingFileEndsWithAnError) {
  std::string err;
  EXPECT_EQ(RunReaderWith("/nonexistent/book.bin", &err), 1);
  EXPECT_NE(err.find("/nonexistent/book.bin"), std::string::npos) << err;
}

TEST(ReaderProgram, DamagedBookEndsWithAnErrorBeforeAnyWindow) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("bad.bin"), std::vector<uint8_t>(100, 0x41));
  std::string err;
  EXPECT_EQ(RunReaderWith("'" + dir.File("bad.bin") + "'", &err), 1);
}

TEST(ReaderProgram, SetUpErrorShowsAMessageNamingIt) {
  qplat::headless::Enable(1280, 1024);
  SetBookSourceOverride(std::string(100, 'A'));
  EXPECT_EQ(RunReader(), 1);
  // The override is global and would otherwise reach later tests in this process.
  ClearBookSourceOverride();
  const std::string shown = qplat::headless::LastMessageBox();
  EXPECT_NE(shown.find("The book cannot be shown."), std::string::npos) << shown;
  EXPECT_NE(shown.find("1603-byte header"), std::string::npos) << "the message names the error: " << shown;
  EXPECT_EQ(MainWindow(), nullptr) << "no reader window is left";
}

} // namespace
