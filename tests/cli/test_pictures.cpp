// The pictures a person reads: label placement (no two labels overlap, the weightiest
// first, text never across a glyph), glyphs sized by weight, the SVG's one line per
// linked pair and one ring per looped node, and DOT files whose loops and parallel
// edges Graphviz (neato -n2) draws as one small line each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qnd/DataSet.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>

#include <cmath>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <sstream>

#include "BuiltinExports.h"
#include "ExportSupport.h"
#include "Prominence.h"
#include "Support.h"

namespace {

using namespace quenda::exporters;
using namespace quenda::testing;

bool overlap(const LabelBox& a, const LabelRequest& qa, const LabelBox& b, const LabelRequest& qb) {
  return a.left < b.left + qb.width && b.left < a.left + qa.width && a.top < b.top + qb.height &&
         b.top < a.top + qa.height;
}

TEST(PlaceLabels, CrowdedLabelsNeverOverlapAndTheWeightiestIsShown) {
  // 400 labels in a square where about a tenth of them fit.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 300);
  std::vector<LabelRequest> requests;
  for (int i = 0; i < 400; ++i)
    requests.push_back(
        {at(random), at(random), 2, 2, 40, 10, static_cast<double>(i % 97), LabelPosition::Bottom});
  const std::vector<LabelBox> placed = placeLabels(requests);
  std::size_t shown = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!placed[i].shown) continue;
    ++shown;
    for (std::size_t j = 0; j < i; ++j)
      if (placed[j].shown) {
        EXPECT_FALSE(overlap(placed[i], requests[i], placed[j], requests[j])) << i << " " << j;
      }
  }
  EXPECT_GT(shown, 20u);
  EXPECT_LT(shown, 400u);
  EXPECT_TRUE(placed[96].shown);  // the first of the highest priority
  EXPECT_EQ(placeLabels(requests, 5).size(), 400u);
  std::size_t budgeted = 0;
  for (const LabelBox& b : placeLabels(requests, 5)) budgeted += b.shown;
  EXPECT_EQ(budgeted, 5u);
}

struct SideCase {
  const char* what;
  std::vector<LabelRequest> requests;  // the last one is looked at
  bool shown;
  LabelPosition side;
};

void PrintTo(const SideCase& c, std::ostream* os) { *os << c.what; }

class PlaceLabelsSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(PlaceLabelsSide, GoesToTheFirstSideWithRoom) {
  const SideCase& c = GetParam();
  const std::vector<LabelBox> placed = placeLabels(c.requests);
  const LabelBox& last = placed.back();
  EXPECT_EQ(last.shown, c.shown);
  if (c.shown) {
    EXPECT_EQ(last.side, c.side);
  }
}

const LabelRequest LONE{100, 100, 5, 5, 60, 12, 1, LabelPosition::Bottom};
LabelRequest with(LabelRequest q, LabelPosition side, double priority = 1) {
  q.preferred = side;
  q.priority = priority;
  return q;
}
LabelRequest moved(LabelRequest q, double dx, double dy, double priority) {
  q.x += dx, q.y += dy, q.priority = priority;
  return q;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceLabelsSide,
    ::testing::Values(
        SideCase{
            "the side asked for when free", {with(LONE, LabelPosition::Left)}, true, LabelPosition::Left},
        // A key wider than its glyph would run across it: it goes below instead.
        SideCase{"a centred label wider than its glyph",
                 {with(LONE, LabelPosition::Center)},
                 true,
                 LabelPosition::Bottom},
        SideCase{"a centred label that fits",
                 {LabelRequest{0, 0, 40, 10, 60, 12, 1, LabelPosition::Center}},
                 true,
                 LabelPosition::Center},
        // A weightier neighbour just below took the room there.
        SideCase{
            "below taken by a weightier label", {moved(LONE, 0, 14, 5), LONE}, true, LabelPosition::Right},
        SideCase{
            "below kept clear of another glyph", {moved(LONE, 0, 12, 0), LONE}, true, LabelPosition::Right}));

