// The co-authorship analysis after an import: filters on author nodes (publications,
// the most connected, the largest component), the layout they call for, communities
// (igraph's Leiden method, through the analysis module), measures and node sizes, and
// the report.
#include "Analysis.h"

#include <qnd/Color.h>
#include <qnd/Property.h>
#include <qnd/StringCollection.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <numeric>
#include <optional>
#include <sstream>
#include <thread>

#include "AnalysisBetweenness.h"
#include "AnalysisModule.h"
#include "Commands.h"
#include "CoreShare.h"
#include "Report.h"

namespace quenda {

namespace {

constexpr const char* LAYOUT_ALGORITHM = "FM^3 (OGDF)";  // the import's own
constexpr const char* LAYOUT_CHOICE = "layout::algorithm";
constexpr const char* LAYOUT_CHOICE_PARAMETERS = "layout::parameters";
constexpr const char* NO_LAYOUT = "none";
constexpr std::size_t kExactBetweenness = 5000;   // nodes up to which betweenness is exact
constexpr std::size_t kBetweennessSources = 256;  // the sources of its estimate above

// Sets `name` in `parameters` when `module` declares it; a usage error naming `option` otherwise.
template <typename T>
void setDeclared(const qnd::Plugin& module, qnd::DataSet& parameters, const std::string& name, const T& value,
                 const std::string& option) {
  if (module.getParameters().find(name) == nullptr)
    throw UsageError(option + " needs an import module with the parameter " + quote(name) + "; " +
                     module.name() + " has none");
  parameters.set(name, value);
}

// The item `value` of the choice parameter `name`, chosen by the short words of its option.
void setChoice(const qnd::Plugin& module, qnd::DataSet& parameters, const std::string& name,
               const std::string& option, const std::string& value,
               const std::vector<std::pair<std::string, std::string>>& words) {
  const qnd::ParameterDescription* p = module.getParameters().find(name);
  if (p == nullptr)
    throw UsageError(option + " needs an import module with the parameter " + quote(name) + "; " +
                     module.name() + " has none");
  qnd::StringCollection choice(p->defaultValue);
  std::vector<std::string> known;
  for (const auto& [word, item] : words) {
    known.push_back(word);
    if (value == word || value == item) {
      choice.setCurrent(item);
      parameters.set(name, choice);
      return;
    }
  }
  throw UsageError(quote(value) + " is not a choice of " + option + "; the choices: " + quotedList(known));
}

bool isAuthor(const qnd::IntegerProperty* publications, qnd::node n) {
  return publications != nullptr && publications->getNodeValue(n) > 0;
}

// Distinct neighbours of `n`, loops left out: how connected a person is.
unsigned neighbours(const qnd::Graph& graph, qnd::node n, std::vector<unsigned>& mark, unsigned stamp) {
  unsigned count = 0;
  for (qnd::edge e : graph.incidence(n)) {
    const qnd::node m = graph.opposite(e, n);
    if (m == n || mark[m.id] == stamp) continue;
    mark[m.id] = stamp;
    ++count;
  }
  return count;
}

unsigned deleteNodes(qnd::Graph& graph, const std::vector<qnd::node>& doomed) {
  for (qnd::node n : doomed) graph.deleteNode(n);
  return static_cast<unsigned>(doomed.size());
}

unsigned keepMinPublications(qnd::Graph& graph, qnd::IntegerProperty* publications, int least) {
  std::vector<qnd::node> doomed;
  for (qnd::node n : graph.nodes())
    if (isAuthor(publications, n) && publications->getNodeValue(n) < least) doomed.push_back(n);
  return deleteNodes(graph, doomed);
}

unsigned keepTop(qnd::Graph& graph, qnd::IntegerProperty* publications, int top) {
  std::vector<unsigned> mark(graph.maxNodeId(), 0);
  std::vector<std::pair<unsigned, qnd::node>> authors;
  unsigned stamp = 0;
  for (qnd::node n : graph.nodes())
    if (isAuthor(publications, n)) authors.emplace_back(neighbours(graph, n, mark, ++stamp), n);
  if (authors.size() <= static_cast<std::size_t>(top)) return 0;
  // The most connected first; ties go to the more prolific, then to the first made.
  std::stable_sort(authors.begin(), authors.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return publications->getNodeValue(a.second) > publications->getNodeValue(b.second);
  });
  std::vector<qnd::node> doomed;
  for (std::size_t i = static_cast<std::size_t>(top); i < authors.size(); ++i)
    doomed.push_back(authors[i].second);
  return deleteNodes(graph, doomed);
}

}  // namespace

