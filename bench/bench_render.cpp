// Rendering a spread full of justified text with pictures: cold (pages
// decoded from their records and measured), warm (drawn again), and one
// full-surface copy for scale. Report warm / copy.
#include "../tests/support/text_spread.h"

#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "render/drawing.h"
#include "render/pageimage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

struct TFixture {
  TFixture() {
    LoadBookFrom(Book, std::make_unique<TMemFile>(WriteBook(textspread::Book().Content)));
    Book.GoTo(1);
    Image = std::make_unique<TPageImage>(Book, ViewWidthFor(Book, 1));
    Image->Render();
  }
  TBook Book;
  std::unique_ptr<TPageImage> Image;
};

TFixture &Fixture() {
  static TFixture fixture;
  return fixture;
}

void Unload(TBook &book) {
  for (int32_t i : {book.Current, book.Current + 1}) book.Pages[static_cast<size_t>(i)]->UnloadPage();
}

void BM_SpreadCold(benchmark::State &state) {
  TFixture &f = Fixture();
  for (auto _ : state) {
    Unload(f.Book);
    f.Image->Render();
  }
}
BENCHMARK(BM_SpreadCold)->Unit(benchmark::kMicrosecond);

void BM_SpreadWarm(benchmark::State &state) {
  TFixture &f = Fixture();
  f.Image->Render();
  uint64_t calls = TextCallCount();
  for (auto _ : state) f.Image->Render();
  state.counters["text_calls"] =
      benchmark::Counter(double(TextCallCount() - calls), benchmark::Counter::kAvgIterations);
  // One full-surface copy measured in the same run, for the ratio: rounds of
  // copies and renders taken in turn, the fastest round of each, in the
  // thread's processor time, so load on the machine weighs on neither alone.
  TXif frame(f.Image->Surface->SurfaceWidth(), f.Image->Surface->SurfaceHeight(), false);
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  };
  auto average = [&now](double start, int count) { return (now() - start) / count; };
  double copy = 1e300, warm = 1e300;
  for (int round = 0; round < 8; round++) {
    const int copies = 40, renders = 10;
    double start = now();
    for (int i = 0; i < copies; i++) {
      f.Image->Surface->View.CopyTo(frame, 0, 0);
      benchmark::DoNotOptimize(frame.Bits);
    }
    copy = std::min(copy, average(start, copies));
    start = now();
    for (int i = 0; i < renders; i++) f.Image->Render();
    warm = std::min(warm, average(start, renders));
  }
  state.counters["copy_us"] = copy;
  state.counters["warm_us"] = warm;
  state.counters["warm_over_copy"] = warm / copy;
}
BENCHMARK(BM_SpreadWarm)->Unit(benchmark::kMicrosecond);

void BM_FullSurfaceCopy(benchmark::State &state) {
  TFixture &f = Fixture();
  TXif frame(f.Image->Surface->SurfaceWidth(), f.Image->Surface->SurfaceHeight(), false);
  for (auto _ : state) {
    f.Image->Surface->View.CopyTo(frame, 0, 0);
    benchmark::DoNotOptimize(frame.Bits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * frame.Width * frame.Height * 4);
}
BENCHMARK(BM_FullSurfaceCopy)->Unit(benchmark::kMicrosecond);

} // namespace
