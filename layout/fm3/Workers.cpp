// The pool of the layout: the caller takes tasks too, so that one thread means no pool at
// all, and the workers sleep between calls instead of spinning (the host may be busy with
// other things while a layout waits for its next level).
#include "fm3/Workers.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qnd::fm3 {

Workers::Workers(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned Workers::defaultThreads() {
  if (const char* text = std::getenv("QUENDA_LAYOUT_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n > 0) return static_cast<unsigned>(std::min(n, 256L));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// Takes tasks until none is left; called with the mutex held, returns with it held.
void Workers::runTasks() {
  while (next_ < count_) {
    const std::size_t i = next_++;
    const std::function<void(std::size_t)>& task = *task_;
    mutex_.unlock();
    std::exception_ptr failure;
    try {
      task(i);
    } catch (...) {
      failure = std::current_exception();
    }
    mutex_.lock();
    if (failure && !failure_) failure_ = failure;
    if (++finished_ == count_) done_.notify_all();
  }
}

void Workers::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned long seen = generation_;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    runTasks();
  }
}

void Workers::forEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (threads_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  finished_ = 0;
  ++generation_;
  wake_.notify_all();
  runTasks();
  done_.wait(lock, [&] { return finished_ == count_; });
  task_ = nullptr;
  count_ = 0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Workers::forRanges(std::size_t size, std::size_t grain,
                        const std::function<void(std::size_t begin, std::size_t end)>& range) {
  if (size == 0) return;
  const std::size_t pieces =
      std::max<std::size_t>(1, std::min<std::size_t>(4 * threads(), size / std::max<std::size_t>(1, grain)));
  const std::size_t length = (size + pieces - 1) / pieces;
  forEach((size + length - 1) / length, [&](std::size_t i) {
    const std::size_t begin = i * length;
    range(begin, std::min(size, begin + length));
  });
}

}  // namespace qnd::fm3
