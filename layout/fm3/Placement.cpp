// Placement of a finer level. Every edge between two systems lies on a path from one
// sun to the other; each node on such a path is put at its fraction of the path along
// the line between the two suns, averaged over its paths, plus a small random offset.
#include "fm3/Placement.h"

#include <cmath>

#include "fm3/HugePages.h"

namespace qnd::fm3 {

void placeFinerLevel(const LevelGraph& fine, const LevelMap& map, const std::vector<Point>& coarse,
                     double jitter, Random& random, std::vector<Point>& positions) {
  const std::uint32_t n = fine.nodeCount;
  std::vector<Point> sum(n);
  std::vector<std::uint32_t> count(n, 0);
  // Adds the contributions of one end of an inter-system edge: the end and, for a moon, its planet.
  auto addPath = [&](std::uint32_t x, Point own, Point other, double total) {
    while (map.role[x] != Role::Sun) {
      sum[x] += own + (map.sunDistance[x] / total) * (other - own);
      ++count[x];
      x = map.parent[x];
    }
  };
  for (std::uint32_t e = 0; e < fine.edgeCount(); ++e) {
    const std::uint32_t u = fine.source[e], v = fine.target[e];
    const std::uint32_t a = map.system[u], b = map.system[v];
    if (a == b) continue;
    const double total = map.sunDistance[u] + fine.length[e] + map.sunDistance[v];
    addPath(u, coarse[a], coarse[b], total);
    addPath(v, coarse[b], coarse[a], total);
  }

  makeRoomOnHugePages(positions, n);
  positions.assign(n, Point{});
  // Suns first, then planets, then moons: a node without a path goes near its parent.
  for (Role role : {Role::Sun, Role::Planet, Role::Moon}) {
    for (std::uint32_t v = 0; v < n; ++v) {
      if (map.role[v] != role) continue;
      if (role == Role::Sun) {
        positions[v] = coarse[map.system[v]];
      } else if (count[v] > 0) {
        positions[v] = (1.0 / count[v]) * sum[v] +
                       Point{random.uniform(-jitter, jitter), random.uniform(-jitter, jitter)};
      } else {
        const double angle = random.uniform(0, 2 * M_PI);
        const double r = map.sunDistance[v] - map.sunDistance[map.parent[v]];
        positions[v] = positions[map.parent[v]] + Point{r * std::cos(angle), r * std::sin(angle)};
      }
    }
  }
}

void placeAtRandom(const LevelGraph& graph, double meanLength, Random& random,
                   std::vector<Point>& positions) {
  double totalMass = 0;
  for (double m : graph.mass) totalMass += m;
  const double side = meanLength * std::sqrt(totalMass);
  positions.resize(graph.nodeCount);
  for (Point& p : positions) p = {random.uniform(0, side), random.uniform(0, side)};
}

}  // namespace qnd::fm3
