// The layout's own small pool of threads. Work is handed out as numbered tasks; what a task
// computes must not depend on which thread runs it or in which order the tasks run, which
// keeps the layout's result the same on any number of threads.
#pragma once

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
  /// to a positive number, else the machine's cores.
  static unsigned defaultThreads();

 private:
  void work();
  void runTasks();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0, next_ = 0, finished_ = 0;
  unsigned long generation_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
};

}  // namespace qnd::fm3
