// Preprocessing of the layout's input: validation, removal of loops, merging of
// parallel edges, and the split into connected components with local numbering.
#include "fm3/LevelGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>

#include "fm3/HugePages.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

void LevelGraph::makeEdgeRoom(std::uint32_t m) {
  makeRoomOnHugePages(source, m);
  makeRoomOnHugePages(target, m);
  makeRoomOnHugePages(length, m);
  makeRoomOnHugePages(weight, m);
}

bool LevelGraph::buildSortedAdjacency(Workers& workers) {
  const std::uint32_t n = nodeCount, m = edgeCount();
  constexpr std::uint32_t kGrain = 1 << 14;
  std::atomic<bool> unsorted{false};
  forRangesOn(&workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
    bool out = false;
    for (std::size_t e = begin; e < end; ++e)
      out = out || source[e] >= target[e] || (e > 0 && source[e - 1] > source[e]);
    if (out) unsorted.store(true, std::memory_order_relaxed);
  });
  if (unsorted.load()) return false;
  // Each node's first edge as the source: where the source grows past it.
  std::vector<std::uint32_t> sourceStart(static_cast<std::size_t>(n) + 1);
  forRangesOn(&workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const std::uint32_t from = e == 0 ? 0 : source[e - 1] + 1;
      for (std::uint32_t v = from; v <= source[e]; ++v) sourceStart[v] = static_cast<std::uint32_t>(e);
    }
  });
  for (std::uint32_t v = m == 0 ? 0 : source[m - 1] + 1; v <= n; ++v) sourceStart[v] = m;
  // A node's edges in ascending order are those it is the target of (from smaller sources,
  // so in earlier blocks), then its own block. Each thread owns a range of nodes and takes the
  // edges into them in order, from the edges of smaller sources alone: no two threads write
  // one slot, and the order needs no sort.
  const std::size_t owners = workers.threads();
  std::vector<std::uint32_t> bound(owners + 1);
  for (std::size_t t = 0; t <= owners; ++t) bound[t] = static_cast<std::uint32_t>(t * n / owners);
  offset.resize(static_cast<std::size_t>(n) + 1);
  std::vector<std::uint32_t> fill(n, 0);  // edges in as the target, then the next slot
  workers.forEach(owners, [&](std::size_t t) {
    const std::uint32_t lo = bound[t], hi = bound[t + 1];
    for (std::uint32_t e = 0, last = sourceStart[hi]; e < last; ++e)
      if (target[e] >= lo && target[e] < hi) ++fill[target[e]];
  });
  // offset[v + 1] holds v's degree, then the running sum by ranges of nodes.
  std::vector<std::uint32_t> rangeTotal(owners + 1, 0);
  workers.forEach(owners, [&](std::size_t t) {
    std::uint32_t sum = 0;
    for (std::uint32_t v = bound[t]; v < bound[t + 1]; ++v) {
      sum += fill[v] + (sourceStart[v + 1] - sourceStart[v]);
      offset[v + 1] = sum;
    }
    rangeTotal[t + 1] = sum;
  });
  for (std::size_t t = 0; t < owners; ++t) rangeTotal[t + 1] += rangeTotal[t];
  offset[0] = 0;
  makeRoomOnHugePages(adjacentNode, 2 * static_cast<std::size_t>(m));
  makeRoomOnHugePages(adjacentEdge, 2 * static_cast<std::size_t>(m));
  adjacentNode.resize(2 * static_cast<std::size_t>(m));
  adjacentEdge.resize(2 * static_cast<std::size_t>(m));
  workers.forEach(owners, [&](std::size_t t) {
    const std::uint32_t lo = bound[t], hi = bound[t + 1];
    for (std::uint32_t v = lo; v < hi; ++v) {
      offset[v + 1] += rangeTotal[t];
      const std::uint32_t first = v == lo ? rangeTotal[t] : offset[v];
      // The own block goes after the edges in; fill becomes the first slot.
      std::uint32_t slot = first + fill[v];
      for (std::uint32_t e = sourceStart[v]; e < sourceStart[v + 1]; ++e, ++slot) {
        adjacentNode[slot] = target[e];
        adjacentEdge[slot] = e;
      }
      fill[v] = first;
    }
    for (std::uint32_t e = 0, last = sourceStart[hi]; e < last; ++e) {
      const std::uint32_t v = target[e];
      if (v < lo || v >= hi) continue;
      adjacentNode[fill[v]] = source[e];
      adjacentEdge[fill[v]++] = e;
    }
  });
  return true;
}

