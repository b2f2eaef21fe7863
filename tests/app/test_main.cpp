// The reader program's command line and its failure path: a missing or
// damaged book ends with an error message and a non-zero exit code before
// any window is shown.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Reader() { return testsupport::BinDir() + "/quorlin"; }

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
  EXPECT_NE(err.find("The book cannot be shown."), std::string::npos) << err;
  EXPECT_NE(err.find("1603-byte header"), std::string::npos) << "the message names the error: " << err;
}

} // namespace
