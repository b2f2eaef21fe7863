// Find and copy in the Linux reader on an X server, with and without a
// window manager: keys typed with xdotool, the clipboard read back with
// xclip, and what it holds equal to `quorlin-book text` of the same pages.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

bool HaveTools(bool wm) {
  return testsupport::RunCommand(std::string("command -v xvfb-run && command -v xdotool && command -v xclip") +
                                 (wm ? " && command -v jwm && command -v xprop" : "")) == 0;
}

std::string Book() { return testsupport::BinDir() + "/../book.bin"; }

// The text of pages as the tool prints it, with the clipboard's line breaks.
std::string ToolText(const std::string &pages) {
  std::string out;
  testsupport::RunCommand(testsupport::BinDir() + "/quorlin-book text " + Quote(Book()) + " --pages " + pages, &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  std::string crlf;
  for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

TEST(ReaderFindOnDesktop, FindGoesToHitsAndCopyPutsTheViewsTextOnTheClipboard) {
  if (!std::ifstream(Book())) GTEST_SKIP() << "no sample book in the build folder";
  for (bool wm : {false, true}) {
    if (!HaveTools(wm)) GTEST_SKIP() << "xvfb-run, xdotool, xclip, xprop or jwm missing";
    SCOPED_TRACE(wm ? "jwm" : "bare X server");
    testsupport::TempDir dir;
    std::ofstream(dir.File("jwmrc")) << "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n";
    std::ofstream(dir.File("run.sh"))
        << "set -u\n"
        << "export QUORLIN_REGISTRY=" << Quote(dir.File("registry")) << " QUORLIN_DISPLAY=sdl\n"
        << "ids() { xdotool search --onlyvisible --name \"$1\" 2>/dev/null; }\n"
        << "visible() { for i in $(seq 200); do [ -n \"$(ids \"$1\")\" ] && return 0; sleep 0.1; done; return 1; }\n"
        << "focus() { for i in $(seq 100); do w=$(ids \"$1\" | head -1); [ -n \"$w\" ] && "
           "xdotool windowfocus --sync $w >/dev/null 2>&1; "
           "[ -n \"$w\" ] && [ \"$(xdotool getwindowfocus 2>/dev/null)\" = \"$w\" ] && return 0; sleep 0.1; done; "
           "return 1; }\n"
        // The clipboard once it holds something new (polls up to 20 s).
        << "clip() { for i in $(seq 200); do c=$(xclip -o -selection clipboard 2>/dev/null | od -An -c | tr -d ' \\n'); "
           "[ -n \"$c\" ] && [ \"$c\" != \"${LAST:-}\" ] && { LAST=$c; xclip -o -selection clipboard > \"$1\"; return; }; "
           "sleep 0.1; done; echo \"no clipboard for $1\"; }\n"
        << (wm ? "jwm -f " + Quote(dir.File("jwmrc")) + " >/dev/null 2>&1 &\n"
                     "for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && "
                     "break; sleep 0.05; done\n"
               : std::string())
        << Quote(testsupport::BinDir() + "/quorlin") << " " << Quote(Book()) << " >" << Quote(dir.File("log"))
        << " 2>&1 &\nPID=$!\n"
        << "visible 'Congratulations!' && focus 'Congratulations!' && xdotool key Return\n"
        << "visible ' - quorlin$' && focus ' - quorlin$' || echo 'no reader'\n"
        // The first spread, copied whole.
        << "xdotool key Down sleep 1 key ctrl+c; clip " << Quote(dir.File("spread1")) << "\n"
        // "harbour": its first hit is on the spread shown, Enter goes to the next (page 5).
        << "xdotool key ctrl+f sleep 0.3 type --delay 60 HARBOUR\n"
        << "sleep 1; xdotool key Return sleep 0.5 key Escape sleep 0.5 key ctrl+c; clip "
        << Quote(dir.File("spread5")) << "\n"
        // Backspace returns to the spread the hit was reached from.
        << "xdotool key BackSpace sleep 1 key ctrl+c; clip " << Quote(dir.File("back")) << "\n"
        << "xdotool key F4; for i in $(seq 100); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done\n"
        << "kill $PID 2>/dev/null; wait $PID; echo \"exit $?\"\n";
    std::string out, err;
    const int rc =
        testsupport::RunCommand(testsupport::XvfbRun(1280, 1024) + "bash " + Quote(dir.File("run.sh")), &out, &err);
    out += err;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
    auto read = [&](const char *name) {
      std::ifstream in(dir.File(name), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read("spread1"), ToolText("1-2")) << out;
    EXPECT_EQ(read("spread5"), ToolText("5-6")) << out;
    EXPECT_EQ(read("back"), ToolText("1-2")) << out;
  }
}

} // namespace
