// The layout on several threads draws exactly what one thread draws: co-author graphs big
// enough that their finest levels take the threaded paths (several owners of the field,
// steps split across owners), with masses and lengths, in each quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "FM3Layout.h"
#include "fm3/LevelGraph.h"
#include "fm3/Multilevel.h"
#include "fm3/Multipole.h"
#include "fm3/Random.h"
#include "fm3/Workers.h"

using namespace qnd::fm3;

namespace {

struct Case {
  const char* name;
  Quality quality;
  unsigned threads;
  bool weighted;  // with node masses and edge lengths
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Papers of 1 to 6 authors from a pool, as cliques: one big component and a few small ones.
struct CoauthorGraph {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> ends;
  std::vector<double> masses, lengths;

  CoauthorGraph(std::uint32_t people, std::uint32_t papers, std::uint64_t seed) : nodes(people) {
    Random random(seed);
    for (std::uint32_t p = 0; p < papers; ++p) {
      const std::uint32_t k = 1 + random.below(6);
      std::vector<std::uint32_t> authors;
      const std::uint32_t first = random.below(people);
      for (std::uint32_t i = 0; i < k; ++i) authors.push_back((first + random.below(40)) % people);
      for (std::uint32_t a = 0; a < k; ++a)
        for (std::uint32_t b = a + 1; b < k; ++b) {
          ends.push_back(authors[a]);
          ends.push_back(authors[b]);
          lengths.push_back(0.5 + random.uniform());
        }
    }
    // Small groups apart from the rest, drawn several at once on the threads.
    for (std::uint32_t group = 0; group < 40; ++group) {
      const std::uint32_t first = nodes, size = 2 + group % 7;
      nodes += size;
      for (std::uint32_t a = first; a + 1 < nodes; ++a) {
        ends.push_back(a);
        ends.push_back(a + 1 + random.below(nodes - a - 1));
        lengths.push_back(0.5 + random.uniform());
      }
    }
    for (std::uint32_t v = 0; v < nodes; ++v) masses.push_back(1 + random.below(4));
  }
};

std::vector<Point> layOut(const CoauthorGraph& g, const Case& c, unsigned threads) {
  FM3Options options;
  options.setQuality(c.quality);
  options.setRandomSeed(7);
  EXPECT_TRUE(options.setThreads(threads));
  InputGraph input;
  input.nodeCount = g.nodes;
  input.edgeEnds = g.ends.data();
  input.edgeCount = g.ends.size() / 2;
  if (c.weighted) {
    input.nodeMasses = g.masses.data();
    input.edgeLengths = g.lengths.data();
  }
  FM3Layout layout(options);
  std::vector<Point> positions;
  EXPECT_TRUE(layout.run(input, positions)) << layout.errorMessage();
  return positions;
}

class LayoutThreads : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutThreads, SameCoordinatesBitForBitAsOneThread) {
  static const CoauthorGraph graph(9000, 7000, 11);
  const Case& c = GetParam();
  const std::vector<Point> one = layOut(graph, c, 1), many = layOut(graph, c, c.threads);
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t v = 0; v < one.size(); ++v) {
    ASSERT_EQ(std::memcmp(&one[v], &many[v], sizeof(Point)), 0)
        << "node " << v << ": (" << one[v].x << ", " << one[v].y << ") on one thread, (" << many[v].x << ", "
        << many[v].y << ") on " << c.threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Qualities, LayoutThreads,
                         ::testing::Values(Case{"balanced_8", Quality::Balanced, 8, false},
                                           Case{"nice_weighted_3", Quality::Nice, 3, true},
                                           Case{"fast_weighted_8", Quality::Fast, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Big components of about one size go to the threads one each, several at once: each is
// drawn as on one thread alone, and the progress of all of them reaches the caller while they
// are drawn; a stop reaches every thread, and the drawing is still complete.
TEST(LayoutThreads, BigComponentsDrawnAtOnceAsOnOneThread) {
  CoauthorGraph graph(0, 0, 0);
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const CoauthorGraph part(5000, 4500, seed);
    for (std::uint32_t end : part.ends) graph.ends.push_back(graph.nodes + end);
    graph.nodes += part.nodes;
  }
  const Case c{"balanced_4", Quality::Balanced, 4, false};
  const std::vector<Point> one = layOut(graph, c, 1);
  FM3Options options;
  options.setRandomSeed(7);
  ASSERT_TRUE(options.setThreads(4));
  InputGraph input;
  input.nodeCount = graph.nodes;
  input.edgeEnds = graph.ends.data();
  input.edgeCount = graph.ends.size() / 2;
  FM3Layout layout(options);
  std::vector<Point> many;
  std::vector<double> seen;
  ASSERT_TRUE(layout.run(input, many, [&](double f) {
    seen.push_back(f);
    return FM3Layout::Answer::Continue;
  }));
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t v = 0; v < one.size(); ++v)
    ASSERT_EQ(std::memcmp(&one[v], &many[v], sizeof(Point)), 0) << "node " << v;
  EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](double f) { return f > 0.05 && f < 0.95; }), 10);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);

  std::atomic<int> late{0};
  ASSERT_TRUE(layout.run(input, many, [&](double f) {
    if (f > 0.5) ++late;
    return f > 0.2 ? FM3Layout::Answer::Stop : FM3Layout::Answer::Continue;
  }));
  for (const Point& p : many) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_EQ(late.load(), 1);  // only the final report after the stop
}