TEST(NodeWeights, PublicationsWhereCountedElseDegreeAndGlyphsGrowPastTheMedian) {
  qnd::Graph graph;
  for (int i = 0; i < 5; ++i) graph.createNode();
  graph.createEdge(qnd::node(0), qnd::node(1));
  graph.createEdge(qnd::node(0), qnd::node(2));
  graph.createEdge(qnd::node(0), qnd::node(0));
  graph.createEdge(qnd::node(3), qnd::node(4));
  auto* count = graph.getProperty<qnd::IntegerProperty>("nbPublications");
  count->setNodeValue(qnd::node(3), 40);
  EXPECT_EQ(nodeWeights(graph), (std::vector<double>{3, 1, 1, 40, 1}));

  // The median of the positive weights is 4: up to it the common size, then the square root.
  EXPECT_THAT(glyphFactors({1, 1, 4, 16, 1000, 0}), ::testing::ElementsAre(1, 1, 1, 2, 4, 1));
}

// The export modules write a graph built here.
class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerExportModules(); }

  static std::string exported(qnd::Graph& graph, const std::string& extension) {
    qnd::PluginLister* lister = qnd::PluginLister::instance();
    const std::string module = lister->exportModuleForExtension(extension);
    qnd::DataSet parameters;
    qnd::AlgorithmContext context(&graph, &parameters, nullptr);
    std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(module, &context));
    std::ostringstream out;
    EXPECT_TRUE(dynamic_cast<qnd::ExportModule&>(*plugin).exportGraph(out));
    return out.str();
  }

  // Three authors in a row; the first wrote 1 699 papers alone and 6 with the second,
  // the second and third one together.
  static void anonymous(qnd::Graph& graph) {
    auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
    auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
    auto* key = graph.getProperty<qnd::StringProperty>("key");
    const char* names[] = {"Anonymous", "Ada Byron", "Alan Turing"};
    for (int i = 0; i < 3; ++i) {
      const qnd::node n = graph.createNode();
      layout->setNodeValue(n, qnd::Coord(10.0 * i, 0));
      label->setNodeValue(n, names[i]);
    }
    for (int i = 0; i < 1699; ++i)
      key->setEdgeValue(graph.createEdge(qnd::node(0), qnd::node(0)), "a" + std::to_string(i));
    for (int i = 0; i < 6; ++i)
      key->setEdgeValue(graph.createEdge(qnd::node(0), qnd::node(1)), "b" + std::to_string(i));
    key->setEdgeValue(graph.createEdge(qnd::node(1), qnd::node(2)), "c");
  }

  TempDir dir;
};

TEST_F(Pictures, SvgDrawsEachPairOnceWiderWithItsEdgesAndOneRingPerLoopedNode) {
  qnd::Graph graph;
  anonymous(graph);
  const std::string svg = exported(graph, "svg");
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.c_str()));
  const pugi::xpath_node_set lines = document.select_nodes("//line");
  ASSERT_EQ(lines.size(), 2u);
  std::map<std::string, double> widthOf;  // by x2, the right end of each line
  for (const pugi::xpath_node& l : lines)
    widthOf[l.node().attribute("x2").value()] = l.parent().attribute("stroke-width").as_double();
  const double single = widthOf.rbegin()->second, sixfold = widthOf.begin()->second;
  EXPECT_GT(sixfold, 2 * single);
  EXPECT_EQ(document.select_nodes("//circle").size(), 1u);

  // One element per line: no line of the file holds two start tags.
  std::istringstream text(svg);
  for (std::string line; std::getline(text, line);)
    EXPECT_LE(std::count(line.begin(), line.end(), '<'), 2) << line;

  writeFile(dir / "a.svg", svg);
  EXPECT_EQ(run("rsvg-convert", {dir / "a.svg", "-o", dir / "a.png"}).status, 0);
}

