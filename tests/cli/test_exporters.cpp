// The export modules on a small co-authorship graph built here, with the values the import
// writes (names with markup characters, bytes that are not UTF-8, a loop, parallel edges,
// a texture), read back by the tools people use: networkx, Graphviz and librsvg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/Resources.h>
#include <qnd/ValueText.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "BuiltinExports.h"
#include "ExportSupport.h"
#include "Support.h"

namespace {

using namespace quenda::testing;
using nlohmann::json;

// A 2x2 RGBA PNG, the texture of the author nodes.
const unsigned char ICON[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                              0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06,
                              0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44,
                              0x41, 0x54, 0x78, 0x9c, 0x63, 0x50, 0x48, 0x58, 0xf0, 0x1f, 0x84, 0x19, 0x60,
                              0x0c, 0x00, 0x46, 0xb4, 0x08, 0x7d, 0x26, 0x43, 0x49, 0xdf, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const qnd::ResourceFile ICON_FILE{"/test/author.png", ICON, sizeof ICON};

// A name with every character that needs escaping somewhere, a byte that is not UTF-8
// (0xFF) and a control character (0x01).
const std::string TRICKY = "Zo\xC3\xAB <&\"> 'x'\\ \xFF\x01 end";
// What readers get back: U+FFFD for 0xFF; XML, GML keep no 0x01 either.
const std::string TRICKY_XML = "Zo\xC3\xAB <&\"> 'x'\\ \xEF\xBF\xBD\xEF\xBF\xBD end";
const std::string TRICKY_JSON = "Zo\xC3\xAB <&\"> 'x'\\ \xEF\xBF\xBD\x01 end";

struct Author {
  std::string name;
  int publications;
  bool member;
  qnd::Color color;
  qnd::Coord position;
  std::string texture;
};

struct Publication {
  unsigned int a, b;
  std::string key;
  int year;
  std::string type;
};

const std::vector<Author> AUTHORS{
    {"L\xC3\xA9"
     "a Moreau",
     3,
     true,
     qnd::Color::Aquamarine,
     {0, 0},
     ":/test/author.png"},
    {TRICKY, 2, false, qnd::Color(200, 60, 40), {10, 0.5}, ":/test/author.png"},
    {"Kenji Watanabe", 1, false, qnd::Color(90, 120, 200), {10, 10}, ""},
    {"Ana Souza", 1, true, qnd::Color::Aquamarine, {-5.5, 3.25}, ":/test/missing.png"},
};
const std::vector<Publication> PUBLICATIONS{
    {0, 1, "moreau2017", 2017, "inproceedings"},
    {0, 1, "becker2018", 2018, "article"},
    {1, 2, "iyer2020", 2020, "Article"},
    {2, 2, "jonsson2021", 2021, "article"},
    {0, 3, "k&<e\"y", 2019, "misc"},
};

// The co-authorship graph with the properties the BibTeX import gives it.
class CoauthorGraph {
 public:
  CoauthorGraph() {
    graph.getProperty<qnd::StringProperty>("key");
    graph.getProperty<qnd::StringProperty>("type");
    graph.getProperty<qnd::IntegerProperty>("year");
    auto* vogen = graph.getProperty<qnd::BooleanProperty>("from VoGEN");
    auto* name = graph.getProperty<qnd::StringProperty>("name");
    auto* team = graph.getProperty<qnd::StringProperty>("VoGEN team");
    auto* count = graph.getProperty<qnd::IntegerProperty>("nbPublications");
    auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
    auto* labelPosition = graph.getProperty<qnd::IntegerProperty>("viewLabelPosition");
    auto* color = graph.getProperty<qnd::ColorProperty>("viewColor");
    auto* texture = graph.getProperty<qnd::StringProperty>("viewTexture");
    graph.getProperty<qnd::IntegerProperty>("viewShape")->setAllNodeValue(4);
    auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
    auto* weight = graph.getProperty<qnd::DoubleProperty>("weight");
    for (const Author& a : AUTHORS) {
      const qnd::node n = graph.createNode();
      name->setNodeValue(n, a.name);
      label->setNodeValue(n, a.name);
      count->setNodeValue(n, a.publications);
      labelPosition->setNodeValue(n, 2);
      texture->setNodeValue(n, a.texture);
      color->setNodeValue(n, a.color);
      layout->setNodeValue(n, a.position);
      if (a.member) {
        vogen->setNodeValue(n, true);
        team->setNodeValue(n, "Layout");
      }
    }
    for (const Publication& p : PUBLICATIONS) {
      const qnd::edge e = graph.createEdge(qnd::node(p.a), qnd::node(p.b));
      graph.getProperty<qnd::StringProperty>("key")->setEdgeValue(e, p.key);
      graph.getProperty<qnd::StringProperty>("type")->setEdgeValue(e, p.type);
      graph.getProperty<qnd::IntegerProperty>("year")->setEdgeValue(e, p.year);
      weight->setEdgeValue(e, 0.1 * p.year);
    }
  }
  qnd::Graph graph;
};

class Exporters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quenda::exporters::registerExportModules();
    qnd::registerResourceData(1, &ICON_FILE, 1);
  }
  static void TearDownTestSuite() { qnd::unregisterResourceData(1, &ICON_FILE, 1); }

