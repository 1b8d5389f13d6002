// The parts of FM^3 on their own: the solar merger's invariants, the packing of boxes,
// and the options' validating setters.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "FM3Options.h"
#include "fm3/Forces.h"
#include "fm3/LevelGraph.h"
#include "fm3/Multilevel.h"
#include "fm3/Packing.h"
#include "fm3/Random.h"

using namespace qnd::fm3;

namespace {

// A connected graph of n - 1 + extraEdges distinct edges without loops. The set keeps pairs with
// the smaller end first, which removes parallels and yields the edges sorted by source, then
// target.
LevelGraph randomGraph(std::uint32_t n, std::uint32_t extraEdges, std::uint64_t seed) {
  Random random(seed);
  std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::uint32_t v = 1; v < n; ++v) edges.insert({random.below(v), v});  // a random tree
  // Counts distinct edges, so a repeated draw costs another round. It ends only if that many pairs
  // exist: n * (n - 1) / 2 must be at least n - 1 + extraEdges.
  while (edges.size() < n - 1 + extraEdges) {
    std::uint32_t a = random.below(n), b = random.below(n);
    if (a == b) continue;
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  LevelGraph g;
  g.nodeCount = n;
  g.mass.assign(n, 1.0);
  g.members.assign(n, 1.0);
  for (const auto& e : edges) {
    g.source.push_back(e.first);
    g.target.push_back(e.second);
    // Lengths start at 1, the lower bound that the solar merger test expects of the coarse edges
    // as well.
    g.length.push_back(1.0 + random.uniform());
    g.weight.push_back(1.0);
  }
  // Comes after the edge arrays are filled, since the adjacency is derived from them.
  g.buildAdjacency();
  return g;
}

TEST(SolarMerger, SystemsAreWellFormed) {
  const LevelGraph fine = randomGraph(2000, 1500, 5);
  Random random(1);
  LevelMap map;
  const LevelGraph coarse = collapseSolarSystems(fine, random, map);
  ASSERT_GT(coarse.nodeCount, 0u);
  ASSERT_LT(coarse.nodeCount, fine.nodeCount / 2);

  // UINT32_MAX stands for no sun seen yet, so a second sun in the same system shows up when its
  // slot is already taken.
  std::vector<std::uint32_t> sunOf(coarse.nodeCount, UINT32_MAX);
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v) {
    ASSERT_LT(map.system[v], coarse.nodeCount);
    if (map.role[v] == Role::Sun) {
      EXPECT_EQ(sunOf[map.system[v]], UINT32_MAX) << "two suns in one system";
      sunOf[map.system[v]] = v;
    }
  }
  for (std::uint32_t v = 0; v < fine.nodeCount; ++v) {
    const std::uint32_t p = map.parent[v];
    // Holds for suns too, so their parent entry must also name a node of their own system.
    // Together with the role checks, a moon leads to a planet and that planet to a sun without
    // leaving the system.
    EXPECT_EQ(map.system[p], map.system[v]);
    if (map.role[v] == Role::Planet) {
      EXPECT_EQ(map.role[p], Role::Sun);
    } else if (map.role[v] == Role::Moon) {
      EXPECT_EQ(map.role[p], Role::Planet);
    }
    // Suns are at distance 3 or more: no neighbour or neighbour's neighbour is another sun.
    if (map.role[v] != Role::Sun) continue;
    for (std::uint32_t i = fine.offset[v]; i < fine.offset[v + 1]; ++i) {
      const std::uint32_t w = fine.adjacentNode[i];
      EXPECT_NE(map.role[w], Role::Sun);
      // The second step from v. Each neighbour w lists v itself among its neighbours, and that way
      // back has to be skipped because v is a sun.
      for (std::uint32_t j = fine.offset[w]; j < fine.offset[w + 1]; ++j)
        if (fine.adjacentNode[j] != v) {
          EXPECT_NE(map.role[fine.adjacentNode[j]], Role::Sun);
        }
    }
  }
  double mass = 0;
  for (double m : coarse.mass) mass += m;
  // The fine nodes weigh 1 each, so merging must keep a total of 2000. Sums of small whole numbers
  // are exact in a double, which allows the exact comparison.
  EXPECT_EQ(mass, 2000.0);
  // Coarse edges: no loops, no parallels, lengths at least the fine edge they come from.
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (std::uint32_t e = 0; e < coarse.edgeCount(); ++e) {
    EXPECT_LT(coarse.source[e], coarse.target[e]);
    // With the smaller end as source, two parallel edges give the same pair, and the second insert
    // reports false.
    EXPECT_TRUE(seen.insert({coarse.source[e], coarse.target[e]}).second);
    EXPECT_GE(coarse.length[e], 1.0);
  }
}

