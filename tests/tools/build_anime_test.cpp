// The generated page-turn description: the shape the reader's turn expects.
#include "authoring/typesetting/build_anime.h"

#include "bookdata/myclasses.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildAnime, FramesOfACurlingLeaf) {
  auto frames = CurlFrames();
  ASSERT_EQ(frames.size(), 32u);
  int deepest = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto &f = frames[i];
    ASSERT_GE(f.size(), 2u) << "frame " << i;
    ASSERT_LE(f.size(), 12u) << "frame " << i;
    EXPECT_EQ(f[0].X, 440) << "frame " << i;
    EXPECT_EQ(f[0].Y, 100) << "frame " << i;
    for (auto &p : f) {
      EXPECT_GE(p.X, 100);
      EXPECT_LE(p.X, 780);
      EXPECT_GE(p.Y, 100); // the lifted leaf is drawn lower, never above the page
      EXPECT_LE(p.Y, 320);
      deepest = std::max(deepest, p.Y);
    }
  }
  // Frame 0 lies almost flat over the right page.
  EXPECT_GE(frames[0].back().X, 760);
  for (auto &p : frames[0]) EXPECT_LE(p.Y, 110);
  // The last lies flat over the left page.
  ASSERT_EQ(frames[31].size(), 2u);
  EXPECT_EQ(frames[31][1].X, 100);
  EXPECT_EQ(frames[31][1].Y, 100);
  // In the middle the leaf bows down while its edge crosses the spine.
  EXPECT_GE(deepest, 200);
  const auto &mid = frames[15];
  int minX = 1000, maxX = 0;
  for (auto &p : mid) minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
  EXPECT_LT(maxX - minX, 200);
}

TEST(BuildAnime, DescriptionReadsBackThroughTheSettingsParser) {
  auto frames = CurlFrames();
  ttable t;
  ParseSettings(AnimeText(frames), t);
  EXPECT_EQ(ValueOf(t, "framecount"), "32");
  EXPECT_EQ(ValueOf(t, "duration"), "400");
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(TextToInt(ValueOf(t, "frame." + std::to_string(i))), static_cast<int32_t>(frames[i].size()));
    for (size_t j = 0; j < frames[i].size(); ++j) {
      std::string v = ValueOf(t, std::to_string(i) + "." + std::to_string(j));
      std::string x = SplitAt(v, ",");
      EXPECT_EQ(TextToInt(x), frames[i][j].X);
      EXPECT_EQ(TextToInt(v), frames[i][j].Y);
    }
  }
}

} // namespace
