// Which nodes a picture stresses, and which labels it has room for: the weight of each
// node (its publications, or its degree where it has none), the size its glyph is drawn
// at, and a placement of labels, most important first, where no two labels overlap.
#pragma once

#include <qnd/Graph.h>

#include <cstddef>
#include <vector>

#include "ExportSupport.h"

namespace quenda::exporters {

/// The weight of every node, indexed by node id: its "nbPublications" where the graph has
/// that property and the node counts at least one, else the number of its edges (a loop
/// counts once). Nodes that are not in the graph weigh 0.
std::vector<double> nodeWeights(const qnd::Graph& graph);

/// How much larger than the common size each node's glyph is drawn, indexed by node id:
/// 1 up to the median of the positive weights, then growing with the square root of the
/// weight (the glyph's area with the weight), at most `largest`.
std::vector<double> glyphFactors(const std::vector<double>& weights, double largest = 4);

/// The edges between one pair of nodes (or the loops of one node), drawn as one line.
struct NodePair {
  qnd::node a, b;          // the ends, a.id <= b.id; a == b for loops
  qnd::edge first;         // the first of its edges, in the graph's order
  unsigned int edges = 0;  // how many edges join the pair
  double strength = 0;     // the sum of their weights ("weight" where an edge has one, else 1)
};

/// Every pair of nodes joined by an edge, once, in the order of its first edge.
std::vector<NodePair> nodePairs(const qnd::Graph& graph);

/// A node's label as the placement sees it, in page units with y growing downwards.
struct LabelRequest {
  double x = 0, y = 0;                              // centre of the node's glyph
  double halfWidth = 0, halfHeight = 0;             // half the glyph's extent
  double width = 0, height = 0;                     // the box the label's text covers
  double priority = 0;                              // larger labels are placed first
  LabelPosition preferred = LabelPosition::Bottom;  // the side the graph asks for
};

/// Where one label went; `shown` false when it found no room.
struct LabelBox {
  bool shown = false;
  LabelPosition side = LabelPosition::Bottom;
  double left = 0, top = 0;  // top left corner of the label's box
};

/// Places labels in order of priority (ties in the order given). A label goes to the first
/// of its sides (the preferred one, then below, right, above, left) where it overlaps no
/// label placed before it and no other node's glyph; failing that, to the first side where
/// it overlaps no label. A centred label is kept only where it fits inside its glyph, so
/// text never runs across a glyph's edge. At most `budget` labels are shown (0: no limit).
std::vector<LabelBox> placeLabels(const std::vector<LabelRequest>& requests, std::size_t budget = 0);

}  // namespace quenda::exporters
