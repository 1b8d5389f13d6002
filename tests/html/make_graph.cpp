// Writes the test pages of the browser test: html_make_graph (sample [N [LINKS]] | crafted)
// OUT.html builds a co-authorship network of N people (default 300), with links between
// near neighbours added until it has LINKS edges, or the crafted graph, and exports it
// through the plugin lister, as quenda does.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "fixtures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: html_make_graph (sample [N [LINKS]] | crafted) OUT.html\n";
    return 2;
  }
  const std::string kind = argv[1];
  const std::string out = argv[argc - 1];
  qnd::Graph graph;
  std::string title;
  if (kind == "sample") {
    const unsigned authors = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 300;
    htmltest::makeCoauthorGraph(graph, authors);
    // Extra links join people at most 300 places apart, so that they lie close on the spiral.
    const unsigned long links = argc > 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
    std::mt19937 random(11);
    std::uniform_int_distribution<unsigned> who(0, authors - 1), step(1, 300);
    while (graph.numberOfEdges() < links) {
      const unsigned a = who(random);
      graph.createEdge(qnd::node(a), qnd::node((a + step(random)) % authors));
    }
    title = "Sample co-authorship network";
  } else if (kind == "crafted") {
    htmltest::makeCraftedGraph(graph);
    title = "</title><script>window.__pwned = 5</script>";
  } else {
    std::cerr << "html_make_graph: unknown graph " << kind << "\n";
    return 2;
  }
  std::ofstream os(out, std::ios::binary);
  std::string error;
  if (!os || !htmltest::exportPage(graph, os, error, title)) {
    std::cerr << "html_make_graph: " << (error.empty() ? "cannot write " + out : error) << "\n";
    return 1;
  }
  std::cout << "html_make_graph: wrote " << out << " (" << graph.numberOfNodes() << " nodes, "
            << graph.numberOfEdges() << " edges)\n";
  return 0;
}
