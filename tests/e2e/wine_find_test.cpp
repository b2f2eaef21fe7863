// Find and copy in the Windows reader under Wine: the field goes to a hit
// on another spread, Backspace returns, and Ctrl+C puts the spread's text on
// the clipboard through the system's own calls; Wine hands it to X, where
// xclip reads what `quorlin-book text` prints for the same pages.
#include "wine_harness.h"

#include <gtest/gtest.h>

using namespace wine;

namespace {

std::string ToolText(const std::string &book, const std::string &pages) {
  std::string out;
  testsupport::RunCommand(testsupport::BinDir() + "/quorlin-book text " + Quote(book) + " --pages " + pages, &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The clipboard as xclip reads it, line breaks as LF, once it differs from before.
std::string Clipboard(TSession &session, const std::string &before) {
  std::string out;
  for (int i = 0; i < 100; i++) {
    out.clear();
    session.Shell("xclip -o -selection clipboard 2>/dev/null", &out);
    std::string lf;
    for (char c : out)
      if (c != '\r') lf.push_back(c);
    if (!lf.empty() && lf != before) return lf;
    std::this_thread::sleep_for(200ms);
  }
  return "";
}

TEST(FindUnderWine, FindAndCopyThroughTheSystemClipboard) {
  TSession *session = TSession::Get();
  if (!session || testsupport::RunCommand("command -v xclip") != 0)
    GTEST_SKIP() << "wine, Xvfb, xdotool, ImageMagick or xclip is not available";
  const std::string exe = WinBin() + "/SampleBook.exe";
  if (!fs::exists(exe)) GTEST_SKIP() << "no " << exe;
  testsupport::TempDir cwd;
  auto run = session->Start(exe, {}, cwd.Path());
  if (auto hint = session->WaitForWindow("^Congratulations!$", 30s)) session->Keys(*hint, "Return");
  auto w = session->WaitForWindow(" - quorlin$", 30s);
  ASSERT_TRUE(w) << run->Report() << session->Describe();
  session->MouseTo(1, 1);
  session->Keys(*w, "Down");
  session->Keys(*w, "ctrl+c");
  const std::string first = Clipboard(*session, "");
  EXPECT_EQ(first, ToolText(exe, "1-2"));
  // "harbour": the first hit on the spread shown, Enter goes to page 5.
  session->Keys(*w, "ctrl+f h a r b o u r");
  std::this_thread::sleep_for(1s);
  session->Keys(*w, "Return Escape ctrl+c");
  const std::string fifth = Clipboard(*session, first);
  EXPECT_EQ(fifth, ToolText(exe, "5-6"));
  session->Keys(*w, "BackSpace ctrl+c");
  EXPECT_EQ(Clipboard(*session, fifth), first);
  session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
}

} // namespace
