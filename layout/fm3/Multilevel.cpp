// The solar merger: suns chosen at pairwise graph distance at least 3, low-mass and
// low-degree candidates first; planets are their neighbours, moons the rest, each
// attached to an adjacent planet; systems collapse into nodes of summed mass.
#include "fm3/Multilevel.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "fm3/HugePages.h"
#include "fm3/SortOnThreads.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Nodes per range of work on the threads.
constexpr std::size_t kNodeGrain = 1 << 14;

/// Candidate suns in the order they are tried: light and low-degree nodes first, ties broken
/// at random. The keys are copied out beside each node, so that the sort reads them in
/// sequence; with the node last they are distinct, and any sort gives the one order.
std::vector<std::uint32_t> sunCandidates(const LevelGraph& fine, Random& random, Workers* workers) {
  struct Candidate {
    double mass;
    std::uint32_t degree;
    std::uint32_t node;
    std::uint64_t tieBreak;
  };
  const std::uint32_t n = fine.nodeCount;
  std::vector<Candidate> candidates(n);
  for (std::uint32_t v = 0; v < n; ++v) candidates[v] = {fine.mass[v], fine.degree(v), v, random.next()};
  sortOnThreads(
      candidates,
      [](const Candidate& a, const Candidate& b) {
        if (a.mass != b.mass) return a.mass < b.mass;
        if (a.degree != b.degree) return a.degree < b.degree;
        if (a.tieBreak != b.tieBreak) return a.tieBreak < b.tieBreak;
        return a.node < b.node;
      },
      workers);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = candidates[i].node;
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
void numberBySun(const LevelGraph& fine, std::uint32_t systems, LevelMap& map, Workers* workers) {
  std::vector<std::uint32_t> number(systems);
  std::uint32_t next = 0;
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v)
    if (map.role[v] == Role::Sun) number[map.system[v]] = next++;
  forRangesOn(workers, fine.nodeCount, kNodeGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v)
      if (map.system[v] != kNone) map.system[v] = number[map.system[v]];
  });
}

/// Attaches node v to its best planet when it is a moon.
void attachMoon(const LevelGraph& fine, std::uint32_t v, LevelMap& map) {
  if (map.system[v] != kNone) return;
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

/// The rest are moons: each joins the adjacent planet that puts it closest to a sun. A moon
/// reads only the planets' entries and writes only its own, so the threads may take the
/// moons in any order.
void attachMoons(const LevelGraph& fine, LevelMap& map, Workers* workers) {
  forRangesOn(workers, fine.nodeCount, kNodeGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) attachMoon(fine, static_cast<std::uint32_t>(v), map);
  });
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

// Nodes or edges per range of work on the threads.
constexpr std::size_t kGrain = 1 << 14;

/// Cuts the systems into runs of consecutive buckets of about kGrain links or more each, about
/// four per thread; the first system of each run, and the number of systems at the end. One
/// run when there are no workers of several threads or too few links.
std::vector<std::uint32_t> linkRuns(const std::vector<std::uint32_t>& start, Workers* workers) {
  const auto systems = static_cast<std::uint32_t>(start.size() - 1);
  const std::uint32_t links = start[systems];
  std::vector<std::uint32_t> runs{0};
  if (workers != nullptr && workers->threads() > 1) {
    const std::size_t count = std::min<std::size_t>(4 * workers->threads(), links / kGrain);
    for (std::size_t r = 1; r < count; ++r) {
      const auto target = static_cast<std::uint32_t>(r * links / count);
      const auto cut = static_cast<std::uint32_t>(std::lower_bound(start.begin(), start.end() - 1, target) -
                                                  start.begin());
      if (cut > runs.back() && cut < systems) runs.push_back(cut);
    }
  }
  runs.push_back(systems);
  return runs;
}

