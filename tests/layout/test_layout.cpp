// Structural properties of FM^3 drawings on plain arrays: finite coordinates, edges
// shorter than the average pair, components apart, one drawing per seed, loops and
// parallel edges without effect, empty and tiny graphs, invalid input, stop and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "FM3Layout.h"
#include "fm3/Random.h"

using qnd::fm3::FM3Layout;
using qnd::fm3::FM3Options;
using qnd::fm3::InputGraph;
using qnd::fm3::Point;

namespace {

using EdgeList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Node numbers run from 0 to nodes - 1, so a node without edges exists simply by being counted.
// The builders below read nodes as their first free number and raise it when done.
struct TestGraph {
  explicit TestGraph(std::string n = "") : name(std::move(n)) {}
  std::string name;
  std::uint32_t nodes = 0;
  EdgeList edges;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where a failure shows the
// parameter, in place of a dump of the object's bytes.
void PrintTo(const TestGraph& g, std::ostream* os) { *os << g.name; }

// Builders append to a graph so that several shapes make one disconnected graph.
void addGrid(TestGraph& g, std::uint32_t w, std::uint32_t h) {
  // Taken before nodes is raised at the end, so the shape starts right after what is already
  // there. In mixedGraph the 12 by 9 grid fills 0 to 107 and the tree's root becomes 108.
  const std::uint32_t base = g.nodes;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Linking only to the right and down names each grid edge once; 30 by 30 gives 2 * 30 * 29 =
      // 1740 edges. The two bounds keep the last column and row from linking past the grid.
      if (x + 1 < w) g.edges.emplace_back(base + y * w + x, base + y * w + x + 1);
      if (y + 1 < h) g.edges.emplace_back(base + y * w + x, base + (y + 1) * w + x);
    }
  g.nodes += w * h;
}
void addTree(TestGraph& g, std::uint32_t n) {
  const std::uint32_t base = g.nodes;
  // A tree with three children per node: 1, 2 and 3 hang under 0, and 4, 5 and 6 under 1. The
  // parent's number is smaller than v, so the tree is connected and has n - 1 edges.
  for (std::uint32_t v = 1; v < n; ++v) g.edges.emplace_back(base + (v - 1) / 3, base + v);
  g.nodes += n;
}
void addStar(TestGraph& g, std::uint32_t leaves) {
  const std::uint32_t base = g.nodes;
  // The first node is the hub, which is why the star takes leaves + 1 numbers.
  for (std::uint32_t v = 1; v <= leaves; ++v) g.edges.emplace_back(base, base + v);
  g.nodes += leaves + 1;
}
void addClique(TestGraph& g, std::uint32_t n) {
  const std::uint32_t base = g.nodes;
  for (std::uint32_t a = 0; a < n; ++a)
    for (std::uint32_t b = a + 1; b < n; ++b) g.edges.emplace_back(base + a, base + b);
  g.nodes += n;
}
// Co-authorship-like: papers with 1 to 5 authors drawn from a pool, as cliques.
void addCoauthors(TestGraph& g, std::uint32_t people, std::uint32_t papers, std::uint64_t seed) {
  qnd::fm3::Random random(seed);
  const std::uint32_t base = g.nodes;
  for (std::uint32_t p = 0; p < papers; ++p) {
    const std::uint32_t k = 1 + random.below(5);
    std::vector<std::uint32_t> authors;
    const std::uint32_t first = random.below(people);
    // Authors come from a window of 12 consecutive people that wraps around at the end of the
    // pool, so papers overlap locally. The same person can be drawn twice for one paper, which
    // gives a loop, and two papers sharing a pair give parallel edges.
    for (std::uint32_t i = 0; i < k; ++i) authors.push_back(base + (first + random.below(12)) % people);
    // Starting b at a lets a paper with one author leave a trace, a loop on that author. With more
    // authors the condition drops the diagonal, so k authors give k * (k - 1) / 2 edges.
    for (std::uint32_t a = 0; a < k; ++a)
      for (std::uint32_t b = a; b < k; ++b)
        if (a != b || k == 1) g.edges.emplace_back(authors[a], authors[b]);
  }
  g.nodes += people;
}

// One graph of 517 nodes with at least 12 components: grid, tree, star, clique, seven isolated
// nodes and one or more from the co-authors. The tests that need a disconnected input share it.
TestGraph mixedGraph() {
  TestGraph g("mixed");
  addGrid(g, 12, 9);
  addTree(g, 80);
  addStar(g, 15);
  addClique(g, 6);
  addCoauthors(g, 300, 250, 3);
  g.nodes += 7;  // isolated nodes
  return g;
}

// Component of every node, by union-find over the edge list.
std::vector<std::uint32_t> componentsOf(const TestGraph& g) {
  std::vector<std::uint32_t> parent(g.nodes);
  std::iota(parent.begin(), parent.end(), 0u);
  // A std::function, because the lambda calls itself by name. The assignment shortens the path,
  // pointing each visited node straight at its root.
  std::function<std::uint32_t(std::uint32_t)> find = [&](std::uint32_t x) {
    return parent[x] == x ? x : parent[x] = find(parent[x]);
  };
  // Hangs one root under the other. If both ends already share a root, as with loops and parallel
  // edges, the root is assigned to itself and nothing changes.
  for (const auto& e : g.edges) parent[find(e.first)] = find(e.second);
  std::vector<std::uint32_t> c(g.nodes);
  // The label is the number of the root node, so labels are equal within a component but not
  // consecutive. Callers compare them or use them as map keys, not as indices into a list of
  // components.
  for (std::uint32_t v = 0; v < g.nodes; ++v) c[v] = find(v);
  return c;
}

std::vector<Point> layOut(const TestGraph& g, std::uint64_t seed = 1, FM3Layout::Progress progress = {}) {
  FM3Options options;
  options.setRandomSeed(seed);
  FM3Layout layout(options);
  std::vector<Point> positions;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // has to return one. After a failure the test goes on with whatever run left in positions.
  EXPECT_TRUE(layout.run(g.nodes, g.edges, positions, progress)) << layout.errorMessage();
  return positions;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

class LayoutShapes : public ::testing::TestWithParam<TestGraph> {};

TEST_P(LayoutShapes, FiniteAndEdgesShorterThanTheAveragePair) {
  const TestGraph& g = GetParam();
  const std::vector<Point> pos = layOut(g);
  ASSERT_EQ(pos.size(), g.nodes);
  for (const Point& p : pos) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

  const std::vector<std::uint32_t> component = componentsOf(g);
  double edgeSum = 0, pairSum = 0;
  std::size_t edgeCount = 0, pairCount = 0;
  for (const auto& e : g.edges) {
    // A loop has length zero and would pull the mean edge length down, making the comparison below
    // too easy to pass.
    if (e.first == e.second) continue;
    edgeSum += distance(pos[e.first], pos[e.second]);
    ++edgeCount;
  }
  // Samples the pairs instead of visiting them all: for 3000 nodes about 300,000 of 4.5 million.
  // Pairs from different components are left out, since their distance comes from the packing and
  // would inflate the average.
  for (std::uint32_t u = 0; u < g.nodes; u += 3)
    for (std::uint32_t v = u + 1; v < g.nodes; v += 5)
      if (component[u] == component[v]) {
        pairSum += distance(pos[u], pos[v]);
        ++pairCount;
      }
  // Both counts are divisors in the comparison that follows.
  ASSERT_GT(edgeCount, 0u);
  ASSERT_GT(pairCount, 0u);
  EXPECT_LT(edgeSum / edgeCount, pairSum / pairCount);
  // No collapse: distinct nodes of one edge never coincide.
  for (const auto& e : g.edges) {
    if (e.first != e.second) {
      EXPECT_GT(distance(pos[e.first], pos[e.second]), 1e-6);
    }
  }
}

// Takes a plain function pointer, so the lambdas passed to it must not capture anything.
TestGraph single(const std::string& name, void (*build)(TestGraph&)) {
  TestGraph g(name);
  build(g);
  return g;
}

INSTANTIATE_TEST_SUITE_P(Graphs, LayoutShapes,
                         ::testing::Values(single("grid", [](TestGraph& g) { addGrid(g, 30, 30); }),
                                           single("tree", [](TestGraph& g) { addTree(g, 500); }),
                                           single("star", [](TestGraph& g) { addStar(g, 60); }),
                                           single("coauthors",
                                                  [](TestGraph& g) { addCoauthors(g, 3000, 2500, 1); }),
                                           mixedGraph()),
                         [](const auto& info) { return info.param.name; });

TEST(Layout, ComponentsDoNotOverlap) {
  const TestGraph g = mixedGraph();
  const std::vector<Point> pos = layOut(g);
  const std::vector<std::uint32_t> component = componentsOf(g);
  struct Box {
    // Starts inside out, with minimum above maximum, so the first node of a component sets all
    // four sides.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  };
  std::map<std::uint32_t, Box> boxes;
  for (std::uint32_t v = 0; v < g.nodes; ++v) {
    Box& b = boxes[component[v]];
    b.minX = std::min(b.minX, pos[v].x);
    b.minY = std::min(b.minY, pos[v].y);
    b.maxX = std::max(b.maxX, pos[v].x);
    b.maxY = std::max(b.maxY, pos[v].y);
  }
  ASSERT_GT(boxes.size(), 10u);
  // layOut changes nothing but the seed, so a default options object has the same unit length as
  // the drawing under test.
  const double gap = FM3Options().unitEdgeLength();
  for (auto a = boxes.begin(); a != boxes.end(); ++a)
    for (auto b = std::next(a); b != boxes.end(); ++b) {
      // Two boxes are apart if on one axis one of them ends at least a gap before the other
      // starts. With a gap of 10, a box ending at x = 50 needs the other to start at 60 or later,
      // or a separation in y. The 1e-9 absorbs rounding.
      const bool apart =
          a->second.maxX + gap <= b->second.minX + 1e-9 || b->second.maxX + gap <= a->second.minX + 1e-9 ||
          a->second.maxY + gap <= b->second.minY + 1e-9 || b->second.maxY + gap <= a->second.minY + 1e-9;
      EXPECT_TRUE(apart) << "components " << a->first << " and " << b->first;
    }
}

TEST(Layout, SameSeedSameDrawingOtherSeedOtherDrawing) {
  const TestGraph g = mixedGraph();
  const std::vector<Point> first = layOut(g, 42), second = layOut(g, 42), other = layOut(g, 43);
  ASSERT_EQ(first.size(), second.size());
  bool differs = false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Compared exactly, without a tolerance: the same seed has to reproduce the same arithmetic.
    // For the other seed a single differing coordinate is enough.
    ASSERT_EQ(first[i].x, second[i].x) << i;
    ASSERT_EQ(first[i].y, second[i].y) << i;
    differs = differs || first[i].x != other[i].x || first[i].y != other[i].y;
  }
  EXPECT_TRUE(differs);
}

TEST(Layout, LoopsAndParallelEdgesChangeNothing) {
  TestGraph plain("plain");
  addCoauthors(plain, 400, 300, 9);
  std::sort(plain.edges.begin(), plain.edges.end());
  // Copied after sorting and before the loops are erased, so noisy keeps the generated loops too.
  // The loop below walks plain while appending to noisy, so its indices stay valid.
  TestGraph noisy = plain;
  for (std::size_t i = 0; i < plain.edges.size(); i += 2) {
    noisy.edges.emplace_back(plain.edges[i].second, plain.edges[i].first);  // reversed duplicate
    noisy.edges.emplace_back(plain.edges[i]);                               // plain duplicate
    noisy.edges.emplace_back(plain.edges[i].first, plain.edges[i].first);   // loop
  }
  // Only loops go; parallel edges from the generator stay in plain. Both graphs thus join the same
  // pairs of nodes but with different multiplicities, and the drawings must still agree exactly.
  plain.edges.erase(std::remove_if(plain.edges.begin(), plain.edges.end(),
                                   [](const auto& e) { return e.first == e.second; }),
                    plain.edges.end());
  const std::vector<Point> a = layOut(plain), b = layOut(noisy);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].x, b[i].x) << i;
    ASSERT_EQ(a[i].y, b[i].y) << i;
  }
}