void LevelGraph::buildAdjacency(Workers* workers) {
  const std::uint32_t m = edgeCount();
  constexpr std::uint32_t kGrain = 1 << 14;
  if (workers == nullptr || workers->threads() < 2 || m < 4 * kGrain) {
    offset.assign(nodeCount + 1, 0);
    for (std::uint32_t e = 0; e < m; ++e) {
      ++offset[source[e] + 1];
      ++offset[target[e] + 1];
    }
    for (std::uint32_t v = 0; v < nodeCount; ++v) offset[v + 1] += offset[v];
    makeRoomOnHugePages(adjacentNode, 2 * static_cast<std::size_t>(m));
    makeRoomOnHugePages(adjacentEdge, 2 * static_cast<std::size_t>(m));
    adjacentNode.resize(2 * static_cast<std::size_t>(m));
    adjacentEdge.resize(2 * static_cast<std::size_t>(m));
    std::vector<std::uint32_t> fill(offset.begin(), offset.end() - 1);
    for (std::uint32_t e = 0; e < m; ++e) {
      const std::uint32_t s = source[e], t = target[e];
      adjacentNode[fill[s]] = t;
      adjacentEdge[fill[s]++] = e;
      adjacentNode[fill[t]] = s;
      adjacentEdge[fill[t]++] = e;
    }
    return;
  }
  if (buildSortedAdjacency(*workers)) return;
  // On the threads the slots are counted and taken with atomic counters, so a node's edges
  // land in its slice in any order; sorting each slice gives back the ascending order.
  std::vector<std::atomic<std::uint32_t>> fill(nodeCount);
  forRangesOn(workers, nodeCount, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) fill[v].store(0, std::memory_order_relaxed);
  });
  forRangesOn(workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      fill[source[e]].fetch_add(1, std::memory_order_relaxed);
      fill[target[e]].fetch_add(1, std::memory_order_relaxed);
    }
  });
  offset.assign(nodeCount + 1, 0);
  for (std::uint32_t v = 0; v < nodeCount; ++v) {
    offset[v + 1] = offset[v] + fill[v].load(std::memory_order_relaxed);
    fill[v].store(offset[v], std::memory_order_relaxed);
  }
  makeRoomOnHugePages(adjacentNode, 2 * static_cast<std::size_t>(m));
  makeRoomOnHugePages(adjacentEdge, 2 * static_cast<std::size_t>(m));
  adjacentNode.resize(2 * static_cast<std::size_t>(m));
  adjacentEdge.resize(2 * static_cast<std::size_t>(m));
  forRangesOn(workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const auto edge = static_cast<std::uint32_t>(e);
      adjacentEdge[fill[source[e]].fetch_add(1, std::memory_order_relaxed)] = edge;
      adjacentEdge[fill[target[e]].fetch_add(1, std::memory_order_relaxed)] = edge;
    }
  });
  forRangesOn(workers, nodeCount, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      std::sort(adjacentEdge.begin() + offset[v], adjacentEdge.begin() + offset[v + 1]);
      for (std::uint32_t i = offset[v]; i < offset[v + 1]; ++i) {
        const std::uint32_t e = adjacentEdge[i];
        adjacentNode[i] = source[e] == v ? target[e] : source[e];
      }
    }
  });
}

namespace {

bool validPositive(double x) { return std::isfinite(x) && x > 0; }

/// The input's distinct node pairs: per smaller end u (ascending), the larger ends v
/// (ascending), each with the mean length of the edges between u and v. Stored as one
/// adjacency in compressed form, so that merging the parallel edges needs no sort of all
/// edges: a bibliography's co-author edges repeat a pair once per shared paper.
struct SimpleEdges {
  std::vector<std::uint32_t> start;  // per node u, its first slot; nodeCount + 1 entries
  RawVector<std::uint32_t> larger;   // per slot, the larger end
  RawVector<double> length;          // per slot, the mean length

