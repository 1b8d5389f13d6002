// Tests of the HTML export module: found in the lister by its extension, the graph
// data it inlines (columns, merged edges, properties), and texts that try to break
// out of the page staying inert data.
#include <gtest/gtest.h>
#include <qnd/ExportModule.h>
#include <qnd/Plugin.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "ExportHTML.h"
#include "fixtures.h"

namespace {

using nlohmann::json;

constexpr const char* kDataOpen = "<script type=\"application/json\" id=\"quenda-graph\">";

std::size_t countFolded(const std::string& text, const std::string& needle) {
  std::string folded = text;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  std::size_t found = 0;
  for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + 1))
    ++found;
  return found;
}

std::string exported(qnd::Graph& graph, const std::string& title = "") {
  std::ostringstream os;
  std::string error;
  EXPECT_TRUE(htmltest::exportPage(graph, os, error, title)) << error;
  return os.str();
}

/// The text of the data block, as the HTML parser sees it: up to the first "</script".
std::string dataBlock(const std::string& page) {
  const std::size_t open = page.find(kDataOpen);
  if (open == std::string::npos) return {};
  const std::size_t begin = open + std::string(kDataOpen).size();
  return page.substr(begin, page.find("</script", begin) - begin);
}

TEST(HtmlExport, IsListedForTheHtmlExtension) {
  htmltest::loadPlugins();
  EXPECT_EQ(htmltest::exportModuleFor("html"), "HTML");
  const qnd::Plugin& plugin = qnd::PluginLister::instance()->pluginInformation("HTML");
  EXPECT_EQ(plugin.category(), "Export");
  const std::string library = qnd::PluginLister::instance()->pluginLibrary("HTML");
  EXPECT_NE(library.find("/quenda/plugins/libExportHTML.so"), std::string::npos) << library;
}

TEST(HtmlExport, WritesTheGraphAsColumns) {
  qnd::Graph graph;
  htmltest::makeCoauthorGraph(graph, 60);
  const json data = json::parse(dataBlock(exported(graph, "Sixty")));
  EXPECT_EQ(data["title"], "Sixty");
  const json& nodes = data["nodes"];
  ASSERT_EQ(nodes["count"], 60);
  for (const char* column : {"x", "y", "size", "color", "label", "labelPosition", "icon"})
    EXPECT_EQ(nodes[column].size(), 60u) << column;
  EXPECT_EQ(nodes["label"][0], "Gérard Müller");
  EXPECT_EQ(nodes["labelPosition"][0], 2);
  EXPECT_EQ(nodes["icon"][0], 0);
  ASSERT_EQ(data["icons"].size(), 1u);  // one picture, however many nodes use it
  EXPECT_EQ(data["icons"][0].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(data["palette"][nodes["color"][0].get<int>()], json({127, 255, 212, 255}));

  // Parallel edges become one with their count; loops are not drawn.
  const json& edges = data["edges"];
  EXPECT_EQ(edges["total"], graph.numberOfEdges());
  std::set<std::pair<int, int>> pairs;
  long long represented = 0;
  for (std::size_t k = 0; k < edges["source"].size(); ++k) {
    const int s = edges["source"][k], t = edges["target"][k];
    EXPECT_LT(s, t);
    EXPECT_TRUE(pairs.emplace(s, t).second);
    represented += edges["count"][k].get<int>();
  }
  long long loops = 0;
  for (qnd::edge e : graph.edges()) loops += graph.source(e) == graph.target(e);
  EXPECT_EQ(represented + loops, graph.numberOfEdges());
  EXPECT_FALSE(edges.contains("weight"));  // the edges carry none

  // Properties other than the rendering ones, with the nodes off their default.
  std::set<std::string> names;
  for (const json& p : data["properties"]) {
    names.insert(p["name"]);
    EXPECT_EQ(p["ids"].size(), p["values"].size());
    if (p["name"] == "name") {
      EXPECT_EQ(p["values"][0], "Gérard Müller");
    }
    if (p["name"] == "VoGEN team") {
      EXPECT_EQ(p["values"][0], "Alpha");
    }
    if (p["name"] == "from VoGEN") {
      EXPECT_EQ(p["values"][0], true);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"from VoGEN", "name", "VoGEN team", "nbPublications"}));
}

