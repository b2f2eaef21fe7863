// The Linux reader on an X server with and without a window manager (jwm,
// started by the test): window drags follow the pointer, Esc minimises only
// where something can minimise, the about box opened from a spread stays
// until it is answered, and an idle reader sleeps between its timer's ticks
// and does not wake at all while minimised.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

bool HaveTools(bool wm) {
  return testsupport::RunCommand(std::string("command -v xvfb-run && command -v xdotool && command -v xprop") +
                                 (wm ? " && command -v jwm" : "")) == 0;
}

bool HaveBook() { return static_cast<bool>(std::ifstream(testsupport::BinDir() + "/../book.bin")); }

// Runs a shell script on a fresh X server, with jwm managing it when wm is
// set. The reader starts on the sample book with its hint answered; the
// script sees $PID, $READER, $BOOK and the helpers below.
int RunOnX(const testsupport::TempDir &dir, bool wm, const std::string &script, std::string *out) {
  const std::string bin = testsupport::BinDir();
  std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
  // Click to focus, no tray: the whole screen is the reader's.
  std::ofstream(dir.File("jwmrc")) << "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n";
  std::ofstream(dir.File("run.sh"))
      << "set -u\n"
      << "export QUORLIN_REGISTRY=" << Quote(dir.File("registry")) << "\n"
      << "export QUORLIN_DISPLAY=sdl QUORLIN_OPENER=/bin/true\n"
      << "export LSAN_OPTIONS=suppressions=" << Quote(dir.File("lsan.supp")) << "\n"
      << "READER=" << Quote(bin + "/quorlin") << "\n"
      << "BOOK=" << Quote(bin + "/../book.bin") << "\n"
      << "LOG=" << Quote(dir.File("reader.txt")) << "\n"
      << "ids() { xdotool search --onlyvisible --name \"$1\" 2>/dev/null; }\n"
      << "reader() { xdotool search --name ' - quorlin$' 2>/dev/null | head -1; }\n"
      << "visible() { for i in $(seq 200); do [ -n \"$(ids \"$1\")\" ] && return 0; sleep 0.1; done; return 1; }\n"
      << "gone() { for i in $(seq 200); do [ -z \"$(ids \"$1\")\" ] && return 0; sleep 0.1; done; return 1; }\n"
      << "focus() { for i in $(seq 100); do w=$(ids \"$1\" | head -1); [ -n \"$w\" ] && "
         "xdotool windowfocus --sync $w >/dev/null 2>&1; "
         "[ -n \"$w\" ] && [ \"$(xdotool getwindowfocus 2>/dev/null)\" = \"$w\" ] && return 0; sleep 0.1; done; "
         "return 1; }\n"
      // Every wait polls (up to 20 s), so a loaded machine only makes it slower.
      // The reader window's position and width into X, Y and W.
      << "where() { eval \"$(xdotool getwindowgeometry --shell $(reader) | sed -n "
         "'s/^X=/X=/p;s/^Y=/Y=/p;s/^WIDTH=/W=/p')\"; }\n"
      << "widens() { for i in $(seq 200); do where; [ \"$W\" = \"$1\" ] && return 0; sleep 0.1; done; return 1; }\n"
      << "ends() { for i in $(seq 200); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done; "
         "kill -0 $PID 2>/dev/null && { echo \"still running\"; kill $PID; }; wait $PID; echo \"exit $?\"; }\n"
      << (wm ? "jwm -f " + Quote(dir.File("jwmrc")) + " >/dev/null 2>&1 &\n"
                   "for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && "
                   "break; sleep 0.05; done\n"
             : std::string())
      << "\"$READER\" \"$BOOK\" >\"$LOG\" 2>&1 &\n"
      << "PID=$!\n"
      << "visible 'Congratulations!' || echo 'no hint'\n"
      << "focus 'Congratulations!'; xdotool key Return\n"
      << "visible ' - quorlin$' || echo 'no reader window'\n"
      << "focus ' - quorlin$' || echo 'no focus'\n"
      << "widens 432 || echo 'not on the cover'\n"
      << script;
  std::string err;
  const int rc = testsupport::RunCommand(testsupport::XvfbRun(1280, 1024) + "bash " + Quote(dir.File("run.sh")), out, &err);
  *out += err;
  std::ifstream log(dir.File("reader.txt"));
  *out += "\n--- reader:\n" + std::string(std::istreambuf_iterator<char>(log), {});
  return rc;
}

