// Graph structure: creation, iteration order, incidence and degrees, deletion with
// its edges, and the properties a graph owns.
#include <gtest/gtest.h>
#include <qnd/Graph.h>

using namespace qnd;

// Builds small graphs by hand and compares what they report with lists and counts worked out in
// advance. Nodes and edges are handles around an id, and a default handle carries 0xFFFFFFFF,
// which stands for no element. Every test that needs a graph makes its own, so ids start again
// from 0 and can be predicted. The later tests go from structure to properties, because deleting
// or clearing elements has to drop their stored values too, or the counts of non-default values
// would drift.
TEST(Elements, DefaultIdsAreInvalid) {
  EXPECT_FALSE(node().isValid());
  EXPECT_FALSE(edge().isValid());
  EXPECT_EQ(node().id, 0xFFFFFFFFu);
  EXPECT_TRUE(node(0).isValid());
  EXPECT_LT(node(1), node(2));
}

TEST(Graph, CreatesNodesAndEdgesInOrderWithLoopsAndParallelEdges) {
  Graph g;
  node a = g.createNode();
  std::vector<node> more{a};
  g.createNodes(2, more);  // appends
  ASSERT_EQ(more.size(), 3u);
  node b = more[1], c = more[2];
  EXPECT_EQ(g.nodes(), (std::vector<node>{a, b, c}));
  edge ab = g.createEdge(a, b), ab2 = g.createEdge(a, b), loop = g.createEdge(c, c);
  EXPECT_EQ(g.edges(), (std::vector<edge>{ab, ab2, loop}));
  EXPECT_EQ(g.numberOfNodes(), 3u);
  EXPECT_EQ(g.numberOfEdges(), 3u);
  EXPECT_EQ(g.source(ab), a);
  EXPECT_EQ(g.target(ab), b);
  EXPECT_EQ(g.opposite(ab, b), a);
  EXPECT_EQ(g.deg(a), 2u);
  EXPECT_EQ(g.deg(c), 2u);  // a loop counts twice
  EXPECT_EQ(g.outdeg(c), 1u);
  EXPECT_EQ(g.indeg(c), 1u);
  EXPECT_EQ(g.outdeg(a), 2u);
  EXPECT_EQ(g.indeg(a), 0u);
  EXPECT_EQ(g.incidence(b), (std::vector<edge>{ab, ab2}));
  // Node 99 is not in this graph: the call answers with an invalid edge and adds nothing, so the
  // count stays at 3.
  EXPECT_FALSE(g.createEdge(a, node(99)).isValid());
  EXPECT_EQ(g.numberOfEdges(), 3u);
}

TEST(Graph, DeleteNodeRemovesItsEdgesAndNeverReusesIds) {
  Graph g;
  std::vector<node> n;
  g.createNodes(4, n);
  edge e01 = g.createEdge(n[0], n[1]);
  edge e12 = g.createEdge(n[1], n[2]);
  edge loop = g.createEdge(n[1], n[1]);
  edge e23 = g.createEdge(n[2], n[3]);
  // n[1] touches e01, e12 and the loop. The loop meets it at both ends yet must be counted off
  // once: 4 edges minus 3 leaves e23.
  g.deleteNode(n[1], false);
  EXPECT_FALSE(g.isElement(n[1]));
  EXPECT_FALSE(g.isElement(e01));
  EXPECT_FALSE(g.isElement(e12));
  EXPECT_FALSE(g.isElement(loop));
  EXPECT_TRUE(g.isElement(e23));
  EXPECT_FALSE(g.source(e01).isValid());
  EXPECT_FALSE(g.target(edge(77)).isValid());
  EXPECT_EQ(g.nodes(), (std::vector<node>{n[0], n[2], n[3]}));
  EXPECT_EQ(g.edges(), (std::vector<edge>{e23}));
  EXPECT_EQ(g.numberOfNodes(), 3u);
  EXPECT_EQ(g.numberOfEdges(), 1u);
  EXPECT_TRUE(g.incidence(n[0]).empty());
  EXPECT_EQ(g.incidence(n[2]), (std::vector<edge>{e23}));
  g.deleteNode(n[1]);  // a second deletion changes nothing
  EXPECT_EQ(g.numberOfNodes(), 3u);
  node fresh = g.createNode();
  // Ids 0 to 3 were given out, so the new node gets 4 although 1 is free; a kept handle to n[1]
  // therefore does not come to mean another node. The two maxima are one past the highest id used:
  // 5 for nodes, 4 for edges.
  EXPECT_EQ(fresh.id, 4u);
  EXPECT_EQ(g.maxNodeId(), 5u);
  EXPECT_EQ(g.maxEdgeId(), 4u);
}

