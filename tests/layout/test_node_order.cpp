// The renumbering of a big level along a Hilbert curve: the curve's order over a grid, and
// the renumbered graph being the same graph, built alike on one thread and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "fm3/LevelGraph.h"
#include "fm3/NodeOrder.h"
#include "fm3/Random.h"
#include "fm3/Workers.h"

using namespace qnd::fm3;

namespace {

TEST(CurveOrder, VisitsAGridCellByNeighbouringCell) {
  // An 8 x 8 grid given row by row: along a Hilbert curve each point is beside the last.
  std::vector<Point> grid;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) grid.push_back({static_cast<double>(x), static_cast<double>(y)});
  const std::vector<std::uint32_t> order = orderAlongCurve(grid, nullptr);
  std::vector<std::uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i) << "not a permutation";
  for (std::size_t i = 1; i < order.size(); ++i) {
    const Point a = grid[order[i - 1]], b = grid[order[i]];
    EXPECT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1.0) << "step " << i;
  }
  // Points at one place keep their node order.
  const std::vector<Point> same(5, Point{2, 3});
  EXPECT_EQ(orderAlongCurve(same, nullptr), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

// A level big enough for the threaded paths: random positions, a random tree and extra edges
// of varying lengths and weights.
struct BigLevel {
  LevelGraph graph;
  std::vector<Point> positions;

  explicit BigLevel(std::uint32_t n) {
    Random random(3);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t v = 1; v < n; ++v) edges.push_back({random.below(v), v});
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t a = random.below(n), b = random.below(n);
      if (a != b) edges.push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    graph.nodeCount = n;
    for (std::uint32_t v = 0; v < n; ++v) {
      graph.mass.push_back(1 + random.below(5));
      graph.members.push_back(1 + random.below(3));
      positions.push_back({100 * random.uniform(), 40 * random.uniform()});
    }
    for (const auto& [a, b] : edges) {
      graph.source.push_back(a);
      graph.target.push_back(b);
      graph.length.push_back(1 + random.uniform());
      graph.weight.push_back(1 + random.below(4));
    }
    graph.buildAdjacency();
  }
};

using Edge = std::tuple<std::uint32_t, std::uint32_t, double, double>;

std::vector<Edge> edgesOf(const LevelGraph& g, const std::vector<std::uint32_t>& original) {
  std::vector<Edge> edges;
  for (std::uint32_t e = 0; e < g.edgeCount(); ++e) {
    const std::uint32_t a = original[g.source[e]], b = original[g.target[e]];
    edges.emplace_back(std::min(a, b), std::max(a, b), g.length[e], g.weight[e]);
  }
  std::sort(edges.begin(), edges.end());
  return edges;
}

TEST(CurveOrder, RenumberedLevelIsTheSameGraphOnAnyThreads) {
  const BigLevel level(70000);
  Workers workers(8);
  const std::vector<std::uint32_t> order = orderAlongCurve(level.positions, nullptr);
  ASSERT_EQ(orderAlongCurve(level.positions, &workers), order);

  LevelGraph one = level.graph, many = level.graph;
  renumberNodes(one, order, nullptr);
  renumberNodes(many, order, &workers);
  EXPECT_EQ(one.source, many.source);
  EXPECT_EQ(one.target, many.target);
  EXPECT_EQ(one.length, many.length);
  EXPECT_EQ(one.weight, many.weight);
  EXPECT_EQ(one.offset, many.offset);
  EXPECT_EQ(one.adjacentNode, many.adjacentNode);
  EXPECT_EQ(one.adjacentEdge, many.adjacentEdge);

  // The same nodes and edges under the new numbers, edges sorted by source, then target,
  // each with its smaller end as the source (what the threaded springs rely on).
  ASSERT_EQ(one.nodeCount, level.graph.nodeCount);
  for (std::uint32_t i = 0; i < one.nodeCount; ++i) {
    ASSERT_EQ(one.mass[i], level.graph.mass[order[i]]);
    ASSERT_EQ(one.members[i], level.graph.members[order[i]]);
  }
  std::vector<std::uint32_t> identity(one.nodeCount);
  for (std::uint32_t v = 0; v < one.nodeCount; ++v) identity[v] = v;
  EXPECT_EQ(edgesOf(one, order), edgesOf(level.graph, identity));
  for (std::uint32_t e = 0; e < one.edgeCount(); ++e) {
    ASSERT_LT(one.source[e], one.target[e]);
    if (e > 0) {
      ASSERT_LT(std::make_pair(one.source[e - 1], one.target[e - 1]),
                std::make_pair(one.source[e], one.target[e]));
    }
  }
}

}  // namespace