struct Desktop {
  const char *Name;
  bool Wm;
};
const Desktop Desktops[] = {{"bare X server", false}, {"jwm", true}};

TEST(ReaderOnDesktop, WindowDragFollowsThePointer) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  for (const Desktop &d : Desktops) {
    if (!HaveTools(d.Wm)) GTEST_SKIP() << "xvfb-run, xdotool, xprop or jwm missing";
    SCOPED_TRACE(d.Name);
    testsupport::TempDir dir;
    // A slow drag, one pixel at a time, with a rest half way; the window is
    // where the pointer says at the rest and at the end.
    std::string half, steps = "mousemove_relative -- 1 1 sleep 0.01 ";
    for (int i = 0; i < 40; ++i) half += steps;
    std::string out;
    const int rc = RunOnX(dir, d.Wm,
                          "where; X0=$X; Y0=$Y\n"
                          // settles N: the window N pixels right of and below where it was.
                          "settles() { for i in $(seq 50); do where; [ $((X - X0)) = $1 ] && [ $((Y - Y0)) = $1 ] && "
                          "return; sleep 0.1; done; }\n"
                          "xdotool mousemove $((X0 + 200)) $((Y0 + 300)) sleep 0.3 mousedown 1 sleep 0.2 " + half + "\n"
                              "settles 40; echo \"rest $((X - X0)) $((Y - Y0))\"\n"
                              "xdotool " + half + "\n"
                              "settles 80; echo \"end $((X - X0)) $((Y - Y0))\"\n"
                              "xdotool mouseup 1 sleep 0.2 key F4\n"
                              "ends\n",
                          &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("rest 40 40\n"), std::string::npos) << out;
    EXPECT_NE(out.find("end 80 80\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
  }
}

// The same drag with the pointer warped to each place (as automation,
// remote desktops and some XWayland set-ups move it): the window follows,
// and a slider dragged that way turns the pages under it.
TEST(ReaderOnDesktop, DragsFollowAWarpedPointer) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  for (const Desktop &d : Desktops) {
    if (!HaveTools(d.Wm)) GTEST_SKIP() << "xvfb-run, xdotool, xprop or jwm missing";
    SCOPED_TRACE(d.Name);
    testsupport::TempDir dir;
    std::string out;
    const int rc = RunOnX(
        dir, d.Wm,
        "xdotool key Down; widens 864 || echo 'no spread'\n"
        "where; X0=$X; Y0=$Y\n"
        "settles() { for i in $(seq 50); do where; [ $((X - X0)) = $1 ] && [ $((Y - Y0)) = $1 ] && "
        "return; sleep 0.1; done; }\n"
        // xdotool's absolute mousemove warps the pointer: no raw motion.
        "warp() { for i in $(seq $3); do xdotool mousemove $(($1 + i)) $(($2 + i)); sleep 0.01; done; }\n"
        "xdotool mousemove $((X0 + 200)) $((Y0 + 300)) sleep 0.3 mousedown 1 sleep 0.2\n"
        "warp $((X0 + 200)) $((Y0 + 300)) 40\n"
        "settles 40; echo \"warped $((X - X0)) $((Y - Y0))\"\n"
        "xdotool mouseup 1 sleep 0.3\n"
        // The slider from its top down to the middle: the window stays a spread.
        "where; xdotool mousemove $((X + W - 10)) $((Y + 120)) sleep 0.3 mousedown 1 sleep 0.3\n"
        "for i in $(seq 0 10 150); do xdotool mousemove $((X + W - 10)) $((Y + 120 + i)); sleep 0.05; done\n"
        "sleep 0.5; xdotool mouseup 1 sleep 0.3\n"
        "xdotool key F4\n"
        "ends\n"
        "sed -n 's/.*:LastViewedPage :\\([0-9]*\\).*/page \\1/p' \"$QUORLIN_REGISTRY\"\n",
        &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("warped 40 40\n"), std::string::npos) << out;
    const size_t at = out.find("page ");
    ASSERT_NE(at, std::string::npos) << out;
    // From near the top to about the middle of the slider: past page 15 of 46.
    EXPECT_GT(std::atoi(out.c_str() + at + 5), 15) << "the slider dragged by warps turned the pages: " << out;
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
  }
}

