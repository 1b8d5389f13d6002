// The layout as the host sees it: "FM^3 (OGDF)" loaded from the plugins folder through
// the plugin lister and run with applyPropertyAlgorithm on host graphs.
#include <gtest/gtest.h>
#include <qnd/Algorithm.h>
#include <qnd/Graph.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>

#include <cmath>
#include <vector>

namespace {

// Checks registration, repeatability, edge lengths, refused parameters, cancellation and the empty
// graph, using the return value, the error text and the coordinates left in the layout property.
// The plugin lister is one shared instance, so the fixture loads the folder once for its suite,
// while googletest builds a new fixture object, and so a new graph, for each test. The last test
// stands outside the fixture and loads the folder itself.
constexpr const char* kName = "FM^3 (OGDF)";

class LayoutPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_DIR); }

  // Two triangles with a tail, a loop and a parallel edge, an isolated node, and a node
  // deleted after creation so that ids have a hole.
  void SetUp() override {
    // Edge 3 is the tail 2-3, edge 4 the loop on 3 and edge 5 the second 0-1. Node 7 stays
    // isolated, and node 8 has no edge when it is deleted, so the edge list stays whole. Its
    // handle remains in the vector, so tests must not index 8.
    graph.createNodes(9, nodes);
    const int ends[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 3}, {0, 1}, {4, 5}, {5, 6}, {6, 4}};
    for (const auto& e : ends) graph.createEdge(nodes[e[0]], nodes[e[1]]);
    graph.deleteNode(nodes[8]);
    layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
  }

  qnd::Graph graph;
  std::vector<qnd::node> nodes;
  qnd::LayoutProperty* layout = nullptr;
};

TEST_F(LayoutPlugin, IsRegisteredAsALayoutWithItsParameters) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  // Stops here when the name is unknown, before its information is asked for.
  ASSERT_TRUE(lister->pluginExists(kName));
  const qnd::Plugin& info = lister->pluginInformation(kName);
  EXPECT_EQ(info.category(), qnd::LAYOUT_CATEGORY);
  std::vector<std::string> names;
  for (const auto& p : info.getParameters().parameters()) names.push_back(p.name);
  // Comparing vectors pins the order of the parameters as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Unit edge length", "Random seed", "Quality", "Page ratio",
                                             "Edge length", "Node mass"}));
}

TEST_F(LayoutPlugin, PlacesEveryNodeTheSameWayForOneSeed) {
  std::string error;
  ASSERT_TRUE(graph.applyPropertyAlgorithm(kName, layout, error)) << error;
  std::vector<qnd::Coord> first;
  for (qnd::node n : graph.nodes()) {
    const qnd::Coord& c = layout->getNodeValue(n);
    ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    EXPECT_EQ(c.z, 0.0);
    // Stored as a copy, because the later runs write into the same property.
    first.push_back(c);
  }
  // The two triangles are apart: no node of one within an edge length of the other's nodes.
  for (int a : {0, 1, 2})
    for (int b : {4, 5, 6}) {
      const qnd::Coord& p = layout->getNodeValue(nodes[a]);
      const qnd::Coord& q = layout->getNodeValue(nodes[b]);
      EXPECT_GT(std::hypot(p.x - q.x, p.y - q.y), 5.0);
    }

  ASSERT_TRUE(graph.applyPropertyAlgorithm(kName, layout, error)) << error;
  std::size_t i = 0;
  for (qnd::node n : graph.nodes()) {
    // Exact equality, with no tolerance: a repeat with the same seed must give identical doubles.
    // The index advances only in the y check, so x has to come first.
    EXPECT_EQ(layout->getNodeValue(n).x, first[i].x);
    EXPECT_EQ(layout->getNodeValue(n).y, first[i++].y);
  }

  qnd::DataSet params;
  params.set("Random seed", 7);
  ASSERT_TRUE(graph.applyPropertyAlgorithm(kName, layout, error, nullptr, &params)) << error;
  bool moved = false;
  i = 0;
  // Once one x differs, the short circuit stops advancing the index, which no longer matters.
  for (qnd::node n : graph.nodes()) moved = moved || layout->getNodeValue(n).x != first[i++].x;
  EXPECT_TRUE(moved);
}

TEST_F(LayoutPlugin, EdgeLengthsAndUnitLengthAreHonoured) {
  qnd::DoubleProperty* lengths = graph.getProperty<qnd::DoubleProperty>("length");
  qnd::DataSet params;
  params.set("Unit edge length", 1.0);
  params.set("Edge length", lengths);
  // Set after the pointer went into the parameters; the run reads the property itself, so it still
  // sees 8.
  lengths->setEdgeValue(graph.edges()[3], 8.0);  // the tail 2-3
  std::string error;
  ASSERT_TRUE(graph.applyPropertyAlgorithm(kName, layout, error, nullptr, &params)) << error;
  auto length = [&](int a, int b) {
    const qnd::Coord& p = layout->getNodeValue(nodes[a]);
    const qnd::Coord& q = layout->getNodeValue(nodes[b]);
    return std::hypot(p.x - q.x, p.y - q.y);
  };
  EXPECT_LT(length(4, 5), 3.0);
  // The bound is loose because a force-directed layout only approximates wanted lengths.
  EXPECT_GT(length(2, 3), 2.0 * length(0, 1));
}

TEST_F(LayoutPlugin, BadParametersFailWithAMessage) {
  struct Case {
    const char* name;
    void (*set)(qnd::DataSet&);
    const char* message;
  };
  const Case cases[] = {
      {"unit", [](qnd::DataSet& d) { d.set("Unit edge length", -1.0); },
       "The unit edge length must be a positive number"},
      {"ratio", [](qnd::DataSet& d) { d.set("Page ratio", 0.0); },
       "The page ratio must lie between 0.05 and 20"},
      {"quality", [](qnd::DataSet& d) { d.set("Quality", qnd::StringCollection("Best")); },
       "Unknown quality \"Best\""},
  };
  for (const Case& c : cases) {
    // A new set and a new error string per case, so neither an earlier bad value nor an earlier
    // message can decide the result.
    qnd::DataSet params;
    c.set(params);
    std::string error;
    EXPECT_FALSE(graph.applyPropertyAlgorithm(kName, layout, error, nullptr, &params)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

// Cancels at the first report.
class CancellingProgress : public qnd::SimplePluginProgress {
 public:
  qnd::ProgressState progress(int step, int maxStep) override {
    ++calls;
    qnd::SimplePluginProgress::progress(step, maxStep);
    // Must precede the return, so that the state handed back already includes the cancellation.
    cancel();
    return state();
  }
  int calls = 0;
};

TEST_F(LayoutPlugin, CancellationIsHonoured) {
  CancellingProgress progress;
  std::string error;
  EXPECT_FALSE(graph.applyPropertyAlgorithm(kName, layout, error, &progress));
  // A second call would mean that the layout went on after being told to stop.
  EXPECT_EQ(progress.calls, 1);
  EXPECT_EQ(error, "\"FM^3 (OGDF)\" was cancelled");
}

TEST(LayoutPluginGraphs, EmptyGraphSucceeds) {
  qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_DIR);
  qnd::Graph graph;
  std::string error;
  EXPECT_TRUE(
      graph.applyPropertyAlgorithm(kName, graph.getProperty<qnd::LayoutProperty>("viewLayout"), error))
      << error;
}

}  // namespace
