// Betweenness of a large co-authorship graph estimated from a fixed set of sources
// (Brandes' dependencies summed over the sources), the sources' searches run on several
// threads and summed in source order, so that every run gives the same figures.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// For every node v, half the sum over `sources` of v's dependency on the source (the
/// shortest paths from it that pass through v, each to any other node, shared among
/// equally short paths): with every node a source, v's betweenness. Each source's search
/// adds to the sum in the order of `sources`, whatever the number of `threads`.
std::vector<double> sourceBetweenness(const NeighbourLists& graph, const std::vector<std::uint32_t>& sources,
                                      unsigned threads);

}  // namespace quenda
