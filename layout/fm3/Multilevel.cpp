// The solar merger: suns chosen at pairwise graph distance at least 3, low-mass and
// low-degree candidates first; planets are their neighbours, moons the rest, each
// attached to an adjacent planet; systems collapse into nodes of summed mass.
#include "fm3/Multilevel.h"

#include <algorithm>
#include <numeric>

namespace qnd::fm3 {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

/// Candidate suns in the order they are tried: light and low-degree nodes first, ties broken
/// at random.
std::vector<std::uint32_t> sunCandidates(const LevelGraph& fine, Random& random) {
  const std::uint32_t n = fine.nodeCount;
  std::vector<std::uint64_t> tieBreak(n);
  for (std::uint32_t v = 0; v < n; ++v) tieBreak[v] = random.next();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (fine.mass[a] != fine.mass[b]) return fine.mass[a] < fine.mass[b];
    if (fine.degree(a) != fine.degree(b)) return fine.degree(a) < fine.degree(b);
    if (tieBreak[a] != tieBreak[b]) return tieBreak[a] < tieBreak[b];
    return a < b;
  });
  return order;
}

/// Makes suns of the candidates that are at distance 3 or more from every earlier sun, and
/// planets of their neighbours; returns the number of systems. A node within distance 2 of a
/// sun can no longer be a sun. Two suns are never adjacent to one node, so every adjacency
/// list is walked at most twice: O(n + m).
std::uint32_t chooseSunsAndPlanets(const LevelGraph& fine, const std::vector<std::uint32_t>& candidates,
                                   LevelMap& map) {
  std::vector<char> blocked(fine.nodeCount, 0);
  std::uint32_t systems = 0;
  for (std::uint32_t s : candidates) {
    if (blocked[s]) continue;
    const std::uint32_t id = systems++;
    blocked[s] = 1;
    map.system[s] = id;
    map.parent[s] = s;
    map.role[s] = Role::Sun;
    for (std::uint32_t i = fine.offset[s]; i < fine.offset[s + 1]; ++i) {
      const std::uint32_t p = fine.adjacentNode[i];
      blocked[p] = 1;
      map.system[p] = id;
      map.parent[p] = s;
      map.role[p] = Role::Planet;
      map.sunDistance[p] = fine.length[fine.adjacentEdge[i]];
      for (std::uint32_t j = fine.offset[p]; j < fine.offset[p + 1]; ++j) blocked[fine.adjacentNode[j]] = 1;
    }
  }
  return systems;
}

/// Numbers the systems in the order of their suns in the finer level, not in the random order
/// the suns were chosen in: nodes near each other in the finer numbering (the authors of one
/// paper, one community) stay near each other in the coarser one, so that a level's arrays are
/// walked with few cache misses.
void numberBySun(const LevelGraph& fine, std::uint32_t systems, LevelMap& map) {
  std::vector<std::uint32_t> number(systems);
  std::uint32_t next = 0;
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v)
    if (map.role[v] == Role::Sun) number[map.system[v]] = next++;
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v)
    if (map.system[v] != kNone) map.system[v] = number[map.system[v]];
}

/// The rest are moons: each joins the adjacent planet that puts it closest to a sun.
void attachMoons(const LevelGraph& fine, LevelMap& map) {
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v) {
    if (map.system[v] != kNone) continue;
    double best = 0;
    std::uint32_t planet = kNone;
    for (std::uint32_t i = fine.offset[v]; i < fine.offset[v + 1]; ++i) {
      const std::uint32_t p = fine.adjacentNode[i];
      if (map.role[p] != Role::Planet || map.system[p] == kNone) continue;
      const double d = map.sunDistance[p] + fine.length[fine.adjacentEdge[i]];
      if (planet == kNone || d < best) {
        best = d;
        planet = p;
      }
    }
    // Every node is within distance 2 of a sun, so an adjacent planet exists.
    map.parent[v] = planet;
    map.system[v] = map.system[planet];
    map.sunDistance[v] = best;
  }
}

/// One coarse node per system, of the summed masses and member counts of its nodes.
void addSystemNodes(const LevelGraph& fine, const LevelMap& map, std::uint32_t systems, LevelGraph& coarse) {
  coarse.nodeCount = systems;
  coarse.mass.assign(systems, 0.0);
  coarse.members.assign(systems, 0.0);
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v) {
    coarse.mass[map.system[v]] += fine.mass[v];
    coarse.members[map.system[v]] += fine.members[v];
  }
}

/// Edges between systems: one coarse edge per pair, of the mean sun-to-sun path length
/// through the fine edges between them and of their summed weight.
void addSystemEdges(const LevelGraph& fine, const LevelMap& map, LevelGraph& coarse) {
  struct Link {
    std::uint32_t a, b;
    double length;
    double weight;
  };
  std::vector<Link> links;
  for (std::uint32_t e = 0; e < fine.edgeCount(); ++e) {
    const std::uint32_t u = fine.source[e], v = fine.target[e];
    std::uint32_t a = map.system[u], b = map.system[v];
    if (a == b) continue;
    if (a > b) std::swap(a, b);
    links.push_back({a, b, map.sunDistance[u] + fine.length[e] + map.sunDistance[v], fine.weight[e]});
  }
  std::sort(links.begin(), links.end(), [](const Link& x, const Link& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return x.length < y.length;
  });
  for (std::size_t i = 0; i < links.size();) {
    std::size_t j = i;
    double sum = 0, weight = 0;
    while (j < links.size() && links[j].a == links[i].a && links[j].b == links[i].b) {
      sum += links[j].length;
      weight += links[j++].weight;
    }
    coarse.source.push_back(links[i].a);
    coarse.target.push_back(links[i].b);
    coarse.length.push_back(sum / static_cast<double>(j - i));
    coarse.weight.push_back(weight);
    i = j;
  }
}

}  // namespace

LevelGraph collapseSolarSystems(const LevelGraph& fine, Random& random, LevelMap& map) {
  const std::uint32_t n = fine.nodeCount;
  map.system.assign(n, kNone);
  map.parent.assign(n, kNone);
  map.sunDistance.assign(n, 0.0);
  map.role.assign(n, Role::Moon);
  const std::uint32_t systems = chooseSunsAndPlanets(fine, sunCandidates(fine, random), map);
  numberBySun(fine, systems, map);
  attachMoons(fine, map);
  LevelGraph coarse;
  addSystemNodes(fine, map, systems, coarse);
  addSystemEdges(fine, map, coarse);
  coarse.buildAdjacency();
  return coarse;
}

Hierarchy buildHierarchy(LevelGraph graph, std::uint32_t smallEnough, Random& random) {
  Hierarchy h;
  h.levels.push_back(std::move(graph));
  while (h.levels.back().nodeCount > smallEnough) {
    LevelMap map;
    LevelGraph coarse = collapseSolarSystems(h.levels.back(), random, map);
    // A step that hardly shrinks the graph (a dense core) gains nothing but time.
    if (coarse.nodeCount * 20 > h.levels.back().nodeCount * 19) break;
    h.maps.push_back(std::move(map));
    h.levels.push_back(std::move(coarse));
  }
  return h;
}

}  // namespace qnd::fm3