TEST(SolarMerger, HierarchyEndsSmall) {
  Random random(2);
  const Hierarchy h = buildHierarchy(randomGraph(5000, 2000, 8), 25, random);
  ASSERT_GE(h.levels.size(), 3u);
  // A map links two neighbouring levels, hence one fewer than there are levels.
  EXPECT_EQ(h.maps.size(), h.levels.size() - 1);
  EXPECT_LE(h.levels.back().nodeCount, 25u);
  for (std::size_t i = 1; i < h.levels.size(); ++i)
    EXPECT_LT(h.levels[i].nodeCount, h.levels[i - 1].nodeCount);
}

TEST(Packing, BoxesDoNotOverlapAndFillASquare) {
  Random random(4);
  // One box far bigger than the rest, and two of no size at all, which must still keep the gap
  // from each other and from their neighbours.
  std::vector<BoxSize> boxes{{300, 200}, {0, 0}, {0, 0}};
  for (int i = 0; i < 500; ++i) boxes.push_back({random.uniform(0, 40), random.uniform(0, 40)});
  const double gap = 5;
  const std::vector<Point> corner = packBoxes(boxes, gap);
  ASSERT_EQ(corner.size(), boxes.size());
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    minX = std::min(minX, corner[i].x);
    minY = std::min(minY, corner[i].y);
    maxX = std::max(maxX, corner[i].x + boxes[i].width);
    maxY = std::max(maxY, corner[i].y + boxes[i].height);
    // Tests each pair once, 126,253 pairs for 503 boxes. As in the component test, a gap on one
    // axis is enough.
    for (std::size_t j = 0; j < i; ++j) {
      const bool apart = corner[i].x + boxes[i].width + gap <= corner[j].x + 1e-9 ||
                         corner[j].x + boxes[j].width + gap <= corner[i].x + 1e-9 ||
                         corner[i].y + boxes[i].height + gap <= corner[j].y + 1e-9 ||
                         corner[j].y + boxes[j].height + gap <= corner[i].y + 1e-9;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
  }
  // The height cannot be zero, because the first box alone is 200 high. The bounds accept a page
  // up to twice as long one way as the other.
  const double ratio = (maxX - minX) / (maxY - minY);
  EXPECT_GT(ratio, 0.5);
  EXPECT_LT(ratio, 2.0);
}

