// The Windows reader under Wine with a window manager (jwm, started by the
// test): the about box opened from a spread narrows the window to the cover
// beneath it, and the focus changes the window manager makes of that must
// not close the box before it is answered.
#include "wine_harness.h"

using namespace wine;

namespace {

TEST(ReaderUnderWineWithAWindowManager, AboutBoxFromASpreadStaysUntilAnswered) {
  const std::string exe = WinBin() + "/SampleBook.exe";
  if (!fs::exists(exe)) GTEST_SKIP() << "no " << exe;
  if (!HaveTools() || testsupport::RunCommand("command -v jwm && command -v xprop") != 0)
    GTEST_SKIP() << "wine, Xvfb, xdotool, ImageMagick, jwm or xprop is not available";
  // A session of its own: the window manager must not stay for other tests.
  TSession session;
  ASSERT_TRUE(session.Ready) << session.Describe();
  testsupport::TempDir cwd;
  std::ofstream(cwd.File("jwmrc")) << "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n";
  TProcess wm({"jwm", "-f", cwd.File("jwmrc")}, session.Env, "", cwd.File("jwm.log"));
  bool managed = false;
  for (int i = 0; i < 100 && !managed; ++i) {
    managed = session.Shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window") == 0;
    if (!managed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(managed) << wm.Report();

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

} // namespace
