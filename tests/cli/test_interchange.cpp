// The interchange formats (GraphML, GEXF, GML, JSON) as other programs read them: every
// edge kept and the publication key under one name in each, read by the snippet of
// docs/quenda.md on networkx 2 and 3; values only where an element holds one, no texture,
// and text in proportion to the values when many properties have few values each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qnd/Algorithm.h>
#include <qnd/DataSet.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/Plugin.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "BuiltinExports.h"
#include "Support.h"

namespace {

using namespace quenda::testing;
using nlohmann::json;

const char* const FORMATS[] = {"graphml", "gexf", "gml", "json"};

std::string exported(qnd::Graph& graph, const std::string& extension) {
  quenda::exporters::registerExportModules();
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  qnd::DataSet parameters;
  qnd::AlgorithmContext context(&graph, &parameters, nullptr);
  std::unique_ptr<qnd::Plugin> plugin(
      lister->getPluginObject(lister->exportModuleForExtension(extension), &context));
  std::ostringstream out;
  EXPECT_TRUE(dynamic_cast<qnd::ExportModule&>(*plugin).exportGraph(out)) << extension;
  return out.str();
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t found = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
  return found;
}

// The networkx interpreters of this machine: Debian's (networkx 2) and the one on PATH when
// it has networkx 3.
std::vector<std::string> networkxPythons() {
  std::vector<std::string> pythons{"/usr/bin/python3"};
  const Result three =
      run("python3", {"-c", "import networkx; assert int(networkx.__version__.split('.')[0]) >= 3"});
  if (three.status == 0) pythons.push_back("python3");
  return pythons;
}

// "Xu, Chang" and "Xu, Chao" are one author to the import, so xu2020 links that author
// and Li Wang twice: networkx must keep both edges, whatever the format and its version.
TEST(Interchange, NetworkxKeepsTwoEdgesOfOnePairFromOnePublication) {
  const std::string input = QUENDA_TEST_DATA "/valid/shared-identity.bib";
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built";
  TempDir dir;
  std::vector<std::string> args{"import", input};
  for (const char* format : FORMATS) args.insert(args.end(), {"-o", dir / (std::string("graph.") + format)});
  const Result r = runQuenda(args);
  ASSERT_EQ(r.status, 0) << r.err;

  const json expected = {4, {"wang2021", "xu2020", "xu2020", "xu2020"}};
  const std::vector<std::string> pythons = networkxPythons();
  for (const std::string& python : pythons) {
    const Result read =
        run(python, {QUENDA_CLI_TESTS "/docs_snippet.py", QUENDA_DOCS "/quenda.md", dir.path()});
    ASSERT_EQ(read.status, 0) << python << ": " << read.err;
    const json graphs = json::parse(read.out);
    SCOPED_TRACE("networkx " + graphs[0].get<std::string>());
    ASSERT_EQ(graphs.size(), 5u);  // the version, then GraphML, GEXF, GML and JSON in the snippet's order
    for (std::size_t i = 1; i < graphs.size(); ++i) EXPECT_EQ(graphs[i], expected) << FORMATS[i - 1];
  }
  if (pythons.size() < 2) GTEST_SKIP() << "networkx 3 is not on PATH; networkx 2 read every format";
}

// P publications with five fields of their own each, as mode Publications gives for a file
// whose entries each use other field names, and a texture on every node.
void makeSparseGraph(qnd::Graph& graph, unsigned publications) {
  auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
  auto* texture = graph.getProperty<qnd::StringProperty>("viewTexture");
  auto* year = graph.getProperty<qnd::IntegerProperty>("year");
  for (unsigned p = 0; p < publications; ++p) {
    const qnd::node n = graph.createNode();
    label->setNodeValue(n, "entry" + std::to_string(p));
    texture->setNodeValue(n, ":/bibtex/author.png");
    if (p % 2 == 0) year->setNodeValue(n, 3000 + static_cast<int>(p));
    for (unsigned f = 0; f < 5; ++f) {
      const std::string name = "field" + std::to_string(p) + "x" + std::to_string(f);
      graph.getProperty<qnd::StringProperty>(name)->setNodeValue(n, "value " + name);
    }
  }
}

TEST(Interchange, ManyPropertiesOfFewValuesGiveTextInProportion) {
  for (const char* format : FORMATS) {
    SCOPED_TRACE(format);
    qnd::Graph small, large;
    makeSparseGraph(small, 300);
    makeSparseGraph(large, 600);
    const std::string text = exported(small, format), twice = exported(large, format);
    // Twice the publications and twice the names: about twice the text, not four times.
    EXPECT_LT(twice.size(), 2.2 * text.size()) << text.size() << " then " << twice.size();
    // Each value once, a year only on the publications that have one, no texture.
    EXPECT_EQ(occurrences(text, "value field17x3"), 1u);
    EXPECT_EQ(occurrences(text, "viewTexture"), 0u);
    EXPECT_EQ(occurrences(text, "bibtex/author.png"), 0u);
    EXPECT_EQ(occurrences(text, "3016"), 1u);
    EXPECT_EQ(occurrences(text, "3017"), 0u);
  }
}

// Thousands of distinct names (past the trial after which the cache of escaped texts steps
// aside) and keys that runs of edges share: every value as it was, with its markup.
TEST(Interchange, DistinctAndSharedValuesReadBackExactly) {
  qnd::Graph graph;
  auto* name = graph.getProperty<qnd::StringProperty>("name");
  auto* key = graph.getProperty<qnd::StringProperty>("key");
  auto* year = graph.getProperty<qnd::IntegerProperty>("year");
  const unsigned count = 3000;
  for (unsigned i = 0; i < count; ++i)
    name->setNodeValue(graph.createNode(), "M\xC3\xBCller <" + std::to_string(i) + "> & co");
  for (unsigned i = 0; i + 1 < count; ++i) {
    const qnd::edge e = graph.createEdge(qnd::node(i), qnd::node(i + 1));
    key->setEdgeValue(e, "k\"" + std::to_string(i / 3));
    year->setEdgeValue(e, 1990 + static_cast<int>(i / 7));
  }
  const json document = json::parse(exported(graph, "json"));
  ASSERT_EQ(document["nodes"].size(), count);
  ASSERT_EQ(document["links"].size(), count - 1);
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_EQ(document["nodes"][i]["id"], i);
    EXPECT_EQ(document["nodes"][i]["name"], "M\xC3\xBCller <" + std::to_string(i) + "> & co");
  }
  for (unsigned i = 0; i + 1 < count; ++i) {
    const json& link = document["links"][i];
    EXPECT_EQ(link["id"], i);
    EXPECT_EQ(link["key_"], "k\"" + std::to_string(i / 3));
    EXPECT_EQ(link["year"], 1990 + static_cast<int>(i / 7));
  }

  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(exported(graph, "graphml").c_str()));
  const pugi::xpath_node_set names = xml.select_nodes("//node/data");
  ASSERT_EQ(names.size(), count);
  for (unsigned i = 0; i < count; ++i)
    EXPECT_EQ(std::string(names[i].node().text().get()), "M\xC3\xBCller <" + std::to_string(i) + "> & co");
  const pugi::xpath_node_set edges = xml.select_nodes("//edge");
  ASSERT_EQ(edges.size(), count - 1);
  EXPECT_EQ(std::string(edges[count - 2].node().attribute("id").value()), "e" + std::to_string(count - 2));
}

}  // namespace
