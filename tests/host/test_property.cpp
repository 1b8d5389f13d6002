// Properties: one contract run over every property type, the text conversion tables,
// defaults set with setAllNodeValue, and shared string values.
#include <gtest/gtest.h>
#include <qnd/Graph.h>

using namespace qnd;

namespace {

// Two distinct values of each property type and a text that does not convert.
template <typename P>
struct Sample;
// With a null bad() the contract skips its refusal step. The a() of each specialization has to
// differ from the default of its type, because the contract counts one non-default node after
// storing it.
template <>
struct Sample<StringProperty> {
  static std::string a() { return "alpha"; }
  static std::string b() { return "beta"; }
  static const char* bad() { return nullptr; }  // every text converts
};
// bad() starts with a valid number: the whole text has to convert, not just the front of it.
template <>
struct Sample<IntegerProperty> {
  static int a() { return 12; }
  static int b() { return -7; }
  static const char* bad() { return "12a"; }
};
// Besides the default a bool has one other value, so a() has to be true for the contract to count
// it.
template <>
struct Sample<BooleanProperty> {
  static bool a() { return true; }
  static bool b() { return true; }
  static const char* bad() { return "yes"; }
};
// 0.1 has no exact binary form, so its text needs enough digits to read back to an equal value.
template <>
struct Sample<DoubleProperty> {
  static double a() { return 0.1; }
  static double b() { return -2.5e10; }
  static const char* bad() { return "1.5.2"; }
};
// 300 does not fit a color part, which ends at 255; it must be refused, not cut down to fit.
template <>
struct Sample<ColorProperty> {
  static Color a() { return Color::Beige; }
  static Color b() { return Color(1, 2, 3, 4); }
  static const char* bad() { return "(1,2,300)"; }
};
template <>
struct Sample<LayoutProperty> {
  static Coord a() { return Coord(1.5, -2, 0); }
  static Coord b() { return Coord(0, 0, 3); }
  static const char* bad() { return "(1,2"; }
};
template <>
struct Sample<SizeProperty> {
  static Size a() { return Size(2, 3, 1); }
  static Size b() { return Size(0.5, 0.5, 0.5); }
  static const char* bad() { return "(a,b,c)"; }
};
template <>
struct Sample<IntegerVectorProperty> {
  static std::vector<int> a() { return {1, 2, 3}; }
  static std::vector<int> b() { return {}; }
  static const char* bad() { return "[1, x]"; }
};
// The quotes and the backslash in a() must be escaped when written, or the text would not read
// back to the same list. In bad() the open quote takes in the closing bracket, so the list has no
// end.
template <>
struct Sample<StringVectorProperty> {
  static std::vector<std::string> a() { return {"a \"quoted\" b", "back\\slash"}; }
  static std::vector<std::string> b() { return {"x"}; }
  static const char* bad() { return "[\"unclosed]"; }
};

}  // namespace

// Empty fixture: the property type is its template argument, and the test body is compiled once
// for each type in AllProperties. A new property type needs an entry in that list and a Sample.
template <typename P>
class PropertyContract : public ::testing::Test {};
using AllProperties =
    ::testing::Types<StringProperty, IntegerProperty, BooleanProperty, DoubleProperty, ColorProperty,
                     LayoutProperty, SizeProperty, IntegerVectorProperty, StringVectorProperty>;
TYPED_TEST_SUITE(PropertyContract, AllProperties);

