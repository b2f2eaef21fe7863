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

// The child for the file test: a window titled as the reader titles its own
// owns the dialog, and whatever the dialog chose gets one page.
TEST(PrintDialogChild, PrintOnePage) {
  const char *out = std::getenv("QUORLIN_PRINT_FILE_CHILD");
  if (out == nullptr) GTEST_SKIP() << "runs only as the child of PrintDialog.PrintToFileOffersTheTitleInDocuments";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PrintOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "PrintOwner", "Tides/Lights: a Guide - quorlin", WS_SYSMENU, 10, 10, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = 1;
  pd.nMaxPage = 2;
  pd.nCopies = 1;
  BOOL ok = PrintDlgA(&pd);
  bool printed = false;
  if (pd.hDC != nullptr) {
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "page";
    printed = StartDocA(pd.hDC, &doc) > 0 && StartPage(pd.hDC) > 0 && EndPage(pd.hDC) > 0 && EndDoc(pd.hDC) > 0;
    DeleteDC(pd.hDC);
  }
  std::ofstream(out) << "ok=" << ok << " printed=" << printed << "\n";
  DestroyWindow(owner);
}

TEST(PrintDialog, PrintToFileOffersTheTitleInDocuments) {
  if (RunCommand("command -v xvfb-run && command -v xdotool && command -v timeout", nullptr, nullptr) != 0)
    GTEST_SKIP() << "xvfb-run or xdotool missing";
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // A home of its own, with a documents folder "Papers" or none set up; the
  // program runs in another folder.
  struct Case {
    bool Documents;
    const char *Expected;
  } cases[] = {{true, "home/Papers/Tides-Lights: a Guide.pdf\n"}, {false, "home/Tides-Lights: a Guide.pdf\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Documents ? "with a documents folder" : "without one");
    testsupport::TempDir dir;
    std::string result = dir.File("result.txt");
    ASSERT_EQ(RunCommand("mkdir -p '" + dir.File("home/Papers") + "' '" + dir.File("home/.config") + "' '" +
                         dir.File("cwd") + "'"),
              0);
    if (c.Documents) std::ofstream(dir.File("home/.config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    std::ofstream(dir.File("run.sh"))
        << "#!/bin/sh\n"
        << "unset QUORLIN_PRINT_TO_PDF QUORLIN_DISPLAY XDG_CONFIG_HOME\n"
        << "export HOME='" << dir.File("home") << "'\n"
        << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
        << "cd '" << dir.File("cwd") << "'\n"
        << "QUORLIN_PRINT_FILE_CHILD='" << result << "' '" << self
        << "' --gtest_filter=PrintDialogChild.PrintOnePage >/dev/null 2>&1 &\n"
        << "child=$!\n"
        << "w=$(timeout 20 xdotool search --sync --onlyvisible --name Print | head -1)\n"
        // The only printer here is "Print to File", the first row of the list:
        // chosen, Enter prints with the file it offers.
        << "[ -n \"$w\" ] && eval \"$(xdotool getwindowgeometry --shell \"$w\")\" && "
           "xdotool mousemove $((X + 80)) $((Y + 86)) sleep 0.5 click 1 sleep 1 key Return\n"
        << "for i in $(seq 40); do kill -0 $child 2>/dev/null || break; sleep 0.25; done\n"
        << "kill $child 2>/dev/null\n"
        << "wait $child\n";
    std::string out, err;
    int rc = RunCommand("timeout 60 xvfb-run -a sh '" + dir.File("run.sh") + "'", &out, &err);
    EXPECT_EQ(rc, 0) << out << err;
    std::ifstream in(result);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "ok=1 printed=1\n");
    std::string listing;
    RunCommand("cd '" + dir.Path() + "' && find home cwd -type f -name '*.pdf'", &listing);
    EXPECT_EQ(listing, c.Expected);
  }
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
  int rc = RunCommand("timeout 60 " + testsupport::XvfbRun(1280, 1024) + "sh '" + script + "'", &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_EQ(access(dir.File("shown").c_str(), F_OK), 0) << "the dialog did not appear";
  std::ifstream in(result);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "ok=0 dc=0\n");
}

} // namespace
