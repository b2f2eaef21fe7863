// The Wine harness on winprobe, a small window that pages like the reader:
// start, keys, screenshots, the registry under "Software\Quorlin", closing
// with F4, the next start, and an error ending with a message box.
#include "wine_harness.h"

using namespace wine;

namespace {

constexpr uint32_t PageColours[] = {0xC82828, 0x28A028, 0x2828C8, 0xC8C828};

class WineProbe : public ::testing::Test {
protected:
  void SetUp() override {
    Probe = WinBin() + "/winprobe.exe";
    if (!fs::exists(Probe)) GTEST_SKIP() << "no Windows build at " << WinBin();
    Session = TSession::Get();
    if (!Session) GTEST_SKIP() << "wine, Xvfb, xdotool or ImageMagick is not available";
  }

  // The colour in the middle of the probe's window.
  uint32_t ShownColour(const std::string &window) {
    auto g = Session->Geometry(window);
    auto shot = Session->Screenshot();
    if (!g || !shot) return 0xFFFFFFFF;
    return shot->At(g->X + g->Width / 2, g->Y + g->Height / 2);
  }

  uint32_t WaitForColour(const std::string &window, uint32_t colour) {
    uint32_t seen = 0;
    for (int i = 0; i < 40 && (seen = ShownColour(window)) != colour; i++) std::this_thread::sleep_for(100ms);
    return seen;
  }

  std::string Probe;
  TSession *Session = nullptr;
};

} // namespace

TEST_F(WineProbe, PagesClosesAndOpensWhereItWas) {
  auto run = Session->Start(Probe);
  auto w = Session->WaitForWindow("^winprobe$", 20s);
  ASSERT_TRUE(w) << "the window did not appear: " << run->Report() << Session->Describe();
  EXPECT_EQ(WaitForColour(*w, PageColours[0]), PageColours[0]);
  Session->Keys(*w, "Down Down");
  EXPECT_EQ(WaitForColour(*w, PageColours[2]), PageColours[2]);
  Session->Keys(*w, "Up");
  EXPECT_EQ(WaitForColour(*w, PageColours[1]), PageColours[1]);
  Session->Keys(*w, "Return Return");
  EXPECT_EQ(WaitForColour(*w, PageColours[3]), PageColours[3]);
  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(10s), std::optional<int>(0));
  Session->FlushRegistry();
  EXPECT_EQ(Session->ReadUserValue("Software\\Quorlin\\Probe", "LastViewedPage"), std::optional<std::string>("3"));
  // Key names ignore case in the registry, and in this reading of it.
  EXPECT_EQ(Session->ReadUserValue("SOFTWARE\\quorlin\\probe", "LastViewedPage"), std::optional<std::string>("3"));
  EXPECT_FALSE(Session->ReadUserValue("Software\\Quorlin\\Probe", "Missing"));

  // The next start opens on the page it closed on.
  auto again = Session->Start(Probe);
  w = Session->WaitForWindow("^winprobe$", 20s);
  ASSERT_TRUE(w) << again->Report();
  EXPECT_EQ(WaitForColour(*w, PageColours[3]), PageColours[3]);
  Session->Keys(*w, "F4");
  EXPECT_EQ(again->Wait(10s), std::optional<int>(0));
}

TEST_F(WineProbe, ErrorEndsWithAMessageAndANonZeroCode) {
  auto run = Session->Start(Probe, {"--fail"});
  auto box = Session->WaitForWindow("^winprobe error$", 20s);
  ASSERT_TRUE(box) << "no error message appeared: " << run->Report() << Session->Describe();
  // Still waiting for the user: the message is modal.
  EXPECT_FALSE(run->Wait(500ms));
  Session->Keys(*box, "Return");
  EXPECT_EQ(run->Wait(10s), std::optional<int>(3));
  EXPECT_TRUE(Session->Windows("Program Error").empty()) << "Wine showed a crash dialog";
}