// Later steps rely on what earlier ones left: n1 and e still hold a() when setAllNodeValue is
// called, which shows that the values of nodes are replaced and those of edges are not.
TYPED_TEST(PropertyContract, StoresLoadsCountsAndConverts) {
  using S = Sample<TypeParam>;
  using T = typename TypeParam::value_type;
  Graph g;
  node n1 = g.createNode(), n2 = g.createNode();
  edge e = g.createEdge(n1, n2);
  TypeParam* p = g.getProperty<TypeParam>("p");
  ASSERT_NE(p, nullptr);
  const T def = p->getNodeDefaultValue();
  EXPECT_EQ(p->getNodeValue(n1), def);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);

  p->setNodeValue(n1, S::a());
  p->setEdgeValue(e, S::a());
  EXPECT_EQ(p->getNodeValue(n1), S::a());
  EXPECT_EQ(p->getNodeValue(n2), def);
  EXPECT_EQ(p->getEdgeValue(e), S::a());
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 1u);
  EXPECT_EQ(p->numberOfNonDefaultValuatedEdges(), 1u);
  EXPECT_TRUE(p->hasNonDefaultValue(n1));
  EXPECT_FALSE(p->hasNonDefaultValue(n2));

  // The text form reads back to the same value, on another element.
  std::string text = p->getNodeStringValue(n1);
  EXPECT_TRUE(p->setNodeStringValue(n2, text));
  EXPECT_EQ(p->getNodeValue(n2), S::a());
  EXPECT_EQ(p->getEdgeStringValue(e), text);
  if (S::bad() != nullptr) {
    EXPECT_FALSE(p->setNodeStringValue(n2, S::bad())) << S::bad();
    EXPECT_EQ(p->getNodeValue(n2), S::a());
  }

  // Setting the default value back makes the element default again.
  p->setNodeValue(n2, def);
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 1u);

  // setAllNodeValue: every node, also later ones; the count starts again from zero.
  p->setAllNodeValue(S::b());
  node later = g.createNode();
  EXPECT_EQ(p->getNodeValue(n1), S::b());
  EXPECT_EQ(p->getNodeValue(later), S::b());
  EXPECT_EQ(p->getNodeDefaultValue(), S::b());
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_EQ(p->getEdgeValue(e), S::a());  // edges keep theirs
  p->setAllEdgeValue(S::b());
  EXPECT_EQ(p->getEdgeValue(e), S::b());
  EXPECT_EQ(p->getNodeDefaultStringValue(), ValueText<T>::toString(S::b()));

  // Elements outside the graph are neither stored nor converted.
  p->setNodeValue(node(1000), S::a());
  // The text converts on a real node, as shown above, so this refusal is due to node 1000 alone.
  EXPECT_FALSE(p->setNodeStringValue(node(1000), text));
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), 0u);
}