void expectSameGraph(const LevelGraph& a, const LevelGraph& b, const std::string& what) {
  ASSERT_EQ(a.nodeCount, b.nodeCount) << what;
  EXPECT_EQ(a.mass, b.mass) << what;
  EXPECT_EQ(a.members, b.members) << what;
  EXPECT_EQ(a.source, b.source) << what;
  EXPECT_EQ(a.target, b.target) << what;
  EXPECT_EQ(a.length, b.length) << what;
  EXPECT_EQ(a.weight, b.weight) << what;
  EXPECT_EQ(a.offset, b.offset) << what;
  EXPECT_EQ(a.adjacentNode, b.adjacentNode) << what;
  EXPECT_EQ(a.adjacentEdge, b.adjacentEdge) << what;
}

// The split into components and the coarsening share their work among the threads: every
// component, level and map must come out as on one thread. The graph is big enough for those
// paths, with small components beside the big one, and weighted, so that coarse edges merge
// several fine ones of different lengths.
TEST(HierarchyThreads, SameComponentsLevelsAndMapsAsOneThread) {
  const CoauthorGraph graph(90000, 70000, 5);
  InputGraph input;
  input.nodeCount = graph.nodes;
  input.edgeEnds = graph.ends.data();
  input.edgeCount = graph.ends.size() / 2;
  input.nodeMasses = graph.masses.data();
  Components components, threaded;
  std::string error;
  Workers workers(4);
  // Without lengths first (every merged edge of the unit length), then with them.
  for (const double* lengths : {static_cast<const double*>(nullptr), graph.lengths.data()}) {
    input.edgeLengths = lengths;
    ASSERT_TRUE(splitIntoComponents(input, 1.5, components, error)) << error;
    ASSERT_TRUE(splitIntoComponents(input, 1.5, threaded, error, &workers)) << error;
    EXPECT_EQ(components.nodes, threaded.nodes);
    EXPECT_EQ(components.start, threaded.start);
    EXPECT_EQ(components.graph, threaded.graph);
    ASSERT_EQ(components.graphs.size(), threaded.graphs.size());
    ASSERT_GT(components.graphs.size(), 1u);
    for (std::size_t i = 0; i < components.graphs.size(); ++i)
      expectSameGraph(components.graphs[i], threaded.graphs[i], "component graph " + std::to_string(i));
  }
  const LevelGraph& largest =
      *std::max_element(components.graphs.begin(), components.graphs.end(),
                        [](const LevelGraph& a, const LevelGraph& b) { return a.nodeCount < b.nodeCount; });
  ASSERT_GT(largest.nodeCount, 70000u);

  Random oneRandom(3), manyRandom(3);
  const Hierarchy one = buildHierarchy(largest, 30, oneRandom);
  const Hierarchy many = buildHierarchy(largest, 30, manyRandom, &workers);
  ASSERT_EQ(one.levels.size(), many.levels.size());
  ASSERT_GT(one.levels.size(), 3u);
  for (std::size_t i = 0; i < one.levels.size(); ++i)
    expectSameGraph(one.levels[i], many.levels[i], "level " + std::to_string(i));
  for (std::size_t i = 0; i < one.maps.size(); ++i) {
    EXPECT_EQ(one.maps[i].system, many.maps[i].system) << "map " << i;
    EXPECT_EQ(one.maps[i].parent, many.maps[i].parent) << "map " << i;
    EXPECT_EQ(one.maps[i].sunDistance, many.maps[i].sunDistance) << "map " << i;
  }
}

