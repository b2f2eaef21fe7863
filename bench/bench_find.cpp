// Searching a whole book for a word it lacks, against unpacking all its page
// records with libbz2 (the least any search must do), on one core: the King
// James Bible of Debian's bible-kjv package, built into a book of about 3000
// pages the first time. Also the longest slice the reader's find field
// would run between two messages.
#include "base/errors.h"
#include "bookdata/booktext.h"
#include "bookdata/container.h"
#include "bookdata/loading.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The KJV as Markdown: a heading for each book, a paragraph for each verse.
std::string KjvMarkdown() {
  // The shell starts even when the command is missing and its error text is discarded, so that
  // failure arrives here as empty text, not as a null pipe; KjvBook catches it by size.
  FILE *p = popen("bible -f 'gen1:1-rev22:21' 2>/dev/null", "r");
  if (!p) return "";
  std::string text, md, book;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string ref = line.substr(0, space);
    // The book's name is what stands before the first digit: "Gen1:1" stops at index 3 and gives
    // "Gen". A heading is written when that name differs from the previous line's.
    size_t digit = 0;
    while (digit < ref.size() && !(ref[digit] >= '0' && ref[digit] <= '9')) digit++;
    const std::string name = ref.substr(0, digit);
    if (name != book) {
      book = name;
      md += "\n# " + name + "\n\n";
    }
    md += ref + " " + line.substr(space + 1) + "\n\n";
  }
  return md;
}

const std::string &KjvBook() {
  // Runs once per process and keeps its result for both benchmarks. An empty path means the book
  // could not be made, and that too is kept, so a failed build is not tried again in the same run.
  static const std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    const std::string base = std::string(dir ? dir : "/tmp") + "/quorlin-bench-kjv";
    const std::string book = base + "/kjv.bin";
    // A book left by an earlier run is used as it stands; delete it to have a change in the text
    // or the settings below take effect.
    if (std::ifstream(book).good()) return book;
    std::filesystem::create_directories(base + "/src");
    const std::string md = KjvMarkdown();
    // Text this short means that the command failed or gave only part of the Bible.
    if (md.size() < 1000000) return std::string();
    // Both streams are temporaries that close at the end of their statements, so the files are
    // complete before the builder reads them.
    std::ofstream(base + "/src/kjv.md") << md;
    std::ofstream(base + "/src/book.txt") << "title = The Holy Bible\nauthor = King James Version\nlanguage = en\n"
                                             "hyphenation = en_US\ntwo_page = yes\nfirst_spread_page = 1\n"
                                             "body_size = 12\ntext = kjv.md\n";
    const std::string cmd = std::string(QUORLIN_TOOL) + " build '" + base + "/src' -o '" + book + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return book;
  }();
  return path;
}

// Reads the whole file into memory before anything is timed, so neither measurement includes the
// disk.
struct TOpened {
  TBook Book;
  explicit TOpened(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadBookFrom(Book, std::make_unique<TMemFile>(std::move(bytes)));
  }
};

// Returns the seconds taken to read each page's record at its offset, reusing one buffer. The byte
// total exists to give the optimizer a result it must keep.
double UnpackAll(TBook &book) {
  const auto start = Clock::now();
  TMemFile record;
  size_t bytes = 0;
  for (const auto &page : book.Pages) {
    ReadPageRecord(*book.Source, static_cast<int32_t>(page->Offset), record);
    bytes += record.Bytes().size();
  }
  benchmark::DoNotOptimize(bytes);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The search as the find field runs it: slices of at most 20 ms or 100 pages.
double SearchAll(TBook &book, const std::u32string &query, double &longestSlice, size_t &hits) {
  const auto start = Clock::now();
  // Built after the clock starts, so the cost of setting up the search counts as well.
  TBookSearch search(book, query, 0);
  longestSlice = 0;
  while (!search.Done()) {
    const auto slice = Clock::now();
    for (int n = 0; n < 100 && !search.Done(); n++) {
      search.Step(1);
      // The time is looked at after each step, so a slice can pass 20 ms by the length of its last
      // step.
      if (Clock::now() - slice >= std::chrono::milliseconds(20)) break;
    }
    longestSlice = std::max(longestSlice, std::chrono::duration<double>(Clock::now() - slice).count());
  }
  hits = search.HitCount();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void FindAgainstUnpacking(benchmark::State &state, const char32_t *query) {
  const std::string &path = KjvBook();
  if (path.empty()) {
    state.SkipWithError("the bible-kjv package is needed (bible -f)");
    return;
  }
  TOpened opened(path);
  double unpack = 0, find = 0, slice = 0, worst = 0;
  size_t hits = 0;
  // Each round unpacks and searches the same opened book, so both totals cover equal work.
  // SearchAll resets its longest slice, hence the separate maximum.
  for (auto _ : state) {
    unpack += UnpackAll(opened.Book);
    find += SearchAll(opened.Book, query, slice, hits);
    worst = std::max(worst, slice);
  }
  state.counters["pages"] = static_cast<double>(opened.Book.PageCount());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["unpack_s"] = unpack / static_cast<double>(state.iterations());
  state.counters["find_s"] = find / static_cast<double>(state.iterations());
  // Totals over the same rounds need no averaging: 3.6 s of finding against 3.0 s of unpacking
  // gives 1.2.
  state.counters["find_over_unpack"] = find / unpack;
  state.counters["longest_slice_ms"] = worst * 1000;
}

void BM_FindAbsentWord(benchmark::State &state) { FindAgainstUnpacking(state, U"xyzzyq"); }
void BM_FindCommonWord(benchmark::State &state) { FindAgainstUnpacking(state, U"lord"); }

} // namespace

// The reported time spans unpacking and searching together; read the counters to tell them apart.
BENCHMARK(BM_FindAbsentWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindCommonWord)->Unit(benchmark::kMillisecond)->Iterations(3);
