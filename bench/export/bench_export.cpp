// Writes a generated co-authorship graph with each interchange export module and prints,
// per format, the time, the edges written per second, the size of the text and the
// resident memory that writing added to that of the graph. The graph has what the BibTeX
// import gives one: per author a distinct name and label, a publication count, a colour, a
// texture, a label position and a position; per edge a publication key and type that five
// edges share, and a year. Each format is written in a child process of its own, so that
// one format's memory does not hide the next one's.
//   bench_export [nodes] [edges] [formats...]    defaults: 1000000 5000000 graphml json gexf gml
#include <qnd/Algorithm.h>
#include <qnd/DataSet.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/Plugin.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "../common/process_figures.h"
#include "BuiltinExports.h"

namespace {

/// Swallows the text, counts it and samples the resident memory every few megabytes,
/// the largest sample being what writing took at its peak.
class MeasuringBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;
  long peakKiB = 0;

 protected:
  int overflow(int c) override {
    account(1);
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    account(static_cast<std::size_t>(n));
    return n;
  }

 private:
  void account(std::size_t n) {
    bytes += n;
    if (bytes >= nextSample_) {
      peakKiB = std::max(peakKiB, bench::currentRssKiB());
      nextSample_ = bytes + (std::size_t(4) << 20);
    }
  }
  std::size_t nextSample_ = 0;
};

// The processor time of this process; the machine may be busy with other work.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void build(qnd::Graph& g, unsigned nodeCount, unsigned edgeCount) {
  static const char* const types[] = {"article",    "inproceedings", "book", "incollection",
                                      "techreport", "phdthesis",     "misc", "unpublished"};
  std::mt19937 random(42);
  std::vector<qnd::node> nodes;
  g.createNodes(nodeCount, nodes);
  std::uniform_int_distribution<unsigned> pick(0, nodeCount - 1);
  for (unsigned i = 0; i < edgeCount; ++i) g.createEdge(nodes[pick(random)], nodes[pick(random)]);
  auto* name = g.getProperty<qnd::StringProperty>("name");
  auto* count = g.getProperty<qnd::IntegerProperty>("nbPublications");
  auto* label = g.getProperty<qnd::StringProperty>("viewLabel");
  auto* labelPosition = g.getProperty<qnd::IntegerProperty>("viewLabelPosition");
  auto* color = g.getProperty<qnd::ColorProperty>("viewColor");
  auto* texture = g.getProperty<qnd::StringProperty>("viewTexture");
  g.getProperty<qnd::IntegerProperty>("viewShape")->setAllNodeValue(4);
  auto* layout = g.getProperty<qnd::LayoutProperty>("viewLayout");
  auto* key = g.getProperty<qnd::StringProperty>("key");
  auto* type = g.getProperty<qnd::StringProperty>("type");
  auto* year = g.getProperty<qnd::IntegerProperty>("year");
  for (qnd::node n : g.nodes()) {
    const std::string text = "Author M\xC3\xBCller " + std::to_string(n.id);
    name->setNodeValue(n, text);
    label->setNodeValue(n, text);
    count->setNodeValue(n, static_cast<int>(g.deg(n)));
    labelPosition->setNodeValue(n, 2);
    texture->setNodeValue(n, ":/bibtex/author.png");
    if (n.id % 10 == 0) color->setNodeValue(n, qnd::Color::Aquamarine);
    layout->setNodeValue(n, qnd::Coord(n.id % 1000 * 1.37, n.id / 1000.0 - 0.5));
  }
  for (qnd::edge e : g.edges()) {
    const unsigned publication = e.id / 5;
    key->setEdgeValue(e, "key" + std::to_string(publication));
    type->setEdgeValue(e, types[publication % 8]);
    year->setEdgeValue(e, 1990 + static_cast<int>(publication % 35));
  }
}

// Writes the graph in `extension` in a child process; the child prints the figures.
void measure(qnd::Graph& graph, const std::string& extension) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid != 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("%-8s !! the writing process ended with status %d\n", extension.c_str(), status);
    return;
  }
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  const std::string module = lister->exportModuleForExtension(extension);
  if (module.empty()) {
    std::printf("%-8s no export module\n", extension.c_str());
    std::_Exit(1);
  }
  qnd::DataSet parameters;
  qnd::AlgorithmContext context(&graph, &parameters, nullptr);
  std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(module, &context));
  MeasuringBuffer buffer;
  std::ostream out(&buffer);
  const long before = bench::currentRssKiB();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  const bool ok = dynamic_cast<qnd::ExportModule&>(*plugin).exportGraph(out);
  const double cpu = cpuSeconds() - cpuStart;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = std::max(buffer.peakKiB, bench::currentRssKiB());
  std::printf(
      "%-8s %s %7.3f s (cpu %7.3f s)  %6.2f M edges/s (per cpu second %6.2f)  %8.1f MiB of text  "
      "+%6.1f MiB resident while writing\n",
      extension.c_str(), ok ? "  " : "!!", seconds, cpu, graph.numberOfEdges() / seconds / 1e6,
      graph.numberOfEdges() / cpu / 1e6, static_cast<double>(buffer.bytes) / (1 << 20),
      static_cast<double>(peak - before) / 1024);
  std::fflush(stdout);
  std::_Exit(ok ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned nodeCount = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const unsigned edgeCount = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 5000000;
  std::vector<std::string> formats(argv + std::min(argc, 3), argv + argc);
  if (formats.empty()) formats = {"graphml", "json", "gexf", "gml"};
  quenda::exporters::registerExportModules();
  qnd::Graph graph;
  build(graph, nodeCount, edgeCount);
  std::printf("graph of %u nodes and %u edges, %.1f MiB resident\n", nodeCount, edgeCount,
              static_cast<double>(bench::currentRssKiB()) / 1024);
  for (const std::string& format : formats) measure(graph, format);
  return 0;
}