// The adjacency on the threads, of edges sorted by their smaller end (each thread takes the
// edges into its own nodes in order) and of edges in no order (their slots sorted afterwards),
// with hubs whose edges come from every thread's range: the slots of one thread exactly.
TEST(AdjacencyThreads, SameSlotsAsOneThreadSortedOrNot) {
  LevelGraph sorted;
  sorted.nodeCount = 50000;
  Random random(7);
  for (std::uint32_t u = 0; u + 1 < sorted.nodeCount; ++u) {
    // Next to u, to one of three hubs at the end, and to three more at random above u.
    std::vector<std::uint32_t> ends{u + 1, std::max(u + 1, sorted.nodeCount - 1 - u % 3)};
    for (int k = 0; k < 3; ++k) ends.push_back(u + 1 + random.below(sorted.nodeCount - 1 - u));
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    for (std::uint32_t v : ends) {
      sorted.source.push_back(u);
      sorted.target.push_back(v);
    }
  }
  LevelGraph shuffled = sorted;
  for (std::uint32_t e = shuffled.edgeCount(); e-- > 1;) {
    const std::uint32_t f = random.below(e + 1);
    std::swap(shuffled.source[e], shuffled.source[f]);
    std::swap(shuffled.target[e], shuffled.target[f]);
  }
  Workers workers(4);
  for (LevelGraph* g : {&sorted, &shuffled}) {
    ASSERT_GT(g->edgeCount(), 1u << 17);
    LevelGraph threaded = *g;
    g->buildAdjacency();
    threaded.buildAdjacency(&workers);
    EXPECT_EQ(g->offset, threaded.offset);
    EXPECT_EQ(g->adjacentNode, threaded.adjacentNode);
    EXPECT_EQ(g->adjacentEdge, threaded.adjacentEdge);
  }
}

// The repulsion of a level as big as a real one: the tree's codes are sorted by buckets on
// the threads, radix-sorted within each; clusters share their high digits, and spots of many
// nodes share whole codes, whose nodes must stay in node order.
TEST(MultipoleThreads, SameForcesAsOneThreadOnABigLevel) {
  constexpr int kCount = 120000;
  Random random(9);
  std::vector<Point> centres, pos(kCount);
  std::vector<double> mass(kCount);
  for (int c = 0; c < 30; ++c) centres.push_back({random.uniform(0, 5000), random.uniform(0, 5000)});
  for (int i = 0; i < kCount; ++i) {
    const Point c = centres[random.below(30)];
    pos[i] = {c.x + random.uniform(-20, 20), c.y + random.uniform(-20, 20)};
    mass[i] = 1 + random.below(3);
  }
  for (int i = 1; i <= 2000; ++i) pos[i * 7] = pos[0];
  // A spot of more nodes than a slice of the field is meant to hold: one leaf, which its slice
  // must take whole.
  for (int i = 0; i < 3000; ++i) pos[i * 13 + 5] = pos[5];
  MultipoleSettings settings;
  RepulsionField oneField(settings), manyField(settings);
  std::vector<Point> one(kCount), many(kCount);
  Workers workers(3);
  oneField.addForces(pos, mass, 2.0, one);
  manyField.addForces(pos, mass, 2.0, many, &workers);
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(std::memcmp(&one[i], &many[i], sizeof(Point)), 0) << "node " << i;
}

TEST(LayoutThreadsOption, ZeroMeansAutomaticAndLargeCountsAreRefused) {
  FM3Options o;
  EXPECT_EQ(o.threads(), 0u);
  EXPECT_TRUE(o.setThreads(4));
  EXPECT_FALSE(o.setThreads(257));
  EXPECT_EQ(o.threads(), 4u);
}

// The pool hands out calls in quick succession; each call's tasks run once each, and none of
// them runs on into the next call.
TEST(Workers, EveryTaskOfEveryCallRunsOnce) {
  Workers workers(4);
  std::vector<int> runs(9, 0);
  for (int call = 0; call < 3000; ++call) {
    const std::size_t count = 1 + call % runs.size();
    workers.forEach(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << "call " << call << ", task " << i;
    std::fill(runs.begin(), runs.end(), 0);
  }
}

TEST(Workers, ATasksExceptionReachesTheCallerAndThePoolGoesOn) {
  Workers workers(3);
  std::atomic<int> done{0};
  EXPECT_THROW(workers.forEach(50,
                               [&](std::size_t i) {
                                 if (i == 17) throw std::runtime_error("task 17");
                                 ++done;
                               }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 49);  // the others still ran
  done = 0;
  workers.forRanges(1000, 10,
                    [&](std::size_t begin, std::size_t end) { done += static_cast<int>(end - begin); });
  EXPECT_EQ(done.load(), 1000);
}

#if defined(__linux__)
// Without QUENDA_LAYOUT_THREADS the layout takes the cores it may run on, not the machine's.
TEST(Workers, DefaultThreadsFollowTheAffinity) {
  const char* set = std::getenv("QUENDA_LAYOUT_THREADS");
  const std::string saved = set != nullptr ? set : "";
  unsetenv("QUENDA_LAYOUT_THREADS");
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(Workers::defaultThreads(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(Workers::defaultThreads(), static_cast<unsigned>(CPU_COUNT(&before)));
  setenv("QUENDA_LAYOUT_THREADS", "3", 1);
  EXPECT_EQ(Workers::defaultThreads(), 3u);
  if (set != nullptr)
    setenv("QUENDA_LAYOUT_THREADS", saved.c_str(), 1);
  else
    unsetenv("QUENDA_LAYOUT_THREADS");
}
#endif

}  // namespace
