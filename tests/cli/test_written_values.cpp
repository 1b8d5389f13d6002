// The interchange writers on a graph with many properties that each hold a value on one
// node, as mode Publications gives one per field name: finding the values to write must
// cost in proportion to the values, not to the nodes times the properties.
#include <gtest/gtest.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>

#include <memory>
#include <sstream>

#include "BuiltinExports.h"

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

}  // namespace