std::vector<std::vector<qnd::node>> componentsOf(const qnd::Graph& graph) {
  std::vector<char> seen(graph.maxNodeId(), 0);
  std::vector<std::vector<qnd::node>> components;
  for (qnd::node start : graph.nodes()) {
    if (seen[start.id]) continue;
    components.emplace_back();
    std::vector<qnd::node>& c = components.back();
    seen[start.id] = 1;
    c.push_back(start);
    for (std::size_t i = 0; i < c.size(); ++i)
      for (qnd::edge e : graph.incidence(c[i])) {
        const qnd::node m = graph.opposite(e, c[i]);
        if (!seen[m.id]) {
          seen[m.id] = 1;
          c.push_back(m);
        }
      }
  }
  return components;
}

namespace {

unsigned keepLargestComponent(qnd::Graph& graph, qnd::IntegerProperty* publications) {
  std::vector<std::vector<qnd::node>> components = componentsOf(graph);
  if (components.size() < 2) return 0;
  const auto largest = std::max_element(components.begin(), components.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
  std::vector<qnd::node> doomed;
  unsigned authors = 0;
  for (auto c = components.begin(); c != components.end(); ++c) {
    if (c == largest) continue;
    for (qnd::node n : *c) {
      authors += isAuthor(publications, n);
      doomed.push_back(n);
    }
  }
  deleteNodes(graph, doomed);
  return authors;
}

// The graph as the analysis module takes it: the nodes by their rank in the node list,
// one edge per edge, and the edges' weights when the graph has them.
struct PlainGraph {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> ends;
  std::vector<double> weights;  // empty: unweighted
  std::size_t edges() const { return ends.size() / 2; }
  const double* edgeWeights() const { return weights.empty() ? nullptr : weights.data(); }
};

// The nodes of the largest connected component of `g`.
std::size_t largestComponent(const PlainGraph& g) {
  std::vector<std::uint32_t> parent(g.nodes), size(g.nodes, 1);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](std::uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::size_t largest = g.nodes > 0 ? 1 : 0;
  for (std::size_t i = 0; i + 1 < g.ends.size(); i += 2) {
    std::uint32_t a = root(g.ends[i]), b = root(g.ends[i + 1]);
    if (a == b) continue;
    if (size[a] < size[b]) std::swap(a, b);
    parent[b] = a;
    size[a] += size[b];
    largest = std::max<std::size_t>(largest, size[a]);
  }
  return largest;
}

// Twelve colours told apart easily (ColorBrewer's "Paired", the strong ones first); the
// largest communities get them, smaller ones a grey.
const qnd::Color kPalette[] = {{31, 120, 180},  {51, 160, 44},   {227, 26, 28},   {255, 127, 0},
                               {106, 61, 154},  {177, 89, 40},   {166, 206, 227}, {178, 223, 138},
                               {251, 154, 153}, {253, 191, 111}, {202, 178, 214}, {255, 255, 153}};
const qnd::Color kSmallCommunity(190, 190, 190);

// What the analysis finds on the graph, by the rank of each node in the node list: computed
// on a thread of its own beside the layout, since it needs the graph and not its
// coordinates, and stored in the graph's properties once both are done.
struct Structure {
  std::vector<int> community;  // 1 the largest community; empty when not asked for
  int communities = 0;
  std::vector<double> betweenness;  // empty when not asked for
};

// The community of each node, numbered by size (1 the largest); the number of communities.
int findCommunities(const QuendaAnalysisFunctions& module, const PlainGraph& g, std::vector<int>& community) {
  std::vector<std::uint32_t> membership(g.nodes);
  module.communities(g.nodes, g.ends.data(), g.edges(), g.edgeWeights(), membership.data());
  std::vector<std::size_t> sizes;
  for (std::uint32_t m : membership) {
    const std::size_t c = m;
    if (c >= sizes.size()) sizes.resize(c + 1, 0);
    ++sizes[c];
  }
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  std::vector<int> rank(sizes.size());
  // Numbered from 1, the largest first: 0 is a property's default, which the formats leave out.
  for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int>(r) + 1;
  community.resize(membership.size());
  for (std::size_t i = 0; i < community.size(); ++i) community[i] = rank[membership[i]];
  return static_cast<int>(sizes.size());
}

// "community" for every node; author nodes coloured by it.
void storeCommunities(qnd::Graph& graph, const std::vector<int>& community,
                      const std::vector<qnd::node>& nodes, const qnd::IntegerProperty* publications) {
  auto* property = graph.getProperty<qnd::IntegerProperty>("community");
  auto* color = graph.getProperty<qnd::ColorProperty>("viewColor");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int c = community[i];
    if (property != nullptr) property->setNodeValue(nodes[i], c);
    if (color != nullptr && isAuthor(publications, nodes[i]))
      color->setNodeValue(nodes[i],
                          c <= static_cast<int>(std::size(kPalette)) ? kPalette[c - 1] : kSmallCommunity);
  }
}

// Whether the betweenness of `nodes` nodes is estimated (without igraph) rather than exact.
bool estimatesBetweenness(std::size_t nodes) { return nodes > kExactBetweenness; }

std::vector<double> findBetweenness(const QuendaAnalysisFunctions& module, const PlainGraph& g,
                                    const NeighbourLists& lists, const SourceThreads& threads) {
  const std::size_t n = lists.nodes();
  if (estimatesBetweenness(n)) {
    // Exact betweenness costs a search from every node (minutes on a graph of 30 000
    // authors): above kExactBetweenness nodes it is estimated from the paths of
    // kBetweennessSources sources spread evenly over the nodes, scaled to all of them
    // (Brandes and Pich's estimate), the same on every run. Over the simple graph:
    // parallel edges would count as paths of their own.
    std::vector<std::uint32_t> sources;
    for (std::size_t k = 0; k < kBetweennessSources; ++k)
      sources.push_back(static_cast<std::uint32_t>(k * n / kBetweennessSources));
    std::vector<double> out = sourceBetweenness(lists, sources, threads);
    // Each pair is counted from its source's side only here; all-pairs betweenness of an
    // undirected graph counts it once, from either side: scaled by n / sources.
    for (double& b : out) b *= static_cast<double>(n) / kBetweennessSources;
    return out;
  }
  std::vector<double> out(n);
  module.betweenness(g.nodes, g.ends.data(), g.edges(), out.data());
  return out;
}

// The degree of a node is its count of distinct neighbours, loops left out: the length of
// its list in the simple graph.
void storeMeasures(qnd::Graph& graph, const std::vector<double>& betweenness, const NeighbourLists& lists,
                   const std::vector<qnd::node>& nodes, const qnd::IntegerProperty* publications) {
  auto* degree = graph.getProperty<qnd::IntegerProperty>("degree");
  auto* between = graph.getProperty<qnd::DoubleProperty>("betweenness");
  auto* count = graph.getProperty<qnd::IntegerProperty>("publications");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (degree != nullptr)
      degree->setNodeValue(nodes[i], static_cast<int>(lists.start[i + 1] - lists.start[i]));
    if (between != nullptr) between->setNodeValue(nodes[i], betweenness[i]);
    if (count != nullptr && publications != nullptr)
      count->setNodeValue(nodes[i], publications->getNodeValue(nodes[i]));
  }
}

