// The graph the layout works on: a simple undirected graph in compressed adjacency
// form with a mass per node and a desired length per edge, and the preprocessing that
// turns the caller's edge list (loops, parallel edges) into such graphs, one per component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fm3/HugePages.h"

namespace qnd::fm3 {

class Workers;

/// A simple undirected graph with node masses and desired edge lengths.
struct LevelGraph {
  std::uint32_t nodeCount = 0;  // nodes are 0 .. nodeCount-1
  std::vector<double> mass;     // per node, the summed input masses it stands for
  std::vector<double> members;  // per node, the number of input nodes it stands for
  // The edge arrays and the adjacency are left uninitialised where they grow: what builds a
  // level writes every entry, on the threads that then touch their pages first.
  RawVector<std::uint32_t> source;        // per edge, the smaller end
  RawVector<std::uint32_t> target;        // per edge, the larger end
  RawVector<double> length;               // per edge, the desired length
  RawVector<double> weight;               // per edge, the number of input edges it stands for
  std::vector<std::uint32_t> offset;      // per node, start of its slice of the adjacency (nodeCount+1)
  RawVector<std::uint32_t> adjacentNode;  // neighbour, per adjacency slot
  RawVector<std::uint32_t> adjacentEdge;  // edge leading to it, per adjacency slot

  std::uint32_t edgeCount() const { return static_cast<std::uint32_t>(source.size()); }
  /// Room for `m` edges in the four edge arrays, on huge pages when they are big, before
  /// they are resized or assigned to (what they held is dropped when they must grow).
  void makeEdgeRoom(std::uint32_t m);
  std::uint32_t degree(std::uint32_t v) const { return offset[v + 1] - offset[v]; }
  /// Fills offset, adjacentNode and adjacentEdge from the edge arrays (edges in order per node),
  /// with the same result on workers as without.
  void buildAdjacency(Workers* workers = nullptr);

 private:
  // buildAdjacency on the threads for edges sorted by their source, each edge's source smaller
  // than its target; false, with nothing done, for other edges.
  bool buildSortedAdjacency(Workers& workers);
};

/// The connected components of the input, stored flat: a million isolated nodes cost a few
/// integers each, and only components of two or more nodes get a graph.
struct Components {
  std::vector<std::uint32_t> nodes;  // input nodes grouped by component, ascending within each
  std::vector<std::uint32_t> start;  // per component, its first slot in nodes; one entry more at the end
  std::vector<std::uint32_t> graph;  // per component, its index in graphs, kNoGraph for an isolated node
  std::vector<LevelGraph> graphs;    // local numbering: node i of a graph is nodes[start + i]

  static constexpr std::uint32_t kNoGraph = UINT32_MAX;
  std::size_t count() const { return start.empty() ? 0 : start.size() - 1; }
  std::uint32_t size(std::size_t c) const { return start[c + 1] - start[c]; }
};

/// The input as the caller gives it: plain arrays, optional masses and lengths.
struct InputGraph {
  std::uint32_t nodeCount = 0;              // nodes 0 .. nodeCount-1
  const std::uint32_t* edgeEnds = nullptr;  // 2 * edgeCount node indices, source then target
  std::size_t edgeCount = 0;                // number of edges
  const double* nodeMasses = nullptr;       // nodeCount positive masses, or null for all 1
  const double* edgeLengths = nullptr;      // edgeCount positive lengths, or null for all unit
};

/// Checks the input and splits it into simple components: loops dropped, parallel edges merged
/// into one edge of their mean length. Returns false with a message when the input is invalid.
/// With workers the components' graphs are built on their threads, with the same result.
bool splitIntoComponents(const InputGraph& input, double unitLength, Components& components,
                         std::string& errorMessage, Workers* workers = nullptr);

}  // namespace qnd::fm3