struct ConversionCase {
  const char* type;      // property type name
  const char* text;      // text given to setNodeStringValue
  bool converts;         // whether it is accepted
  const char* readBack;  // getNodeStringValue afterwards (when accepted)
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// Maps a type name from the table to a property called p. Names not listed fall through to the
// string vector, and the typeName() check in the test catches a misspelt one.
PropertyInterface* propertyOfType(Graph& g, const std::string& type) {
  if (type == "string") return g.getProperty<StringProperty>("p");
  if (type == "int") return g.getProperty<IntegerProperty>("p");
  if (type == "bool") return g.getProperty<BooleanProperty>("p");
  if (type == "double") return g.getProperty<DoubleProperty>("p");
  if (type == "color") return g.getProperty<ColorProperty>("p");
  if (type == "layout") return g.getProperty<LayoutProperty>("p");
  if (type == "size") return g.getProperty<SizeProperty>("p");
  if (type == "vector<int>") return g.getProperty<IntegerVectorProperty>("p");
  return g.getProperty<StringVectorProperty>("p");
}

TEST_P(Conversion, ReadsTextIntoTheType) {
  const ConversionCase& c = GetParam();
  Graph g;
  node n = g.createNode();
  PropertyInterface* p = propertyOfType(g, c.type);
  ASSERT_EQ(p->typeName(), c.type);
  // The text of the default, which a refused conversion must leave in place.
  std::string before = p->getNodeStringValue(n);
  EXPECT_EQ(p->setNodeStringValue(n, c.text), c.converts);
  EXPECT_EQ(p->getNodeStringValue(n), c.converts ? std::string(c.readBack) : before);
}

// Many cases sit on a border: 2147483647 is the largest int, and one more is refused. Missing
// parts are filled in by type: the fourth number of a color with 255, the third of a layout with
// 0, the third of a size with 1. Space around an int or a bool is dropped but kept in a string,
// and a comma with nothing after it is refused in both vector types.
INSTANTIATE_TEST_SUITE_P(
    Table, Conversion,
    ::testing::Values(
        ConversionCase{"int", "12", true, "12"}, ConversionCase{"int", "  -3\n", true, "-3"},
        ConversionCase{"int", "+5", true, "5"}, ConversionCase{"int", "2147483647", true, "2147483647"},
        ConversionCase{"int", "2147483648", false, ""}, ConversionCase{"int", "12a", false, ""},
        ConversionCase{"int", "1 2", false, ""}, ConversionCase{"int", "", false, ""},
        ConversionCase{"int", "1e3", false, ""}, ConversionCase{"int", "0x10", false, ""},
        ConversionCase{"int", "+-1", false, ""}, ConversionCase{"bool", "true", true, "true"},
        ConversionCase{"bool", " FALSE ", true, "false"}, ConversionCase{"bool", "1", false, ""},
        ConversionCase{"double", "0.1", true, "0.1"}, ConversionCase{"double", "-1e3", true, "-1000"},
        ConversionCase{"double", "nan", false, ""}, ConversionCase{"double", "1,5", false, ""},
        ConversionCase{"color", "(245,245,220,255)", true, "(245,245,220,255)"},
        ConversionCase{"color", "( 1 , 2 , 3 )", true, "(1,2,3,255)"},
        ConversionCase{"color", "(1,2,3,4,5)", false, ""}, ConversionCase{"color", "(-1,2,3)", false, ""},
        ConversionCase{"layout", "(1,2,3)", true, "(1,2,3)"},
        ConversionCase{"layout", "(1.5, -2)", true, "(1.5,-2,0)"},
        ConversionCase{"layout", "1,2,3", false, ""}, ConversionCase{"size", "(2,3)", true, "(2,3,1)"},
        ConversionCase{"vector<int>", "[1, 2]", true, "[1, 2]"},
        ConversionCase{"vector<int>", "[]", true, "[]"}, ConversionCase{"vector<int>", "[1,]", false, ""},
        ConversionCase{"vector<int>", "(1, 2)", false, ""},
        ConversionCase{"vector<string>", "[\"a\", \"b\"]", true, "[\"a\", \"b\"]"},
        ConversionCase{"vector<string>", "[ \"x\\\"y\" ]", true, "[\"x\\\"y\"]"},
        ConversionCase{"vector<string>", "[\"a\",]", false, ""},
        ConversionCase{"vector<string>", "[a]", false, ""},
        ConversionCase{"string", "  any text  ", true, "  any text  "}));

TEST(ColorConstants, WebValues) {
  EXPECT_EQ(Color::Beige, Color(245, 245, 220, 255));
  EXPECT_EQ(Color::Aquamarine, Color(127, 255, 212, 255));
  EXPECT_EQ(Color::Beige.toString(), "(245,245,220,255)");
  EXPECT_EQ(Color().getA(), 255);
}

// Half the nodes start with "article" and half with "book". Replacing the even ones gives up every
// use of "book" and adds 50 new texts, so the stored values change heavily while held must still
// read "article", which the odd nodes keep in use.
TEST(StringProperty, SharedValuesStayCorrectWhileOthersChange) {
  Graph g;
  std::vector<node> nodes;
  g.createNodes(100, nodes);
  auto* type = g.getProperty<StringProperty>("type");
  for (node n : nodes) type->setNodeValue(n, n.id % 2 ? "article" : "book");
  const std::string& held = type->getNodeValue(nodes[1]);
  for (node n : nodes)
    if (n.id % 2 == 0) type->setNodeValue(n, "inproceedings " + std::to_string(n.id));
  EXPECT_EQ(held, "article");                                  // a shared value outlives unrelated changes
  type->setNodeValue(nodes[3], type->getNodeValue(nodes[2]));  // a value copied from the pool itself
  EXPECT_EQ(type->getNodeValue(nodes[3]), "inproceedings 2");
  // The argument may lie in the same pool that the call clears, so the value has to be kept until
  // the default is set. Node 99 held "article" and now reads "inproceedings 4" through the
  // default.
  type->setAllNodeValue(type->getNodeValue(nodes[4]));
  EXPECT_EQ(type->getNodeValue(nodes[99]), "inproceedings 4");
  EXPECT_EQ(type->numberOfNonDefaultValuatedNodes(), 0u);
}

TEST(StringProperty, AgreesWithAPlainModelUnderChurn) {
  // Random stores, default resets and deletions over few distinct texts exercise the
  // reuse of freed pool slots and the rebuilding of its index.
  Graph g;
  std::vector<node> nodes;
  g.createNodes(2000, nodes);
  auto* p = g.getProperty<StringProperty>("p");
  // The model says what each node should read: an empty text for the default, which is also what a
  // deleted node gives.
  std::vector<std::string> model(nodes.size());
  std::vector<bool> alive(nodes.size(), true);
  uint32_t state = 12345;
  // The fixed seed repeats the same sequence on every run, so a failure can be reproduced. The low
  // 8 bits are shifted out because they repeat quickly in a generator of this kind; the comma
  // makes the lambda return the shifted value, not state.
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
  for (int round = 0; round < 60000; ++round) {
    unsigned i = next() % nodes.size(), op = next() % 20;
    // op picks the mix: 0 stores the default, 1 to 9 draw from 40 texts that many nodes share, and
    // the rest draw from 4000, so that texts often fall out of use. With 19 a living node is
    // deleted and value is ignored.
    std::string value = op == 0 ? "" : "text " + std::to_string(next() % (op < 10 ? 40 : 4000));
    if (op == 19 && alive[i]) {
      g.deleteNode(nodes[i]);
      alive[i] = false;
      model[i].clear();
    } else if (alive[i]) {
      p->setNodeValue(nodes[i], value);
      model[i] = value;
    }
  }
  unsigned nonDefault = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    ASSERT_EQ(p->getNodeValue(nodes[i]), model[i]) << i;
    nonDefault += !model[i].empty();
  }
  EXPECT_EQ(p->numberOfNonDefaultValuatedNodes(), nonDefault);
}