// "viewSize" of author nodes: the drawing's usual glyph for one publication, growing
// with the square root of the publications (so that the area follows them), at most
// four times as wide.
void sizeByPublications(qnd::Graph& graph, const qnd::IntegerProperty* publications) {
  auto* layout = dynamic_cast<qnd::LayoutProperty*>(graph.getProperty("viewLayout"));
  std::vector<double> lengths;
  if (layout != nullptr)
    for (qnd::edge e : graph.edges()) {
      const auto& [s, t] = graph.ends(e);
      const qnd::Coord a = layout->getNodeValue(s), b = layout->getNodeValue(t);
      const double d = std::hypot(a.x - b.x, a.y - b.y);
      if (d > 0 && std::isfinite(d)) lengths.push_back(d);
    }
  double unit = 1;
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                     lengths.end());
    unit = lengths[lengths.size() / 2];
  }
  auto* size = graph.getProperty<qnd::SizeProperty>("viewSize");
  if (size == nullptr) return;
  const double base = 0.32 * unit;
  size->setAllNodeValue(qnd::Size(base, base, base));
  for (qnd::node n : graph.nodes()) {
    if (!isAuthor(publications, n)) continue;
    const double side = base * std::min(4.0, std::sqrt(static_cast<double>(publications->getNodeValue(n))));
    size->setNodeValue(n, qnd::Size(side, side, side));
  }
}