  std::size_t count() const { return larger.size(); }
};

/// Checks the node masses; false with a message at the first that is not a positive number.
bool checkMasses(const InputGraph& input, std::string& errorMessage) {
  if (input.nodeMasses == nullptr) return true;
  for (std::uint32_t v = 0; v < input.nodeCount; ++v) {
    if (!validPositive(input.nodeMasses[v])) {
      errorMessage = "Node " + std::to_string(v) + " has a mass that is not a positive number";
      return false;
    }
  }
  return true;
}

/// Checks every edge in input order and counts the edges that are not loops per smaller
/// end into `start` (shifted by one); false with a message at the first invalid edge.
bool checkAndCountEdges(const InputGraph& input, double unitLength, std::vector<std::uint32_t>& start,
                        std::string& errorMessage) {
  const std::uint32_t n = input.nodeCount;
  if (input.edgeCount > 0 && input.edgeEnds == nullptr) {
    errorMessage = "The edge list is missing";
    return false;
  }
  if (input.edgeCount >= UINT32_MAX) {
    errorMessage = "The graph has too many edges";
    return false;
  }
  start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t e = 0; e < input.edgeCount; ++e) {
    const std::uint32_t u = input.edgeEnds[2 * e], v = input.edgeEnds[2 * e + 1];
    if (u >= n || v >= n) {
      errorMessage = "Edge " + std::to_string(e) + " refers to a node that does not exist";
      return false;
    }
    const double length = input.edgeLengths != nullptr ? input.edgeLengths[e] : unitLength;
    if (!validPositive(length)) {
      errorMessage = "Edge " + std::to_string(e) + " has a length that is not a positive number";
      return false;
    }
    if (u != v) ++start[std::min(u, v) + 1];  // a loop exerts no force
  }
  for (std::uint32_t u = 0; u < n; ++u) start[u + 1] += start[u];
  return true;
}

/// Merges parallel edges into one spring of their mean length (summed in input order); with
/// no lengths given every spring has the unit length. Loops are left out.
SimpleEdges mergeParallelEdges(const InputGraph& input, double unitLength, std::vector<std::uint32_t> start) {
  const std::uint32_t n = input.nodeCount;
  const bool lengths = input.edgeLengths != nullptr;
  // The edges bucketed by their smaller end, in input order within each bucket.
  RawVector<std::uint32_t> larger(start[n]);
  RawVector<double> length(lengths ? start[n] : 0);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < input.edgeCount; ++e) {
      std::uint32_t u = input.edgeEnds[2 * e], v = input.edgeEnds[2 * e + 1];
      if (u == v) continue;
      if (u > v) std::swap(u, v);
      if (lengths) length[fill[u]] = input.edgeLengths[e];
      larger[fill[u]++] = v;
    }
  }
  // Within each bucket, the first edge to a node stands for all: `slotOf` remembers where it
  // went (valid while `owner` names the bucket), later ones add their length to it.
  SimpleEdges out;
  out.start.assign(static_cast<std::size_t>(n) + 1, 0);
  std::vector<std::uint32_t> owner(n, UINT32_MAX), slotOf(n, 0), parallel;
  std::uint32_t kept = 0;
  for (std::uint32_t u = 0; u < n; ++u) {
    const std::uint32_t first = kept;
    for (std::uint32_t i = start[u]; i < start[u + 1]; ++i) {
      const std::uint32_t v = larger[i];
      if (owner[v] == u) {
        if (lengths) {
          length[slotOf[v]] += length[i];
          ++parallel[slotOf[v] - first];
        }
        continue;
      }
      owner[v] = u;
      slotOf[v] = kept;
      larger[kept] = v;
      if (lengths) {
        length[kept] = length[i];
        parallel.push_back(1);
      }
      ++kept;
    }
    // Ascending larger ends, as a sort of all edges by (u, v) would give them.
    std::vector<std::pair<std::uint32_t, double>> bucket;
    if (lengths) {
      for (std::uint32_t i = first; i < kept; ++i)
        bucket.emplace_back(larger[i], length[i] / static_cast<double>(parallel[i - first]));
      std::sort(bucket.begin(), bucket.end());
      for (std::uint32_t i = first; i < kept; ++i) std::tie(larger[i], length[i]) = bucket[i - first];
      parallel.clear();
    } else {
      std::sort(larger.begin() + first, larger.begin() + kept);
    }
    out.start[u + 1] = kept;
  }
  larger.resize(kept);
  larger.shrink_to_fit();
  out.larger = std::move(larger);
  if (lengths) {
    length.resize(kept);
    length.shrink_to_fit();
    out.length = std::move(length);
  } else {
    out.length.assign(kept, unitLength);
  }
  return out;
}

