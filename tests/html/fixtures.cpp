// The test graphs of fixtures.h and the export through the plugin lister.
#include "fixtures.h"

#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/DataSet.h>
#include <qnd/ExportModule.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>
#include <qnd/Resources.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>

namespace htmltest {

namespace {

/// A small deterministic generator, the same on every platform.
struct Random {
  std::uint64_t state;
  // Steps a 64-bit linear congruential state, whose unsigned overflow wraps by definition, and
  // takes the result from its upper 31 bits, since the low bits of such a generator repeat after
  // short periods. The result lies in 0 to bound - 1, so bound must not be 0. Each call moves the
  // state: adding, dropping or reordering a draw changes everything generated after it.
  unsigned next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  }
  // One of 2^24 evenly spaced values from 0 up to but not including 1, each exact in a double.
  double unit() { return next(1u << 24) / double(1u << 24); }
};

const char* const kFirst[] = {"Gérard", "Ana",     "Jürgen", "Mei",   "Olusegun", "Chloé",
                              "Pavel",  "Ingrid",  "Rahul",  "Zoë",   "Kenji",    "Fatima",
                              "Lars",   "Beatriz", "Tomás",  "Aoife", "Dmitri",   "Yasmin",
                              "Émile",  "Nadia",   "Bjørn",  "Lucía", "Sven",     "Amara"};
const char* const kLast[] = {
    "Müller",  "García",   "Nakamura",  "Okafor",   "Dubois",  "Novák",   "Andersson", "Patel",
    "Rossi",   "Kowalski", "Ødegaard",  "Silva",    "Nguyen",  "Schäfer", "Ibrahim",   "Lefèvre",
    "Horváth", "O'Brien",  "Fernández", "Yılmaz",   "Jensen",  "Costa",   "Weiß",      "Moreau",
    "Kim",     "Laurent",  "Ivanova",   "Haddad",   "Berg",    "Santos",  "Meyer",     "Čapek",
    "Tanaka",  "Larsen",   "Mendes",    "Rousseau", "Popescu", "Kaya",    "Fischer",   "Martin"};
const char* const kTeams[] = {"Alpha", "Beta", "Gamma", "Delta"};

// First names turn fastest and the surname advances after each full round of 24, so author 25 is
// "Ana García". The 24 * 40 = 960 combinations then start again with a number added: author 960 is
// "Gérard Müller 2". Names therefore stay distinct, and reordering either table changes the names
// that tests expect.
std::string authorName(unsigned i) {
  const unsigned nf = std::size(kFirst), nl = std::size(kLast);
  std::string name = std::string(kFirst[i % nf]) + " " + kLast[(i / nf) % nl];
  if (i >= nf * nl) name += " " + std::to_string(i / (nf * nl) + 1);
  return name;
}

}  // namespace

