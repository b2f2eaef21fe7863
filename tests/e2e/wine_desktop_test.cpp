// The Windows reader under Wine with a window manager (jwm, started by the
// test): the about box opened from a spread narrows the window to the cover
// beneath it, and the focus changes the window manager makes of that must
// not close the box before it is answered; a minimised reader does not wake.
#include "wine_harness.h"

#include <cstdio>
#include <map>

using namespace wine;

namespace {

bool HaveDesktopTools() {
  return HaveTools() && testsupport::RunCommand("command -v jwm && command -v xprop") == 0;
}

// jwm on the session's display, click to focus, until the object goes.
std::unique_ptr<TProcess> StartWindowManager(TSession &session, const testsupport::TempDir &dir) {
  // Click to focus and a task list, as a desktop has.
  std::ofstream(dir.File("jwmrc")) << "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel>"
                                      "<Tray x=\"0\" y=\"-1\" height=\"24\"><TaskList/></Tray></JWM>\n";
  auto wm = std::make_unique<TProcess>(std::vector<std::string>{"jwm", "-f", dir.File("jwmrc")}, session.Env, "",
                                       dir.File("jwm.log"));
  for (int i = 0; i < 100; ++i) {
    if (session.Shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window") == 0) return wm;
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << "jwm does not manage the display: " << wm->Report();
  return nullptr;
}

TEST(ReaderUnderWineWithAWindowManager, AboutBoxFromASpreadStaysUntilAnswered) {
  const std::string exe = WinBin() + "/SampleBook.exe";
  if (!fs::exists(exe)) GTEST_SKIP() << "no " << exe;
  if (!HaveDesktopTools()) GTEST_SKIP() << "wine, Xvfb, xdotool, ImageMagick, jwm or xprop is not available";
  // A session of its own: the window manager must not stay for other tests.
  TSession session;
  ASSERT_TRUE(session.Ready) << session.Describe();
  testsupport::TempDir cwd;
  auto wm = StartWindowManager(session, cwd);
  ASSERT_TRUE(wm);

  auto run = session.Start(exe, {}, cwd.Path());
  auto hint = session.WaitForWindow("^Congratulations!$", 60s);
  ASSERT_TRUE(hint) << run->Report() << session.Describe();
  session.Keys(*hint, "Return");
  auto w = session.WaitForWindow(" - quorlin$", 20s);
  ASSERT_TRUE(w) << run->Report() << session.Describe();
  auto widthIs = [&](int width) {
    for (int i = 0; i < 100; ++i) {
      auto g = session.Geometry(*w);
      if (g && g->Width == width) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  ASSERT_TRUE(widthIs(432)) << "the cover";
  session.Keys(*w, "Down");
  ASSERT_TRUE(widthIs(864)) << "a spread";

  auto g = session.Geometry(*w);
  ASSERT_TRUE(g);
  session.MouseTo(g->X + 50, g->Y + 25);
  std::this_thread::sleep_for(500ms);
  session.Shell("xdotool click 1");
  auto box = session.WaitForWindow("^Quorlin - ", 30s);
  ASSERT_TRUE(box) << "no about box: " << run->Report() << session.Describe();
  EXPECT_TRUE(widthIs(432)) << "the cover behind the box";
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(session.Windows("^Quorlin - ").empty()) << "the box closed by itself";
  session.Screenshot(session.ArtifactDir("AboutBoxUnderAWindowManager") + "/about.png");
  session.Keys(session.Windows("^Quorlin - ").empty() ? "" : *box, "Return");
  EXPECT_TRUE(widthIs(864)) << "back on the spread once answered";
  session.Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
}

// Times the threads of a process went to sleep (voluntary context switches).
long Sleeps(pid_t pid) {
  long n = 0;
  std::error_code ec;
  for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::atol(line.c_str() + 24);
  }
  return n;
}

// The processes of the session's prefix (the program, the server and Wine's
// own services), each with its name.
std::map<pid_t, std::string> PrefixProcesses(const TSession &session) {
  std::map<pid_t, std::string> found;
  const std::string mark = "WINEPREFIX=" + session.Prefix;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream env(entry.path() / "environ");
    std::string var;
    bool ours = false;
    while (!ours && std::getline(env, var, '\0')) ours = var == mark;
    if (!ours) continue;
    std::ifstream cmd(entry.path() / "cmdline");
    std::string name;
    std::getline(cmd, name, '\0');
    found[pid] = name;
  }
  return found;
}

struct TWakes {
  long Program = 0, Server = 0, Services = 0;
};

// Sleeps over five seconds: of the program, of the wineserver, and of all
// Wine's other processes of the prefix together.
TWakes CountWakes(const TSession &session, pid_t program) {
  const auto processes = PrefixProcesses(session);
  std::map<pid_t, long> before;
  for (const auto &[pid, name] : processes) before[pid] = Sleeps(pid);
  std::this_thread::sleep_for(5s);
  TWakes w;
  for (const auto &[pid, name] : processes) {
    const long d = Sleeps(pid) - before[pid];
    if (d < 0) continue; // gone meanwhile
    if (pid == program) w.Program += d;
    else if (name.find("wineserver") != std::string::npos) w.Server += d;
    else w.Services += d;
  }
  return w;
}

// The Windows reader's wake-ups under Wine, against winprobe keeping the
// same 50 ms timer: open on a spread, minimised by Esc, restored. Wine
// turns every tick into a few calls to its server; the reader must add
// nothing of its own.
TEST(ReaderUnderWineWithAWindowManager, WakesOnlyAsAnEmptyProgramWithTheSameTimer) {
  const std::string reader = WinBin() + "/SampleBook.exe", probe = WinBin() + "/winprobe.exe";
  if (!fs::exists(reader) || !fs::exists(probe)) GTEST_SKIP() << "no Windows build at " << WinBin();
  if (!HaveDesktopTools()) GTEST_SKIP() << "wine, Xvfb, xdotool, ImageMagick, jwm or xprop is not available";
  TSession session;
  ASSERT_TRUE(session.Ready) << session.Describe();
  testsupport::TempDir cwd;
  auto wm = StartWindowManager(session, cwd);
  ASSERT_TRUE(wm);
  auto gone = [&](const std::string &pattern) {
    for (int i = 0; i < 200; ++i) {
      if (session.Windows(pattern).empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  auto restore = [&](const std::string &pattern) {
    std::string all;
    session.Shell("xdotool search --name " + Quote(pattern), &all);
    const std::string id = all.substr(0, all.find('\n'));
    session.Shell("xdotool windowactivate " + id);
    return session.WaitForWindow(pattern, 20s);
  };
  // Each count starts a second after the change, the mouse away.
  auto settle = [&] {
    session.MouseTo(1, 1);
    std::this_thread::sleep_for(1s);
  };

  auto p = session.Start(probe, {"--timer"}, cwd.Path());
  auto pw = session.WaitForWindow("^winprobe$", 60s);
  ASSERT_TRUE(pw) << p->Report() << session.Describe();
  settle();
  const TWakes probeOpen = CountWakes(session, p->Id());
  session.Keys(*pw, "Escape");
  ASSERT_TRUE(gone("^winprobe$")) << "the probe is not minimised";
  settle();
  const TWakes probeMinimised = CountWakes(session, p->Id());
  ASSERT_TRUE(restore("^winprobe$"));
  session.Keys(*pw, "F4");
  EXPECT_EQ(p->Wait(15s), std::optional<int>(0)) << p->Report();

  auto r = session.Start(reader, {}, cwd.Path());
  auto hint = session.WaitForWindow("^Congratulations!$", 60s);
  ASSERT_TRUE(hint) << r->Report() << session.Describe();
  session.Keys(*hint, "Return");
  auto w = session.WaitForWindow(" - quorlin$", 20s);
  ASSERT_TRUE(w) << r->Report() << session.Describe();
  auto widthIs = [&](int width) {
    for (int i = 0; i < 100; ++i) {
      auto g = session.Geometry(*w);
      if (g && g->Width == width) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  ASSERT_TRUE(widthIs(432)) << "the cover";
  session.Keys(*w, "Down");
  ASSERT_TRUE(widthIs(864)) << "a spread";
  settle();
  const TWakes open = CountWakes(session, r->Id());
  session.Keys(*w, "Escape");
  ASSERT_TRUE(gone(" - quorlin$")) << "the reader is not minimised";
  settle();
  const TWakes minimised = CountWakes(session, r->Id());
  ASSERT_TRUE(restore(" - quorlin$"));
  settle();
  const TWakes restored = CountWakes(session, r->Id());
  session.Keys(*w, "Home");
  EXPECT_TRUE(widthIs(432)) << "the restored reader still turns";
  session.Keys(*w, "F4");
  EXPECT_EQ(r->Wait(15s), std::optional<int>(0)) << r->Report();

  auto line = [](const char *what, const TWakes &t) {
    std::printf("%-26s program %5ld  wineserver %5ld  Wine's services %6ld\n", what, t.Program, t.Server, t.Services);
  };
  std::printf("sleeps in 5 s under Wine:\n");
  line("winprobe, 50 ms timer", probeOpen);
  line("winprobe minimised", probeMinimised);
  line("reader on a spread", open);
  line("reader minimised", minimised);
  line("reader restored", restored);
  // At least a sleep a tick while the timer runs, and no more than the
  // probe's share for the same timer; minimised, the probe still ticks and
  // the reader sleeps.
  for (const TWakes *t : {&open, &restored}) {
    EXPECT_GE(t->Program, 50);
    EXPECT_LE(t->Program, 2 * probeOpen.Program + 50) << "probe " << probeOpen.Program;
  }
  EXPECT_GE(probeMinimised.Program, 50);
  // Minimised, the reader's timer stops. Wine's X11 driver first undoes the
  // minimise in Win32 terms (SC_RESTORE while the window manager hides the
  // window) and then takes the window manager's iconify back as SC_MINIMIZE,
  // which it does only for a window with a minimise box: the reader has one.
  EXPECT_LE(minimised.Program, open.Program / 4) << "the timer ran on while minimised";
}

} // namespace
