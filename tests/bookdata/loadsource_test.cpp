// Where LoadBook finds its book: an explicit source, the program's own
// "QUORLIN" resource, book.bin in the current directory, the fixed path.
#include "base/appendres.h"
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "bookfixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// The title is the mark by which the tests tell which source a book came from.
std::string BookTitled(const std::string &title) {
  TBookContent c = fixture::SmallBook(2);
  TBookHeader::SetShortText(c.Header.Title, title);
  return WriteBook(c);
}

// A relative path ends up in the fixture's temporary directory, which SetUp has made the current
// one.
void WriteString(const std::string &path, const std::string &bytes) {
  testsupport::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Runs the test body in a fresh temporary directory as the current one.
struct LoadBookSource : ::testing::Test {
  testsupport::TempDir Dir;
  // Set while the fixture is constructed, before SetUp changes directory, so it holds the original
  // one.
  std::filesystem::path Saved = std::filesystem::current_path();
  void SetUp() override {
    // The override outlives a single test in the process, so it is cleared on both sides: one left
    // behind would hide the source under test.
    ClearBookSourceOverride();
    std::filesystem::current_path(Dir.Path());
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the process has left the directory by the
    // time Dir's destructor runs.
    std::filesystem::current_path(Saved);
    ClearBookSourceOverride();
  }
};

TEST_F(LoadBookSource, BookBinInTheCurrentDirectory) {
  WriteString("book.bin", BookTitled("From book.bin"));
  TBook book;
  int notified = 0;
  // The callback must be called exactly once for a load.
  LoadBook(book, [&] { notified++; });
  EXPECT_EQ(book.Header.TitleText(), "From book.bin");
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(book.PageCount(), 2);
  // The stream stays open: pages are read later.
  EXPECT_EQ(book.CurrentPage().Lines.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size("book.bin"), BookTitled("From book.bin").size()); // never written
}

TEST_F(LoadBookSource, NoBookAnywhere) {
  bool fallbackExisted = std::filesystem::exists(FallbackBookPath());
  // With a book at the fixed path LoadBook would succeed, and the test could not see the failure
  // it is about.
  if (fallbackExisted) GTEST_SKIP() << "a book is installed at " << FallbackBookPath();
  TBook book;
  try {
    LoadBook(book);
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // fails the test too.
    FAIL() << "loaded a book from nowhere";
  } catch (const EIOError &e) {
    EXPECT_NE(std::string(e.what()).find("no book found"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(FallbackBookPath()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(FallbackBookPath())); // opening it does not create it
  EXPECT_FALSE(std::filesystem::exists("book.bin"));
}

TEST_F(LoadBookSource, ReadOnlyBookBinIsPassedOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root can write any file";
  if (std::filesystem::exists(FallbackBookPath())) GTEST_SKIP() << "a book is installed";
  WriteString("book.bin", BookTitled("Read only"));
  // The file holds a good book and can be read, so only the missing write permission makes
  // LoadBook go on to the fixed path, where there is none.
  std::filesystem::permissions("book.bin", std::filesystem::perms::owner_read);
  TBook book;
  EXPECT_THROW(LoadBook(book), EIOError);
}

// Each override replaces the one before it, whether path or bytes, without a clear in between. A
// book.bin lies ready throughout and must not be used.
TEST_F(LoadBookSource, OverridesComeFirst) {
  WriteString("book.bin", BookTitled("From book.bin"));
  WriteString("other.bin", BookTitled("From a path"));
  {
    SetBookPathOverride(Dir.File("other.bin"));
    TBook book;
    LoadBook(book);
    EXPECT_EQ(book.Header.TitleText(), "From a path");
  }
  {
    SetBookSourceOverride(BookTitled("From bytes"));
    TBook book;
    LoadBook(book);
    EXPECT_EQ(book.Header.TitleText(), "From bytes");
  }
  {
    SetBookPathOverride(Dir.File("missing.bin"));
    TBook book;
    // An explicit path that can't be opened is an error, with no falling back to book.bin.
    EXPECT_THROW(LoadBook(book), EIOError);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("missing.bin")));
  }
}

// Run inside a copy of this program that carries a book resource.
TEST_F(LoadBookSource, ChildReportsTitle) {
  if (!std::getenv("QUORLIN_LOAD_CHILD")) GTEST_SKIP() << "only run by ResourceWinsOverBookBin";
  // Leaves the child's own temporary directory for the parent's, where the parent has put
  // book.bin.
  std::filesystem::current_path(std::getenv("QUORLIN_LOAD_CHILD"));
  TBook book;
  LoadBook(book);
  // The parent process looks for this line in the child's output.
  std::printf("TITLE=%s\n", book.Header.TitleText().c_str());
}

TEST_F(LoadBookSource, ResourceWinsOverBookBin) {
  // The running test program itself, read through Linux's /proc. The resource is looked up in the
  // program's own file, so the test needs a second program that carries one.
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string self((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(self.empty());
  std::string program = appendres::Append(
      self, {{appendres::ResName::Num(10), appendres::ResName::Parse("QUORLIN"), BookTitled("From the resource")}});
  WriteString(Dir.File("reader"), program);
  // The written copy needs execute permission before the shell can start it.
  std::filesystem::permissions(Dir.File("reader"), std::filesystem::perms::owner_all);
  WriteString(Dir.File("book.bin"), BookTitled("From book.bin"));

  std::string out, err;
  // The variable tells the child where to look and switches its test on, and the filter keeps it
  // from running the other tests, this one included.
  int status = testsupport::RunCommand("QUORLIN_LOAD_CHILD='" + Dir.Path() + "' '" + Dir.File("reader") +
                                           "' --gtest_filter=LoadBookSource.ChildReportsTitle",
                                       &out, &err);
  EXPECT_EQ(status, 0) << out << err;
  // The exit status alone proves little, since a run whose only test is skipped also ends with 0.
  // The printed title shows that the load took place.
  EXPECT_NE(out.find("TITLE=From the resource"), std::string::npos) << out << err;

  // Without the resource the same program takes book.bin.
  WriteString(Dir.File("plain"), appendres::Strip(program));
  std::filesystem::permissions(Dir.File("plain"), std::filesystem::perms::owner_all);
  status = testsupport::RunCommand("QUORLIN_LOAD_CHILD='" + Dir.Path() + "' '" + Dir.File("plain") +
                                       "' --gtest_filter=LoadBookSource.ChildReportsTitle",
                                   &out, &err);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("TITLE=From book.bin"), std::string::npos) << out << err;
}

} // namespace