void readCounts(const qnd::DataSet& parameters, AnalysisOutcome& outcome) {
  parameters.get("Publications read", outcome.publications);
  parameters.get("Repeated keys", outcome.repeatedKeys);
  parameters.get("Left out by the maximum", outcome.overMaximum);
  parameters.get("Left out by the years", outcome.outsideYears);
  std::string perYear;
  if (parameters.get("Publications per year", perYear)) {
    std::istringstream in(perYear);
    for (int year = 0, count = 0; in >> year >> count;) outcome.perYear[year] = count;
  }
}

// The spellings the import recorded, taken out of the graph: they are the report's.
void takeSpellings(qnd::Graph& graph, AnalysisOutcome& outcome) {
  auto* spellings = dynamic_cast<qnd::StringVectorProperty*>(graph.getProperty("spellings"));
  auto* counts = dynamic_cast<qnd::IntegerVectorProperty*>(graph.getProperty("spelling counts"));
  auto* names = dynamic_cast<qnd::StringProperty*>(graph.getProperty("name"));
  if (spellings != nullptr && counts != nullptr)
    for (qnd::node n : graph.nodes()) {
      const std::vector<std::string>& s = spellings->getNodeValue(n);
      if (s.size() < 2) continue;
      const std::vector<int>& c = counts->getNodeValue(n);
      std::vector<std::pair<std::string, int>> list;
      for (std::size_t i = 0; i < s.size(); ++i) list.emplace_back(s[i], i < c.size() ? c[i] : 0);
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a.second > b.second; });
      outcome.merged.emplace_back(names != nullptr ? names->getNodeValue(n) : s.front(), std::move(list));
    }
  std::sort(outcome.merged.begin(), outcome.merged.end());
  graph.deleteLocalProperty("spellings");
  graph.deleteLocalProperty("spelling counts");
}

bool hasFilters(const AnalysisRequest& r) { return r.minPublications > 0 || r.top > 0 || r.largestComponent; }

bool wantsStructure(const AnalysisRequest& r) { return r.communities || r.measures; }

// Filters act before the layout, and communities and measures are found while it runs:
// either way the layout is this step's, not the import's.
bool takesLayout(const AnalysisRequest& r) { return hasFilters(r) || wantsStructure(r); }

// Whether this step runs a layout: the import's was left to it, and there is one to run.
bool laysOut(const AnalysisRequest& request, const qnd::DataSet& parameters) {
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  parameters.get("Nodes to import", modes);
  return takesLayout(request) && modes.getCurrent() != 2 && request.layoutAlgorithm != NO_LAYOUT;
}

// The layout the import would have run, as it would have run it.
void layOut(qnd::Graph& graph, const AnalysisRequest& request) {
  auto* layout = graph.getProperty<qnd::LayoutProperty>("viewLayout");
  qnd::DataSet layoutParameters = request.layoutParameters;
  std::string error;
  if (layout == nullptr ||
      !graph.applyPropertyAlgorithm(request.layoutAlgorithm, layout, error, nullptr,
                                    layoutParameters.empty() ? nullptr : &layoutParameters))
    throw Failure("the layout failed" + (error.empty() ? std::string() : ": " + error));
}

}  // namespace