TEST(HtmlExport, CraftedTextsStayInertData) {
  qnd::Graph graph;
  htmltest::makeCraftedGraph(graph);
  const std::string title = "</title><script>window.__pwned = 5</script>";
  const std::string page = exported(graph, title);

  // Only the page's own two script elements open and close.
  EXPECT_EQ(countFolded(page, "<script"), 2u);
  EXPECT_EQ(countFolded(page, "</script"), 2u);
  const std::string block = dataBlock(page);
  EXPECT_EQ(block.find_first_of("<>&"), std::string::npos);
  EXPECT_EQ(block.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(block.find("\xE2\x80\xA9"), std::string::npos);

  const json data = json::parse(block);  // throws on text that is not UTF-8
  EXPECT_EQ(data["title"], title);
  const std::vector<std::string>& labels = htmltest::craftedLabels();
  ASSERT_EQ(data["nodes"]["label"].size(), labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string expected = i == 5 ? "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \xEF\xBF\xBD" : labels[i];
    EXPECT_EQ(data["nodes"]["label"][i], expected) << i;
  }
  bool craftedName = false;
  for (const json& p : data["properties"]) {
    if (p["name"] == "</script><script>window.__pwned = 4</script>") craftedName = true;
    if (p["name"] == "authors") {
      EXPECT_EQ(p["values"][0], json({labels[0], "</script>"}));
    }
  }
  EXPECT_TRUE(craftedName);
  EXPECT_EQ(data["nodes"]["icon"][0], -1);  // a texture that names no picture
  EXPECT_EQ(data["nodes"]["icon"][1], 0);
}

TEST(HtmlExport, ALineWeighsWhatItsEdgesWeigh) {
  // Links of "One per pair" carry a weight; parallel ones add up, a weight of 0 counts 1.
  qnd::Graph graph;
  std::vector<qnd::node> nodes;
  graph.createNodes(3, nodes);
  auto* weight = graph.getProperty<qnd::IntegerProperty>("weight");
  weight->setEdgeValue(graph.createEdge(nodes[0], nodes[1]), 2);
  weight->setEdgeValue(graph.createEdge(nodes[1], nodes[0]), 3);
  graph.createEdge(nodes[1], nodes[2]);
  const json edges = json::parse(dataBlock(exported(graph)))["edges"];
  EXPECT_EQ(edges["count"], json({2, 1}));
  EXPECT_EQ(edges["weight"], json({5, 1}));
}

TEST(HtmlExport, RefusesAGraphPastThePageLimitsAndSaysWhatToDo) {
  struct Case {
    const char* what;
    std::size_t nodes;
    std::size_t pairs;     // distinct pairs, node i with node i + 1, i + 2, ...
    std::size_t parallel;  // edges more between nodes 0 and 1
    const char* refusal;   // empty: the page is written
  };
  constexpr std::size_t N = ExportHTML::kMaxNodes, L = ExportHTML::kMaxLinks;
  const std::string limits =
      "more than the page can show (at most " + std::to_string(N) + " nodes and " + std::to_string(L);
  for (const Case& c :
       {Case{"one node too many", N + 1, 0, 0, "the graph has 250001 nodes, "},
        Case{"one pair too many", 2000, L + 1, 0, "the graph has more than 1000000 linked pairs of nodes, "},
        // Parallel edges are one line on the page.
        Case{"parallel edges count once", 2000, L, 10, ""}}) {
    SCOPED_TRACE(c.what);
    qnd::Graph graph;
    std::vector<qnd::node> nodes;
    graph.createNodes(static_cast<unsigned>(c.nodes), nodes);
    std::size_t made = 0;
    for (std::size_t gap = 1; made < c.pairs; ++gap)
      for (std::size_t i = 0; i + gap < c.nodes && made < c.pairs; ++i, ++made)
        graph.createEdge(nodes[i], nodes[i + gap]);
    for (std::size_t k = 0; k < c.parallel; ++k) graph.createEdge(nodes[0], nodes[1]);
    std::ostringstream os;
    std::string error;
    const bool written = htmltest::exportPage(graph, os, error);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(written) << error;
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(os.str(), "");  // nothing of the page is written
    EXPECT_EQ(error.rfind(std::string("HTML export: ") + c.refusal + limits, 0), 0u) << error;
    for (const char* advice : {"--max-authors", "another format"})
      EXPECT_NE(error.find(advice), std::string::npos) << error;
  }
}

}  // namespace