TEST(Graph, DeletingTrailingNodesLeavesTheRest) {
  // The import creates one node per entry and deletes the surplus at the end.
  Graph g;
  std::vector<node> publis;
  g.createNodes(5, publis);
  auto* key = g.getProperty<StringProperty>("key");
  for (unsigned i = 0; i < 3; ++i) key->setNodeValue(publis[i], "k" + std::to_string(i));
  for (size_t i = 3; i < publis.size(); ++i) g.deleteNode(publis[i], false);
  EXPECT_EQ(g.nodes(), (std::vector<node>{publis[0], publis[1], publis[2]}));
  EXPECT_EQ(key->numberOfNonDefaultValuatedNodes(), 3u);
}

TEST(Graph, DeletionDropsPropertyValues) {
  Graph g;
  node a = g.createNode(), b = g.createNode();
  edge e = g.createEdge(a, b);
  auto* name = g.getProperty<StringProperty>("name");
  auto* weight = g.getProperty<DoubleProperty>("weight");
  name->setNodeValue(a, "A");
  name->setNodeValue(b, "B");
  weight->setEdgeValue(e, 2.5);
  // Takes edge e with it, so the value stored for e in weight has to go as well as the name of a.
  g.deleteNode(a);
  EXPECT_EQ(name->numberOfNonDefaultValuatedNodes(), 1u);
  EXPECT_EQ(weight->numberOfNonDefaultValuatedEdges(), 0u);
  EXPECT_EQ(name->getNodeValue(a), "");
  name->setNodeValue(a, "again");  // a deleted node takes no value
  EXPECT_EQ(name->numberOfNonDefaultValuatedNodes(), 1u);
}

TEST(Graph, GetPropertyCreatesOnceAndRefusesAnotherType) {
  Graph g;
  auto* year = g.getProperty<IntegerProperty>("year");
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(g.getProperty<IntegerProperty>("year"), year);
  // The name is taken by an integer property, so asking for another type gives null rather than
  // replacing it; callers have to test the pointer.
  EXPECT_EQ(g.getProperty<StringProperty>("year"), nullptr);
  EXPECT_EQ(g.getProperty("year"), year);
  EXPECT_EQ(g.getProperty("nothing"), nullptr);
  EXPECT_FALSE(g.existProperty("nothing"));
  g.getProperty<StringProperty>("key");
  g.getProperty<LayoutProperty>("viewLayout");
  EXPECT_EQ(g.getProperties(), (std::vector<std::string>{"year", "key", "viewLayout"}));
  EXPECT_EQ(year->name(), "year");
  EXPECT_EQ(year->graph(), &g);
  EXPECT_TRUE(g.deleteLocalProperty("key"));
  EXPECT_FALSE(g.deleteLocalProperty("key"));
  EXPECT_FALSE(g.existProperty("key"));
  EXPECT_EQ(g.getProperties(), (std::vector<std::string>{"year", "viewLayout"}));
  auto* again = g.getProperty<BooleanProperty>("key");  // the name is free again
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->typeName(), "bool");
}

TEST(Graph, ClearRemovesEverythingButKeepsProperties) {
  Graph g;
  node a = g.createNode();
  g.createEdge(a, a);
  g.getProperty<IntegerProperty>("x")->setNodeValue(a, 3);
  g.clear();
  EXPECT_EQ(g.numberOfNodes(), 0u);
  EXPECT_EQ(g.numberOfEdges(), 0u);
  // Checked before the next line, whose getProperty would create a missing property and hide its
  // loss.
  EXPECT_TRUE(g.existProperty("x"));
  EXPECT_EQ(g.getProperty<IntegerProperty>("x")->numberOfNonDefaultValuatedNodes(), 0u);
}
