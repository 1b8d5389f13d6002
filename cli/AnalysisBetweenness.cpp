// Betweenness estimated from a fixed set of sources: one breadth-first search and one
// backward pass of dependencies per source (Brandes), the sources taken one after the
// other by as many threads, each search's dependencies then added in its turn. The
// additions happen in the order of the sources, as one thread would make them, so
// that the figures do not depend on the number of threads.
#include "AnalysisBetweenness.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quenda {

NeighbourLists neighbourLists(std::size_t nodes, const std::vector<std::uint32_t>& ends) {
  std::vector<std::size_t> start(nodes + 1, 0);
  for (std::size_t i = 0; i + 1 < ends.size(); i += 2)
    if (ends[i] != ends[i + 1]) {
      ++start[ends[i] + 1];
      ++start[ends[i + 1] + 1];
    }
  for (std::size_t v = 0; v < nodes; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> next(start[nodes]);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i + 1 < ends.size(); i += 2)
    if (ends[i] != ends[i + 1]) {
      next[fill[ends[i]]++] = ends[i + 1];
      next[fill[ends[i + 1]]++] = ends[i];
    }
  // Each list ascending and without repeats, moved down over the repeats left out.
  NeighbourLists lists;
  lists.start.assign(1, 0);
  lists.start.reserve(nodes + 1);
  lists.next.reserve(next.size());
  for (std::size_t v = 0; v < nodes; ++v) {
    const auto first = next.begin() + static_cast<std::ptrdiff_t>(start[v]);
    const auto last = next.begin() + static_cast<std::ptrdiff_t>(start[v + 1]);
    std::sort(first, last);
    lists.next.insert(lists.next.end(), first, std::unique(first, last));
    lists.start.push_back(lists.next.size());
  }
  return lists;
}

namespace {

// The working arrays of one source's search, reset after each through the nodes it reached.
struct Search {
  std::vector<std::uint32_t> distance;  // 1 for the source, 0 for a node not reached
  std::vector<double> paths;            // shortest paths from the source
  std::vector<double> dependency;       // the source's dependency on each node
  std::vector<std::uint32_t> order;     // the nodes reached, in the order the search met them
  // When kept: the predecessors of node w (its neighbours one step nearer the source) are
  // before[start[w]] onwards, counted by predecessors[w]; w's own list has room for them.
  std::vector<std::uint32_t> predecessors;
  std::vector<std::uint32_t> before;

  Search(std::size_t n, std::size_t entries, bool keep) : distance(n, 0), paths(n, 0), dependency(n, 0) {
    order.reserve(n);
    if (keep) {
      predecessors.assign(n, 0);
      before.resize(entries);
    }
  }

  template <typename Lists>
  void run(const Lists& g, std::uint32_t source) {
    if (before.empty())
      trace<false>(g, source);
    else
      trace<true>(g, source);
  }

  template <bool kept, typename Lists>
  void trace(const Lists& g, std::uint32_t source) {
    order.clear();
    order.push_back(source);
    distance[source] = 1;
    paths[source] = 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::uint32_t v = order[i];
      const std::uint32_t further = distance[v] + 1;
      for (std::size_t k = g.start[v]; k < g.start[v + 1]; ++k) {
        const std::uint32_t w = g.next[k];
        if (distance[w] == 0) {
          distance[w] = further;
          order.push_back(w);
        }
        if (distance[w] == further) {
          paths[w] += paths[v];
          if constexpr (kept) before[g.start[w] + predecessors[w]++] = v;
        }
      }
    }
    // Backwards, farthest first: a node's dependency is whole before its own predecessors
    // take their shares of it. Each predecessor takes one share of each node, so the order
    // in which a node's predecessors are met does not change a sum, only the order of the
    // nodes does.
    for (std::size_t i = order.size(); i-- > 0;) {
      const std::uint32_t w = order[i];
      const double share = (1 + dependency[w]) / paths[w];
      if constexpr (kept) {
        const std::uint32_t* p = before.data() + g.start[w];
        for (std::uint32_t j = 0; j < predecessors[w]; ++j) dependency[p[j]] += paths[p[j]] * share;
      } else {
        const std::uint32_t nearer = distance[w] - 1;
        for (std::size_t k = g.start[w]; k < g.start[w + 1]; ++k) {
          const std::uint32_t v = g.next[k];
          if (distance[v] == nearer) dependency[v] += paths[v] * share;
        }
      }
    }
  }

  // Adds the dependencies of the last search to `total`, the source's own left out.
  void addTo(std::vector<double>& total) {
    for (std::size_t i = 1; i < order.size(); ++i) total[order[i]] += dependency[order[i]];
    for (std::uint32_t v : order) {
      distance[v] = 0;
      paths[v] = 0;
      dependency[v] = 0;
    }
    if (!before.empty())
      for (std::uint32_t v : order) predecessors[v] = 0;
  }
};

