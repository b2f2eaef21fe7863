// The command-line conventions of quorlin and quorlin-book: help on stdout
// with exit 0 for the program and every command, --version, usage errors
// with exit 2 and other failures with 1, and how output files are written.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// What one finished run left behind. Standard output and standard error stay apart, because the
// tests below check which of the two a message went to as well as its words.
struct TRun {
  int Code;
  std::string Out, Err;
};

// The program's path is quoted here but args is joined on as it stands, so one string can hold
// several arguments and callers must quote each path inside it themselves.
TRun RunProgram(const std::string &program, const std::string &args) {
  TRun r{};
  r.Code = testsupport::RunCommand(testsupport::ShellQuote(testsupport::BinDir() + "/" + program) + " " + args, &r.Out,
                                   &r.Err);
  return r;
}

// One row of the table below. OutStarts has to open stdout, while ErrHas may stand anywhere in
// stderr; an empty string in either matches whatever was printed, so a row leaves it empty where
// it makes no demand.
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
    // rfind with position 0 can match only at the start, so this is a "starts with" test that does
    // not search the rest of the output.
    EXPECT_EQ(r.Out.rfind(c.OutStarts, 0), 0u) << r.Out;
    EXPECT_NE(r.Err.find(c.ErrHas), std::string::npos) << r.Err;
    // An empty ErrHas proves nothing about stderr, so successful rows get this stricter check:
    // help and version must leave it empty.
    if (c.Code == 0) {
      EXPECT_EQ(r.Err, "");
    }
  }
}

TEST(CommandLine, VersionNamesTheBuildDate) {
  for (const char *program : {"quorlin", "quorlin-book"}) {
    const TRun r = RunProgram(program, "--version");
    // The leading newline requires the words to begin a line after the first one, and "20" is the
    // start of the year.
    EXPECT_NE(r.Out.find("\nBuilt 20"), std::string::npos) << r.Out;
  }
}