/// mergeParallelEdges on the threads, with the same result. The edges are bucketed by their
/// smaller end with atomic counters, each as its larger end and input number; sorting a bucket
/// by both gives its parallel edges side by side in input order, whose lengths are then summed
/// in that order as on one thread. Each bucket is merged in its own place, and the kept edges
/// are then moved together.
SimpleEdges mergeParallelEdgesOnThreads(const InputGraph& input, double unitLength,
                                        const std::vector<std::uint32_t>& start, Workers& workers) {
  constexpr std::size_t kGrain = 1 << 14;
  const std::uint32_t n = input.nodeCount;
  const bool lengths = input.edgeLengths != nullptr;
  std::vector<std::atomic<std::uint32_t>> fill(n);
  forRangesOn(&workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t u = begin; u < end; ++u) fill[u].store(start[u], std::memory_order_relaxed);
  });
  // larger end in the high half, edge number below
  auto keys = vectorOnHugePages<std::uint64_t, RawVector<std::uint64_t>>(start[n]);
  forRangesOn(&workers, input.edgeCount, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      std::uint32_t u = input.edgeEnds[2 * e], v = input.edgeEnds[2 * e + 1];
      if (u == v) continue;
      if (u > v) std::swap(u, v);
      keys[fill[u].fetch_add(1, std::memory_order_relaxed)] = (static_cast<std::uint64_t>(v) << 32) | e;
    }
  });
  std::vector<std::uint32_t> kept(static_cast<std::size_t>(n) + 1, 0);
  auto larger = vectorOnHugePages<std::uint32_t, RawVector<std::uint32_t>>(start[n]);
  auto length = vectorOnHugePages<double, RawVector<double>>(lengths ? start[n] : 0);
  forRangesOn(&workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t u = begin; u < end; ++u) {
      std::sort(keys.begin() + start[u], keys.begin() + start[u + 1]);
      std::uint32_t out = start[u];
      for (std::uint32_t i = start[u]; i < start[u + 1];) {
        const std::uint32_t v = static_cast<std::uint32_t>(keys[i] >> 32);
        std::uint32_t j = i;
        double sum = 0;
        for (; j < start[u + 1] && static_cast<std::uint32_t>(keys[j] >> 32) == v; ++j)
          if (lengths) sum += input.edgeLengths[keys[j] & 0xFFFFFFFFu];
        if (lengths) length[out] = sum / static_cast<double>(j - i);
        larger[out++] = v;
        i = j;
      }
      kept[u + 1] = out - start[u];
    }
  });
  SimpleEdges result;
  result.start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::uint32_t u = 0; u < n; ++u) result.start[u + 1] = result.start[u] + kept[u + 1];
  const std::uint32_t total = result.start[n];
  result.larger = vectorOnHugePages<std::uint32_t, RawVector<std::uint32_t>>(total);
  result.length = vectorOnHugePages<double, RawVector<double>>(total);
  forRangesOn(&workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t u = begin; u < end; ++u) {
      const std::uint32_t from = start[u], to = result.start[u], size = result.start[u + 1] - to;
      std::copy_n(larger.begin() + from, size, result.larger.begin() + to);
      if (lengths)
        std::copy_n(length.begin() + from, size, result.length.begin() + to);
      else
        std::fill_n(result.length.begin() + to, size, unitLength);
    }
  });
  return result;
}

/// Connected components by union-find, each named by its smallest node and numbered in the
/// order of those; returns the number of components.
std::uint32_t findComponents(std::uint32_t n, const SimpleEdges& edges,
                             std::vector<std::uint32_t>& componentOf) {
  std::vector<std::uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&parent](std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  for (std::uint32_t u = 0; u < n; ++u) {
    for (std::uint32_t i = edges.start[u]; i < edges.start[u + 1]; ++i) {
      const std::uint32_t a = find(u), b = find(edges.larger[i]);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  }
  componentOf.resize(n);
  std::uint32_t count = 0;
  std::vector<std::uint32_t> rootComponent(n, UINT32_MAX);
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::uint32_t r = find(v);
    if (rootComponent[r] == UINT32_MAX) rootComponent[r] = count++;
    componentOf[v] = rootComponent[r];
  }
  return count;
}

/// Nodes grouped by component with a counting sort, ascending within each group; `localIndex`
/// receives each node's place within its group.
void groupNodes(const std::vector<std::uint32_t>& componentOf, std::uint32_t count, Components& components,
                std::vector<std::uint32_t>& localIndex) {
  const std::uint32_t n = static_cast<std::uint32_t>(componentOf.size());
  components.start.assign(count + 1, 0);
  for (std::uint32_t v = 0; v < n; ++v) ++components.start[componentOf[v] + 1];
  for (std::uint32_t c = 0; c < count; ++c) components.start[c + 1] += components.start[c];
  components.nodes.resize(n);
  localIndex.resize(n);
  std::vector<std::uint32_t> fill(components.start.begin(), components.start.end() - 1);
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::uint32_t c = componentOf[v];
    localIndex[v] = fill[c] - components.start[c];
    components.nodes[fill[c]++] = v;
  }
}