void setAnalysisParameters(AnalysisRequest& request, const std::vector<std::string>& moreFiles,
                           const qnd::Plugin& module, qnd::DataSet& parameters) {
  const qnd::ParameterDescriptionList& declared = module.getParameters();
  if (!request.links.empty())
    setChoice(module, parameters, "Co-author links", "--links", request.links,
              {{"publication", "One per publication"}, {"pair", "One per pair"}});
  if (!request.identity.empty())
    setChoice(module, parameters, "Author identity", "--identity", request.identity,
              {{"initials", "Initials and last name"}, {"full", "Full name"}});
  if (request.maxAuthors < 0)
    throw UsageError("--max-authors takes a count, not " + std::to_string(request.maxAuthors));
  if (request.maxPairs < 0)
    throw UsageError("--max-pairs takes a count, not " + std::to_string(request.maxPairs));
  if (request.maxAuthors > 0)
    setDeclared(module, parameters, "Maximum authors per publication", request.maxAuthors, "--max-authors");
  // The budget holds by default wherever the module has one.
  if (declared.find("Maximum co-author pairs") != nullptr)
    parameters.set("Maximum co-author pairs", request.maxPairs);
  if (!request.years.empty()) {
    const std::size_t dash = request.years.find('-');
    const std::string a = request.years.substr(0, dash),
                      b = dash == std::string::npos ? a : request.years.substr(dash + 1);
    auto isYear = [](const std::string& s) {
      return !s.empty() && s.size() < 10 &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!isYear(a) || !isYear(b) || std::stoi(a) > std::stoi(b))
      throw UsageError("--years takes FIRST-LAST or one year, not " + quote(request.years));
    setDeclared(module, parameters, "Years", request.years, "--years");
  }
  if (!request.aliases.empty()) setDeclared(module, parameters, "Aliases", request.aliases, "--aliases");
  if (!moreFiles.empty()) {
    std::string list;
    for (const std::string& f : moreFiles) {
      if (f.find('\n') != std::string::npos)
        throw UsageError("a file name with a line end cannot be read with others");
      list += f + "\n";
    }
    setDeclared(module, parameters, "Further files", list, "several input files");
  }
  if (!request.report.empty()) setDeclared(module, parameters, "Record spellings", true, "--report");
  if (request.minPublications < 0 || request.top < 0)
    throw UsageError("--min-publications and --top take a count");
  // The import leaves the layout to the analysis when filters act before it or communities
  // and measures are found beside it; it runs then as the import would have run it.
  if (takesLayout(request)) {
    request.layoutAlgorithm = LAYOUT_ALGORITHM;
    parameters.get(LAYOUT_CHOICE, request.layoutAlgorithm);
    parameters.get(LAYOUT_CHOICE_PARAMETERS, request.layoutParameters);
    parameters.set(LAYOUT_CHOICE, std::string(NO_LAYOUT));
  }
}

