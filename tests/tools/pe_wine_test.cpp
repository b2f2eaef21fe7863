// Packed programs as Windows itself sees them: the Windows build's resprobe
// runs under Wine and reports what FindResourceA, LoadIconA, LoadCursorA and
// MapFileAndCheckSumA find; binutils read the same files. Also the
// quorlin-book pack and extract commands end to end.
#include "bookfixture.h"
#include "pe_fixture.h"
#include "testsupport.h"

#include "authoring/output/pewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace fs = std::filesystem;
using testsupport::RunCommand;

namespace {

// Packs random bytes into copies of a reader program, through WithBookResource or by running
// quorlin-book, and then lets an outside party look for them. The expected answer, a line with the
// book's size and hash, is computed here and must turn up in what the probe prints under Wine. The
// PackedUnderWine tests skip themselves when the Windows build or Wine is absent, while the
// PackCommand tests run the tool without either. Each test writes into its own temporary
// directory. The Windows build is taken from QUORLIN_WIN_BIN, or from build-win/bin under the
// sources when that variable is unset or empty.
std::string WinBin() {
  const char *env = std::getenv("QUORLIN_WIN_BIN");
  return env && *env ? env : testsupport::SourceDir() + "/build-win/bin";
}

std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the caller.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that dies at the end of the statement, so the file is flushed and
// closed before the next line hands it to another process.
void Spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The generator's sequence is fixed by its seed, so a failure repeats with the same bytes. Each
// book in these tests has its own seed, so one cannot pass for another.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto &c : s) c = static_cast<char>(rng());
  return s;
}

// The loop variable is unsigned so that bytes from 0x80 up change only the low eight bits; a
// signed char would be sign-extended and give another hash than the probe's. The multiplication
// wraps modulo 2^32, as FNV-1a requires.
uint32_t Fnv1a(const std::string &s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Has to match the probe's output character for character, including the hash padded to eight
// digits. The longest line is 13 + 20 + 7 + 8 = 48 characters plus the terminator, so 64 bytes
// hold it.
std::string ProbeLine(const std::string &book) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "QUORLIN size=%zu fnv1a=%08x", book.size(), Fnv1a(book));
  return buf;
}

using testsupport::WinePrefix;

class PackedUnderWine : public ::testing::Test {
protected:
  void SetUp() override {
    Probe = WinBin() + "/resprobe.exe";
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies use Probe
    // and Wine without checking them again.
    if (!fs::exists(Probe)) GTEST_SKIP() << "no Windows build at " << WinBin();
    Wine = WinePrefix::Get();
    if (!Wine) GTEST_SKIP() << "wine is not available";
  }
  std::string Probe;
  // The fixture does not delete this object. It stays null only in tests that are skipped.
  WinePrefix *Wine = nullptr;
  testsupport::TempDir Tmp;
};

} // namespace