/// Edges between systems: one coarse edge per pair, of the mean sun-to-sun path length
/// through the fine edges between them and of their summed weight. The fine edges between two
/// systems are bucketed by the smaller system, and each bucket is sorted by the larger one and
/// the length: the lengths of a pair are summed in ascending order. That order does not depend
/// on the order the buckets are filled in (the weights count input edges: whole numbers, whose
/// sum is exact in any order), so the threads may fill them as they go.
void addSystemEdges(const LevelGraph& fine, const LevelMap& map, LevelGraph& coarse, Workers* workers) {
  struct Link {
    std::uint32_t b;
    double length;
    double weight;
  };
  const std::uint32_t m = fine.edgeCount(), systems = coarse.nodeCount;
  const bool parallel = workers != nullptr && workers->threads() > 1;
  // The systems of an edge's ends, smaller first; false for an edge within one system.
  auto systemsOf = [&](std::size_t e, std::uint32_t& a, std::uint32_t& b) {
    a = map.system[fine.source[e]];
    b = map.system[fine.target[e]];
    if (a > b) std::swap(a, b);
    return a != b;
  };
  auto linkOf = [&](std::size_t e, std::uint32_t b) {
    return Link{b, map.sunDistance[fine.source[e]] + fine.length[e] + map.sunDistance[fine.target[e]],
                fine.weight[e]};
  };
  std::vector<std::uint32_t> start(static_cast<std::size_t>(systems) + 1, 0);
  // Left uninitialised: every link is written, on the threads, before it is read.
  RawVector<Link> links;
  if (parallel) {
    std::vector<std::atomic<std::uint32_t>> fill(systems);
    forRangesOn(workers, systems, kGrain, [&](std::size_t begin, std::size_t end) {
      for (std::size_t a = begin; a < end; ++a) fill[a].store(0, std::memory_order_relaxed);
    });
    forRangesOn(workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
      std::uint32_t a, b;
      for (std::size_t e = begin; e < end; ++e)
        if (systemsOf(e, a, b)) fill[a].fetch_add(1, std::memory_order_relaxed);
    });
    for (std::uint32_t a = 0; a < systems; ++a) {
      start[a + 1] = start[a] + fill[a].load(std::memory_order_relaxed);
      fill[a].store(start[a], std::memory_order_relaxed);
    }
    makeRoomOnHugePages(links, start[systems]);
    links.resize(start[systems]);
    forRangesOn(workers, m, kGrain, [&](std::size_t begin, std::size_t end) {
      std::uint32_t a, b;
      for (std::size_t e = begin; e < end; ++e)
        if (systemsOf(e, a, b)) links[fill[a].fetch_add(1, std::memory_order_relaxed)] = linkOf(e, b);
    });
  } else {
    std::uint32_t a, b;
    for (std::uint32_t e = 0; e < m; ++e)
      if (systemsOf(e, a, b)) ++start[a + 1];
    for (std::uint32_t s = 0; s < systems; ++s) start[s + 1] += start[s];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    makeRoomOnHugePages(links, start[systems]);
    links.resize(start[systems]);
    for (std::uint32_t e = 0; e < m; ++e)
      if (systemsOf(e, a, b)) links[fill[a]++] = linkOf(e, b);
  }
  // Each bucket sorted, and its pairs counted; then each pair written to its place.
  std::vector<std::uint32_t> pairStart(static_cast<std::size_t>(systems) + 1, 0);
  // The buckets go to the threads in runs of about equal numbers of links, not of systems: a
  // coarse level has few systems, many of them with long buckets.
  const std::vector<std::uint32_t> runs = linkRuns(start, workers);
  auto forRuns = [&](const std::function<void(std::size_t, std::size_t)>& range) {
    if (runs.size() <= 2) {
      range(0, systems);
      return;
    }
    workers->forEach(runs.size() - 1, [&](std::size_t r) { range(runs[r], runs[r + 1]); });
  };
  forRuns([&](std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      const auto first = links.begin() + start[a], last = links.begin() + start[a + 1];
      std::sort(first, last, [](const Link& x, const Link& y) {
        if (x.b != y.b) return x.b < y.b;
        if (x.length != y.length) return x.length < y.length;
        return x.weight < y.weight;
      });
      std::uint32_t pairs = 0;
      for (auto i = first; i != last; ++i) pairs += i == first || i->b != (i - 1)->b;
      pairStart[a + 1] = pairs;
    }
  });
  for (std::uint32_t a = 0; a < systems; ++a) pairStart[a + 1] += pairStart[a];
  const std::uint32_t pairs = pairStart[systems];
  coarse.source.resize(pairs);
  coarse.target.resize(pairs);
  coarse.length.resize(pairs);
  coarse.weight.resize(pairs);
  forRuns([&](std::size_t begin, std::size_t end) {
    for (std::size_t a = begin; a < end; ++a) {
      std::uint32_t out = pairStart[a];
      for (std::uint32_t i = start[a]; i < start[a + 1];) {
        std::uint32_t j = i;
        double sum = 0, weight = 0;
        while (j < start[a + 1] && links[j].b == links[i].b) {
          sum += links[j].length;
          weight += links[j++].weight;
        }
        coarse.source[out] = static_cast<std::uint32_t>(a);
        coarse.target[out] = links[i].b;
        coarse.length[out] = sum / static_cast<double>(j - i);
        coarse.weight[out++] = weight;
        i = j;
      }
    }
  });
}

}  // namespace

LevelGraph collapseSolarSystems(const LevelGraph& fine, Random& random, LevelMap& map, Workers* workers) {
  const std::uint32_t n = fine.nodeCount;
  map.system.assign(n, kNone);
  map.parent.assign(n, kNone);
  map.sunDistance.assign(n, 0.0);
  map.role.assign(n, Role::Moon);
  const std::uint32_t systems = chooseSunsAndPlanets(fine, sunCandidates(fine, random, workers), map);
  numberBySun(fine, systems, map, workers);
  attachMoons(fine, map, workers);
  LevelGraph coarse;
  addSystemNodes(fine, map, systems, coarse);
  addSystemEdges(fine, map, coarse, workers);
  coarse.buildAdjacency(workers);
  return coarse;
}

Hierarchy buildHierarchy(LevelGraph graph, std::uint32_t smallEnough, Random& random, Workers* workers) {
  Hierarchy h;
  h.levels.push_back(std::move(graph));
  while (h.levels.back().nodeCount > smallEnough) {
    LevelMap map;
    LevelGraph coarse = collapseSolarSystems(h.levels.back(), random, map, workers);
    // A step that hardly shrinks the graph (a dense core) gains nothing but time.
    if (coarse.nodeCount * 20 > h.levels.back().nodeCount * 19) break;
    h.maps.push_back(std::move(map));
    h.levels.push_back(std::move(coarse));
  }
  return h;
}

}  // namespace qnd::fm3
