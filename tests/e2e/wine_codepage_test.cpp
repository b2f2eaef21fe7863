// A Russian book (code page 1251) in the Windows reader under Wine with the
// default, English settings: the reader creates the book's fonts with the
// Cyrillic character set the book records, so the screen shows what the
// native tool renders for the same views: Cyrillic letters, lines measured
// as the tool laid them out.
#include "wine_harness.h"

using namespace wine;

namespace {

const char *kRussianText =
    "\xD0\x92 \xD1\x82\xD0\xB5\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5 \xD0\xB4\xD0\xBE\xD0\xBB\xD0\xB3\xD0\xB8\xD1\x85 "
    "\xD0\xBB\xD0\xB5\xD1\x82 \xD0\xBE\xD0\xBD \xD0\xB6\xD0\xB8\xD0\xBB \xD0\xB2 \xD0\xBD\xD0\xB5\xD0\xB1\xD0\xBE\xD0\xBB"
    "\xD1\x8C\xD1\x88\xD0\xBE\xD0\xBC \xD0\xB4\xD0\xBE\xD0\xBC\xD0\xB5 \xD0\xBD\xD0\xB0 \xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5"
    "\xD0\xB3\xD1\x83 \xD1\x80\xD0\xB5\xD0\xBA\xD0\xB8, \xD1\x87\xD0\xB8\xD1\x82\xD0\xB0\xD0\xBB \xD0\xBA\xD0\xBD\xD0\xB8"
    "\xD0\xB3\xD0\xB8 \xD0\xB8 \xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBB \xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0 "
    "\xD0\xB4\xD1\x80\xD1\x83\xD0\xB7\xD1\x8C\xD1\x8F\xD0\xBC. ";

class CyrillicBookUnderWine : public ::testing::Test {
protected:
  void SetUp() override {
    Reader = WinBin() + "/quorlin.exe";
    if (!fs::exists(Reader)) GTEST_SKIP() << "no " << Reader;
    Session = TSession::Get();
    if (!Session) GTEST_SKIP() << "wine, Xvfb, xdotool or ImageMagick is not available";
    Artifacts = Session->ArtifactDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Waits until the window shows the picture, as rendered; the share of
  // differing 4 x 4 blocks (border left out) stays well under 1% for the
  // same view, while Latin-1 letters in place of Cyrillic ones move most.
  ::testing::AssertionResult Shows(const std::string &window, const TImage &expected, const std::string &name) {
    auto end = std::chrono::steady_clock::now() + 15s;
    double share = 1.0;
    do {
      auto g = Session->Geometry(window);
      auto shot = Session->Screenshot();
      if (g && shot && g->Width == expected.Width && g->Height == expected.Height) {
        TImage seen = shot->Crop(g->X + 1, g->Y + 1, g->Width - 2, g->Height - 2);
        share = BlockDifferentShare(seen, expected.Crop(1, 1, g->Width - 2, g->Height - 2), 4, 48);
        if (share < 0.01) return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(250ms);
    } while (std::chrono::steady_clock::now() < end);
    std::string keep = Artifacts + "/seen-" + name + ".png";
    Session->Screenshot(keep);
    return ::testing::AssertionFailure() << name << ": " << share * 100 << "% of blocks differ (screen kept as " << keep
                                         << ")";
  }

  std::string Reader, Artifacts;
  TSession *Session = nullptr;
};

TEST_F(CyrillicBookUnderWine, ShowsCyrillicOnAnEnglishSystem) {
  testsupport::TempDir dir;
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  std::string src = dir.File("src");
  fs::create_directories(src);
  std::string text;
  for (int i = 0; i < 8; i++) text += kRussianText;
  {
    // An edition of its own each run: the reader opens it at the cover, not
    // where an earlier run in this prefix left it.
    std::ofstream(src + "/book.txt") << "title = \xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\ncodepage = 1251\n"
                                        "language = ru\nhyphenation = yes\npageturn_animation = no\nedition = "
                                     << fs::path(dir.Path()).filename().string() << "\n";
    std::ofstream(src + "/t.md") << "# \xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0\n\n" << text << "\n\n" << text << "\n";
  }
  std::string book = dir.File("book.bin"), exe = dir.File("russian.exe"), out;
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " build " + Quote(src) + " -o " + Quote(book) + " -q", &out), 0) << out;
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " pack " + Quote(book) + " -o " + Quote(exe) + " --reader " +
                                        Quote(Reader),
                                    &out),
            0)
      << out;
  std::string views = dir.File("views");
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " render " + Quote(book) + " --all " + Quote(views), &out), 0) << out;
  auto cover = ReadPicture(views + "/page-0000.png");
  auto spread = ReadPicture(views + "/page-0001.png");
  ASSERT_TRUE(cover && spread);

  // An English system: Wine's ANSI code page is 1252 there.
  const auto env = Session->Env;
  Session->Env.push_back("LC_ALL=en_US.UTF-8");
  Session->Env.push_back("LANG=en_US.UTF-8");
  auto run = Session->Start(exe, {}, dir.Path());
  Session->Env = env;
  std::optional<std::string> w;
  auto end = std::chrono::steady_clock::now() + 40s;
  bool hintClosed = false;
  while (!w && std::chrono::steady_clock::now() < end) {
    // The first start of any book in this prefix shows the one-time hint;
    // one Return closes it (a second would turn the book's page).
    // Its caption is the book's Russian "Congratulations!", cp1251 bytes that
    // the title bar reads in the system's code page; only the "!" is sure to
    // match as xdotool reads the title.
    auto hints = Session->Windows("^[^ ]+!$");
    if (!hints.empty() && !hintClosed) {
      Session->Keys(hints.front(), "Return");
      hintClosed = true;
    }
    auto found = Session->Windows(" - quorlin$");
    if (!found.empty()) w = found.front();
    else std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(w) << run->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  EXPECT_TRUE(Shows(*w, *cover, "cover"));
  Session->Keys(*w, "Down");
  EXPECT_TRUE(Shows(*w, *spread, "spread"));
  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
}

} // namespace