  // Writes `graph` with the export module of `extension` into `path`.
  static void write(qnd::Graph& graph, const std::string& extension, const std::string& path) {
    qnd::PluginLister* lister = qnd::PluginLister::instance();
    const std::string module = lister->exportModuleForExtension(extension);
    ASSERT_FALSE(module.empty()) << extension;
    qnd::DataSet parameters;
    qnd::AlgorithmContext context(&graph, &parameters, nullptr);
    std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(module, &context));
    std::ostringstream out;
    ASSERT_TRUE(dynamic_cast<qnd::ExportModule&>(*plugin).exportGraph(out));
    writeFile(path, out.str());
  }

  TempDir dir;
};

class NetworkxReadsBack : public Exporters, public ::testing::WithParamInterface<const char*> {
 protected:
  json readBack(const std::string& path) {
    const Result r = run("/usr/bin/python3", {QUENDA_CLI_TESTS "/read_back.py", GetParam(), path});
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
  }
};

TEST_P(NetworkxReadsBack, NodesEdgesAndValues) {
  CoauthorGraph g;
  const std::string path = dir / (std::string("graph.") + GetParam());
  write(g.graph, GetParam(), path);
  const json back = readBack(path);
  const std::string tricky = std::string(GetParam()) == "json" ? TRICKY_JSON : TRICKY_XML;

  ASSERT_EQ(back["nodes"].size(), AUTHORS.size());
  for (std::size_t i = 0; i < AUTHORS.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const json& n = back["nodes"][std::to_string(i)];
    const Author& a = AUTHORS[i];
    const std::string name = a.name == TRICKY ? tricky : a.name;
    EXPECT_EQ(n["name"], name);
    EXPECT_EQ(n["label"], name);
    EXPECT_EQ(n["nb"], a.publications);
    // A value only where the node holds one: the others have no "from VoGEN" at all.
    EXPECT_EQ(n["vogen"], a.member ? json(true) : json());
    EXPECT_DOUBLE_EQ(n["x"].get<double>(), a.position.x);
    EXPECT_DOUBLE_EQ(n["y"].get<double>(), a.position.y);
    EXPECT_EQ(n["r"], a.color.r);
    EXPECT_EQ(n["g"], a.color.g);
    EXPECT_EQ(n["b"], a.color.b);
  }
  EXPECT_EQ(back["directed"], false);
  ASSERT_EQ(back["edges"].size(), PUBLICATIONS.size());
  std::multiset<std::tuple<int, int, std::string, int, std::string>> expected, found;
  for (const Publication& p : PUBLICATIONS)
    expected.emplace(std::min(p.a, p.b), std::max(p.a, p.b), p.key, p.year, p.type);
  for (const json& e : back["edges"]) found.emplace(e["source"], e["target"], e["key"], e["year"], e["type"]);
  EXPECT_EQ(found, expected);
}

