// Betweenness of a large co-authorship graph estimated from a fixed set of sources
// (Brandes' dependencies summed over the sources), the sources' searches run on several
// threads and summed in source order, so that every run gives the same figures.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quenda {

/// A simple undirected graph: the neighbours of node v are next[start[v]] to
/// next[start[v + 1]], ascending, without v itself and without repeats.
struct NeighbourLists {
  std::vector<std::size_t> start{0};
  std::vector<std::uint32_t> next;
  std::size_t nodes() const { return start.size() - 1; }
};

/// The neighbour lists of `nodes` nodes joined by the edges (ends[2i], ends[2i + 1]);
/// loops and parallel edges count once or not at all, as in a simple graph.
NeighbourLists neighbourLists(std::size_t nodes, const std::vector<std::uint32_t>& ends);

/// Opened, once, by a task that gives back the cores it held, for the threads that wait for them.
class CoreGate {
 public:
  void open();
  /// Waits until the gate is open or `stop()` holds, which is checked again at each nudge().
  template <typename Stop>
  void wait(const Stop& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_ || stop(); });
  }
  void nudge();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

/// The threads of a search from several sources: `first` from the start and, once `freed`
/// opens (when there is one), as many more as make `all`, each of which calls `joined`
/// (when set) before it starts to work.
struct SourceThreads {
  // A plain count: that many threads from the start.
  SourceThreads(unsigned threads = 1) : first(threads), all(threads) {}
  unsigned first;
  unsigned all;
  std::shared_ptr<CoreGate> freed;
  std::function<void()> joined;
};

/// For every node v, half the sum over `sources` of v's dependency on the source (the
/// shortest paths from it that pass through v, each to any other node, shared among
/// equally short paths): with every node a source, v's betweenness. Each source's search
/// adds to the sum in the order of `sources`, whatever the `threads` and whenever they
/// start. On graphs of up to `keptEntries` list entries each search keeps the predecessors
/// it finds (four bytes an entry for each thread), which spares its backward pass most of
/// the lists; larger graphs are searched without, to the same figures.
std::vector<double> sourceBetweenness(const NeighbourLists& graph, const std::vector<std::uint32_t>& sources,
                                      const SourceThreads& threads,
                                      std::size_t keptEntries = std::size_t{1} << 22);

}  // namespace quenda
