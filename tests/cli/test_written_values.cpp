// The interchange writers on a graph with many properties that each hold a value on one
// node, as mode Publications gives one per field name: finding the values to write must
// cost in proportion to the values, not to the nodes times the properties.
#include <gtest/gtest.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace {

// A property whose per-element questions are counted: a writer that asks every node about
// every property asks it nodes x properties times.
class CountingProperty : public qnd::IntegerVectorProperty {
 public:
  using IntegerVectorProperty::IntegerVectorProperty;
  static inline unsigned long questions = 0;
  bool hasNonDefaultValue(qnd::node n) const override {
    ++questions;
    return IntegerVectorProperty::hasNonDefaultValue(n);
  }
  std::string getNodeStringValue(qnd::node n) const override {
    ++questions;
    return IntegerVectorProperty::getNodeStringValue(n);
  }
};

class WrittenValues : public ::testing::TestWithParam<const char*> {};

TEST_P(WrittenValues, CostInProportionToTheValuesPresent) {
  constexpr unsigned kNodes = 400;
  qnd::Graph graph;
  std::vector<qnd::node> nodes;
  graph.createNodes(kNodes, nodes);
  for (unsigned k = 0; k < kNodes; ++k)
    graph.getProperty<CountingProperty>("field" + std::to_string(k))->setNodeValue(nodes[k], {int(k) + 1000});

  quenda::exporters::registerExportModules();
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  qnd::DataSet parameters;
  qnd::AlgorithmContext context(&graph, &parameters, nullptr);
  std::unique_ptr<qnd::Plugin> plugin(
      lister->getPluginObject(lister->exportModuleForExtension(GetParam()), &context));
  std::ostringstream out;
  CountingProperty::questions = 0;
  ASSERT_TRUE(dynamic_cast<qnd::ExportModule&>(*plugin).exportGraph(out));

  EXPECT_LE(CountingProperty::questions, 2u * kNodes);  // against 160 000 when every pair is asked
  const std::string text = out.str();
  for (unsigned k : {0u, 1u, 199u, 399u})
    EXPECT_NE(text.find(std::to_string(k + 1000)), std::string::npos) << "the value of field" << k;
}

INSTANTIATE_TEST_SUITE_P(Interchange, WrittenValues, ::testing::Values("graphml", "gexf", "gml", "json"));

// The fields found for each element, asked in the graph's order, backwards and at random,
// are those its values say: a field most nodes hold (asked of each), fields few hold (met
// in their lists), one written everywhere and one nowhere, with deleted nodes among them.
TEST(PresentFields, GiveTheFieldsEachElementHoldsInAnyOrder) {
  using namespace quenda::exporters;
  qnd::Graph graph;
  std::vector<qnd::node> nodes;
  graph.createNodes(1000, nodes);
  auto* common = graph.getProperty<qnd::StringProperty>("common");
  auto* rare = graph.getProperty<qnd::IntegerProperty>("rare");
  auto* rarer = graph.getProperty<qnd::StringProperty>("rarer");
  for (unsigned i = 0; i < nodes.size(); ++i) {
    if (i % 3 != 0) common->setNodeValue(nodes[i], "c" + std::to_string(i % 7));
    if (i % 97 == 5) rare->setNodeValue(nodes[i], int(i));
    if (i == 0 || i == 998) rarer->setNodeValue(nodes[i], "r");
  }
  for (unsigned i : {5u, 6u, 500u}) graph.deleteNode(nodes[i]);
  const std::vector<Column> columns = columnsOf(graph);
  auto column = [&](const char* name) {
    return &*std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name() == name; });
  };
  const std::vector<PresentFields<qnd::node>::Field> fields{{column("rarer"), Presence::Own},
                                                            {column("common"), Presence::Own},
                                                            {column("common"), Presence::Everywhere},
                                                            {column("rare"), Presence::Own},
                                                            {column("rare"), Presence::Nowhere}};
  auto expected = [&](qnd::node n) {
    std::vector<uint32_t> f;
    if (rarer->hasNonDefaultValue(n)) f.push_back(0);
    if (common->hasNonDefaultValue(n)) f.push_back(1);
    f.push_back(2);
    if (rare->hasNonDefaultValue(n)) f.push_back(3);
    return f;
  };
  std::vector<qnd::node> order(graph.nodes());
  const PresentFields<qnd::node> present(graph, fields);
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 1) std::reverse(order.begin(), order.end());
    if (pass == 2) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (qnd::node n : order) {
      const auto range = present.of(n);
      EXPECT_EQ(std::vector<uint32_t>(range.begin(), range.end()), expected(n))
          << "node " << n.id << ", pass " << pass;
    }
  }
}

}  // namespace