void loadPlugins() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_DIR);
  // Asked only after the plugins are loaded, so that a picture registered by one of them takes
  // precedence.
  if (qnd::resourceExists(":/bibtex/author.png")) return;
  // The resource entry below holds a raw pointer into this string, so both are static. The string
  // must be filled before the entry takes its address and size, and left unchanged afterwards.
  static std::string bytes;
  std::ifstream in(std::string(HTML_TEST_DIR) + "/data/person.png", std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  static const qnd::ResourceFile file{"/bibtex/author.png",
                                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  qnd::registerResourceData(1, &file, 1);
}

// Loads nothing itself: loadPlugins() has to run first for modules from the plugin directory to be
// found.
std::string exportModuleFor(const std::string& extension) {
  return qnd::PluginLister::instance()->exportModuleForExtension(extension);
}

bool exportPage(qnd::Graph& graph, std::ostream& os, std::string& error, const std::string& title) {
  loadPlugins();
  const std::string name = exportModuleFor("html");
  if (name.empty()) {
    error = "no export module for html";
    return false;
  }
  qnd::DataSet parameters;
  if (!title.empty()) parameters.set<std::string>("title", title);
  qnd::SimplePluginProgress progress;
  // The context is given the addresses of the graph and of two locals. They are declared before
  // the plugin, so they are destroyed after it.
  qnd::AlgorithmContext context(&graph, &parameters, &progress);
  std::unique_ptr<qnd::Plugin> plugin(qnd::PluginLister::instance()->getPluginObject(name, &context));
  // Gives null both when no plugin object was created and when the plugin is of another kind, so
  // one test covers the two cases.
  auto* module = dynamic_cast<qnd::ExportModule*>(plugin.get());
  if (module == nullptr) {
    error = "the plugin " + name + " is not an export module";
    return false;
  }
  if (!module->exportGraph(os)) {
    // exportGraph() returns only a bool; the reason for a failure is read from the progress object
    // handed over in the context.
    error = progress.getError();
    return false;
  }
  return true;
}

// Places and names all nodes first, then draws publications that add edges and raise the counts.
// The seed is fixed, so the same number of authors gives the same graph. With 0 authors there are
// 0 publications too, and next() is never called with a bound of 0.
void makeCoauthorGraph(qnd::Graph& graph, unsigned authors) {
  auto* key = graph.getProperty<qnd::StringProperty>("key");
  auto* type = graph.getProperty<qnd::StringProperty>("type");
  auto* year = graph.getProperty<qnd::IntegerProperty>("year");
  auto* fromVogen = graph.getProperty<qnd::BooleanProperty>("from VoGEN");
  auto* name = graph.getProperty<qnd::StringProperty>("name");
  auto* team = graph.getProperty<qnd::StringProperty>("VoGEN team");
  auto* count = graph.getProperty<qnd::IntegerProperty>("nbPublications");
  auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
  auto* labelPosition = graph.getProperty<qnd::IntegerProperty>("viewLabelPosition");
  auto* colour = graph.getProperty<qnd::ColorProperty>("viewColor");
  auto* texture = graph.getProperty<qnd::StringProperty>("viewTexture");
  auto* shape = graph.getProperty<qnd::IntegerProperty>("viewShape");
  auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
  shape->setAllNodeValue(4);

  Random random{42};
  std::vector<qnd::node> nodes;
  graph.createNodes(authors, nodes);
  const unsigned community = 12;
  for (unsigned i = 0; i < authors; ++i) {
    const qnd::node n = nodes[i];
    const std::string display = authorName(i);
    name->setNodeValue(n, display);
    label->setNodeValue(n, display);
    labelPosition->setNodeValue(n, 2);
    texture->setNodeValue(n, ":/bibtex/author.png");
    count->setNodeValue(n, 0);
    if (i % 7 == 0) {
      fromVogen->setNodeValue(n, true);
      colour->setNodeValue(n, qnd::Color::Aquamarine);
      team->setNodeValue(n, kTeams[(i / 7) % std::size(kTeams)]);
    }
    // Communities on a spiral, their members on a small circle around its centre.
    const unsigned c = i / community;
    // The radius grows with the square root of the community's number, which keeps the density
    // even: community 1 lies 40 from the centre, community 4 lies 80.
    const double angle = c * 2.399963, radius = 40 * std::sqrt(double(c));
    const double member = 2 * M_PI * (i % community) / community;
    // Braces evaluate their items from left to right, so x takes the first random draw and y the
    // second whatever the compiler; function call parentheses would not promise that.
    layout->setNodeValue(n, qnd::Coord{radius * std::cos(angle) + 12 * std::cos(member) + random.unit(),
                                       radius * std::sin(angle) + 12 * std::sin(member) + random.unit(), 0});
  }
  const char* const types[] = {"article", "inproceedings", "book", "techreport"};
  const unsigned publications = authors + authors / 2;
  for (unsigned p = 0; p < publications; ++p) {
    const unsigned first = random.next(authors);
    const unsigned size = 1 + random.next(4);
    std::vector<qnd::node> list;
    for (unsigned k = 0; k < size; ++k) {
      const bool outside = random.next(10) == 0;
      // Rounds down to the first member of the community: 50 gives 48, so members come from 48 to
      // 59.
      const unsigned base = (first / community) * community;
      unsigned a = outside ? random.next(authors) : base + random.next(community);
      // The last community may be incomplete. With 50 authors, a draw of 55 falls back to `first`,
      // which is always a valid index.
      if (a >= authors) a = first;
      list.push_back(nodes[a]);
      count->setNodeValue(nodes[a], count->getNodeValue(nodes[a]) + 1);
    }
    const std::string pubKey = "pub" + std::to_string(p);
    // All edges of one publication share key, type and year. Types repeat every 4 publications and
    // years every 35, so publication 36 is an "article" of 1991.
    auto link = [&](qnd::node a, qnd::node b) {
      const qnd::edge e = graph.createEdge(a, b);
      key->setEdgeValue(e, pubKey);
      type->setEdgeValue(e, types[p % std::size(types)]);
      year->setEdgeValue(e, 1990 + static_cast<int>(p % 35));
    };
    // A lone author forms no pair, so a loop carries the publication's data instead.
    if (list.size() == 1) link(list[0], list[0]);
    // Takes each pair of positions once: four entries give six edges. The list may name a node
    // twice, and that pair becomes a loop.
    for (std::size_t a = 0; a < list.size(); ++a)
      for (std::size_t b = a + 1; b < list.size(); ++b) link(list[a], list[b]);
  }
  // Runs after all publications are counted, so that nobody is left with a count of 0.
  for (qnd::node n : nodes)
    if (count->getNodeValue(n) == 0) count->setNodeValue(n, 1);
}

// The order matters: labels go to nodes by index, and the export test expects replacement
// characters at index 5.
const std::vector<std::string>& craftedLabels() {
  static const std::vector<std::string> labels = {
      "</script><script>window.__pwned = 1</script>",   "<!-- <script>window.__pwned = 2</script>",
      "<img src=x onerror=\"window.__pwned = 3\">",     "quotes \" ' ` and \\ backslash",
      "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph", "bad \xFF\xFE bytes \xC3",
      "&amp; &lt;/script&gt; ]]> \x01 control",         "</SCRIPT ><b>bold</b>",
  };
  return labels;
}

void makeCraftedGraph(qnd::Graph& graph) {
  auto* label = graph.getProperty<qnd::StringProperty>("viewLabel");
  auto* name = graph.getProperty<qnd::StringProperty>("name");
  auto* note = graph.getProperty<qnd::StringProperty>("</script><script>window.__pwned = 4</script>");
  auto* authors = graph.getProperty<qnd::StringVectorProperty>("authors");
  auto* texture = graph.getProperty<qnd::StringProperty>("viewTexture");
  auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
  const std::vector<std::string>& labels = craftedLabels();
  std::vector<qnd::node> nodes;
  graph.createNodes(static_cast<unsigned>(labels.size()), nodes);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    label->setNodeValue(nodes[i], labels[i]);
    name->setNodeValue(nodes[i], labels[i]);
    // Uses the next node's label, wrapping at the end, so a comment opener stands directly before
    // each text.
    note->setNodeValue(nodes[i], "<!--" + labels[(i + 1) % labels.size()]);
    authors->setNodeValue(nodes[i], {labels[i], "</script>"});
    // Only node 0 names a picture that does not exist, which lets the test tell a missing icon
    // from the shared one.
    texture->setNodeValue(nodes[i], i == 0 ? "/nonexistent/</script>.png" : ":/bibtex/author.png");
    const double angle = 2 * M_PI * i / nodes.size();
    layout->setNodeValue(nodes[i], qnd::Coord{10 * std::cos(angle), 10 * std::sin(angle), 0});
    if (i > 0) graph.createEdge(nodes[i - 1], nodes[i]);
  }
}

}  // namespace htmltest
