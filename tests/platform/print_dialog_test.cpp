// The real GTK print dialog, on a virtual X display: it opens, and Escape
// cancels it (PrintDlgA returns FALSE and no DC). The dialog runs in a child
// copy of this test program, so a dialog that never closes cannot hang the
// suite.
#include "platform/win32.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using testsupport::RunCommand;

// Runs only inside the child: shows the dialog and writes what came back.
TEST(PrintDialogChild, ShowDialog) {
  const char *out = std::getenv("QUORLIN_PRINT_DIALOG_CHILD");
  if (out == nullptr) GTEST_SKIP() << "runs only as the child of PrintDialog.EscapeCancels";
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = 3;
  pd.nMaxPage = 20;
  pd.nCopies = 1;
  BOOL ok = PrintDlgA(&pd);
  HDC dc = pd.hDC;
  std::ofstream(out) << "ok=" << ok << " dc=" << (dc != nullptr) << "\n";
  if (dc != nullptr) DeleteDC(dc);
}

TEST(PrintDialog, EscapeCancels) {
  if (RunCommand("command -v xvfb-run && command -v xdotool && command -v timeout", nullptr, nullptr) != 0)
    GTEST_SKIP() << "xvfb-run or xdotool missing";
  testsupport::TempDir dir;
  std::string result = dir.File("result.txt");
  std::string script = dir.File("run.sh");
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::ofstream(script) << "#!/bin/sh\n"
                        << "unset QUORLIN_PRINT_TO_PDF QUORLIN_DISPLAY\n"
                        // GTK keeps its process-wide objects to the end.
                        << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                        << "QUORLIN_PRINT_DIALOG_CHILD='" << result << "' '" << self
                        << "' --gtest_filter=PrintDialogChild.ShowDialog >/dev/null 2>&1 &\n"
                        << "child=$!\n"
                        << "w=$(timeout 20 xdotool search --sync --onlyvisible --name Print | head -1)\n"
                        << "[ -n \"$w\" ] && echo shown > '" << dir.File("shown") << "'\n"
                        << "[ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" key --window \"$w\" Escape\n"
                        << "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do\n"
                        << "  kill -0 $child 2>/dev/null || break; sleep 0.5\n"
                        << "done\n"
                        << "kill $child 2>/dev/null\n"
                        << "wait $child\n";
  std::string out, err;
  int rc = RunCommand("timeout 60 xvfb-run -a sh '" + script + "'", &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_EQ(access(dir.File("shown").c_str(), F_OK), 0) << "the dialog did not appear";
  std::ifstream in(result);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "ok=0 dc=0\n");
}

} // namespace