TEST(StringProperty, OneValueGivenToManyEdgesAtOnceHoldsOneReferencePerEdge) {
  // The value is looked up once for the lot: each edge must still own its own
  // reference, so that replacing, resetting or deleting some leaves the others.
  Graph g;
  std::vector<node> nodes;
  g.createNodes(4, nodes);
  std::vector<edge> edges;
  for (int i = 0; i < 6; ++i) edges.push_back(g.createEdge(nodes[i % 4], nodes[(i + 1) % 4]));
  auto* key = g.getProperty<StringProperty>("key");
  auto* year = g.getProperty<IntegerProperty>("year");
  key->setEdgeValue(edges[0], "old");
  key->setEdgeValues(edges, "Smith2020");
  year->setEdgeValues(edges, 2020);
  key->setEdgeValue(edges[1], "other");
  key->setEdgeValue(edges[2], "");
  g.deleteEdge(edges[3]);
  key->setEdgeValues({edges[4]}, "Smith2020");  // again, over itself
  const std::vector<std::string> expected = {"Smith2020", "other", "", "", "Smith2020", "Smith2020"};
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i == 3) continue;
    EXPECT_EQ(key->getEdgeValue(edges[i]), expected[i]) << i;
    EXPECT_EQ(year->getEdgeValue(edges[i]), 2020) << i;
  }
  // Edges 0, 1, 4 and 5 still differ from the default; 2 was reset and 3 was deleted.
  EXPECT_EQ(key->numberOfNonDefaultValuatedEdges(), 4u);
  key->setEdgeValues(edges, "");  // the default: every remaining edge lets go
  EXPECT_EQ(key->numberOfNonDefaultValuatedEdges(), 0u);
}
