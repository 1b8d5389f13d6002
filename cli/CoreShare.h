// The cores of the process shared between a layout and the work found beside it. When one
// component holds most of the graph's nodes, the layout draws it on all its threads
// together, which hand out work many times an iteration and wait for the slowest: one of
// them that shares a core with other work holds up all of them (on the 45 000 authors of
// the ML conferences and 8 cores, the layout took 0.33 s instead of 0.28 s beside an
// estimate of betweenness on 8 threads). Then the layout runs on three quarters of the
// cores, the work beside it (the estimate, communities, the report's figures) on the
// others, and the estimate takes all of them once the layout is done.
#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

#include "AnalysisBetweenness.h"

namespace quenda {

/// The cores this process may run on (taskset, a container's share), not all of the
/// machine's: more threads than cores only wait for each other.
unsigned usableCores();

/// A set of cores, or none chosen: those the thread may use anyway.
struct Cores {
#if defined(__linux__)
  bool chosen = false;
  cpu_set_t set{};
#endif
};

/// While it lives, the calling thread and the threads it starts run only on `cores`.
class KeptTo {
 public:
  explicit KeptTo(const Cores& cores);
  ~KeptTo();
  KeptTo(const KeptTo&) = delete;
  KeptTo& operator=(const KeptTo&) = delete;

 private:
  Cores own_;  // chosen: the cores to go back to
};

class CoreShare {
 public:
  /// Shares the cores when `shared` (a layout of one component with most nodes runs, and an
  /// estimate beside it); else the work beside the layout runs anywhere, and the estimate
  /// on all cores from the start.
  explicit CoreShare(bool shared);

  /// The threads of the estimate.
  const SourceThreads& estimate() const { return estimate_; }
  /// Where the work beside the layout runs, each such thread kept there by a KeptTo.
  const Cores& beside() const { return beside_; }

  /// Runs `work`, the layout, on the calling thread, it and the threads it starts kept to
  /// the layout's cores; then gives all of them to the estimate.
  template <typename Work>
  void layOut(const Work& work) const {
    const Opens opens{estimate_.freed.get()};
    const KeptTo kept(layout_);
    work();
  }

 private:
  struct Opens {
    CoreGate* gate;
    ~Opens() {
      if (gate != nullptr) gate->open();
    }
  };

  SourceThreads estimate_;
  Cores layout_, beside_;
};

}  // namespace quenda
