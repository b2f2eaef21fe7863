// quorlin-book check BOOK, and info, page and render on a book with damaged
// pages: each command reads only what it is asked for.
#include "authoring/output/bookwriter.h"
#include "authoring/output/records.h"
#include "bookfixture.h"
#include "render/xif3.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

std::string Tool() { return testsupport::BinDir() + "/quorlin-book"; }

struct TRun {
  int Status;
  std::string Out, Err;
};

TRun RunTool(const std::string &args) {
  TRun r;
  r.Status = testsupport::RunCommand(testsupport::ShellQuote(Tool()) + " " + args, &r.Out, &r.Err);
  return r;
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Six pages and ten pictures (the page-number digits); damage is laid on
// afterwards.
class CheckBook : public ::testing::Test {
protected:
  void SetUp() override {
    Content = fixture::SmallBook(6);
    for (int d = 0; d < 10; ++d) {
      TXif digit(4, 6, false);
      digit.FillAll(0x00101010 * uint32_t(d));
      Content.Images.push_back(EncodeImageRecord(digit, 6));
    }
  }
  // Where the page table starts: after the header, the entry table and the
  // image and anchor blocks, each stored with its length.
  static size_t PageTable(const std::string &book) {
    size_t at = 1603;
    for (int part = 0; part < 3; ++part) {
      int32_t length;
      std::memcpy(&length, book.data() + at, 4);
      at += 4 + size_t(length);
    }
    return at;
  }
  // Page i's record changed in the middle of its bzip2 stream.
  static void CorruptPage(std::string &book, int page) {
    std::vector<uint8_t> bytes(book.begin(), book.end());
    ASSERT_TRUE(testsupport::DamagePageRecord(bytes, page));
    book.assign(bytes.begin(), bytes.end());
  }
  // Page i's entry of the page table pointed past the end of the book.
  static void MovePagePastTheEnd(std::string &book, int page) {
    int32_t far = 0x7FFFFF00;
    std::memcpy(book.data() + PageTable(book) + 4 + 4 * size_t(page), &far, 4);
  }
  std::string Write(const std::string &name, const std::string &bytes) {
    std::string path = Dir.File(name);
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return testsupport::ShellQuote(path);
  }

  testsupport::TempDir Dir;
  TBookContent Content;
};

} // namespace

TEST_F(CheckBook, ASoundBookChecksClean) {
  TRun r = RunTool("check " + Write("good.bin", WriteBook(Content)));
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_TRUE(Has(r.Out, ": sound: 6 pages and 10 pictures read\n")) << r.Out;
  EXPECT_TRUE(r.Err.empty()) << r.Err;
}

TEST_F(CheckBook, WhatStopsTheReaderStopsCheck) {
  // Each picture sound on its own, the three together past the budget the
  // reader holds a book's pictures to: info, render and the reader refuse it.
  TXif big(8192, 8192, false);
  big.FillAll(0);
  const std::string record = EncodeImageRecord(big, 0);
  Content.Images.insert(Content.Images.end(), {record, record, record});
  const std::string book = Write("budget.bin", WriteBook(Content));
  TRun info = RunTool("info " + book);
  ASSERT_EQ(info.Status, 1) << info.Out << info.Err;
  ASSERT_TRUE(Has(info.Err, "budget of 512 MiB")) << info.Err;
  TRun r = RunTool("check " + book);
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_TRUE(Has(r.Out, "budget.bin: the book as the reader opens it: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "picture 11 of 8192 x 8192")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "budget of 512 MiB")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": damaged: 0 of 6 pages, 0 of 13 pictures, 1 other part\n")) << r.Out;
}

TEST_F(CheckBook, EveryDamagedPageAndPictureIsListedWithItsError) {
  // Picture 1: a plain-form record whose data is not bzip2.
  std::string bad;
  AppendInt(bad, 2);
  AppendByte(bad, 0);
  AppendInt(bad, 4);
  AppendInt(bad, 2);
  AppendInt(bad, 2);
  bad += "junk";
  Content.Images[1] = bad;
  std::string book = WriteBook(Content);
  CorruptPage(book, 2);
  MovePagePastTheEnd(book, 4);
  TRun r = RunTool("check " + Write("bad.bin", book));
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_TRUE(Has(r.Out, ": page 2: unpack error")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": page 4: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": picture 1: ")) << r.Out;
  for (const char *sound : {": page 0:", ": page 1:", ": page 3:", ": page 5:", ": picture 0:"})
    EXPECT_FALSE(Has(r.Out, sound)) << sound << "\n" << r.Out;
  // The reader does not open a book with a damaged picture; damaged pages
  // fail only when they are shown.
  EXPECT_TRUE(Has(r.Out, ": the book as the reader opens it: unpack error: picture data does not unpack")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": damaged: 2 of 6 pages, 1 of 10 pictures, 1 other part\n")) << r.Out;
}

TEST_F(CheckBook, DamagedBlocksAreListedAndTheReadingGoesOn) {
  std::string book = WriteBook(Content);
  // The image block's bzip2 stream, changed in its middle: the pictures are
  // lost, the pages behind the block are still read.
  int32_t entries;
  std::memcpy(&entries, book.data() + 1603, 4);
  size_t images = 1603 + 4 + size_t(entries);
  book[images + 4 + 20] ^= 0x5A;
  CorruptPage(book, 5);
  TRun r = RunTool("check " + Write("bad.bin", book));
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_TRUE(Has(r.Out, ": picture block: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": page 5: ")) << r.Out;
  // The reader does not open a book whose picture block is damaged.
  EXPECT_TRUE(Has(r.Out, ": the book as the reader opens it: unpack error: image block")) << r.Out;
  EXPECT_TRUE(Has(r.Out, ": damaged: 1 of 6 pages, 0 of 0 pictures, 2 other parts\n")) << r.Out;
}

TEST_F(CheckBook, WhatIsNotABookIsAUsageError) {
  TRun r = RunTool("check " + Write("notes.md", "# Notes\n\nNot a book.\n"));
  EXPECT_EQ(r.Status, 2) << r.Out << r.Err;
  EXPECT_TRUE(Has(r.Err, "is not a folder of sources, an EPUB or a book")) << r.Err;
}

TEST_F(CheckBook, InfoPageAndRenderReadOnlyWhatTheyAreAskedFor) {
  std::string book = WriteBook(Content);
  CorruptPage(book, 2);
  MovePagePastTheEnd(book, 4);
  const std::string path = Write("pages.bin", book);

  TRun info = RunTool("info " + path + " --json");
  EXPECT_EQ(info.Status, 0) << info.Err;
  EXPECT_TRUE(Has(info.Out, "\"title\": \"Small Book\"")) << info.Out;
  for (int page : {0, 1, 3, 5}) EXPECT_EQ(RunTool("page " + path + " " + std::to_string(page)).Status, 0) << page;
  for (int page : {2, 4}) {
    TRun r = RunTool("page " + path + " " + std::to_string(page));
    EXPECT_EQ(r.Status, 1) << page;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  TRun three = RunTool("render " + path + " --page 3 -o " + testsupport::ShellQuote(Dir.File("p3.png")));
  if (Has(three.Err, "not in this build")) GTEST_SKIP() << three.Err;
  EXPECT_EQ(three.Status, 0) << three.Err;
  TRun r = RunTool("render " + path + " --page 4 -o " + testsupport::ShellQuote(Dir.File("p4.png")));
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
}
