// Sharing the cores between a layout and the work beside it, through the threads' CPU
// affinity: the threads a thread starts inherit its own.
#include "CoreShare.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace quenda {

unsigned usableCores() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

KeptTo::KeptTo(const Cores& cores) {
#if defined(__linux__)
  own_.chosen = cores.chosen && sched_getaffinity(0, sizeof own_.set, &own_.set) == 0 &&
                sched_setaffinity(0, sizeof cores.set, &cores.set) == 0;
#else
  (void)cores;
#endif
}

KeptTo::~KeptTo() {
#if defined(__linux__)
  if (own_.chosen) sched_setaffinity(0, sizeof own_.set, &own_.set);
#endif
}

CoreShare::CoreShare(bool shared) : estimate_(usableCores()) {
#if defined(__linux__)
  Cores all;
  if (!shared || estimate_.all < 2 || sched_getaffinity(0, sizeof all.set, &all.set) != 0) return;
  all.chosen = true;
  // The layout's: the allowed cores but the last quarter of them, the others'.
  const unsigned count = static_cast<unsigned>(CPU_COUNT(&all.set));
  estimate_.first = std::max(1u, count / 4);
  layout_.chosen = beside_.chosen = true;
  CPU_ZERO(&layout_.set);
  CPU_ZERO(&beside_.set);
  unsigned seen = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all.set)) CPU_SET(c, seen++ < count - estimate_.first ? &layout_.set : &beside_.set);
  estimate_.freed = std::make_shared<CoreGate>();
  // The threads that join the estimate once the layout is done may run anywhere again.
  estimate_.joined = [all] { sched_setaffinity(0, sizeof all.set, &all.set); };
#else
  (void)shared;
#endif
}

}  // namespace quenda