TEST(Layout, EmptyAndTinyGraphs) {
  FM3Layout layout;
  // Starts with a leftover point, so the empty graph's run has to clear the vector rather than
  // leave it alone.
  std::vector<Point> pos{{1, 2}};
  ASSERT_TRUE(layout.run(0, {}, pos));
  EXPECT_TRUE(pos.empty());

  ASSERT_TRUE(layout.run(1, {{0, 0}}, pos));  // one node with a loop
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_TRUE(std::isfinite(pos[0].x) && std::isfinite(pos[0].y));

  ASSERT_TRUE(layout.run(2, {{0, 1}}, pos));
  const double d = distance(pos[0], pos[1]);
  EXPECT_GT(d, 0.3 * layout.options().unitEdgeLength());
  EXPECT_LT(d, 3.0 * layout.options().unitEdgeLength());
}

// The ends are flattened pairs: {0, 1, 1, 3} means the edges 0-1 and 1-3. The message is compared
// in full, including the index of the offending node or edge.
struct InvalidInput {
  std::string name;
  std::vector<std::uint32_t> ends;
  std::vector<double> masses;   // empty: none given
  std::vector<double> lengths;  // empty: none given
  std::string message;
};

class LayoutInvalidInput : public ::testing::TestWithParam<InvalidInput> {};

