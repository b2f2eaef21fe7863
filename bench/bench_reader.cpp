// The reader window answering a page turn on the headless display, with the
// sample book (book.bin beside bin/, as the build makes it):
//   BM_KeyDownSpreadChange  a Down or Up key from the queue to the painted
//                           window, spread to spread, turn animation off:
//                           the pages left are dropped and the new ones
//                           decoded, drawn and painted (ShowCurrentPage and
//                           everything around it);
//   BM_ShowCurrentPageWarm  ShowCurrentPage again with the pages decoded;
//   BM_TurnFrame            one frame of the page turn (background copy,
//                           leaf strips, paint to the screen);
//   BM_FullFrameCopy        one copy of the whole window image, the
//                           reference for the others in the same run.
// One display frame is 16.7 ms.
#include "animation/pageturn.h"
#include "app/ReaderClass.h"
#include "app/regstuff.h"
#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "bookdata/uiimages.h"
#include "platform/headless/headless.h"
#include "render/bookstyle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace hl = qplat::headless;

std::string SampleBookPath() {
  if (const char *p = std::getenv("QUORLIN_BENCH_BOOK"); p && *p) return p;
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return "book.bin";
  self.resize(static_cast<size_t>(n));
  const size_t bin = self.rfind("/bin/");
  return (bin == std::string::npos ? std::string(".") : self.substr(0, bin)) + "/book.bin";
}

struct TReader {
  TReader() {
    hl::Enable(1280, 1024);
    char name[] = "/tmp/quorlin-bench-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
    Dir = name;
    setenv("QUORLIN_REGISTRY", (Dir + "/registry").c_str(), 1);
    WriteSetting("Setup", "FirstLaunch", "True");
    CreateInterfaceFont();
    LoadUiImages();
    ResetStyles();
    std::ifstream in(SampleBookPath(), std::ios::binary);
    if (!in) throw std::runtime_error("no sample book at " + SampleBookPath() + " (set QUORLIN_BENCH_BOOK)");
    auto book = std::make_unique<TBook>();
    LoadBookFrom(*book, std::make_unique<TMemFile>(std::string(std::istreambuf_iterator<char>(in), {})));
    SetValue(book->Entries, "pageturn_animation", {"no"});
    book->GoTo(3);
    Window = TWinPtr<TQuorlin>(new TQuorlin(std::move(book)));
    Window->Show();
    Pump();
  }
  ~TReader() {
    Window.reset();
    std::remove((Dir + "/registry").c_str());
    rmdir(Dir.c_str());
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  std::string Dir;
  TWinPtr<TQuorlin> Window;
};

TReader &Reader() {
  static TReader reader;
  return reader;
}

void BM_KeyDownSpreadChange(benchmark::State &state) {
  TReader &r = Reader();
  TQuorlin &q = *r.Window.get();
  q.Book->GoTo(3);
  bool forward = true;
  for (auto _ : state) {
    hl::PostKey(forward ? VK_DOWN : VK_UP, true);
    hl::PostKey(forward ? VK_DOWN : VK_UP, false);
    TReader::Pump();
    forward = !forward;
  }
  if (q.Book->Current != 3 && q.Book->Current != 5) state.SkipWithError("the keys did not turn the spread");
}
BENCHMARK(BM_KeyDownSpreadChange)->Unit(benchmark::kMillisecond);

void BM_ShowCurrentPageWarm(benchmark::State &state) {
  TQuorlin &q = *Reader().Window.get();
  q.Book->GoTo(5);
  for (auto _ : state) q.ShowCurrentPage();
}
BENCHMARK(BM_ShowCurrentPageWarm)->Unit(benchmark::kMillisecond);

void BM_TurnFrame(benchmark::State &state) {
  TQuorlin &q = *Reader().Window.get();
  q.Book->GoTo(5);
  const TBook &book = *q.Book;
  LoadTurnDescriptionFrom(book.Entries);
  if (TurnFrames.empty()) {
    state.SkipWithError("the book has no page-turn description");
    return;
  }
  PrepareTurn(q.Surface()->View, q.Left(), q.Top(), TextToInt(ValueOf(book.Entries, "anix")),
              TextToInt(ValueOf(book.Entries, "anitop")), TextToInt(ValueOf(book.Entries, "anibottom")));
  CaptureOldPages(false);
  CaptureNewPages(false);
  const int32_t frames = static_cast<int32_t>(TurnFrames.size());
  int32_t f = 0;
  for (auto _ : state) {
    DrawTurnFrame(f, false);
    f = (f + 1) % frames;
  }
  FinishTurn();
  state.counters["frames_per_turn"] = frames;
  state.counters["turn_duration_ms"] = TurnDuration;
}
BENCHMARK(BM_TurnFrame)->Unit(benchmark::kMillisecond);

void BM_FullFrameCopy(benchmark::State &state) {
  TQuorlin &q = *Reader().Window.get();
  for (auto _ : state) {
    q.RestoreFrame();
    benchmark::DoNotOptimize(q.Frame->Bits);
  }
  state.counters["pixels"] = double(q.Frame->Width) * q.Frame->Height;
}
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMicrosecond);

} // namespace
