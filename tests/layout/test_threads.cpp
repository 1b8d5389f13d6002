// The layout on several threads draws exactly what one thread draws: co-author graphs big
// enough that their finest levels take the threaded paths (several owners of the field,
// steps split across owners), with masses and lengths, in each quality.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FM3Layout.h"
#include "fm3/Random.h"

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

}  // namespace
