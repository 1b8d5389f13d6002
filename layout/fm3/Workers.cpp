// The pool of the layout: the caller takes tasks too, so that one thread means no pool at
// all. Between calls the workers spin a little, then sleep instead of spinning on (the host
// may be busy with other things while a layout waits for its next level).
#include "fm3/Workers.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QND_FM3_PAUSE() _mm_pause()
#else
#define QND_FM3_PAUSE() std::atomic_signal_fence(std::memory_order_seq_cst)
#endif

namespace qnd::fm3 {

namespace {

// About half a millisecond of pausing: longer than the gaps between the calls of one iteration,
// also on a level of a million nodes, where the caller works alone between some of them. With a
// tenth of it the workers fell asleep in those gaps, and waking them cost more than they saved
// (a graph of a million nodes laid out 7% slower on 8 threads, measured with the layout
// benchmark).
constexpr int kSpins = 20000;

}  // namespace

template <typename Ready>
bool Workers::spinFor(const Ready& ready) {
  for (int i = 0; i < kSpins; ++i) {
    if (ready()) return true;
    QND_FM3_PAUSE();
  }
  return ready();
}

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
  // The cores this process may run on (taskset, a container's share), not all of the machine's:
  // more threads than cores only wait for each other.
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// Takes tasks of the current call until none is left.
void Workers::runTasks() {
  for (;;) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= count_) return;
    try {
      (*task_)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (finished_.fetch_add(1) + 1 == count_ && callerSleeping_) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_all();
    }
  }
}

void Workers::work() {
  unsigned long seen = 0;
  for (;;) {
    auto fresh = [&] {
      const unsigned long g = generation_.load();
      return stopping_ || (g != seen && g % 2 == 0);
    };
    if (!spinFor(fresh)) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, fresh);
      --sleeping_;
    }
    if (stopping_) return;
    const unsigned long g = generation_.load();
    if (g == seen || g % 2 != 0) continue;
    ++active_;
    if (generation_.load() == g) {
      seen = g;
      runTasks();
    }
    --active_;
  }
}

void Workers::forEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (threads_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // Set up: no worker may be inside the last call any more.
  generation_.fetch_add(1);
  if (!spinFor([&] { return active_.load() == 0; }))
    while (active_.load() != 0) std::this_thread::yield();
  task_ = &task;
  count_ = count;
  next_ = 0;
  finished_ = 0;
  generation_.fetch_add(1);
  if (sleeping_.load() != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  runTasks();
  auto done = [&] { return finished_.load() == count_; };
  if (!spinFor(done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    callerSleeping_ = true;
    done_.wait(lock, done);
    callerSleeping_ = false;
  }
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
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

void forRangesOn(Workers* workers, std::size_t size, std::size_t grain,
                 const std::function<void(std::size_t begin, std::size_t end)>& range) {
  if (workers != nullptr && workers->threads() > 1 && size >= 2 * grain)
    workers->forRanges(size, grain, range);
  else if (size > 0)
    range(0, size);
}

}  // namespace qnd::fm3