TEST_P(LayoutInvalidInput, FailsWithMessage) {
  const InvalidInput& c = GetParam();
  InputGraph input;
  input.nodeCount = 3;
  input.edgeEnds = c.ends.data();
  input.edgeCount = c.ends.size() / 2;
  // Null is how the input says that no masses are given. It is set explicitly because data() of an
  // empty vector need not be null.
  input.nodeMasses = c.masses.empty() ? nullptr : c.masses.data();
  input.edgeLengths = c.lengths.empty() ? nullptr : c.lengths.data();
  FM3Layout layout;
  std::vector<Point> pos;
  EXPECT_FALSE(layout.run(input, pos));
  EXPECT_EQ(layout.errorMessage(), c.message);
  EXPECT_FALSE(layout.cancelled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutInvalidInput,
    ::testing::Values(
        InvalidInput{
            "node_out_of_range", {0, 1, 1, 3}, {}, {}, "Edge 1 refers to a node that does not exist"},
        InvalidInput{
            "negative_mass", {0, 1}, {1, -2, 1}, {}, "Node 1 has a mass that is not a positive number"},
        InvalidInput{
            "nan_length", {0, 1, 1, 2}, {}, {1, NAN}, "Edge 1 has a length that is not a positive number"},
        InvalidInput{"zero_length", {0, 1}, {}, {0}, "Edge 0 has a length that is not a positive number"}),
    [](const auto& info) { return info.param.name; });

TEST(Layout, CancelFailsAndStopFinishes) {
  TestGraph g("grid");
  addGrid(g, 40, 40);
  FM3Layout layout;
  std::vector<Point> pos;
  int calls = 0;
  EXPECT_FALSE(layout.run(g.nodes, g.edges, pos, [&](double) {
    ++calls;
    return FM3Layout::Answer::Cancel;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(layout.cancelled());
  EXPECT_EQ(layout.errorMessage(), "The layout was cancelled");

  // A stop keeps what there is: every level is still placed, the result is complete.
  double last = 0;
  // Uses the same layout object as the cancelled run, so the flag set there has to be cleared
  // again. The callback keeps answering Stop above 0.1, yet the last fraction reported must be
  // exactly 1.
  ASSERT_TRUE(layout.run(g.nodes, g.edges, pos, [&](double fraction) {
    last = fraction;
    return fraction > 0.1 ? FM3Layout::Answer::Stop : FM3Layout::Answer::Continue;
  }));
  EXPECT_FALSE(layout.cancelled());
  ASSERT_EQ(pos.size(), g.nodes);
  for (const Point& p : pos) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_EQ(last, 1.0);
}

TEST(Layout, ProgressRisesToOne) {
  const TestGraph g = mixedGraph();
  std::vector<double> seen;
  layOut(g, 1, [&](double f) {
    seen.push_back(f);
    return FM3Layout::Answer::Continue;
  });
  ASSERT_GE(seen.size(), 10u);
  // is_sorted accepts equal neighbours, so progress may pause but must not fall back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);
}

}  // namespace
