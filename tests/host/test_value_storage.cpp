// The storage of property values in its two forms: a map of the few elements that hold a
// value and an array over all ids. Values, counts and the walk over the elements that hold
// one must not depend on the form, and a property that few elements hold stays small.
#include <gtest/gtest.h>
#include <qnd/Graph.h>

#include <map>

using namespace qnd;

namespace {

template <typename P>
struct Values;
template <>
struct Values<IntegerProperty> {
  static int make(unsigned k) { return static_cast<int>(k % 50); }  // 0 is the default
};
template <>
struct Values<StringProperty> {
  static std::string make(unsigned k) { return k % 50 ? "value " + std::to_string(k % 50) : ""; }
};

// The elements the walk visits, in its order.
std::vector<unsigned> walked(const PropertyInterface& p) {
  std::vector<unsigned> ids;
  p.forEachNonDefaultNode([&](node n) { ids.push_back(n.id); });
  return ids;
}

}  // namespace

template <typename P>
class ValueStorage : public ::testing::Test {};
using StoredKinds = ::testing::Types<IntegerProperty, StringProperty>;  // stored in place, interned
TYPED_TEST_SUITE(ValueStorage, StoredKinds);

// Phases that take a side from a map to an array and back: values scattered over many ids,
// a block filled, most of it cleared, then a value far beyond the array, with deletions
// and default resets in between. After each phase the property must agree with a model.
TYPED_TEST(ValueStorage, AgreesWithAModelThroughEveryForm) {
  using V = Values<TypeParam>;
  Graph g;
  std::vector<node> nodes;
  g.createNodes(20000, nodes);
  auto* p = g.getProperty<TypeParam>("p");
  std::map<unsigned, decltype(V::make(0))> model;  // the non-default values
  uint32_t state = 99;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFFF; };
  auto set = [&](unsigned id, unsigned k) {
    if (!g.isElement(nodes[id])) return;
    p->setNodeValue(nodes[id], V::make(k));
    if (V::make(k) == V::make(0))
      model.erase(id);
    else
      model[id] = V::make(k);
  };
  auto check = [&](const char* phase) {
    SCOPED_TRACE(phase);
    for (unsigned id = 0; id < nodes.size(); ++id) {
      auto it = model.find(id);
      ASSERT_EQ(p->getNodeValue(nodes[id]), it == model.end() ? V::make(0) : it->second) << id;
      ASSERT_EQ(p->hasNonDefaultValue(nodes[id]), it != model.end()) << id;
    }
    std::vector<unsigned> expected;
    for (const auto& entry : model) expected.push_back(entry.first);
    EXPECT_EQ(walked(*p), expected);
    EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), model.size());
  };

  for (int i = 0; i < 300; ++i) set(next() % 20000, next());
  check("scattered");
  for (unsigned id = 0; id < 3000; ++id) set(id, id + 1);
  check("block filled");
  for (unsigned id = 0; id < 3000; ++id)
    if (id % 40) set(id, 0);
  for (unsigned id = 5; id < 3000; id += 97) {
    g.deleteNode(nodes[id]);
    model.erase(id);
  }
  check("block cleared, nodes deleted");
  p->setAllNodeValue(V::make(0));
  model.clear();
  for (unsigned id = 0; id < 100; ++id) set(id, id + 7);
  set(19999, 3);
  for (int i = 0; i < 2000; ++i) set(next() % 20000, next() % 4 ? next() : 0);
  check("reset, then a far value and churn");
}

// A side holds its values only: one value on the last of twenty thousand nodes is one slot,
// not twenty thousand; a side every node holds is an array over all of them.
TEST(ValueStorage, HoldsOnlyTheValuesPresent) {
  detail::Storage<std::string> strings;
  detail::Storage<int> integers;
  strings.nodes.set(19999, "note");
  integers.nodes.set(19999, 7);
  EXPECT_EQ(strings.nodes.held(), 1u);
  EXPECT_EQ(integers.nodes.held(), 1u);
  for (unsigned id = 0; id < 20000; id += 4000) {
    strings.nodes.set(id, "field " + std::to_string(id));
    integers.nodes.set(id, 1);
  }
  EXPECT_EQ(strings.nodes.held(), 6u);
  EXPECT_EQ(integers.nodes.held(), 6u);
  for (unsigned id = 0; id < 20000; ++id) {
    strings.nodes.set(id, "everywhere");
    integers.nodes.set(id, 2);
  }
  EXPECT_EQ(strings.nodes.held(), 20000u);
  EXPECT_EQ(integers.nodes.held(), 20000u);
  EXPECT_EQ(strings.pool.distinctValues(), 1u);
  strings.nodes.reset("");
  EXPECT_EQ(strings.nodes.held(), 0u);
  EXPECT_EQ(strings.pool.distinctValues(), 0u);
}

// A list given as a temporary moves into the pool when it is new; one the pool holds already
// is shared and the caller's list is left as it was, to be filled again in its own room.
// Either way the values read back as given, and a later change of one edge leaves the others.
TEST(ValueStorage, MovedListsArePooledAndShared) {
  Graph graph;
  const node a = graph.createNode(), b = graph.createNode();
  const edge e1 = graph.createEdge(a, b), e2 = graph.createEdge(a, b), e3 = graph.createEdge(b, a);
  auto* keys = graph.getProperty<StringVectorProperty>("keys");
  const std::vector<std::string> list{"a-long-publication-key-2020", "b-long-publication-key-2021"};

  std::vector<std::string> given = list;
  keys->setEdgeValue(e1, std::move(given));
  EXPECT_EQ(keys->getEdgeValue(e1), list);

  given = list;
  keys->setEdgeValue(e2, std::move(given));
  EXPECT_EQ(given, list);  // found in the pool: nothing taken from the caller
  EXPECT_EQ(&keys->getEdgeValue(e1), &keys->getEdgeValue(e2));

  keys->setEdgeValue(e3, std::vector<std::string>{});  // the default: nothing stored
  EXPECT_FALSE(keys->hasNonDefaultValue(e3));
  keys->setEdgeValue(e1, std::vector<std::string>{"other"});
  EXPECT_EQ(keys->getEdgeValue(e2), list);
  EXPECT_EQ(keys->getEdgeValue(e1), std::vector<std::string>{"other"});
  EXPECT_EQ(keys->numberOfNonDefaultValuatedEdges(), 2u);
}
