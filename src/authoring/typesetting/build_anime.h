// The page-turn description ("anime"): key frames of the top edge of a
// turning leaf, from a model of a leaf that curls as it turns.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TAnimePoint {
  int X, Y;
};

// The frames: 32 by default, each a line of points from the top of the spine
// (440, 100) outward, in the reference frame whose left page spans x 100-440
// and right page x 440-780 with the top edge at y 100.
std::vector<std::vector<TAnimePoint>> CurlFrames(int frameCount = 32);

// The description text in the name = value form the reader parses.
std::string AnimeText(const std::vector<std::vector<TAnimePoint>> &frames, int duration = 400);