TEST(ReaderOnDesktop, EscMinimisesOnlyWhereTheSystemCan) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  {
    SCOPED_TRACE("bare X server: the window stays and keeps working");
    if (!HaveTools(false)) GTEST_SKIP() << "xvfb-run, xdotool or xprop missing";
    testsupport::TempDir dir;
    std::string out;
    const int rc = RunOnX(dir, false, R"SH(
xdotool key Escape; sleep 0.5
[ -n "$(ids ' - quorlin$')" ] && echo "still shown"
xdotool key Down; widens 864 && echo "key turns"
where; xdotool mousemove $((X + 300)) $((Y + 300)) sleep 0.3 click 4; widens 432 && echo "wheel turns"
where; xdotool mousemove $((X + W - 12)) $((Y + 540)) sleep 0.3 click 1; widens 864 && echo "click turns"
xdotool key F4
ends
)SH",
                          &out);
    EXPECT_EQ(rc, 0) << out;
    for (const char *seen : {"still shown", "key turns", "wheel turns", "click turns", "exit 0"})
      EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out;
  }
  {
    SCOPED_TRACE("jwm: minimised, and back");
    if (!HaveTools(true)) GTEST_SKIP() << "jwm missing";
    testsupport::TempDir dir;
    std::string out;
    const int rc = RunOnX(dir, true, R"SH(
xdotool key Escape
gone ' - quorlin$' && echo "minimised" ||
  echo "not minimised: focus $(xdotool getwindowfocus) reader $(reader) $(xprop -id "$(reader)" WM_STATE _NET_WM_STATE)"
xprop -id "$(reader)" _NET_WM_STATE | grep -q HIDDEN && echo "hidden state"
xdotool windowactivate "$(reader)" >/dev/null 2>&1
visible ' - quorlin$' && echo "restored"
focus ' - quorlin$'; xdotool key Down; widens 864 && echo "key turns"
xdotool key F4
ends
)SH",
                          &out);
    EXPECT_EQ(rc, 0) << out;
    for (const char *seen : {"minimised", "hidden state", "restored", "key turns", "exit 0"})
      EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out;
  }
}

TEST(ReaderOnDesktop, AboutBoxFromASpreadStaysUntilAnswered) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  for (const Desktop &d : Desktops) {
    if (!HaveTools(d.Wm)) GTEST_SKIP() << "xvfb-run, xdotool, xprop or jwm missing";
    SCOPED_TRACE(d.Name);
    testsupport::TempDir dir;
    std::string out;
    // The box goes to the cover, which narrows the window under it; it must
    // outlive that and the focus changes that follow.
    const int rc = RunOnX(dir, d.Wm, R"SH(
xdotool key Down; widens 864 || echo "no spread"
# A loaded machine can lose the click while the window manager still places
# the window after its resize: click again until the box is up.
for try in 1 2 3 4 5; do
  where; xdotool mousemove $((X + 50)) $((Y + 25)) sleep 0.5 click 1
  for i in $(seq 50); do [ -n "$(ids '^Quorlin - ')" ] && break 2; sleep 0.1; done
done
visible '^Quorlin - ' && echo "box shown"
widens 432 && echo "cover behind it"
sleep 1.5
[ -n "$(ids '^Quorlin - ')" ] && echo "box still there"
focus '^Quorlin - '; xdotool key Return
gone '^Quorlin - ' && echo "answered"
widens 864 && echo "back on the spread"
focus ' - quorlin$'; xdotool key F4
ends
)SH",
                          &out);
    EXPECT_EQ(rc, 0) << out;
    for (const char *seen : {"box shown", "cover behind it", "box still there", "answered", "back on the spread",
                             "exit 0"})
      EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out;
  }
}

