// Frames of the page turn on an 864 x 550 page surface (anix 3): the
// background copy, about 430 strips of 550 pixels and the paint to the
// screen; and every frame of the sample book's own turn, in order.
#include "animation/pageturn.h"
#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A middle frame of a typical description: the leaf stands over the spine.
const char *Description = "framecount = 2\nduration = 400\n"
                          "frame.0 = 6\n0.0 = 440,100\n0.1 = 480,130\n0.2 = 520,170\n0.3 = 540,230\n0.4 = 520,280\n"
                          "0.5 = 470,301\n"
                          "frame.1 = 2\n1.0 = 440,100\n1.1 = 100,100\n";

struct TSetup {
  TXif Surface;
  TSetup() {
    qplat::headless::Enable(1280, 1024);
    LoadTurnDescription(Description);
    Surface.Reallocate(864, 550, false);
    for (int y = 0; y < 550; ++y)
      for (int x = 0; x < 864; ++x) Surface.PutPixel(x, y, 0x00102030u * ((x ^ y) & 7));
    PrepareTurn(Surface, 100, 50, 3, 0, 0);
    CaptureOldPages(false);
    CaptureNewPages(false);
  }
  ~TSetup() { FinishTurn(); }
};

void BM_TurnFrame(benchmark::State &state) {
  TSetup setup;
  const int32_t frame = static_cast<int32_t>(state.range(0));
  for (auto _ : state) DrawTurnFrame(frame, false);
  state.SetLabel(frame == 0 ? "curled leaf" : "flat leaf, 429 strips");
  // One full-frame copy and frames measured in the same run, for the ratio.
  TXif copy(setup.Surface.Width, setup.Surface.Height, false);
  auto time = [](int n, auto &&f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
  };
  double copyUs = time(200, [&] {
    setup.Surface.CopyTo(copy, 0, 0);
    benchmark::DoNotOptimize(copy.Bits);
  });
  double frameUs = time(50, [&] { DrawTurnFrame(frame, false); });
  state.counters["copy_us"] = copyUs;
  state.counters["frame_over_copy"] = frameUs / copyUs;
}
BENCHMARK(BM_TurnFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first curled frame after the new pages are captured: it also lays the
// leaf's faces out column by column.
void BM_TurnFirstCurledFrame(benchmark::State &state) {
  TSetup setup;
  for (auto _ : state) {
    CaptureNewPages(false);
    DrawTurnFrame(0, false);
  }
}
BENCHMARK(BM_TurnFirstCurledFrame)->Unit(benchmark::kMicrosecond);

// The leaf alone, without the copy and the paint.
void BM_TurnLeaf(benchmark::State &state) {
  TSetup setup;
  for (auto _ : state) DrawLeaf(1, false);
}
BENCHMARK(BM_TurnLeaf)->Unit(benchmark::kMicrosecond);

// Every frame of the sample book's turn in the order a turn plays them, each
// against a full-frame copy measured in the same run: the mean and the worst
// frame. A turn redraws only what changed since the frame before, so frames
// are timed in sequence, a whole turn per round.
void BM_SampleBookTurn(benchmark::State &state) {
  qplat::headless::Enable(1280, 1024);
  TBook book;
  SetBookPathOverride(QUORLIN_SAMPLE_BOOK);
  LoadBook(book);
  ClearBookSourceOverride();
  LoadTurnDescriptionFrom(book.Entries);
  const int32_t frames = static_cast<int32_t>(TurnFrames.size());
  if (frames == 0) {
    state.SkipWithError("the sample book has no turn");
    return;
  }
  const int32_t anix = std::stoi("0" + ValueOf(book.Entries, "anix"));
  TXif surface;
  surface.Reallocate(book.Header.ViewWidth, book.Header.ViewHeight, false);
  for (int y = 0; y < surface.Height; ++y)
    for (int x = 0; x < surface.Width; ++x) surface.PutPixel(x, y, 0x00102030u * ((x ^ y) & 7));
  TXif copy(surface.Width, surface.Height, false);
  using clock = std::chrono::steady_clock;
  auto copyOnce = [&] {
    surface.CopyTo(copy, 0, 0);
    benchmark::DoNotOptimize(copy.Bits);
  };
  std::vector<double> best(static_cast<size_t>(frames), 1e30);
  double bestCopy = 1e30;
  for (auto _ : state) {
    PrepareTurn(surface, 100, 50, anix, 0, 0);
    CaptureOldPages(false);
    CaptureNewPages(false);
    for (int32_t f = 0; f < frames; ++f) {
      auto start = clock::now();
      DrawTurnFrame(f, false);
      double us = std::chrono::duration<double, std::micro>(clock::now() - start).count();
      best[static_cast<size_t>(f)] = std::min(best[static_cast<size_t>(f)], us);
    }
    FinishTurn();
    for (int i = 0; i < 8; ++i) {
      auto start = clock::now();
      copyOnce();
      bestCopy = std::min(bestCopy, std::chrono::duration<double, std::micro>(clock::now() - start).count());
    }
  }
  if (std::getenv("QUORLIN_BENCH_FRAMES"))
    for (int32_t f = 0; f < frames; ++f) std::fprintf(stderr, "frame %2d: %.2f copies\n", f, best[size_t(f)] / bestCopy);
  double sum = 0, worst = 0;
  for (double us : best) {
    sum += us;
    worst = std::max(worst, us);
  }
  state.counters["frames"] = frames;
  state.counters["copy_us"] = bestCopy;
  state.counters["mean_over_copy"] = sum / frames / bestCopy;
  state.counters["worst_over_copy"] = worst / bestCopy;
}
BENCHMARK(BM_SampleBookTurn)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
