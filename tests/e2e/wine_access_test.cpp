// The Windows reader under Wine as a screen reader meets it, across
// processes through MSAA: accprobe takes the first-run hint's accessible
// object and finds a dialog with its text and button, presses the button
// through its default action, then reads the reader window: the document
// named by the book's title with the pages shown as its value, the buttons
// and the slider, the text of both pages of a spread (equal to
// "quorlin-book text" of those pages), and presses the next-page button:
// the spread changes, the value follows, and the change is announced
// (NotifyWinEvent, heard through an out-of-context event hook).
#include "probe_text.h"
#include "wine_harness.h"

#include <map>
#include <sstream>

using namespace wine;

namespace {

// accprobe's "path key=value" lines ("path key=value key=value ..." for the
// role line, "key=value" for the press), keyed "path key".
std::map<std::string, std::string> Facts(const std::string &out) {
  std::map<std::string, std::string> facts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back(); // the console's line ends
    const size_t space = line.find(' '), eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (space == std::string::npos || eq < space) {
      facts[line.substr(0, eq)] = line.substr(eq + 1);
      continue;
    }
    const std::string path = line.substr(0, space), rest = line.substr(space + 1);
    if (rest.rfind("role=", 0) == 0) {
      std::istringstream words(rest);
      std::string w;
      while (words >> w)
        if (size_t e = w.find('='); e != std::string::npos) facts[path + " " + w.substr(0, e)] = w.substr(e + 1);
    } else {
      const size_t e = rest.find('=');
      facts[path + " " + rest.substr(0, e)] = rest.substr(e + 1);
    }
  }
  return facts;
}

class AccessUnderWine : public ::testing::Test {
protected:
  void SetUp() override {
    Probe = WinBin() + "/accprobe.exe";
    Sample = WinBin() + "/SampleBook.exe";
    if (!fs::exists(Probe) || !fs::exists(Sample)) GTEST_SKIP() << "no Windows build at " << WinBin();
    Session = TSession::Get();
    if (!Session) GTEST_SKIP() << "wine, Xvfb, xdotool or ImageMagick is not available";
  }
  std::string RunProbe(const std::string &args) {
    std::string out;
    Session->Shell("wine " + Quote(Probe) + " " + args, &out);
    return out;
  }
  std::string PageText(int page) {
    std::string out;
    const std::string tool = testsupport::BinDir() + "/quorlin-book";
    testsupport::RunCommand(Quote(tool) + " text " + Quote(Sample) + " --pages " + std::to_string(page), &out);
    return OneLine(out);
  }
  std::string Probe, Sample;
  TSession *Session = nullptr;
};

} // namespace

TEST_F(AccessUnderWine, AScreenReaderReadsTheHintThePagesAndTheButtonsAndTurnsThePage) {
  testsupport::TempDir cwd;
  auto run = Session->Start(Sample, {}, cwd.Path());
  ASSERT_TRUE(Session->WaitForWindow("^Congratulations!$", 30s)) << run->Report() << Session->Describe();

  // The first-run hint is a dialog; its button's action closes it.
  auto hint = Facts(RunProbe("--window Congratulations --press Continue"));
  EXPECT_EQ(hint["doc role"], "18") << "ROLE_SYSTEM_DIALOG";
  EXPECT_EQ(hint["doc name"], "Congratulations!");
  EXPECT_EQ(hint["child1 role"], "41") << "ROLE_SYSTEM_STATICTEXT";
  EXPECT_NE(hint["child1 name"].find("This is your first book in Quorlin."), std::string::npos) << hint["child1 name"];
  EXPECT_EQ(hint["child2 role"], "43") << "ROLE_SYSTEM_PUSHBUTTON";
  EXPECT_EQ(hint["child2 name"], "Continue");
  EXPECT_EQ(hint["child2 action"], "Press");
  EXPECT_EQ(hint["pressed"], "Continue hr=0x00000000");

  auto w = Session->WaitForWindow(" - quorlin$", 20s);
  ASSERT_TRUE(w) << "the hint's button did not close it: " << run->Report() << Session->Describe();
  // On the cover: open the first spread with the keyboard, then read it.
  Session->Keys(*w, "Down");
  const std::string out = RunProbe("--press \"Next page\"");
  auto f = Facts(out);
  EXPECT_EQ(f["doc role"], "15") << "ROLE_SYSTEM_DOCUMENT";
  EXPECT_EQ(f["doc name"], "The Harbour of Small Lights");
  EXPECT_EQ(f["doc value"], "Pages 2\xE2\x80\x93"
                            "3 of 46");
  EXPECT_EQ(f["child1 role"], "42") << "ROLE_SYSTEM_TEXT";
  EXPECT_EQ(f["child1 name"], PageText(1));
  EXPECT_EQ(f["child2 name"], PageText(2));
  EXPECT_EQ(f["child2 value"], "Page 3 of 46");
  const std::vector<std::string> buttons = {"About this book", "Print", "Back", "Close", "Minimise", "Next page",
                                            "Previous page"};
  for (size_t i = 0; i < buttons.size(); i++) {
    const std::string c = "child" + std::to_string(i + 3);
    EXPECT_EQ(f[c + " name"], buttons[i]);
    EXPECT_EQ(f[c + " role"], "43") << c;
    EXPECT_EQ(f[c + " action"], "Press") << c;
  }
  EXPECT_EQ(f["child10 role"], "51") << "ROLE_SYSTEM_SLIDER";
  EXPECT_EQ(f["child10 value"], "Page 2 of 46");
  // The contents page's entries are links with a default action.
  EXPECT_EQ(f["child1.child1 role"], "30") << "ROLE_SYSTEM_LINK";
  EXPECT_EQ(f["child1.child1 action"], "Jump");

  // Pressed through its default action, the next-page button turns the page.
  EXPECT_EQ(f["pressed"], "Next page hr=0x00000000");
  EXPECT_EQ(f["after value"], "Pages 4\xE2\x80\x93"
                              "5 of 46");
  EXPECT_EQ(f["after child1 name"], PageText(3));
  // And screen readers were told: the document's value, the first page's
  // name (its text) and the slider's value changed (OBJID_CLIENT is -4).
  for (const char *event : {"event=0x800e object=-4 child=0", "event=0x800c object=-4 child=1",
                            "event=0x800e object=-4 child=10", "event=0x8004 object=-4 child=0"})
    EXPECT_NE(out.find(event), std::string::npos) << event << " in\n" << out;

  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(10s), std::optional<int>(0));
}