AnalysisOutcome analyse(qnd::Graph& graph, const AnalysisRequest& request, const qnd::DataSet& parameters,
                        const std::vector<std::string>& inputs) {
  AnalysisOutcome outcome;
  readCounts(parameters, outcome);
  takeSpellings(graph, outcome);
  auto* publications = dynamic_cast<qnd::IntegerProperty*>(graph.getProperty("nbPublications"));

  if (hasFilters(request)) {
    if (request.minPublications > 0)
      outcome.removed.emplace_back("--min-publications " + std::to_string(request.minPublications),
                                   keepMinPublications(graph, publications, request.minPublications));
    if (request.top > 0)
      outcome.removed.emplace_back("--top " + std::to_string(request.top),
                                   keepTop(graph, publications, request.top));
    if (request.largestComponent)
      outcome.removed.emplace_back("--largest-component", keepLargestComponent(graph, publications));
  }

  // igraph works on its own copy of the graph, on a thread beside the layout (igraph is
  // not thread-safe: this thread is its only user); what it finds is stored once both are
  // done. Declared before `found`, whose end waits for the thread, so that they outlive it.
  // The estimate of betweenness, which needs no igraph, runs on a thread of its own.
  std::vector<qnd::node> nodes;
  PlainGraph plain;
  NeighbourLists lists;  // the simple graph, for the estimate of betweenness
  std::future<Structure> found;
  std::future<std::vector<double>> estimated;
  CoreShare cores(false);
  if (wantsStructure(request)) {
    // Loaded here, before the layout starts, so that a missing module ends the run at once.
    const QuendaAnalysisFunctions& module = analysisModule();
    nodes.assign(graph.nodes().begin(), graph.nodes().end());
    std::vector<unsigned> index(graph.maxNodeId(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) index[nodes[i].id] = static_cast<unsigned>(i);
    plain.nodes = static_cast<std::uint32_t>(nodes.size());
    plain.ends.reserve(2 * graph.numberOfEdges());
    const auto* weight = dynamic_cast<qnd::IntegerProperty*>(graph.getProperty("weight"));
    if (weight != nullptr) plain.weights.reserve(graph.numberOfEdges());
    for (qnd::edge e : graph.edges()) {
      const auto& [s, t] = graph.ends(e);
      plain.ends.push_back(index[s.id]);
      plain.ends.push_back(index[t.id]);
      if (weight != nullptr) plain.weights.push_back(std::max(1, weight->getEdgeValue(e)));
    }
    // The simple graph is made by the thread that finds the betweenness, its only user
    // until both are done.
    const bool apart = request.measures && estimatesBetweenness(nodes.size());
    cores = CoreShare(apart && laysOut(request, parameters) && 2 * largestComponent(plain) > plain.nodes);
    if (apart)
      estimated = std::async(std::launch::async,
                             [&module, &plain, &lists, threads = cores.estimate(), beside = cores.beside()] {
                               const KeptTo kept(beside);
                               lists = neighbourLists(plain.nodes, plain.ends);
                               return findBetweenness(module, plain, lists, threads);
                             });
    found =
        std::async(std::launch::async, [&module, &plain, &lists, &request, apart, beside = cores.beside()] {
          const KeptTo kept(beside);
          Structure s;
          if (request.communities) s.communities = findCommunities(module, plain, s.community);
          if (request.measures && !apart) {
            lists = neighbourLists(plain.nodes, plain.ends);
            s.betweenness = findBetweenness(module, plain, lists, 1);
          }
          return s;
        });
  }
  // The report's figures read the graph's structure and its names, counts and keys, which
  // the layout leaves as they are: when the layout is this step's they are worked out
  // beside it. The node and edge lists are made whole first, so that both only read them.
  std::future<ReportFigures> figures;
  if (!request.report.empty() && takesLayout(request)) {
    graph.nodes();
    graph.edges();
    figures = std::async(std::launch::async, [&graph, beside = cores.beside()] {
      const KeptTo kept(beside);
      return reportFigures(graph);
    });
  }
  if (laysOut(request, parameters)) cores.layOut([&] { layOut(graph, request); });
  const std::optional<ReportFigures> figured =
      figures.valid() ? std::optional<ReportFigures>(figures.get()) : std::nullopt;
  if (found.valid()) {
    Structure s = found.get();
    if (estimated.valid()) s.betweenness = estimated.get();
    if (request.communities) {
      storeCommunities(graph, s.community, nodes, publications);
      outcome.communities = s.communities;
      sizeByPublications(graph, publications);
    }
    if (request.measures) storeMeasures(graph, s.betweenness, lists, nodes, publications);
  }

  if (!request.report.empty())
    writeReport(request.report, figured ? *figured : reportFigures(graph), outcome, inputs);
  return outcome;
}

std::string analysisSummary(const AnalysisOutcome& outcome) {
  std::ostringstream out;
  auto plural = [](long n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
  if (outcome.overMaximum > 0)
    out << "; " << plural(outcome.overMaximum, "publication") << " over the maximum of authors left out";
  if (outcome.outsideYears > 0)
    out << "; " << plural(outcome.outsideYears, "publication") << " outside the years left out";
  if (outcome.repeatedKeys > 0) out << "; " << plural(outcome.repeatedKeys, "repeated key") << " left out";
  for (const auto& [filter, count] : outcome.removed)
    out << "; " << filter << " removed " << plural(count, "author");
  if (outcome.communities > 0)
    out << "; " << outcome.communities << (outcome.communities == 1 ? " community" : " communities");
  return out.str();
}

}  // namespace quenda
