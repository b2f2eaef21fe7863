// HWL decoding speed on 1024 x 768 pictures, against a plain copy of the
// same output block.
#include "animation/hwl.h"
#include "authoring/output/hwlencode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace {

constexpr int W = 1024, H = 768;

// The fixed seed gives the same noise each run, which keeps stream sizes and timings comparable.
std::vector<uint32_t> Photo() {
  std::mt19937 random(1);
  std::vector<uint32_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int r = 128 + int(100 * std::sin(x * 0.013) * std::cos(y * 0.021));
      int g = 128 + int(90 * std::sin((x + y) * 0.008));
      int b = ((x / 64 + y / 48) % 2) ? 200 : 60;
      // One offset from -3 to 3 is shared by the pixel's three channels. With it they stay within
      // 25 to 231, so the clamp is only a guard.
      int n = int(random() % 7) - 3;
      auto c = [&](int v) { return uint32_t(std::clamp(v + n, 0, 255)); };
      p[size_t(y) * W + x] = (c(r) << 16) | (c(g) << 8) | c(b);
    }
  return p;
}

// Encoding is slow next to decoding: each stream is made once.
const std::string &Stream(bool colour, int levels) {
  // References to map elements survive later insertions, so a returned stream stays valid while
  // others are added.
  static std::map<std::pair<bool, int>, std::string> cache;
  auto key = std::make_pair(colour, levels);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  static const std::vector<uint32_t> photo = Photo();
  std::string data;
  if (colour) {
    data = EncodeHwl(photo.data(), W, H, levels, HwlDefaultQuality);
  } else {
    std::vector<uint8_t> grey(photo.size());
    // Grey is the green channel alone, not a weighted mix; the element type of the pointer then
    // selects the grey encoder.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((photo[i] >> 8) & 0xFF);
    data = EncodeHwl(grey.data(), W, H, levels, HwlDefaultQuality);
  }
  return cache.emplace(key, std::move(data)).first->second;
}

void BM_DecodeHwl(benchmark::State &state) {
  bool colour = state.range(0) != 0;
  int levels = static_cast<int>(state.range(1));
  // Fetched before the loop, so making the picture and encoding it are not timed.
  const std::string &data = Stream(colour, levels);
  // Four bytes a pixel for colour, 3145728 in all, and one for grey, 786432.
  std::vector<uint8_t> out(size_t(W) * H * (colour ? 4 : 1));
  THwlHeader header;
  for (auto _ : state) {
    DecodeHwl(out, header, data, false);
    benchmark::DoNotOptimize(out.data());
  }
  // The library multiplies this by the iterations and divides by the time: 0.786 Mpx decoded in 10
  // ms shows as about 78.6.
  state.counters["Mpx/s"] = benchmark::Counter(double(W) * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(colour ? "colour" : "grey") + " L=" + std::to_string(levels) + ", " +
                 std::to_string(data.size()) + " bytes");
}
// The first argument picks colour or grey, the second the number of levels.
BENCHMARK(BM_DecodeHwl)->Args({1, 3})->Args({1, 5})->Args({0, 3})->Args({0, 5})->Unit(benchmark::kMillisecond);

// The floor: copying the decoder's output block once.
void BM_CopyOutput(benchmark::State &state) {
  bool colour = state.range(0) != 0;
  std::vector<uint8_t> from(size_t(W) * H * (colour ? 4 : 1), 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler assume the copied bytes are read, so it cannot drop the repeated copies.
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(W) * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(colour ? "colour block" : "grey block");
}
BENCHMARK(BM_CopyOutput)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
