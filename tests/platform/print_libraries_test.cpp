// The print libraries (GTK, GLib, cairo) are loaded when printing starts, not
// with the program: the reader starts without them, its own dependencies are
// the listed ones, and a print library that cannot be loaded ends printing
// with a note instead of the program. Each check runs in a child process,
// whose loaded libraries no other test has touched.
#include "platform/win32.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using testsupport::RunCommand;

std::string Self() {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return std::string(self, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs only inside the child: prints one page to a PDF file with a print
// library hidden, and writes what came back.
TEST(PrintLibrariesChild, PrintWithAHiddenLibrary) {
  const char *out = std::getenv("QUORLIN_PRINT_LIBRARY_CHILD");
  if (out == nullptr) GTEST_SKIP() << "runs only as the child of PrintLibraries.AMissingLibraryEndsOnlyThePrinting";
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = 1;
  pd.nMaxPage = 2;
  pd.nCopies = 1;
  BOOL ok = PrintDlgA(&pd);
  std::ofstream(out) << "ok=" << ok << " dc=" << (pd.hDC != nullptr) << "\n";
  if (pd.hDC != nullptr) DeleteDC(pd.hDC);
}

TEST(PrintLibraries, AMissingLibraryEndsOnlyThePrinting) {
  testsupport::TempDir dir;
  const std::string result = dir.File("result"), pdf = dir.File("out.pdf");
  std::string err;
  int rc = RunCommand("QUORLIN_DISPLAY=headless QUORLIN_TEST_HIDE_LIBRARY=libcairo.so.2 QUORLIN_PRINT_TO_PDF='" + pdf +
                          "' QUORLIN_PRINT_LIBRARY_CHILD='" + result + "' '" + Self() +
                          "' --gtest_filter=PrintLibrariesChild.PrintWithAHiddenLibrary",
                      nullptr, &err);
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(ReadAll(result), "ok=0 dc=0\n");
  EXPECT_NE(err.find("printing needs libcairo.so.2"), std::string::npos) << err;
  EXPECT_FALSE(std::ifstream(pdf).good());
}

// The reader's own libraries, as its program file names them, and what is
// mapped into a running reader: no print library until printing starts.
TEST(PrintLibraries, TheReaderStartsWithoutThem) {
  const std::string reader = testsupport::BinDir() + "/quorlin";
  std::string out, err;
  ASSERT_EQ(RunCommand("readelf -d '" + reader + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'", &out, &err), 0)
      << err;
  std::set<std::string> needed;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);)
    // The sanitizers' runtimes and the loader come and go with the build's options.
    if (l.rfind("libasan", 0) != 0 && l.rfind("libubsan", 0) != 0 && l.rfind("ld-linux", 0) != 0) needed.insert(l);
  // A new dependency of the reader shows here first: add it when it is meant.
  const std::set<std::string> expected = {"libSDL2-2.0.so.0", "libX11.so.6", "libbz2.so.1.0",
                                          "libc.so.6",        "libfontconfig.so.1", "libfreetype.so.6",
                                          "libgcc_s.so.1",    "libm.so.6",      "libstdc++.so.6"};
  std::string listed;
  for (const std::string &n : needed) listed += n + " ";
  EXPECT_EQ(needed, expected) << "the reader links: " << listed;

  testsupport::TempDir dir;
  const std::string maps = dir.File("maps");
  // A real window on a virtual X display, shown and waiting for input.
  const std::string script = "'" + reader + "' '" + testsupport::BinDir() + "/../book.bin' & pid=$!; sleep 2; cat /proc/$pid/maps > '" +
                             maps + "'; kill $pid; wait $pid 2>/dev/null; true";
  ASSERT_EQ(RunCommand("QUORLIN_REGISTRY='" + dir.File("registry") + "' " + testsupport::XvfbRun(1024, 768) + "sh -c " +
                           testsupport::ShellQuote(script),
                       nullptr, &err),
            0)
      << err;
  const std::string mapped = ReadAll(maps);
  ASSERT_NE(mapped.find("libSDL2"), std::string::npos) << "the reader did not start: " << err;
  for (const char *lib : {"libgtk-3", "libgdk-3", "libcairo", "libpango", "libglib-2.0", "libgobject-2.0"})
    EXPECT_EQ(mapped.find(lib), std::string::npos) << lib << " is loaded at start";
}

} // namespace
