// ParallelFor: runs independent jobs 0..count-1 on the machine's cores and
// waits for all of them. The error of the lowest-numbered failing job is
// raised afterwards, so a run fails the same way however the jobs were spread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// At most this many workers; 0 means one per hardware thread.
inline std::atomic<size_t> ParallelJobLimit{0};

// Worker count for count jobs: the hardware threads (or the limit), at most count.
inline size_t ParallelWorkers(size_t count) {
  size_t cores = ParallelJobLimit.load();
  if (cores == 0) cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min(cores, count);
}

template <typename Job> void ParallelFor(size_t count, Job job) {
  size_t workers = ParallelWorkers(count);
  if (workers <= 1) {
    for (size_t i = 0; i < count; i++) job(i);
    return;
  }
  std::vector<std::exception_ptr> errors(count);
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        job(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  try {
    for (size_t w = 1; w < workers; w++) threads.emplace_back(run);
  } catch (...) {
    // No thread to spare: the threads started and this one finish the jobs.
  }
  run();
  for (std::thread &t : threads) t.join();
  for (std::exception_ptr &e : errors)
    if (e) std::rethrow_exception(e);
}