/// One graph per component of two or more nodes (an isolated node is placed, never
/// simulated), with the input masses and the merged edges in local numbering. Each graph is
/// filled by itself, its nodes in ascending order: the edges come out sorted by their local
/// ends, as from one pass over all edges, and take exactly their size. With workers the big
/// graphs are filled by ranges of their nodes on all threads, the small ones several at once.
void buildComponentGraphs(const InputGraph& input, const SimpleEdges& edges,
                          const std::vector<std::uint32_t>& localIndex, Components& components,
                          Workers* workers) {
  const std::size_t count = components.count();
  components.graph.assign(count, Components::kNoGraph);
  std::vector<std::uint32_t> componentOfGraph;
  for (std::uint32_t c = 0; c < count; ++c) {
    if (components.size(c) < 2) continue;
    components.graph[c] = static_cast<std::uint32_t>(componentOfGraph.size());
    componentOfGraph.push_back(c);
  }
  components.graphs.resize(componentOfGraph.size());
  auto fill = [&](std::size_t k, Workers* threads) {
    const std::uint32_t c = componentOfGraph[k];
    const std::uint32_t* nodes = &components.nodes[components.start[c]];
    LevelGraph& g = components.graphs[k];
    g.nodeCount = components.size(c);
    std::vector<std::uint32_t> first(static_cast<std::size_t>(g.nodeCount) + 1, 0);
    for (std::uint32_t i = 0; i < g.nodeCount; ++i)
      first[i + 1] = first[i] + (edges.start[nodes[i] + 1] - edges.start[nodes[i]]);
    const std::uint32_t m = first[g.nodeCount];
    g.mass.resize(g.nodeCount);
    g.members.assign(g.nodeCount, 1.0);
    g.makeEdgeRoom(m);
    g.source.resize(m);
    g.target.resize(m);
    g.length.resize(m);
    g.weight.resize(m);
    forRangesOn(threads, g.nodeCount, 1 << 14, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t u = nodes[i];
        g.mass[i] = input.nodeMasses != nullptr ? input.nodeMasses[u] : 1.0;
        std::uint32_t out = first[i];
        for (std::uint32_t j = edges.start[u]; j < edges.start[u + 1]; ++j, ++out) {
          g.source[out] = static_cast<std::uint32_t>(i);
          g.target[out] = localIndex[edges.larger[j]];
          g.length[out] = edges.length[j];
          g.weight[out] = 1.0;
        }
      }
    });
    g.buildAdjacency(threads);
  };
  // Graphs are laid out apart, so the order they are filled in does not matter. The largest
  // first: a big graph that outweighs the rest (its nodes once per thread more than those of
  // all graphs left) is filled by ranges on all threads; the others each by one thread, several
  // at once, largest first, so that the small ones fill the threads beside the big ones.
  constexpr std::uint32_t kBigGraph = 1 << 16;
  constexpr double kAloneShare = 1.5;
  auto sizeOf = [&](std::uint32_t k) { return components.size(componentOfGraph[k]); };
  std::vector<std::uint32_t> order(componentOfGraph.size());
  std::iota(order.begin(), order.end(), 0u);
  if (workers == nullptr || workers->threads() < 2) {
    for (std::uint32_t k : order) fill(k, nullptr);
    return;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return sizeOf(a) > sizeOf(b); });
  double remaining = 0;
  for (std::uint32_t k : order) remaining += sizeOf(k);
  std::size_t first = 0;
  for (; first < order.size(); ++first) {
    const std::uint32_t size = sizeOf(order[first]);
    if (size < kBigGraph || static_cast<double>(workers->threads()) * size <= kAloneShare * remaining) break;
    fill(order[first], workers);
    remaining -= size;
  }
  workers->forEach(order.size() - first, [&](std::size_t i) { fill(order[first + i], nullptr); });
}

}  // namespace

bool splitIntoComponents(const InputGraph& input, double unitLength, Components& components,
                         std::string& errorMessage, Workers* workers) {
  components = Components{};
  std::vector<std::uint32_t> start;
  if (!checkMasses(input, errorMessage) || !checkAndCountEdges(input, unitLength, start, errorMessage))
    return false;
  // The threads pay off where the input has many edges.
  const SimpleEdges edges = workers != nullptr && workers->threads() > 1 && input.edgeCount >= (1u << 16)
                                ? mergeParallelEdgesOnThreads(input, unitLength, start, *workers)
                                : mergeParallelEdges(input, unitLength, std::move(start));
  std::vector<std::uint32_t> componentOf, localIndex;
  const std::uint32_t count = findComponents(input.nodeCount, edges, componentOf);
  groupNodes(componentOf, count, components, localIndex);
  buildComponentGraphs(input, edges, localIndex, components, workers);
  return true;
}

}  // namespace qnd::fm3
