// Renumbering a level's nodes along a Hilbert curve: the keys, their sort, and the
// level's arrays rebuilt in the new numbering, each step on the threads when there are.
#include "fm3/NodeOrder.h"

#include <algorithm>
#include <utility>

#include "fm3/SortOnThreads.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

// Cells of the curve per side: 2^16, far finer than any drawing's nodes need.
constexpr int kCurveBits = 16;
constexpr std::size_t kGrain = 1 << 14;

/// The distance along the Hilbert curve of order kCurveBits to cell (x, y).
std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y) {
  std::uint32_t d = 0;
  for (std::uint32_t s = 1u << (kCurveBits - 1); s > 0; s >>= 1) {
    const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    // Rotates the quadrant so that the curve inside it runs the right way.
    if (ry == 0) {
      if (rx == 1) {
        x = s - 1 - (x & (s - 1));
        y = s - 1 - (y & (s - 1));
      }
      std::swap(x, y);
    }
  }
  return d;
}

}  // namespace

std::vector<std::uint32_t> orderAlongCurve(const std::vector<Point>& positions, Workers* workers) {
  const std::size_t n = positions.size();
  BoundingBox box;
  for (const Point& p : positions) box.add(p);
  const double side = std::max(box.width(), box.height());
  const double cells = static_cast<double>((1u << kCurveBits) - 1);
  const double scale = side > 0 ? cells / side : 0;
  std::vector<std::uint64_t> keys(n);
  forRangesOn(workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      const auto x = static_cast<std::uint32_t>(std::min(cells, (positions[v].x - box.minX) * scale));
      const auto y = static_cast<std::uint32_t>(std::min(cells, (positions[v].y - box.minY) * scale));
      keys[v] = (static_cast<std::uint64_t>(hilbertIndex(x, y)) << 32) | v;
    }
  });
  sortOnThreads(
      keys, [](std::uint64_t a, std::uint64_t b) { return a < b; }, workers);
  std::vector<std::uint32_t> order(n);
  forRangesOn(workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) order[i] = static_cast<std::uint32_t>(keys[i]);
  });
  return order;
}

void renumberNodes(LevelGraph& graph, const std::vector<std::uint32_t>& order, Workers* workers) {
  const std::uint32_t n = graph.nodeCount;
  std::vector<std::uint32_t> rank(n);
  forRangesOn(workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
  });
  LevelGraph out;
  out.nodeCount = n;
  out.mass.resize(n);
  out.members.resize(n);
  // Each new node's edges as the source, that is to larger new numbers: counted, then written
  // to their places, each node's sorted by target. Every step is per node, so the threads
  // give the same arrays as one thread.
  std::vector<std::uint32_t> start(static_cast<std::size_t>(n) + 1, 0);
  forRangesOn(workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t v = order[i];
      out.mass[i] = graph.mass[v];
      out.members[i] = graph.members[v];
      std::uint32_t own = 0;
      for (std::uint32_t s = graph.offset[v]; s < graph.offset[v + 1]; ++s)
        own += rank[graph.adjacentNode[s]] > i;
      start[i + 1] = own;
    }
  });
  for (std::uint32_t i = 0; i < n; ++i) start[i + 1] += start[i];
  const std::uint32_t m = graph.edgeCount();
  out.makeEdgeRoom(m);
  out.source.resize(m);
  out.target.resize(m);
  out.length.resize(m);
  out.weight.resize(m);
  forRangesOn(workers, n, kGrain, [&](std::size_t begin, std::size_t end) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own;  // new target, old edge
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t v = order[i];
      own.clear();
      for (std::uint32_t s = graph.offset[v]; s < graph.offset[v + 1]; ++s) {
        const std::uint32_t r = rank[graph.adjacentNode[s]];
        if (r > i) own.emplace_back(r, graph.adjacentEdge[s]);
      }
      std::sort(own.begin(), own.end());
      std::uint32_t e = start[i];
      for (const auto& [t, old] : own) {
        out.source[e] = static_cast<std::uint32_t>(i);
        out.target[e] = t;
        out.length[e] = graph.length[old];
        out.weight[e++] = graph.weight[old];
      }
    }
  });
  graph = LevelGraph();  // the old arrays go before the new adjacency takes its room
  graph = std::move(out);
  graph.buildAdjacency(workers);
}

}  // namespace qnd::fm3
