// The layout on several threads draws exactly what one thread draws: co-author graphs big
// enough that their finest levels take the threaded paths (several owners of the field,
// steps split across owners), with masses and lengths, in each quality.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "FM3Layout.h"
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
