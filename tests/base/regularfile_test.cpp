// Only regular files are read: a directory, a FIFO, a device or a file over
// the container's 2 GiB limit is refused from its status, at once, by the
// reader's book loading, the streams and the tool alike.
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "bookdata/myclasses.h"
#include "base/regularfile.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RegularFiles : public ::testing::Test {
protected:
  void SetUp() override {
    mkdir(Dir.File("folder").c_str(), 0700);
    ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    // 3 GB without its blocks: only the size says it is too large.
    ASSERT_EQ(truncate((std::ofstream(Dir.File("huge")), Dir.File("huge")).c_str(), int64_t(3) << 30), 0);
    std::ofstream(Dir.File("plain"), std::ios::binary) << std::string("abc\0def", 7);
  }
  struct Case {
    std::string Path, Said;
  };
  std::vector<Case> Refused() {
    return {{Dir.File("folder"), "folder is a directory"},
            {Dir.File("fifo"), "fifo is not a regular file"},
            {"/dev/zero", "/dev/zero is not a regular file"},
            {Dir.File("huge"), "huge is larger than 2 GiB"}};
  }
  testsupport::TempDir Dir;
};

TEST_F(RegularFiles, OnlyRegularFilesAreOpenedInEveryMode) {
  EXPECT_EQ(ReadRegularFile(Dir.File("plain")), std::string("abc\0def", 7));
  for (const Case &c : Refused()) {
    SCOPED_TRACE(c.Path);
    try {
      ReadRegularFile(c.Path);
      ADD_FAILURE() << "read";
    } catch (const EIOError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Said), std::string::npos) << e.what();
    }
    for (auto mode : {TDiskFile::TMode::ReadOnly, TDiskFile::TMode::OpenExisting, TDiskFile::TMode::Open})
      EXPECT_THROW(TDiskFile(c.Path, mode), EIOError);
    EXPECT_FALSE(TDiskFile::CanOpenReadWrite(c.Path));
  }
  // A missing file is still only missing, and Open still creates one.
  EXPECT_THROW(TDiskFile(Dir.File("none"), TDiskFile::TMode::ReadOnly), EIOError);
  EXPECT_NO_THROW(TDiskFile(Dir.File("new"), TDiskFile::TMode::Open));
  EXPECT_EQ(access(Dir.File("new").c_str(), F_OK), 0);
}

TEST_F(RegularFiles, ABookThatIsNoFileEndsLoadingWithWhatItIs) {
  for (const Case &c : Refused()) {
    SCOPED_TRACE(c.Path);
    SetBookPathOverride(c.Path);
    TBook book;
    try {
      LoadBook(book);
      ADD_FAILURE() << "loaded";
    } catch (const EIOError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Said), std::string::npos) << e.what();
    }
  }
  ClearBookSourceOverride();
}

TEST_F(RegularFiles, TheToolRefusesThemWithAOneLineError) {
  const std::string tool = testsupport::BinDir() + "/quorlin-book";
  for (const Case &c : Refused())
    for (const char *command : {"info IN", "render IN --page 1 -o OUT", "extract IN -o OUT", "hwl-decode IN --raw OUT",
                                       "hwl-encode IN -o OUT", "pack IN -o OUT"}) {
      SCOPED_TRACE(c.Path + ": " + command);
      std::string line = command;
      line.replace(line.find("IN"), 2, testsupport::ShellQuote(c.Path));
      if (line.find("OUT") != std::string::npos) line.replace(line.find("OUT"), 3, testsupport::ShellQuote(Dir.File("out")));
      std::string out, err;
      const int rc = testsupport::RunCommand("timeout 30 " + testsupport::ShellQuote(tool) + " " + line, &out, &err);
      EXPECT_EQ(rc, 1) << out << err;
      EXPECT_NE(err.find(c.Said), std::string::npos) << err;
    }
}

} // namespace