// Every command the tool lists answers -h and --help with its own usage.
TEST(CommandLine, EveryCommandHasItsHelp) {
  const TRun all = RunProgram("quorlin-book", "--help");
  // Skips the 11 characters of the heading, its two newlines included, so that reading begins at
  // the first command's line. The loop then stops at the blank line that closes the list. A name
  // is taken only from lines indented by exactly two spaces; deeper ones count as continuations.
  // From "  render BOOK" the space at index 8 gives substr(2, 6), "render".
  std::istringstream lines(all.Out.substr(all.Out.find("\nCommands:\n") + 11));
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line) && !line.empty();)
    if (line.rfind("  ", 0) == 0 && line[2] != ' ') commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  // A floor on the count: if the help layout changed and the loop above found nothing, the checks
  // below would otherwise pass without running once.
  ASSERT_GE(commands.size(), 8u) << all.Out;
  for (const std::string &command : commands) {
    for (const char *flag : {"--help", "-h"}) {
      SCOPED_TRACE(command + " " + flag);
      // The operand x comes before the flag and names nothing useful, so a command has to notice
      // the help flag before it tries to use its operands.
      const TRun r = RunProgram("quorlin-book", command + " x " + flag);
      EXPECT_EQ(r.Code, 0) << r.Err;
      EXPECT_EQ(r.Out.rfind("Usage: quorlin-book " + command + " ", 0), 0u) << r.Out;
      EXPECT_NE(r.Out.find("Exit status:"), std::string::npos) << r.Out;
      // Every option of the book maker's usage lines is explained under Options.
      if (command != "build" && command != "import" && command != "check") continue;
      std::string usage = r.Out.substr(0, r.Out.find('\n'));
      // Starts at the newline before the heading and keeps the one after it, so even the first
      // option listed is preceded by the "\n  " searched for below.
      std::string options = r.Out.substr(r.Out.find("\nOptions:\n"));
      std::istringstream words(usage);
      for (std::string w; words >> w;) {
        // Strips the usage notation from a word: "[--json]" loses its leading bracket, then is cut
        // at the closing one, leaving "--json". A word made only of brackets and bars becomes
        // empty.
        w.erase(0, w.find_first_not_of("[|"));
        w = w.substr(0, w.find_first_of("]|:"));
        // Passes over operands, empty words and a lone "-", which is an output name and not an
        // option.
        if (w.size() < 2 || w[0] != '-') continue;
        // Accepts the three places an option can have in the list: alone at the start of an entry,
        // first of several names followed by a comma, or a later name after a comma. The character
        // required after it keeps a short name from matching the beginning of a longer one.
        EXPECT_TRUE(options.find("\n  " + w + " ") != std::string::npos ||
                    options.find("\n  " + w + ",") != std::string::npos ||
                    options.find(", " + w + " ") != std::string::npos)
            << w << " in\n" << r.Out;
      }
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
  // The picture made here is the input of hwl-encode, and its result the input of hwl-decode, so
  // both steps must succeed before the table is worth running.
  ASSERT_EQ(RunProgram("quorlin-book", "render " + book + " --page 5 -o " + q + "/cover.png").Code, 0);
  ASSERT_EQ(RunProgram("quorlin-book", "hwl-encode " + q + "/cover.png -o " + q + "/cover.hwl").Code, 0);
  // Each Args stops just before the output name and ends in a space, since the loop appends either
  // a path or "-" directly. For hwl-decode --raw the name follows that option instead of -o.
  const struct {
    const char *Name;
    std::string Args;
  } cases[] = {
      {"render", "render " + book + " --page 3 -o "},
      {"extract", "extract " + testsupport::ShellQuote(bin + "/SampleBook") + " -o "},
      {"hwl-decode", "hwl-decode " + q + "/cover.hwl -o "},
      {"hwl-decode --raw", "hwl-decode " + q + "/cover.hwl --raw "},
      {"hwl-encode", "hwl-encode " + q + "/cover.png -o "},
      {"build", "build " + testsupport::ShellQuote(testsupport::DataDir() + "/books/basic") + " -o "},
      {"pack", "pack " + book + " --reader " + testsupport::ShellQuote(bin + "/quorlin") + " -o "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases write to the same name, so from the second one on the command replaces the
    // previous case's file; it is read back before the next case begins.
    const TRun toFile = RunProgram("quorlin-book", c.Args + q + "/out");
    ASSERT_EQ(toFile.Code, 0) << toFile.Err;
    const TRun toStdout = RunProgram("quorlin-book", c.Args + "-");
    ASSERT_EQ(toStdout.Code, 0) << toStdout.Err;
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(dir.File("out"));
    // Without this, a command that wrote nothing to either place would pass as equal.
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::vector<uint8_t>(toStdout.Out.begin(), toStdout.Out.end()) == file)
        << toStdout.Out.size() << " bytes on stdout, " << file.size() << " in the file";
  }
  // The page already takes up standard output, so asking for --links as well is refused as a usage
  // error, with exit code 2.
  const TRun both = RunProgram("quorlin-book", "render " + book + " --page 3 -o - --links");
  EXPECT_EQ(both.Code, 2) << both.Err;
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Follows links, and gives an empty string for a file that cannot be opened, so a missing file
// shows up as a failed comparison.
std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next command runs. It follows links and truncates what was there.
void Put(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Names directly inside the folder, without descending; links are listed under their own names. A
// folder that cannot be opened gives an empty set instead of an exception.
std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// Every command that writes a file, onto every kind of target: "-o /dev/null"
// once turned the device into a file, links were replaced by files, and a
// link planted at the fixed temporary name had the tool overwrite its target.
TEST(CommandLine, OutputGoesSafelyToEveryKindOfTarget) {
  testsupport::TempDir work;
  const std::string bin = testsupport::BinDir(), w = testsupport::ShellQuote(work.Path());
  const std::string book = testsupport::ShellQuote(bin + "/../book.bin");
  ASSERT_EQ(RunProgram("quorlin-book", "render " + book + " --page 5 -o " + w + "/cover.png").Code, 0);
  ASSERT_EQ(RunProgram("quorlin-book", "hwl-encode " + w + "/cover.png -o " + w + "/cover.hwl").Code, 0);
  // Args builds the whole command line from an already quoted output path, because that path is
  // not last for every command. Executable selects the permissions expected of a newly created
  // file.
  struct TWriter {
    const char *Name;
    std::function<std::string(const std::string &)> Args;
    bool Executable;
  };
  // The lambdas hold references to bin, book and w, so the table must not outlive those locals.
  const TWriter writers[] = {
      {"extract", [&](const std::string &o) { return "extract " + testsupport::ShellQuote(bin + "/SampleBook") + " -o " + o; },
       false},
      {"pack", [&](const std::string &o) { return "pack " + book + " -o " + o + " --reader " + testsupport::ShellQuote(bin + "/quorlin"); },
       true},
      {"build",
       [&](const std::string &o) { return "build " + testsupport::ShellQuote(testsupport::DataDir() + "/books/basic") + " -q -o " + o; },
       false},
      {"render", [&](const std::string &o) { return "render " + book + " --page 3 -o " + o; }, false},
      {"hwl-encode", [&](const std::string &o) { return "hwl-encode " + w + "/cover.png -o " + o; }, false},
      {"hwl-decode -o", [&](const std::string &o) { return "hwl-decode " + w + "/cover.hwl -o " + o; }, false},
      {"hwl-decode --raw", [&](const std::string &o) { return "hwl-decode " + w + "/cover.hwl --raw " + o; }, false},
  };
  enum TKind { NewFile, OldFile, Link, LinkChain, Fifo, NullDevice, FullDevice, Directory, MissingFolder,
               UnwritableFolder, LinkToNothing, PlantedTemporary, SharedFolderLink };
  const struct {
    const char *Name;
    TKind Kind;
    const char *ErrHas; // empty: written; "a|b": either
  } kinds[] = {
      {"new file", NewFile, ""},
      {"existing file", OldFile, ""},
      {"link to a file", Link, ""},
      {"link to a link, relative to its folder", LinkChain, ""},
      {"FIFO with a reader", Fifo, ""},
      {"a device like /dev/null", NullDevice, ""},
      {"a full device", FullDevice, "No space left on device|Write Error"}, // or libpng's words for it
      {"directory", Directory, "it is a directory"},
      {"missing folder", MissingFolder, "No such file or directory"},
      {"folder that cannot be written", UnwritableFolder, "Permission denied"},
      {"link to nothing", LinkToNothing, "which does not exist"},
      {"links planted at temporary names", PlantedTemporary, ""},
      {"another user's link in a shared folder", SharedFolderLink, "another user"},
  };
  // umask can be read only by setting it, so it is put back at once. The mask is needed for the
  // expected permissions: under 022 a plain new file is 0644 and an executable one 0755.
  const mode_t mask = umask(0);
  umask(mask);
  const bool root = geteuid() == 0;
  for (const TWriter &writer : writers) {
    // Each writer first makes a plain file in a folder of its own; those bytes are what every
    // successful target must hold. This relies on a command giving the same output each time it
    // runs.
    testsupport::TempDir ref;
    const TRun made = RunProgram("quorlin-book", writer.Args(testsupport::ShellQuote(ref.File("out"))));
    ASSERT_EQ(made.Code, 0) << writer.Name << ": " << made.Err;
    const std::string expected = Contents(ref.File("out"));
    ASSERT_FALSE(expected.empty()) << writer.Name;
    for (const auto &kind : kinds) {
      SCOPED_TRACE(std::string(writer.Name) + ", " + kind.Name);
      testsupport::TempDir dir;
      const std::string d = dir.Path() + "/";
      std::string target = d + "out";
      // The cases below adjust this set to what they put in the folder, so any extra name found
      // after the run is something the command left.
      std::set<std::string> left{"out"}; // the folder's names afterwards
      std::unique_ptr<testsupport::TFifoReader> reader;
      switch (kind.Kind) {
      case NewFile: break;
      case OldFile:
        // Kept private: the file written over it must be too.
        Put(target, "an older file, longer than nothing");
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        break;
      case Link:
        Put(d + "real", "old");
        // An unusual mode, so that a file newly created in its place under a common umask would be
        // noticed.
        ASSERT_EQ(chmod((d + "real").c_str(), 0604), 0);
        ASSERT_EQ(symlink("real", target.c_str()), 0);
        left.insert("real");
        break;
      case LinkChain:
        fs::create_directory(d + "sub");
        Put(d + "sub/real", "old");
        // The text "real" counts from sub, where mid lies, so out leads through sub/mid to
        // sub/real. Resolving it from the outer folder would create a stray "real" there, which
        // the check of names would catch.
        ASSERT_EQ(symlink("real", (d + "sub/mid").c_str()), 0);
        ASSERT_EQ(symlink("sub/mid", target.c_str()), 0);
        left.insert("sub");
        break;
      case Fifo:
        ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
        // The reading end is set up before the command runs, since opening a FIFO for writing
        // normally waits for a reader.
        reader = std::make_unique<testsupport::TFifoReader>(target);
        ASSERT_TRUE(reader->Open());
        break;
      case NullDevice:
      case FullDevice:
        // A device of our own: a fault replaces it, not the system's.
        if (mknod(target.c_str(), S_IFCHR | 0666, makedev(1, kind.Kind == NullDevice ? 3 : 7)) != 0) {
          std::printf("[  SKIPPED ] %s, %s: cannot make a device node here\n", writer.Name, kind.Name);
          // Passes over this one kind only; GTEST_SKIP would return from the test and drop the
          // remaining kinds and writers.
          continue;
        }
        break;
      case Directory: fs::create_directory(target); break;
      case MissingFolder:
        target = d + "no/such/out";
        // Nothing may appear in the folder: the command must not create the missing parents.
        left.clear();
        break;
      case UnwritableFolder:
        // Permissions do not stop root; sysfs refuses new files to anyone.
        if (root) {
          target = "/sys/quorlin-book-output-test";
        } else {
          fs::create_directory(d + "ro");
          fs::permissions(d + "ro", fs::perms::owner_read | fs::perms::owner_exec);
          target = d + "ro/out";
        }
        // Root's target lies outside the folder, which then stays empty: the set becomes {""} and
        // the erase leaves nothing. For other users the erase has no effect and "ro" remains.
        left = {root ? "" : "ro"};
        left.erase("");
        break;
      // The set of names stays {"out"}, so creating the file "nowhere" through the link would
      // count as a failure.
      case LinkToNothing: ASSERT_EQ(symlink("nowhere", target.c_str()), 0); break;
      case PlantedTemporary:
        Put(d + "victim", "private");
        for (const char *planted : {"out.part", "out.tmp"}) {
          ASSERT_EQ(symlink((d + "victim").c_str(), (d + planted).c_str()), 0);
          left.insert(planted);
        }
        left.insert("victim");
        break;
      case SharedFolderLink:
        if (!root) {
          std::printf("[  SKIPPED ] %s, %s: needs root to give a link to another user\n", writer.Name, kind.Name);
          continue;
        }
        Put(d + "victim", "private");
        fs::create_directory(d + "shared");
        // The mode is set separately because the umask applies when a folder is created; 01777
        // adds the sticky bit to write access for everyone, as on /tmp.
        chmod((d + "shared").c_str(), 01777);
        target = d + "shared/out";
        ASSERT_EQ(symlink((d + "victim").c_str(), target.c_str()), 0);
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // victim file.
        ASSERT_EQ(lchown(target.c_str(), 65534, 65534), 0);
        left = {"shared", "victim"};
        break;
      }
      const TRun r = RunProgram("quorlin-book", writer.Args(testsupport::ShellQuote(target)));
      const std::string fromFifo = reader ? reader->Finish() : "";
      if (*kind.ErrHas) {
        EXPECT_EQ(r.Code, 1) << r.Err;
        // Splits "a|b" at the bar into two accepted messages. With no bar both are the same text,
        // so one test serves both forms.
        const std::string has = kind.ErrHas, first = has.substr(0, has.find('|'));
        const std::string second = has.find('|') == std::string::npos ? first : has.substr(has.find('|') + 1);
        EXPECT_TRUE(r.Err.find(first) != std::string::npos || r.Err.find(second) != std::string::npos) << r.Err;
        // The message has to name the target as it was given on the command line.
        EXPECT_NE(r.Err.find(target), std::string::npos) << r.Err;
      } else {
        EXPECT_EQ(r.Code, 0) << r.Err;
      }
      EXPECT_EQ(Names(dir.Path()), left); // no temporary file left behind
      struct stat st {};
      // lstat looks at the name itself, where stat would follow a link and hide whether the link
      // had been replaced by a file.
      const bool there = lstat(target.c_str(), &st) == 0;
      switch (kind.Kind) {
      case NewFile:
      case OldFile:
      case PlantedTemporary:
        EXPECT_TRUE(there && S_ISREG(st.st_mode));
        EXPECT_TRUE(Contents(target) == expected);
        // The mask applies only to the second branch, as & binds tighter than ?:. An existing file
        // keeps its exact 0640, while a new one gets 0777 or 0666 less the mask.
        EXPECT_EQ(st.st_mode & 0777, kind.Kind == OldFile ? 0640 : (writer.Executable ? 0777 : 0666) & ~mask);
        if (kind.Kind == PlantedTemporary) {
          EXPECT_EQ(Contents(d + "victim"), "private");
          EXPECT_TRUE(fs::is_symlink(d + "out.part") && fs::is_symlink(d + "out.tmp"));
        }
        break;
      case Link:
      case LinkChain:
        EXPECT_TRUE(there && S_ISLNK(st.st_mode));
        if (there && S_ISLNK(st.st_mode)) {
          // The link must still hold its original relative text, not a resolved path.
          EXPECT_EQ(fs::read_symlink(target), kind.Kind == Link ? "real" : "sub/mid");
        }
        EXPECT_TRUE(Contents(d + (kind.Kind == Link ? "real" : "sub/real")) == expected);
        if (kind.Kind == Link) {
          struct stat real {};
          EXPECT_EQ(stat((d + "real").c_str(), &real), 0);
          EXPECT_EQ(real.st_mode & 0777, 0604u) << "the file the link names keeps its permissions";
        }
        if (kind.Kind == LinkChain) {
          EXPECT_TRUE(fs::is_symlink(d + "sub/mid"));
          // A temporary file for the linked target could have been made in sub, which the check of
          // the outer folder does not see into.
          EXPECT_EQ(Names(d + "sub"), (std::set<std::string>{"mid", "real"}));
        }
        break;
      case Fifo:
        EXPECT_TRUE(there && S_ISFIFO(st.st_mode));
        EXPECT_TRUE(fromFifo == expected) << fromFifo.size() << " bytes through the FIFO";
        break;
      case NullDevice:
      case FullDevice:
        EXPECT_TRUE(there && S_ISCHR(st.st_mode));
        // The same device numbers as before the run: the node is still the one made above.
        EXPECT_EQ(st.st_rdev, makedev(1, kind.Kind == NullDevice ? 3 : 7));
        break;
      case Directory:
        EXPECT_TRUE(there && S_ISDIR(st.st_mode));
        EXPECT_TRUE(Names(target).empty());
        break;
      case LinkToNothing:
        EXPECT_TRUE(there && S_ISLNK(st.st_mode));
        break;
      case SharedFolderLink:
        EXPECT_TRUE(there && S_ISLNK(st.st_mode));
        EXPECT_EQ(Contents(d + "victim"), "private");
        // Looks inside the shared folder, where only the link may remain.
        EXPECT_EQ(Names(d + "shared"), std::set<std::string>{"out"});
        break;
      case MissingFolder:
      case UnwritableFolder:
        EXPECT_FALSE(there);
        break;
      }
    }
  }
}

// The Windows build: a file appears whole beside no leftover, an existing one
// is replaced, and the device NUL (whose name has no status there) is
// written to instead of being renamed over.
TEST(CommandLine, WindowsBuildWritesFilesAndTheNulDevice) {
  const char *env = std::getenv("QUORLIN_WIN_BIN");
  // A variable that is set but empty counts as unset, and the default build folder is used.
  const std::string winBin = env && *env ? env : testsupport::SourceDir() + "/build-win/bin";
  const std::string exe = winBin + "/quorlin-book.exe", program = winBin + "/SampleBook.exe";
  if (!fs::exists(exe) || !fs::exists(program)) GTEST_SKIP() << exe << " is not built (QUORLIN_WIN_BIN)";
  testsupport::WinePrefix *wine = testsupport::WinePrefix::Get();
  if (!wine) GTEST_SKIP() << "wine is not installed";
  testsupport::TempDir dir;
  Put(dir.File("old.bin"), "an older file");
  // Covers a new name, an existing file and the device in turn; the device adds no name to the
  // folder, as the check after the loop confirms.
  for (const std::string &target : {dir.File("new.bin"), dir.File("old.bin"), std::string("NUL")}) {
    SCOPED_TRACE(target);
    std::string out, err;
    EXPECT_EQ(wine->Run(testsupport::ShellQuote(exe) + " extract " + testsupport::ShellQuote(program) + " -o " +
                            testsupport::ShellQuote(target),
                        &out, &err),
              0)
        << err;
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"new.bin", "old.bin"}));
  const std::string book = Contents(dir.File("new.bin"));
  // A lower bound that keeps the comparison below from passing on two empty or nearly empty files.
  EXPECT_GT(book.size(), 1000u);
  EXPECT_TRUE(Contents(dir.File("old.bin")) == book);
}

} // namespace