// The lists of a simple graph with 32-bit starts, the nodes numbered anew.
struct CompactLists {
  std::vector<std::uint32_t> start{0};
  std::vector<std::uint32_t> next;
};

// `graph` with its nodes numbered in the order breadth-first searches meet them (each part
// from its lowest node), so that the nodes a search meets one after the other lie near each
// other in its arrays; `number` is the new number of each node. Each list keeps the order
// of its nodes, so that a search meets the nodes, and adds up their figures, in exactly the
// order it would over the given numbers.
CompactLists renumbered(const NeighbourLists& graph, std::vector<std::uint32_t>& number) {
  const std::size_t n = graph.nodes();
  constexpr std::uint32_t kUnmet = UINT32_MAX;
  number.assign(n, kUnmet);
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::size_t first = 0; first < n; ++first) {
    if (number[first] != kUnmet) continue;
    number[first] = static_cast<std::uint32_t>(order.size());
    order.push_back(static_cast<std::uint32_t>(first));
    for (std::size_t i = order.size() - 1; i < order.size(); ++i)
      for (std::size_t k = graph.start[order[i]]; k < graph.start[order[i] + 1]; ++k) {
        const std::uint32_t w = graph.next[k];
        if (number[w] != kUnmet) continue;
        number[w] = static_cast<std::uint32_t>(order.size());
        order.push_back(w);
      }
  }
  CompactLists lists;
  lists.start.reserve(n + 1);
  lists.next.reserve(graph.next.size());
  for (const std::uint32_t v : order) {
    for (std::size_t k = graph.start[v]; k < graph.start[v + 1]; ++k)
      lists.next.push_back(number[graph.next[k]]);
    lists.start.push_back(static_cast<std::uint32_t>(lists.next.size()));
  }
  return lists;
}

// sourceBetweenness over `graph` as numbered.
template <typename Lists>
std::vector<double> betweennessOf(const Lists& graph, std::size_t n,
                                  const std::vector<std::uint32_t>& sources, const SourceThreads& threads,
                                  std::size_t keptEntries) {
  std::vector<double> total(n, 0);
  // A search holds arrays of the graph's size: eight of them at most, each made by the
  // thread that uses it once it starts.
  const auto capped = [&](unsigned count) {
    return std::max<std::size_t>(1,
                                 std::min<std::size_t>({count, 8, std::max<std::size_t>(sources.size(), 1)}));
  };
  const std::size_t first = capped(threads.first);
  const std::size_t all = threads.freed ? std::max(first, capped(threads.all)) : first;
  const bool keep = graph.next.size() <= keptEntries;
  // Each thread takes the next source, searches from it, and waits for the sources before
  // it to be added before it adds its own: no thread waits for a whole batch, only for
  // its turn, which matters when other work shares the cores.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable turn;
  std::size_t added = 0;  // the sources added so far
  auto taken = [&] { return next.load() >= sources.size(); };
  auto work = [&] {
    Search search(n, graph.next.size(), keep);
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= sources.size()) break;
      search.run(graph, sources[i]);
      std::unique_lock<std::mutex> lock(mutex);
      turn.wait(lock, [&] { return added == i; });
      search.addTo(total);
      ++added;
      turn.notify_all();
    }
    // The threads that wait for more cores need not wait once every source is taken.
    if (all > first) threads.freed->nudge();
  };
  std::vector<std::thread> running;
  for (std::size_t j = 1; j < first; ++j) running.emplace_back(work);
  for (std::size_t j = first; j < all; ++j)
    running.emplace_back([&] {
      threads.freed->wait(taken);
      if (taken()) return;
      if (threads.joined) threads.joined();
      work();
    });
  work();
  for (std::thread& t : running) t.join();
  return total;
}

}  // namespace

void CoreGate::open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

void CoreGate::nudge() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

std::vector<double> sourceBetweenness(const NeighbourLists& graph, const std::vector<std::uint32_t>& sources,
                                      const SourceThreads& threads, std::size_t keptEntries) {
  const std::size_t n = graph.nodes();
  std::vector<double> total;
  if (graph.next.size() < UINT32_MAX) {
    std::vector<std::uint32_t> number;
    const CompactLists lists = renumbered(graph, number);
    std::vector<std::uint32_t> from;
    from.reserve(sources.size());
    for (const std::uint32_t s : sources) from.push_back(number[s]);
    const std::vector<double> found = betweennessOf(lists, n, from, threads, keptEntries);
    total.resize(n);
    for (std::size_t v = 0; v < n; ++v) total[v] = found[number[v]];
  } else {
    total = betweennessOf(graph, n, sources, threads, keptEntries);
  }
  for (double& b : total) b *= 0.5;  // each pair of ends is met from both of them
  return total;
}

}  // namespace quenda
