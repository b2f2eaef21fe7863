#include "authoring/typesetting/build_anime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double SpineX = 440, TopY = 100, Leaf = 340;
// How far down the screen a point lifted off the page is drawn: the reader
// looks at the book from in front and above.
constexpr double Lift = 0.6;

double Smooth(double t) { return t * t * (3 - 2 * t); }

} // namespace

std::vector<std::vector<TAnimePoint>> CurlFrames(int frameCount) {
  std::vector<std::vector<TAnimePoint>> frames;
  for (int i = 0; i < frameCount; ++i) {
    std::vector<TAnimePoint> pts;
    if (i == frameCount - 1) {
      // Landed: flat over the left page.
      pts = {{440, 100}, {100, 100}};
      frames.push_back(pts);
      continue;
    }
    // Progress; frame 0 has just started to lift.
    double t = (i + 0.3) / (frameCount - 1 + 0.3);
    // The outer edge leads the spine while the leaf rises and trails it as
    // the leaf falls, so the leaf bends most in the middle of the turn.
    double spine = Pi * Smooth(std::pow(t, 1.35));
    double tip = Pi * Smooth(std::pow(t, 0.75));
    double bend = std::fabs(tip - spine);
    int n = std::clamp(static_cast<int>(std::lround(3 + bend * 9 + std::sin(Pi * t) * 3)), 3, 12);
    if (i == 0) n = 4;
    // Integrate the leaf's direction along its length.
    const int steps = 200;
    double x = 0, z = 0;
    std::vector<std::pair<double, double>> curve = {{0, 0}};
    for (int k = 1; k <= steps; ++k) {
      double s = (k - 0.5) / steps;
      double angle = spine + (tip - spine) * s * s * (3 - 2 * s);
      x += std::cos(angle) * Leaf / steps;
      z += std::sin(angle) * Leaf / steps;
      curve.push_back({x, z});
    }
    for (int p = 0; p < n; ++p) {
      // Points closer together toward the outer edge, where the curl is.
      double u = static_cast<double>(p) / (n - 1);
      u = 1 - (1 - u) * (1 - u) * 0.35 - (1 - u) * 0.65;
      size_t k = static_cast<size_t>(std::lround(u * steps));
      int px = static_cast<int>(std::lround(SpineX + curve[k].first));
      int py = static_cast<int>(std::lround(TopY + Lift * curve[k].second));
      px = std::clamp(px, 100, 780);
      if (p == 0) px = 440, py = 100;
      if (!pts.empty() && pts.back().X == px && pts.back().Y == py) continue;
      pts.push_back({px, py});
    }
    if (pts.size() < 2) pts.push_back({static_cast<int>(SpineX + Leaf), 100});
    frames.push_back(pts);
  }
  return frames;
}

std::string AnimeText(const std::vector<std::vector<TAnimePoint>> &frames, int duration) {
  std::string out;
  out += "framecount = " + std::to_string(frames.size()) + "\r\n";
  out += "duration = " + std::to_string(duration) + "\r\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    out += "frame." + std::to_string(i) + " = " + std::to_string(frames[i].size()) + "\r\n";
    for (size_t j = 0; j < frames[i].size(); ++j)
      out += std::to_string(i) + "." + std::to_string(j) + " = " + std::to_string(frames[i][j].X) + "," +
             std::to_string(frames[i][j].Y) + "\r\n";
  }
  return out;
}