TEST_F(Pictures, SvgOfManyPairsDrawsTheStrongestAndSaysSo) {
  // 460 nodes, every pair linked once: 105 570 pairs, past what a picture shows; the pair
  // (0, 1) is linked three times and must be among those drawn.
  qnd::Graph graph;
  auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
  for (int i = 0; i < 460; ++i)
    layout->setNodeValue(graph.createNode(), qnd::Coord(std::cos(i), std::sin(i)));
  for (unsigned a = 0; a < 460; ++a)
    for (unsigned b = a + 1; b < 460; ++b) graph.createEdge(qnd::node(a), qnd::node(b));
  graph.createEdge(qnd::node(0), qnd::node(1));
  graph.createEdge(qnd::node(1), qnd::node(0));
  const std::string svg = exported(graph, "svg");
  EXPECT_THAT(svg, ::testing::HasSubstr("<!-- 100000 of 105570 linked pairs drawn"));
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.c_str()));
  EXPECT_EQ(document.select_nodes("//line").size(), 100000u);
  EXPECT_EQ(document.select_nodes("//g[@stroke-width]").size(),
            2u);  // the triple pair has a class of its own
}

TEST_F(Pictures, LightGlyphsGetADarkOutlineAndKeysGoBelowTheirGlyph) {
  // Publications: beige nodes on a grid, labelled with keys longer than the glyph is wide.
  qnd::Graph graph;
  auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
  auto* color = graph.getProperty<qnd::ColorProperty>("viewColor");
  for (int i = 0; i < 9; ++i) {
    const qnd::node n = graph.createNode();
    label->setNodeValue(n, "key" + std::to_string(i) + ":2020:long");
    color->setNodeValue(n, qnd::Color::Beige);
  }
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(exported(graph, "svg").c_str()));
  const pugi::xpath_node_set glyphs = document.select_nodes("//g/ellipse");
  ASSERT_EQ(glyphs.size(), 9u);
  const pugi::xpath_node_set texts = document.select_nodes("//text");
  ASSERT_EQ(texts.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const pugi::xml_node glyph = glyphs[i].node(), text = texts[i].node();
    EXPECT_GE(glyph.attribute("stroke-width").as_double(), 1.0);
    EXPECT_LT(std::string(glyph.attribute("stroke").value()), "#808080");  // dark: #6e6e63 for beige
    const double bottom = glyph.attribute("cy").as_double() + glyph.attribute("ry").as_double();
    const double top = text.attribute("y").as_double() - text.attribute("font-size").as_double() * 0.95;
    EXPECT_GE(top, bottom) << text.text().get();
  }
}

TEST_F(Pictures, NeatoDrawsLoopsAndParallelEdgesAsOneSmallLineEach) {
  qnd::Graph graph;
  anonymous(graph);
  const std::string dot = exported(graph, "dot");
  EXPECT_THAT(dot, ::testing::HasSubstr("\"key\"=\"a1698\""));  // every edge is kept
  writeFile(dir / "a.dot", dot);
  const Result r = run("neato", {"-n2", "-Tplain", dir / "a.dot"});
  ASSERT_EQ(r.status, 0) << r.err;
  // "graph scale width height": the picture stays about as large as its three nodes,
  // 20 layout units, which the typical edge length (10) draws as two inches.
  std::istringstream plain(r.out);
  std::string word;
  double scale = 0, width = 0, height = 0;
  plain >> word >> scale >> width >> height;
  EXPECT_LT(width, 5) << r.out.substr(0, 200);
  EXPECT_LT(height, 3);
  // The 1 699 loops lie on one another: all have the same control points.
  std::set<std::string> loopLines;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("edge n0 n0 ", 0) == 0) loopLines.insert(line);
  EXPECT_EQ(loopLines.size(), 1u);
}

}  // namespace