// The springs' logarithm works on the bits of its argument: the mantissa's reduction at
// sqrt 2, exact powers of two, the extremes of the normal range and what lies outside it.
TEST(SpringLog, MatchesTheLibrarysLog) {
  const double cases[] = {1.0,
                          2.0,
                          0.5,
                          M_SQRT2,
                          std::nextafter(M_SQRT2, 0.0),
                          std::nextafter(M_SQRT2, 2.0),
                          M_SQRT1_2,
                          1 + 1e-12,
                          1 - 1e-12,
                          3.0,
                          0.1,
                          10.0,
                          1e-300,
                          1e300,
                          DBL_MIN,
                          DBL_MAX,
                          123456.789,
                          7.3e-5};
  // The tolerance is relative for large logarithms and absolute for small ones: log(1e300) is
  // about 691 and may be off by 6.9e-7, while near x = 1, where the logarithm goes to zero, the
  // limit stays at 1e-9.
  for (double x : cases)
    EXPECT_NEAR(springLog(x), std::log(x), 1e-9 * std::max(1.0, std::fabs(std::log(x)))) << x;
  Random random(3);
  for (int i = 0; i < 100000; ++i) {
    // Drawing the exponent spreads the arguments evenly over the orders of magnitude from e^-40 to
    // e^40; drawing x itself would leave the tiny values almost untested.
    const double x = std::exp(random.uniform(-40, 40));
    ASSERT_NEAR(springLog(x), std::log(x), 1e-9 * std::max(1.0, std::fabs(std::log(x)))) << x;
  }
  EXPECT_EQ(springLog(1.0), 0.0);  // a spring at its length pulls with no force at all
  // A quarter of the smallest normal number is subnormal, so its exponent bits alone do not give
  // its magnitude. Here the result must equal the library's exactly.
  EXPECT_EQ(springLog(DBL_MIN / 4), std::log(DBL_MIN / 4));
  EXPECT_EQ(springLog(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(Options, SettersRejectValuesOutOfRange) {
  FM3Options o;
  EXPECT_FALSE(o.setUnitEdgeLength(0));
  EXPECT_FALSE(o.setUnitEdgeLength(-1));
  EXPECT_FALSE(o.setUnitEdgeLength(NAN));
  EXPECT_FALSE(o.setUnitEdgeLength(INFINITY));
  // The four rejected values must have left the default in place.
  EXPECT_EQ(o.unitEdgeLength(), 10.0);
  EXPECT_TRUE(o.setUnitEdgeLength(2.5));
  EXPECT_EQ(o.unitEdgeLength(), 2.5);
  EXPECT_FALSE(o.setMultipoleTerms(17));
  EXPECT_FALSE(o.setMultipoleTerms(-1));
  EXPECT_TRUE(o.setMultipoleTerms(8));
  EXPECT_FALSE(o.setPageRatio(0));
  EXPECT_FALSE(o.setPageRatio(NAN));
  EXPECT_TRUE(o.setPageRatio(1.5));
  EXPECT_FALSE(o.setCoarsestSize(1));
  EXPECT_TRUE(o.setCoarsestSize(50));
  Quality q = Quality::Balanced;
  EXPECT_TRUE(parseQuality("Nice", q));
  EXPECT_EQ(q, Quality::Nice);
  EXPECT_FALSE(parseQuality("best", q));
  // A failed parse leaves the output as it was, so q still holds the value from the call before.
  EXPECT_EQ(q, Quality::Nice);
}

}  // namespace

namespace {

// The entries of a level's edge array, as a plain vector to compare.
template <typename T>
std::vector<T> entries(const RawVector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

// Loops go, parallel edges become one edge of their mean length, in either direction, and
// the edges of a component come ordered by their ends in local numbering.
TEST(Preprocessing, ParallelEdgesMergeIntoTheirMeanLength) {
  const std::vector<std::uint32_t> ends{3, 1, 0, 1, 1, 3, 2, 2, 5, 4, 3, 1};
  const std::vector<double> lengths{1.0, 2.0, 4.0, 5.0, 4.0, 1.0};
  InputGraph input;
  input.nodeCount = 6;
  input.edgeEnds = ends.data();
  input.edgeCount = lengths.size();
  input.edgeLengths = lengths.data();
  Components c;
  std::string error;
  ASSERT_TRUE(splitIntoComponents(input, 10.0, c, error)) << error;
  ASSERT_EQ(c.count(), 3u);
  EXPECT_EQ(c.nodes, (std::vector<std::uint32_t>{0, 1, 3, 2, 4, 5}));
  EXPECT_EQ(c.graph[1], Components::kNoGraph);  // node 2 with its loop
  const LevelGraph& big = c.graphs[c.graph[0]];
  EXPECT_EQ(entries(big.source), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(entries(big.target), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(entries(big.length), (std::vector<double>{2.0, 2.0}));  // (1 + 4 + 1) / 3
  const LevelGraph& pair = c.graphs[c.graph[2]];
  EXPECT_EQ(entries(pair.length), (std::vector<double>{4.0}));

  // Without lengths every merged edge is exactly the unit, not a sum divided again.
  input.edgeLengths = nullptr;
  ASSERT_TRUE(splitIntoComponents(input, 0.1, c, error)) << error;
  EXPECT_EQ(entries(c.graphs[c.graph[0]].length), (std::vector<double>{0.1, 0.1}));
}

}  // namespace