TEST(ReaderOnDesktop, IdleReaderWakesOnlyForItsTimer) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  if (!HaveTools(false)) GTEST_SKIP() << "xvfb-run, xdotool or xprop missing";
  testsupport::TempDir dir;
  std::string out;
  // Times the process went to sleep (voluntary context switches of all its
  // threads) while it sits on a page for three seconds, the mouse away.
  const int rc = RunOnX(dir, false, R"SH(
sleeps() { cat /proc/$PID/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
xdotool mousemove 1 1; sleep 1
A=$(sleeps); sleep 3; B=$(sleeps)
echo "idle sleeps $((B - A))"
focus ' - quorlin$'; xdotool key F4
ends
)SH",
                         &out);
  EXPECT_EQ(rc, 0) << out;
  const size_t at = out.find("idle sleeps ");
  ASSERT_NE(at, std::string::npos) << out;
  const int sleeps = std::atoi(out.c_str() + at + 12);
  // The 50 ms timer gives 60; a wait polling in 5 ms steps some 600.
  EXPECT_GT(sleeps, 0) << out;
  EXPECT_LE(sleeps, 120) << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

// The number after "<name> sleeps " in the script's output, or -1.
int SleepsOf(const std::string &out, const std::string &name) {
  const size_t at = out.find(name + " sleeps ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + name.size() + 8);
}

TEST(ReaderOnDesktop, MinimisedReaderDoesNotWakeUntilRestored) {
  if (!HaveBook()) GTEST_SKIP() << "no sample book in the build folder";
  if (!HaveTools(true)) GTEST_SKIP() << "xvfb-run, xdotool, xprop or jwm missing";
  testsupport::TempDir dir;
  std::string out;
  // Three seconds at a time on a spread, the mouse away: open, minimised by
  // Esc, restored, minimised by the window manager, restored again.
  const int rc = RunOnX(dir, true, R"SH(
sleeps() { cat /proc/$PID/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
count() { sleep 1; A=$(sleeps); sleep 3; B=$(sleeps); echo "$1 sleeps $((B - A))"; }
restore() { xdotool windowactivate "$(reader)" >/dev/null 2>&1; visible ' - quorlin$' && echo "$1"; focus ' - quorlin$'; }
xdotool key Down; widens 864 || echo "no spread"
xdotool mousemove 1 1
count open
xdotool key Escape; gone ' - quorlin$' && echo "minimised by Esc"
count esc
restore "restored once"
count restored
xdotool windowminimize "$(reader)"; gone ' - quorlin$' && echo "minimised by the window manager"
count wm
restore "restored twice"
count again
xdotool key Down; widens 864 && echo "still reading"
xdotool key F4
ends
)SH",
                         &out);
  EXPECT_EQ(rc, 0) << out;
  for (const char *seen : {"minimised by Esc", "restored once", "minimised by the window manager", "restored twice",
                           "still reading", "exit 0"})
    EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out;
  std::printf("sleeps in 3 s: open %d, minimised by Esc %d, restored %d, minimised by the window manager %d, "
              "restored %d\n",
              SleepsOf(out, "open"), SleepsOf(out, "esc"), SleepsOf(out, "restored"), SleepsOf(out, "wm"),
              SleepsOf(out, "again"));
  // Open, the 50 ms timer gives 60 in three seconds; minimised nothing but
  // the odd event from the window manager.
  for (const char *open : {"open", "restored", "again"}) {
    EXPECT_GE(SleepsOf(out, open), 30) << open << "\n" << out;
    EXPECT_LE(SleepsOf(out, open), 120) << open << "\n" << out;
  }
  for (const char *minimised : {"esc", "wm"}) {
    EXPECT_GE(SleepsOf(out, minimised), 0) << minimised << "\n" << out;
    EXPECT_LE(SleepsOf(out, minimised), 6) << minimised << "\n" << out;
  }
}

} // namespace
