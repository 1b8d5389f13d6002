// Writes the test pages of the browser test: html_make_graph (sample N | crafted) OUT.html
// builds a co-authorship network of N people (default 300) or the crafted graph, and
// exports it through the plugin lister, as quenda does.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "fixtures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: html_make_graph (sample [N] | crafted) OUT.html\n";
    return 2;
  }
  const std::string kind = argv[1];
  const std::string out = argv[argc - 1];
  qnd::Graph graph;
  std::string title;
  if (kind == "sample") {
    const unsigned authors = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 300;
    htmltest::makeCoauthorGraph(graph, authors);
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
