// Renumbering a big level's nodes along a Hilbert curve over their positions, so that
// nodes drawn near each other sit near each other in memory: the springs and the
// quadtree then read positions and forces with far fewer cache misses.
#pragma once

#include <cstdint>
#include <vector>

#include "fm3/Geometry.h"
#include "fm3/LevelGraph.h"

namespace qnd::fm3 {

class Workers;

/// The nodes in the order of their positions along a Hilbert curve over their bounding box,
/// ties by node: order[i] is the node that becomes node i. It depends on the positions
/// alone, not on the number of threads.
std::vector<std::uint32_t> orderAlongCurve(const std::vector<Point>& positions, Workers* workers);

/// Renumbers `graph` so that node i is the former node order[i]: masses and members move
/// with their nodes, each edge keeps its smaller end as its source, the edges are sorted by
/// source and then target, and the adjacency is built anew. The graph needs its adjacency.
void renumberNodes(LevelGraph& graph, const std::vector<std::uint32_t>& order, Workers* workers);

}  // namespace qnd::fm3
