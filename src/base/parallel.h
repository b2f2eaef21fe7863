// ParallelFor: runs independent jobs 0..count-1 on the machine's cores and
// waits for all of them. The error of the lowest-numbered failing job is
// raised afterwards, so a run fails the same way however the jobs were spread.
// The workers are made once and kept; a ParallelFor started while another is
// running (from one of its jobs, or from a second thread) runs its jobs on the
// calling thread, so nesting never waits for a busy pool.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// At most this many workers; 0 means one per hardware thread.
inline std::atomic<size_t> ParallelJobLimit{0};

// Worker count for count jobs: the hardware threads (or the limit), at most count.
inline size_t ParallelWorkers(size_t count) {
  // Asked once: glibc reads /sys/devices/system/cpu/online on every call, and
  // a page drawn or a picture decoded asks many times.
  static const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
  size_t cores = ParallelJobLimit.load();
  if (cores == 0) cores = hardware;
  return std::min(cores, count);
}

namespace parallel_detail {

class TPool {
public:
  static TPool &Get() {
    // Never destroyed: the workers wait on it until the process ends.
    static TPool *pool = new TPool;
    return *pool;
  }

  // Runs job(i) for i < count on up to workers threads, this one included.
  // False when the pool is busy (the caller then runs the jobs itself).
  bool Run(size_t count, size_t workers, const std::function<void(size_t)> &job) {
    if (Busy.exchange(true)) return false;
    Grow(workers - 1);
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Job = &job;
      Count = count;
      Next = 0;
      Wanted = std::min(workers - 1, Threads);
      Active = Wanted;
      Generation++;
    }
    Wake.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(Mutex);
    Done.wait(lock, [&] { return Active == 0; });
    Job = nullptr;
    Busy = false;
    return true;
  }

private:
  void Grow(size_t threads) {
    while (Threads < threads) {
      try {
        std::thread([this, index = Threads] { Loop(index); }).detach();
      } catch (...) {
        return; // no thread to spare: fewer workers
      }
      Threads++;
    }
  }

  void Work() {
    for (size_t i; (i = Next.fetch_add(1)) < Count;) (*Job)(i);
  }

  void Loop(size_t index) {
    size_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Wake.wait(lock, [&] { return Generation != seen && index < Wanted; });
        seen = Generation;
      }
      Work();
      std::lock_guard<std::mutex> lock(Mutex);
      if (--Active == 0) Done.notify_all();
    }
  }

  std::atomic<bool> Busy{false};
  std::mutex Mutex;
  std::condition_variable Wake, Done;
  const std::function<void(size_t)> *Job = nullptr;
  size_t Count = 0;
  std::atomic<size_t> Next{0};
  size_t Threads = 0, Wanted = 0, Active = 0, Generation = 0;
};

} // namespace parallel_detail

template <typename Job> void ParallelFor(size_t count, Job job) {
  size_t workers = ParallelWorkers(count);
  if (workers <= 1) {
    for (size_t i = 0; i < count; i++) job(i);
    return;
  }
  std::vector<std::exception_ptr> errors(count);
  std::function<void(size_t)> guarded = [&](size_t i) {
    try {
      job(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  if (!parallel_detail::TPool::Get().Run(count, workers, guarded))
    for (size_t i = 0; i < count; i++) guarded(i);
  for (std::exception_ptr &e : errors)
    if (e) std::rethrow_exception(e);
}

// Splits rows 0..rows-1 into blocks of at least minRows and runs
// job(first, end) for each block on the cores.
template <typename Job> void ParallelRows(size_t rows, size_t minRows, Job job) {
  size_t blocks = std::max<size_t>(1, std::min(ParallelWorkers(rows) * 2, rows / std::max<size_t>(1, minRows)));
  ParallelFor(blocks, [&](size_t b) { job(rows * b / blocks, rows * (b + 1) / blocks); });
}