TEST_F(PackedUnderWine, LoaderFindsTheBookIconAndCursor) {
  std::string reader = Slurp(Probe);
  // Built by windres: the icon and cursor are there, no book yet.
  std::string none;
  // Checked before packing, so that a book found later can only have come from the packing.
  EXPECT_FALSE(FindBookResource(reader, none));
  auto all = ReadResources(ParsePe(reader));
  // LoadIconA and LoadCursorA look up the group resource by name, not the single images, so the
  // group types are what must be present.
  EXPECT_NE(FindPeResource(all, TResId::FromId(ResTypeGroupIcon), TResId::FromName("MAINICON")), nullptr);
  EXPECT_NE(FindPeResource(all, TResId::FromId(ResTypeGroupCursor), TResId::FromName("handpoint")), nullptr);

  std::string book = RandomBytes(200000, 11);
  std::string packed = WithBookResource(reader, book);
  Spit(Tmp.File("packed.exe"), packed);
  std::string out;
  ASSERT_EQ(Wine->Run(Quote(Tmp.File("packed.exe")), &out), 0) << out;
  // The newline ends the match, so nothing may follow the hash on that line.
  EXPECT_NE(out.find(ProbeLine(book) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LoadIconA ok"), std::string::npos) << out;
  EXPECT_NE(out.find("LoadCursorA ok"), std::string::npos) << out;

  // Packing the packed program again replaces the book in place.
  std::string book2 = RandomBytes(777, 12);
  std::string again = WithBookResource(packed, book2);
  // An equal section count shows that the second packing reused the resource section and did not
  // add another one. The new book is far smaller, 777 bytes after 200000.
  EXPECT_EQ(ParsePe(again).Sections.size(), ParsePe(packed).Sections.size());
  Spit(Tmp.File("again.exe"), again);
  ASSERT_EQ(Wine->Run(Quote(Tmp.File("again.exe")), &out), 0) << out;
  EXPECT_NE(out.find(ProbeLine(book2) + "\n"), std::string::npos) << out;

  // The same file loaded as data by another program.
  ASSERT_EQ(Wine->Run(Quote(Probe) + " " + Quote(Tmp.File("again.exe")), &out), 0) << out;
  // The probe itself carries no book, as checked at the start, so this line can only describe the
  // file named in its argument.
  EXPECT_NE(out.find(ProbeLine(book2)), std::string::npos) << out;
  EXPECT_NE(out.find("MAINICON size="), std::string::npos) << out;
}

TEST_F(PackedUnderWine, ChecksumAgreesWithImagehlp) {
  std::string packed = WithBookResource(Slurp(Probe), RandomBytes(4321, 13));
  Spit(Tmp.File("p.exe"), packed);
  std::string out;
  ASSERT_EQ(Wine->Run(Quote(Probe) + " checksum " + Quote(Tmp.File("p.exe")), &out), 0) << out;
  char expected[64];
  // The offset of the checksum field is passed along because a PE checksum leaves out the field
  // that stores it; otherwise writing the sum would change the sum.
  uint32_t sum = PeChecksum(packed, ParsePe(packed).CheckSumOffset());
  // The same value is expected twice: once as stored in the header by the packing, once as
  // computed by Windows. One match therefore shows that the header, imagehlp and PeChecksum agree.
  std::snprintf(expected, sizeof expected, "checksum header=%08x computed=%08x", sum, sum);
  EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST_F(PackedUnderWine, BinutilsReadThePackedProgram) {
  // Both programs are needed; the && makes the status non-zero as soon as one is missing.
  if (RunCommand("command -v i686-w64-mingw32-objdump && command -v i686-w64-mingw32-windres") != 0)
    GTEST_SKIP() << "MinGW binutils not available";
  std::string book = RandomBytes(100, 14);
  Spit(Tmp.File("p.exe"), WithBookResource(Slurp(Probe), book));
  std::string out;
  ASSERT_EQ(RunCommand("i686-w64-mingw32-objdump -p " + Quote(Tmp.File("p.exe")), &out), 0);
  EXPECT_NE(out.find("Resource Directory"), std::string::npos);
  // Entry 2 of the PE data directory is the slot for resources.
  EXPECT_NE(out.find("Entry 2"), std::string::npos);
  ASSERT_EQ(RunCommand("i686-w64-mingw32-windres -i " + Quote(Tmp.File("p.exe")) + " -O rc", &out), 0);
  size_t block = out.find("/* Type: rcdata");
  ASSERT_NE(block, std::string::npos);
  // The search starts at the rcdata heading, so the name must stand in that block or after it, not
  // earlier in the listing.
  EXPECT_NE(out.find("\"QUORLIN\" RCDATA", block), std::string::npos);
  // Without the book, windres sees exactly the resources of the reader.
  size_t next = out.find("/* Type:", block + 1);
  // Cuts from the rcdata heading up to the next type heading, or to the end if it is the last
  // block. This relies on the reader having no rcdata of its own: that would be cut here too but
  // stay in the original's listing.
  out.erase(block, next == std::string::npos ? std::string::npos : next - block);
  std::string original;
  ASSERT_EQ(RunCommand("i686-w64-mingw32-windres -i " + Quote(Probe) + " -O rc", &original), 0);
  // windres repeats a LANGUAGE line whenever the language changes, and the
  // book (neutral language) sits between the others.
  auto withoutLanguage = [](const std::string &rc) {
    std::string r, line;
    // Steps to the character after each newline and ends at rc.size() when no newline is left.
    // "a\nLANGUAGE 9, 1\nb" is visited at 0, 2 and 16 and gives "a\nb\n".
    for (size_t i = 0; i < rc.size(); i = rc.find('\n', i) == std::string::npos ? rc.size() : rc.find('\n', i) + 1) {
      line = rc.substr(i, rc.find('\n', i) - i);
      // With position 0, rfind can match only at the start of the line, which makes this a prefix
      // test.
      if (line.rfind("LANGUAGE ", 0) != 0) r += line + "\n";
    }
    return r;
  };
  EXPECT_EQ(withoutLanguage(out), withoutLanguage(original));
}

TEST_F(PackedUnderWine, ToolPacksAndExtractsByteForByte) {
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_TRUE(fs::exists(tool));
  std::string book = RandomBytes(50000, 15);
  Spit(Tmp.File("book.bin"), book);
  std::string out, err;
  ASSERT_EQ(RunCommand(Quote(tool) + " pack " + Quote(Tmp.File("book.bin")) + " -o " + Quote(Tmp.File("B.exe")) +
                           " --reader " + Quote(Probe),
                       &out, &err),
            0)
      << err;
  ASSERT_EQ(RunCommand(Quote(tool) + " extract " + Quote(Tmp.File("B.exe")) + " -o " + Quote(Tmp.File("back.bin")), &out,
                       &err),
            0)
      << err;
  // Compares the whole book, where the probe's line below covers only its size and hash.
  EXPECT_EQ(Slurp(Tmp.File("back.bin")), book);
  ASSERT_EQ(Wine->Run(Quote(Tmp.File("B.exe")), &out), 0);
  EXPECT_NE(out.find(ProbeLine(book)), std::string::npos) << out;

  // A packed program stands for its book: moving it to a fresh reader.
  ASSERT_EQ(RunCommand(Quote(tool) + " pack " + Quote(Tmp.File("B.exe")) + " -o " + Quote(Tmp.File("C.exe")) +
                           " --reader " + Quote(Probe),
                       &out, &err),
            0)
      << err;
  std::string found;
  ASSERT_TRUE(FindBookResource(Slurp(Tmp.File("C.exe")), found));
  // If B.exe had been stored as it is, the whole program would come back here and not the 50000
  // bytes of the book.
  EXPECT_EQ(found, book);
}

TEST_F(PackedUnderWine, SampleBookCarriesTheSampleBook) {
  std::string sample = WinBin() + "/SampleBook.exe";
  if (!fs::exists(sample)) GTEST_SKIP() << "no SampleBook.exe (it needs the native build's book.bin)";
  std::string bytes = Slurp(sample), carried;
  ASSERT_TRUE(FindBookResource(bytes, carried));
  EXPECT_GT(carried.size(), 1603u);
  std::string out;
  ASSERT_EQ(Wine->Run(Quote(Probe) + " " + Quote(sample), &out), 0) << out;
  // The contents of the sample are not known here, so the expectation is built from what
  // FindBookResource took out of the file. Windows must find the same size and hash by its own
  // lookup.
  EXPECT_NE(out.find(ProbeLine(carried)), std::string::npos) << out;
  EXPECT_NE(out.find("MAINICON size="), std::string::npos) << out;
  EXPECT_NE(out.find("HANDPOINT size="), std::string::npos) << out;
  ASSERT_EQ(Wine->Run(Quote(Probe) + " checksum " + Quote(sample), &out), 0) << out;
  uint32_t sum = PeChecksum(bytes, ParsePe(bytes).CheckSumOffset());
  char expected[64];
  std::snprintf(expected, sizeof expected, "checksum header=%08x computed=%08x", sum, sum);
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  // The plain reader next to it carries the same icon and cursor but no book.
  std::string reader = WinBin() + "/quorlin.exe";
  // A missing quorlin.exe only drops these last checks; it does not skip the test, whose main part
  // has already run.
  if (fs::exists(reader)) {
    ASSERT_EQ(Wine->Run(Quote(Probe) + " " + Quote(reader), &out), 0) << out;
    EXPECT_NE(out.find("QUORLIN missing"), std::string::npos) << out;
    EXPECT_NE(out.find("MAINICON size="), std::string::npos) << out;
    EXPECT_NE(out.find("HANDPOINT size="), std::string::npos) << out;
  }
}

// Command-line errors: one clear line, a non-zero exit, nothing written.
TEST(PackCommand, ErrorsAreClearAndWriteNothing) {
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_TRUE(fs::exists(tool));
  testsupport::TempDir tmp;
  Spit(tmp.File("book.bin"), RandomBytes(3000, 16));
  Spit(tmp.File("short.bin"), "tiny");
  Spit(tmp.File("text.exe"), "this is not a program at all");
  // The right first two bytes with nothing valid behind them: enough to be taken for a Windows
  // program, so it reaches the "bad Windows program" error, where text.exe is refused as neither
  // kind.
  Spit(tmp.File("book-free.exe"), "MZ" + std::string(200, '\0'));
  struct Case {
    const char *what;
    std::string args;
    int rc;
    const char *message;
  };
  // The cases paste this path into their arguments unquoted, so it must not contain spaces or
  // characters special to the shell.
  const std::string t = tmp.Path() + "/";
  // Status 2 stands for a command line that is refused, 1 for files that cannot be used. The
  // missing and the short book are paired with text.exe, which is no program either, so these two
  // cases also pin down that the book is complained about before the reader.
  const Case cases[] = {
      {"no arguments", "pack", 2, "no BOOK given"},
      {"no output", "pack " + t + "book.bin", 2, "no output"},
      {"dangling -o", "pack " + t + "book.bin -o", 2, "-o needs a file name"},
      {"unknown option", "pack " + t + "book.bin -o " + t + "o.exe --fast", 2, "unknown option --fast"},
      {"missing book", "pack " + t + "nope.bin -o " + t + "o.exe --reader " + t + "text.exe", 1, "nope.bin"},
      {"short book", "pack " + t + "short.bin -o " + t + "o.exe --reader " + t + "text.exe", 1, "not a book"},
      {"reader not a program", "pack " + t + "book.bin -o " + t + "o.exe --reader " + t + "text.exe", 1,
       "neither a Windows nor a Linux program"},
      {"damaged reader", "pack " + t + "book.bin -o " + t + "o.exe --reader " + t + "book-free.exe", 1,
       "bad Windows program"},
      {"extract without output", "extract " + t + "book.bin", 2, "no output"},
      {"extract from a non-program", "extract " + t + "book.bin -o " + t + "o.bin", 1, "is not a reader program"},
      {"extract from a damaged program", "extract " + t + "book-free.exe -o " + t + "o.bin", 1,
       "bad Windows program"},
  };
  for (const auto &c : cases) {
    std::string out, err;
    EXPECT_EQ(RunCommand(Quote(tool) + " " + c.args, &out, &err), c.rc) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // The directory is shared by the cases, so a file left behind by one also fails those after
    // it; the first failure reported names the culprit.
    EXPECT_FALSE(fs::exists(t + "o.exe")) << c.what;
    EXPECT_FALSE(fs::exists(t + "o.bin")) << c.what;
    EXPECT_FALSE(fs::exists(t + "o.exe.part")) << c.what;
  }
}

// A Linux reader carries its book appended after the program.
TEST(PackCommand, LinuxReaderRoundTrip) {
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_TRUE(fs::exists(tool));
  testsupport::TempDir tmp;
  // Any ELF program stands in for the reader: the tool itself.
  std::string book = RandomBytes(40000, 17);
  Spit(tmp.File("book.bin"), book);
  std::string out, err;
  ASSERT_EQ(RunCommand(Quote(tool) + " pack " + Quote(tmp.File("book.bin")) + " -o " + Quote(tmp.File("reader")) +
                           " --reader " + Quote(tool),
                       &out, &err),
            0)
      << err;
  // A newly written file normally has no execute bit, so packing has to provide it, and the run
  // below depends on it.
  EXPECT_TRUE((fs::status(tmp.File("reader")).permissions() & fs::perms::owner_exec) != fs::perms::none);
  // Still runs: the appended archive does not disturb the ELF loader.
  EXPECT_EQ(RunCommand(Quote(tmp.File("reader")) + " --help", &out, &err), 0);
  ASSERT_EQ(RunCommand(Quote(tool) + " extract " + Quote(tmp.File("reader")) + " -o " + Quote(tmp.File("back.bin")), &out,
                       &err),
            0)
      << err;
  EXPECT_EQ(Slurp(tmp.File("back.bin")), book);
  // A Linux program without a book says so.
  EXPECT_EQ(RunCommand(Quote(tool) + " extract " + Quote(tool) + " -o " + Quote(tmp.File("none.bin")), &out, &err), 1);
  EXPECT_NE(err.find("carries no book"), std::string::npos) << err;
}

// info (and page, render) take a packed program wherever they take a book.
TEST(PackCommand, InfoReadsTheBookOfAProgram) {
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_TRUE(fs::exists(tool));
  testsupport::TempDir tmp;
  // info parses the book, so it has to be a real one; for pack and extract random bytes are
  // enough, as the tests above show.
  std::string book = WriteBook(fixture::SmallBook(2));
  Spit(tmp.File("book.bin"), book);
  // The reader is built in memory, so this test needs neither the Windows build nor Wine.
  Spit(tmp.File("reader.exe"), pefixture::Build(pefixture::Typical(true, false)));
  std::string out, err;
  ASSERT_EQ(RunCommand(Quote(tool) + " pack " + Quote(tmp.File("book.bin")) + " -o " + Quote(tmp.File("book.exe")) +
                           " --reader " + Quote(tmp.File("reader.exe")),
                       &out, &err),
            0)
      << err;
  // The bare book and the packed program go through the same check, so info has to accept both and
  // show the title from each.
  for (const std::string &file : {tmp.File("book.bin"), tmp.File("book.exe")}) {
    ASSERT_EQ(RunCommand(Quote(tool) + " info " + Quote(file), &out, &err), 0) << file << ": " << err;
    EXPECT_NE(out.find("Small Book"), std::string::npos) << out;
  }
  // A program without a book is named as such, not read as a damaged book.
  EXPECT_EQ(RunCommand(Quote(tool) + " info " + Quote(tmp.File("reader.exe")), &out, &err), 1);
  EXPECT_NE(err.find("carries no book"), std::string::npos) << err;
}
