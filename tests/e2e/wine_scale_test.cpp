// The Windows reader under Wine on a desktop at 200 % (LogPixels 192 in the
// prefix): the program says in its manifest that it draws at the monitor's
// scale, so its windows are twice the layout's size with sharp text, and each
// view on screen is the native tool's 2 x render of it.
#include "bookdata/peresource.h"
#include "wine_harness.h"

#include <regex>

using namespace wine;

namespace {

class ReaderUnderWineAt200 : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "wine, Xvfb, xdotool or ImageMagick is not available";
    Sample = WinBin() + "/SampleBook.exe";
    if (!fs::exists(Sample)) GTEST_SKIP() << "no " << Sample;
    const std::string tool = Quote(testsupport::BinDir() + "/quorlin-book");
    ASSERT_EQ(testsupport::RunCommand(tool + " extract " + Quote(Sample) + " -o " + Quote(Dir.File("book.bin"))), 0);
    for (int page : {0, 1}) {
      const std::string file = Dir.File("view-" + std::to_string(page) + ".png");
      ASSERT_EQ(testsupport::RunCommand(tool + " render " + Quote(Dir.File("book.bin")) + " --page " +
                                        std::to_string(page) + " --scale 2 -o " + Quote(file)),
                0);
      Views[page] = ReadPicture(file);
      ASSERT_TRUE(Views[page]) << file;
    }
    // A session of its own: the desktop's scale is the prefix's, and 2 x
    // spreads need a larger screen.
    Session = std::make_unique<TSession>(2400, 1500);
    if (!Session->Ready) GTEST_SKIP() << "no Wine prefix could be made";
    ASSERT_EQ(Session->Shell("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 192 /f"), 0);
    Session->FlushRegistry();
    Artifacts = Session->ArtifactDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // The share of 4 x 4 blocks of the window (its border left out) that
  // differ from the 2 x render of the view.
  double Differs(const std::string &window, int page, const std::string &keep) {
    auto g = Session->Geometry(window);
    auto shot = Session->Screenshot(keep);
    const std::optional<TImage> &view = Views[page];
    if (!g || !shot || g->Width != view->Width || g->Height != view->Height) return 1.0;
    return BlockDifferentShare(shot->Crop(g->X + 2, g->Y + 2, g->Width - 4, g->Height - 4),
                               view->Crop(2, 2, g->Width - 4, g->Height - 4), 4, 48);
  }
  ::testing::AssertionResult Shows(const std::string &window, int page) {
    double share = 1.0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
      share = Differs(window, page, "");
      if (share < 0.01) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(250ms);
    } while (std::chrono::steady_clock::now() < end);
    const std::string keep = Artifacts + "/expected-2x-view-" + std::to_string(page) + ".png";
    share = Differs(window, page, keep);
    auto g = Session->Geometry(window);
    return ::testing::AssertionFailure() << "view " << page << " at 2 x: " << share * 100
                                         << "% of blocks differ; window " << (g ? g->Width : 0) << " x "
                                         << (g ? g->Height : 0) << ", screen kept as " << keep;
  }

  testsupport::TempDir Dir;
  std::string Sample, Artifacts;
  std::map<int, std::optional<TImage>> Views;
  std::unique_ptr<TSession> Session;
};

} // namespace

// Wine 8 tells every program the prefix's dpi, aware or not; Windows blows an
// unaware one up blurred. What Windows reads is the program's manifest.
TEST(ReaderManifest, DeclaresPerMonitorAwarenessWithTheOlderFormsAsFallback) {
  const std::string reader = WinBin() + "/quorlin.exe";
  if (!fs::exists(reader)) GTEST_SKIP() << "no " << reader;
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(reader);
  const std::vector<TPeResource> resources = ReadResources(ParsePe(std::string(bytes.begin(), bytes.end())));
  const TPeResource *manifest = FindPeResource(resources, TResId::FromId(24), TResId::FromId(1));
  ASSERT_NE(manifest, nullptr) << "no RT_MANIFEST 1";
  const std::regex aware(">\\s*PerMonitorV2\\s*,\\s*PerMonitor\\s*</dpiAwareness>");
  EXPECT_TRUE(std::regex_search(manifest->Data, aware)) << manifest->Data;
  EXPECT_NE(manifest->Data.find(">true/pm</dpiAware>"), std::string::npos) << manifest->Data;
  EXPECT_NE(manifest->Data.find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"), std::string::npos);
}

TEST_F(ReaderUnderWineAt200, WindowsAreTwiceTheSizeAndShowTheTwoTimesViews) {
  testsupport::TempDir cwd;
  auto run = Session->Start(Sample, {}, cwd.Path());
  auto hint = Session->WaitForWindow("^Congratulations!$", 60s);
  ASSERT_TRUE(hint) << run->Report() << Session->Describe();
  auto box = Session->Geometry(*hint);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Width, 780) << "the message picture is 390 x 158";
  EXPECT_EQ(box->Height, 316);
  Session->Screenshot(Artifacts + "/hint-2x.png");
  Session->Keys(*hint, "Return");

  const std::string readerName = " - quorlin$";
  auto w = Session->WaitForWindow(readerName, 30s);
  ASSERT_TRUE(w) << run->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  EXPECT_TRUE(Shows(*w, 0)) << "the cover, 864 x 1100";
  Session->Keys(*w, "Down");
  EXPECT_TRUE(Shows(*w, 1)) << "the first spread, 1728 x 1100";
  Session->Screenshot(Artifacts + "/spread-2x.png");
  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
}
