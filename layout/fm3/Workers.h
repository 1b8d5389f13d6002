// The layout's own small pool of threads. Work is handed out as numbered tasks; what a task
// computes must not depend on which thread runs it or in which order the tasks run, which
// keeps the layout's result the same on any number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qnd::fm3 {

/// A fixed set of threads that run the tasks of one call of forEach at a time.
class Workers {
 public:
  /// `threads` counts the calling thread too: 1 starts none and runs every task in the caller.
  explicit Workers(unsigned threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

  /// Runs task(0) .. task(count - 1), each once, on the pool and the caller; returns when all
  /// are done, throwing the first exception a task threw. The tasks of one call must not
  /// write to the same memory.
  void forEach(std::size_t count, const std::function<void(std::size_t)>& task);

  /// The same over [0, size) cut into about four ranges per thread, each at least `grain`
  /// long: range(begin, end) for each.
  void forRanges(std::size_t size, std::size_t grain,
                 const std::function<void(std::size_t begin, std::size_t end)>& range);

  /// The threads the layout uses unless told otherwise: QUENDA_LAYOUT_THREADS when it is set
  /// to a positive number, else the cores this process may run on.
  static unsigned defaultThreads();

 private:
  void work();
  void runTasks();
  // Spins a short while for `ready` before the caller sleeps: the layout hands out work
  // many times per iteration, and a sleeping thread takes far longer to wake than a step lasts.
  template <typename Ready>
  static bool spinFor(const Ready& ready);

  std::vector<std::thread> threads_;
  std::mutex mutex_;  // guards the sleeping and failure_
  std::condition_variable wake_, done_;
  // The call in progress. generation_ is odd while the caller sets a call up and even when
  // one is ready; a worker takes part in a call only after it has counted itself in active_
  // and seen the generation unchanged, so a call is never set up under a worker's feet.
  std::atomic<unsigned long> generation_{0};
  std::atomic<unsigned> active_{0};
  std::atomic<unsigned> sleeping_{0};
  std::atomic<bool> callerSleeping_{false};
  std::atomic<bool> stopping_{false};
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0}, finished_{0};
  std::exception_ptr failure_;
};

/// range(begin, end) over [0, size): on the workers in ranges of at least `grain` when there
/// are workers of several threads and at least two such ranges, else at once on the caller.
void forRangesOn(Workers* workers, std::size_t size, std::size_t grain,
                 const std::function<void(std::size_t begin, std::size_t end)>& range);

}  // namespace qnd::fm3
