// Builds a co-authorship-shaped graph of one million nodes and five million edges:
// per node a unique "name", "nbPublications", a colour and a position; per edge a
// publication "key" and "type" shared by many edges and a "year". Prints the time of
// each phase and the peak resident memory. Usage: bench_graph [nodes] [edges]
#include <qnd/Graph.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Each stage of main sits in a block of its own that holds a Phase, and leaving the block prints
// the stage's time and the memory peak so far. The stages share one graph and the vector of node
// handles, so their order matters: edges need the nodes, and the stored degrees need the edges.
// The peak is a high-water mark of the whole process and does not fall, so a phase's figure
// includes what earlier phases used.
double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The clock starts when the object is initialised and stops in the destructor. Only the pointer to
// the name is kept, so the text must outlive the phase, as a string literal does.
struct Phase {
  const char* name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~Phase() {
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %8.3f s   peak %8.1f MiB\n", name, s, peakMiB());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const unsigned nodeCount = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const unsigned edgeCount = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 5000000;
  const unsigned publications = edgeCount / 5 + 1;  // five co-author pairs per publication
  static const char* const types[] = {"article",    "inproceedings", "book", "incollection",
                                      "techreport", "phdthesis",     "misc", "unpublished"};
  std::printf("graph of %u nodes and %u edges, %u distinct keys\n", nodeCount, edgeCount, publications);
  // A fixed seed makes runs with the same arguments draw the same edges.
  std::mt19937 random(42);
  qnd::Graph g;
  std::vector<qnd::node> nodes;
  {
    Phase p{"create nodes"};
    g.createNodes(nodeCount, nodes);
  }
  {
    Phase p{"create edges"};
    // Both bounds are inclusive, hence the minus one; nodeCount must be at least 1. The two ends
    // are drawn independently, so loops and parallel edges can occur.
    std::uniform_int_distribution<unsigned> pick(0, nodeCount - 1);
    for (unsigned i = 0; i < edgeCount; ++i) g.createEdge(nodes[pick(random)], nodes[pick(random)]);
  }
  auto* name = g.getProperty<qnd::StringProperty>("name");
  auto* count = g.getProperty<qnd::IntegerProperty>("nbPublications");
  auto* color = g.getProperty<qnd::ColorProperty>("viewColor");
  auto* layout = g.getProperty<qnd::LayoutProperty>("viewLayout");
  auto* key = g.getProperty<qnd::StringProperty>("key");
  auto* type = g.getProperty<qnd::StringProperty>("type");
  auto* year = g.getProperty<qnd::IntegerProperty>("year");
  {
    Phase p{"node properties (4)"};
    for (qnd::node n : g.nodes()) {
      name->setNodeValue(n, "Author number " + std::to_string(n.id));
      count->setNodeValue(n, static_cast<int>(g.deg(n)));
      if (n.id % 10 == 0) color->setNodeValue(n, qnd::Color::Aquamarine);
      layout->setNodeValue(n, qnd::Coord(n.id % 1000, n.id / 1000.0));
    }
  }
  {
    Phase p{"edge properties (3, shared texts)"};
    for (qnd::edge e : g.edges()) {
      // Five consecutive ids share a publication: edge 42 gives 42 / 5 = 8, hence "key8", types[0]
      // and the year 1998.
      unsigned publication = e.id / 5;
      key->setEdgeValue(e, "key" + std::to_string(publication));
      type->setEdgeValue(e, types[publication % 8]);
      year->setEdgeValue(e, 1990 + static_cast<int>(publication % 35));
    }
  }
  {
    Phase p{"read every value"};
    // Printing the sum makes the values count, so the compiler cannot drop the reads being timed.
    size_t checksum = 0;
    for (qnd::node n : g.nodes())
      checksum += name->getNodeValue(n).size() + count->getNodeValue(n) + layout->getNodeValue(n).y;
    for (qnd::edge e : g.edges())
      checksum +=
          key->getEdgeValue(e).size() + type->getEdgeValue(e).size() + year->getEdgeValue(e) + g.source(e).id;
    std::printf("checksum %zu\n", checksum);
  }
  {
    Phase p{"delete 1% of the nodes"};
    // Walks the handles saved at creation, so it does not iterate over the graph's own node list
    // while deleting from it.
    for (unsigned i = 0; i < nodeCount; i += 100) g.deleteNode(nodes[i]);
    std::printf("%u nodes and %u edges left\n", g.numberOfNodes(), static_cast<unsigned>(g.edges().size()));
  }
  std::printf("peak resident memory %.1f MiB\n", peakMiB());
  return 0;
}
