// Book sources and pictures made to hurt: links out of the book folder,
// FIFOs and folders where files belong, and PNG headers declaring pictures
// of gigabytes. The tool refuses each with one line, quickly and without
// taking the memory the header asks for.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string Tool() { return BinDir() + "/quorlin-book"; }

uint32_t Crc(const std::string &bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const std::string &type, const std::string &data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc(type + data));
}

// A PNG whose header declares width x height grey pixels, with one small
// IDAT chunk: the header alone tells its size.
std::string HeaderOnlyPng(uint32_t width, uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x00\x00\x00\x00", 5)) +
         Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + Chunk("IEND", "");
}

void Write(const std::string &path, const std::string &bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the tool with at most 1 GB of address space (ASan builds need their
// shadow memory, and skip the limit).
int RunLimited(const std::string &args, std::string *err) {
  std::string out;
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 1000000; ";
#endif
  return RunCommand(limit + "timeout 60 " + ShellQuote(Tool()) + " " + args, &out, err);
}

TEST(HostileSources, BuildRefusesWhatLeavesTheFolderOrIsNoFile) {
  TempDir outside;
  Write(outside.File("secret.md"), "The neighbour's text.\n");
  Write(outside.File("secret.png"), HeaderOnlyPng(2, 2));
  Write(outside.File("art/p.png"), HeaderOnlyPng(2, 2));
  Write(outside.File("book.txt"), "title = Not this one\n");
  struct TCase {
    std::string Name;
    std::function<void(const TempDir &)> Make;
    std::string Message;
  } cases[] = {
      {"text linked outside", [&](const TempDir &d) { fs::create_symlink(outside.File("secret.md"), d.File("a.md")); },
       "\"a.md\" leads outside the book folder"},
      {"picture linked outside",
       [&](const TempDir &d) {
         Write(d.File("t.md"), "![p](p.png)\n");
         fs::create_symlink("../" + fs::path(outside.Path()).filename().string() + "/secret.png", d.File("p.png"));
       },
       "t.md:1: error: \"p.png\" leads outside the book folder"},
      {"folder linked outside",
       [&](const TempDir &d) {
         Write(d.File("t.md"), "Words.\n\n![p](art/p.png)\n");
         fs::create_directory_symlink(outside.File("art"), d.File("art"));
       },
       "t.md:3: error: \"art/p.png\" leads outside the book folder"},
      {"settings linked outside",
       [&](const TempDir &d) {
         Write(d.File("t.md"), "x\n");
         fs::create_symlink(outside.File("book.txt"), d.File("book.txt"));
       },
       "\"book.txt\" leads outside the book folder"},
      {"text is a FIFO", [](const TempDir &d) { mkfifo(d.File("a.md").c_str(), 0600); }, "a.md: error: is not a regular file"},
      {"settings are a folder",
       [](const TempDir &d) {
         Write(d.File("t.md"), "x\n");
         fs::create_directory(d.File("book.txt"));
       },
       "book.txt: error: is a directory"},
      {"picture is a FIFO",
       [](const TempDir &d) {
         Write(d.File("t.md"), "Words.\n\n![p](p.png)\n");
         mkfifo(d.File("p.png").c_str(), 0600);
       },
       "t.md:3: error: picture is not a regular file"},
      {"picture is a folder",
       [](const TempDir &d) {
         Write(d.File("t.md"), "![p](p.png)\n");
         fs::create_directory(d.File("p.png"));
       },
       "t.md:1: error: picture is a directory"},
      {"cover is a FIFO",
       [](const TempDir &d) {
         Write(d.File("t.md"), "x\n");
         Write(d.File("book.txt"), "cover = c.png\n");
         mkfifo(d.File("c.png").c_str(), 0600);
       },
       "is not a regular file"},
      {"picture sides whose product overflows", [](const TempDir &d) {
         Write(d.File("t.md"), "![p](big.png)\n");
         Write(d.File("big.png"), HeaderOnlyPng(0xFFFFFFFFu, 0xFFFFFFFFu));
       },
       "t.md:1: error: picture is 4294967295 x 4294967295 pixels"},
      {"picture of 5000 pixels", [](const TempDir &d) {
         Write(d.File("t.md"), "![p](big.png)\n");
         Write(d.File("big.png"), HeaderOnlyPng(5000, 100000));
       },
       "t.md:1: error: picture is 5000 x 100000 pixels"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir src;
    c.Make(src);
    std::string err;
    EXPECT_EQ(RunLimited("build " + ShellQuote(src.Path()) + " -o " + ShellQuote(src.File("out.bin")), &err), 1) << err;
    // The problem on its own line, then the builder's count of problems.
    EXPECT_NE(err.find(c.Message), std::string::npos) << err;
    EXPECT_NE(err.find("quorlin-book build: "), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(src.File("out.bin")));
  }
}

TEST(HostileSources, LinksThatStayInsideTheFolderAreFollowed) {
  TempDir src;
  Write(src.File("texts/one.md"), "# One\n\nA page of text.\n");
  fs::create_symlink("texts/one.md", src.File("a.md"));
  std::string err;
  EXPECT_EQ(RunLimited("build " + ShellQuote(src.Path()) + " -o " + ShellQuote(src.File("out.bin")), &err), 0) << err;
}

TEST(HostileSources, HwlEncodeRefusesAHugePictureFromItsHeader) {
  TempDir dir;
  Write(dir.File("big.png"), HeaderOnlyPng(10000, 10000));
  Write(dir.File("wide.png"), HeaderOnlyPng(70000, 1));
  for (const char *name : {"big.png", "wide.png"}) {
    SCOPED_TRACE(name);
    std::string err;
    EXPECT_EQ(RunLimited("hwl-encode " + ShellQuote(dir.File(name)) + " -o " + ShellQuote(dir.File("out.hwl")), &err), 1)
        << err;
    EXPECT_NE(err.find("is too large for HWL"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir.File("out.hwl")));
  }
}

// The peak resident memory of one run of the tool, in KiB, measured in a
// child of its own so that earlier runs do not count.
long PeakKibOf(const std::string &args) {
  int link[2];
  if (pipe(link) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(link[0]);
    std::string out, err;
    RunCommand("timeout 60 " + ShellQuote(Tool()) + " " + args, &out, &err);
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    long peak = usage.ru_maxrss;
    (void)!write(link[1], &peak, sizeof peak);
    _exit(0);
  }
  close(link[1]);
  long peak = -1;
  if (read(link[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(link[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return peak;
}

TEST(HostileSources, AChunkClaimingGigabytesCostsNoMemory) {
  // A 4 x 4 picture whose text chunk says it is 0x74646174 (1.9 GB) long;
  // the file ends a few bytes later. Found by fuzzing.
  TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                          Chunk("IHDR", Be32(4) + Be32(4) + std::string("\x08\x00\x00\x00\x00", 5)) +
                          Be32(0x74646174) + "tEXtdate:create" + Be32(0) + "IEND" + Be32(0xAE426082);
  Write(dir.File("claim.png"), png);
  std::string err;
  EXPECT_EQ(RunLimited("hwl-encode " + ShellQuote(dir.File("claim.png")) + " -o " + ShellQuote(dir.File("out.hwl")), &err), 1);
  EXPECT_NE(err.find("claim.png"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.File("out.hwl")));
  const long peak = PeakKibOf("hwl-encode " + ShellQuote(dir.File("claim.png")) + " -o " + ShellQuote(dir.File("out.hwl")));
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 300 * 1024) << "KiB at the peak";
}

// Text costs memory in proportion to its size: a word of 2 MiB, which the
// breaker may cut between any two letters, and a paragraph of 2 MiB of
// words. Each built in a process of its own, its peak resident memory
// against the text's size (a word of megabytes once took 600 times it).
TEST(HostileSources, LongTextCostsMemoryInProportion) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the builder's";
#endif
  const size_t size = 2u << 20;
  std::string words;
  static const char *const pool[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
  for (unsigned i = 0; words.size() < size; i = i * 1103515245u + 12345u) words += std::string(pool[(i >> 16) % 8]) + " ";
  struct TCase {
    const char *Name;
    std::string Text;
    long MaxTimes; // peak memory over the text's size
  } cases[] = {{"one word", std::string(size, 'a'), 250}, {"one paragraph", words, 120}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir src;
    Write(src.File("a.md"), "# Long\n\n" + c.Text + "\n");
    Write(src.File("book.txt"), "title = Long\ntext = a.md\n");
    const long peak = PeakKibOf("build " + ShellQuote(src.Path()) + " -o " + ShellQuote(src.File("out.bin")));
    ASSERT_GT(peak, 0);
    ASSERT_TRUE(fs::exists(src.File("out.bin")));
    EXPECT_LT(peak, c.MaxTimes * long(size >> 10)) << peak << " KiB at the peak for " << (size >> 10) << " KiB of text";
  }
}

// Limits of a book named with their place before the work is done: a table
// wider than any page (its cells never read, the text after it still
// checked) and footnotes past the most a book's styles can link.
TEST(HostileSources, WideTablesAndTooManyFootnotesAreRefusedWhereTheyStand) {
  TempDir src;
  std::string table = "# Wide\n\n|";
  for (int c = 0; c < 10000; ++c) table += "c|";
  table += "\n|";
  for (int c = 0; c < 10000; ++c) table += "-|";
  table += "\n";
  for (int r = 0; r < 300; ++r) {
    table += "|";
    for (int c = 0; c < 10000; ++c) table += "x|";
    table += "\n";
  }
  table += "\nAfter the table, [a link](#nowhere).\n";
  Write(src.File("a.md"), table);
  std::string notes = "# Notes\n\n", defs;
  for (int i = 1; i <= 30001; ++i) {
    notes += "w[^" + std::to_string(i) + "] ";
    defs += "[^" + std::to_string(i) + "]: note\n";
  }
  Write(src.File("b.md"), notes + "\n\n" + defs);
  Write(src.File("book.txt"), "title = Limits\ntext = a.md, b.md\n");
  std::string err;
  EXPECT_EQ(RunLimited("build " + ShellQuote(src.Path()) + " -o " + ShellQuote(src.File("out.bin")), &err), 1) << err;
  EXPECT_NE(err.find("a.md:3: error: a table of 10000 columns cannot be set: a page holds at most 308 columns"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("a.md:306: error: link to anchor \"#nowhere\", which the book does not have"), std::string::npos) << err;
  EXPECT_NE(err.find("b.md:30005: error: footnote 30001 is one too many: a book may have at most 30000 footnotes"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(src.File("out.bin")));
}

} // namespace