TEST_P(NetworkxReadsBack, EmptyGraph) {
  qnd::Graph empty;
  const std::string path = dir / (std::string("empty.") + GetParam());
  write(empty, GetParam(), path);
  const json back = readBack(path);
  EXPECT_EQ(back["nodes"].size(), 0u);
  EXPECT_EQ(back["edges"].size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, NetworkxReadsBack, ::testing::Values("graphml", "gexf", "gml", "json"));

TEST_F(Exporters, GraphvizDrawsTheDotFileAtItsPositions) {
  CoauthorGraph g;
  write(g.graph, "dot", dir / "graph.dot");
  for (const char* layout : {"dot", "neato"}) {
    std::vector<std::string> args{"-Tsvg", dir / "graph.dot", "-o", dir / "drawn.svg"};
    if (std::string(layout) == "neato") args.insert(args.begin(), "-n");
    const Result r = run(layout, args);
    EXPECT_EQ(r.status, 0) << layout << ": " << r.err;
    EXPECT_EQ(r.err, "") << layout;
  }
  // neato -n keeps the positions: the first two authors lie on one horizontal line
  // (0,0) and (10,0.5), so their drawn y differ by a twentieth of their x distance.
  const Result r = run("neato", {"-n", "-Tplain", dir / "graph.dot"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream plain(r.out);
  std::map<std::string, std::pair<double, double>> at;
  for (std::string word; plain >> word;) {
    if (word != "node") continue;
    std::string id;
    double x, y;
    plain >> id >> x >> y;
    at[id] = {x, y};
  }
  ASSERT_EQ(at.size(), AUTHORS.size());
  const double dx = at["n1"].first - at["n0"].first, dy = at["n1"].second - at["n0"].second;
  EXPECT_GT(dx, 0);
  EXPECT_NEAR(dy / dx, 0.05, 0.01);
}

TEST_F(Exporters, SvgEmbedsTheTextureOnceAndRendersWithLibrsvg) {
  CoauthorGraph g;
  write(g.graph, "svg", dir / "graph.svg");
  pugi::xml_document svg;
  ASSERT_TRUE(svg.load_file((dir / "graph.svg").c_str()));
  const pugi::xml_node root = svg.child("svg");
  ASSERT_TRUE(root);

  // One symbol for the registered texture, used by the two nodes that name it; the node
  // whose texture is not registered is drawn without one.
  const pugi::xpath_node_set symbols = root.select_nodes("//symbol");
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_THAT(symbols[0].node().child("image").attribute("xlink:href").value(),
              ::testing::StartsWith("data:image/png;base64,iVBORw0KGgo"));
  const std::string id = symbols[0].node().attribute("id").value();
  EXPECT_EQ(root.select_nodes(("//use[@xlink:href='#" + id + "']").c_str()).size(), 2u);

  std::vector<std::string> labels;
  for (const pugi::xpath_node& t : root.select_nodes("//text")) labels.push_back(t.node().text().get());
  EXPECT_THAT(labels,
              ::testing::UnorderedElementsAre(AUTHORS[0].name, TRICKY_XML, AUTHORS[2].name, AUTHORS[3].name));

  // Everything lies on the page.
  const double width = root.attribute("width").as_double(), height = root.attribute("height").as_double();
  for (const pugi::xpath_node& t : root.select_nodes("//text")) {
    EXPECT_GE(t.node().attribute("x").as_double(), 0);
    EXPECT_LE(t.node().attribute("x").as_double(), width);
    EXPECT_GE(t.node().attribute("y").as_double(), 0);
    EXPECT_LE(t.node().attribute("y").as_double(), height);
  }

  const Result r = run("rsvg-convert", {dir / "graph.svg", "-o", dir / "graph.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(readFile(dir / "graph.png"), ::testing::StartsWith("\x89PNG"));
}

struct Utf8Case {
  const char* what;
  std::string input;
  std::string any;  // TextRules::Any
  std::string xml;  // TextRules::Xml
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class ValidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8, ReplacesWhatIsNotUtf8) {
  EXPECT_EQ(quenda::exporters::validUtf8(GetParam().input), GetParam().any);
  EXPECT_EQ(quenda::exporters::validUtf8(GetParam().input, quenda::exporters::TextRules::Xml),
            GetParam().xml);
}

// A JSON string reads back as the repaired text, in a document and inside a script alike,
// and is written exactly as nlohmann-json writes that text.
TEST_P(ValidUtf8, WritesJsonStringsOfTheRepairedText) {
  using quenda::exporters::JsonText;
  for (const std::string& input : {GetParam().input, GetParam().input + " </script><!-- & \xE2\x80\xA8"}) {
    const std::string repaired = quenda::exporters::validUtf8(input);
    std::string plain, script;
    quenda::exporters::appendJsonString(plain, input);
    quenda::exporters::appendJsonString(script, input, JsonText::Script);
    EXPECT_EQ(plain, json(repaired).dump());
    EXPECT_EQ(json::parse(script), repaired);
    EXPECT_EQ(script.find_first_of("<>&"), std::string::npos) << script;
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos) << script;
  }
}

TEST(Numbers, IntegersAsDecimalText) {
  for (long long value : {0LL, 7LL, 10LL, 99LL, 100LL, 1009LL, 4294967295LL, 4294967296LL, -1LL,
                          -2147483648LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
    std::string text;
    quenda::exporters::appendInteger(text, value);
    EXPECT_EQ(text, std::to_string(value));
  }
  // Every length of digits, at both of its ends, straight and through the text kept of the
  // last value (each value twice in a row, as the ends of neighbouring edges come).
  quenda::exporters::IntegerText last;
  std::string kept, expected;
  for (long long power = 1; power <= 10000000000LL; power *= 10) {
    for (long long value : {power - 1, power, power + 1}) {
      std::string text;
      quenda::exporters::appendInteger(text, value);
      EXPECT_EQ(text, std::to_string(value));
      for (int twice = 0; twice < 2; ++twice) {
        last.append(kept, value);
        expected += std::to_string(value);
      }
    }
  }
  EXPECT_EQ(kept, expected);
}

// Values that many edges in a row share (the key, type and year of one publication) are
// escaped once each, and come out as escaped every time.
TEST(EscapedText, EscapesEachStoredValueOnce) {
  const std::vector<std::string> stored{"k&<e\"y", "article", "caf\xE9"};
  quenda::exporters::EscapedText<quenda::exporters::XmlAttributeEscape> cache;
  std::string out, expected;
  for (int i = 0; i < 300; ++i) {
    const std::string& value = stored[static_cast<std::size_t>(i) / 100];
    cache.append(out, value);
    quenda::exporters::appendXmlAttribute(expected, value);
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(cache.escapes(), stored.size());
}

// The texts of doubles come from a small table by bit pattern: every value, repeated or
// not, and also values that share a slot, reads exactly as formatting it afresh; -0 keeps
// its own text apart from 0.
TEST(RealText, WritesWhatTheFormatterWrites) {
  const std::vector<double> values{1,       0.5,     1.0 / 3,  -0.0, 0.0, 2.0 / 3, 1e21, 5e-324, 1e300 * 10,
                                   1.0 / 7, 1.25e-7, 123456.0, 0.1,  1,   0.5,     -0.0, 1.0 / 3};
  quenda::exporters::RealText<quenda::exporters::ShortestReal> shortest;
  std::string out, expected;
  for (int round = 0; round < 3; ++round)
    for (double v : values) {
      shortest.append(out, v);
      quenda::exporters::appendShortest(expected, v);
      out += ' ', expected += ' ';
    }
  for (int k = 1; k < 200; ++k) {  // more distinct values than slots, so that slots are reused
    shortest.append(out, 1.0 / k);
    quenda::exporters::appendShortest(expected, 1.0 / k);
  }
  EXPECT_EQ(out, expected);
}

// A list of strings in its text form, escaped piece by piece, is the text form escaped whole:
// quotes and backslashes in a key, markup characters, and bytes that are not UTF-8 next to
// the quotes that the text form adds.
TEST(ValueList, EscapedInPiecesAsWhole) {
  using quenda::exporters::ValueListEscape;
  const std::vector<std::vector<std::string>> lists{
      {},
      {""},
      {"plain-key"},
      {"a\"b", "c\\d", "\"\\\""},
      {"<&>\"'", "caf\xC3\xA9", "cut\xE2\x82", "\xC3\"", "\xF0\x9F\x98\"x",
       "\x01"
       "ctl\t"}};
  for (const auto& list : lists) {
    const std::string whole = qnd::ValueText<std::vector<std::string>>::toString(list);
    std::string text, attribute, expectedText, expectedAttribute;
    ValueListEscape<quenda::exporters::XmlTextEscape>()(text, list);
    ValueListEscape<quenda::exporters::XmlAttributeEscape>()(attribute, list);
    quenda::exporters::appendXmlText(expectedText, whole);
    quenda::exporters::appendXmlAttribute(expectedAttribute, whole);
    EXPECT_EQ(text, expectedText) << whole;
    EXPECT_EQ(attribute, expectedAttribute) << whole;
  }
}

// The lists of many edges, pooled by the host, are escaped once per distinct list.
TEST(EscapedText, CachesPooledLists) {
  qnd::Graph graph;
  const qnd::node a = graph.createNode(), b = graph.createNode();
  auto* keys = graph.getProperty<qnd::StringVectorProperty>("keys");
  std::vector<qnd::edge> edges;
  for (int i = 0; i < 40; ++i) {
    edges.push_back(graph.createEdge(a, b));
    keys->setEdgeValue(edges.back(), std::vector<std::string>{"k" + std::to_string(i % 4), "x<y"});
  }
  quenda::exporters::EscapedText<quenda::exporters::ValueListEscape<quenda::exporters::XmlTextEscape>,
                                 std::vector<std::string>>
      cache;
  cache.frame("<data>", "</data>");
  std::string out, expected;
  for (qnd::edge e : edges) {
    cache.append(out, keys->getEdgeValue(e));
    expected += "<data>";
    quenda::exporters::appendXmlText(expected, keys->getEdgeStringValue(e));
    expected += "</data>";
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(cache.escapes(), 4u);
}

const std::string R = "\xEF\xBF\xBD";  // U+FFFD
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidUtf8,
    ::testing::Values(Utf8Case{"ascii and tabs", "a\tb\nc\r", "a\tb\nc\r", "a\tb\nc\r"},
                      Utf8Case{"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      Utf8Case{"latin-1 byte", "caf\xE9!", "caf" + R + "!", "caf" + R + "!"},
                      Utf8Case{"stray continuation", "\x80x", R + "x", R + "x"},
                      Utf8Case{"cut sequence at the end", "a\xE2\x82", "a" + R + R, "a" + R + R},
                      Utf8Case{"overlong slash", "\xC0\xAF", R + R, R + R},
                      Utf8Case{"surrogate", "\xED\xA0\x80", R + R + R, R + R + R},
                      Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, R + R + R + R},
                      Utf8Case{"controls",
                               std::string("a\x01\x00"
                                           "b",
                                           4),
                               std::string("a\x01\x00"
                                           "b",
                                           4),
                               "a" + R + R + "b"},
                      Utf8Case{"noncharacter U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", R}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
