// Stress probe of the import: runs ImportBibTeX::importGraph on one file in one
// mode ("Authors" by default) with the host's plugins loaded from the build's
// plugin folder when one is given, and prints the graph's size, so that
// bench/stress/run can measure time and peak memory from outside.
//   stress_import FILE [MODE [PLUGIN_DIR]]
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/StringCollection.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ImportBibTeX.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: stress_import FILE [MODE [PLUGIN_DIR]]\n";
    return 2;
  }
  const unsigned mode = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
  if (argc > 3) qnd::PluginLister::instance()->loadPluginsFromDir(argv[3]);
  std::cout.setstate(std::ios::failbit);
  qnd::Graph graph;
  qnd::DataSet dataSet;
  qnd::SimplePluginProgress progress;
  dataSet.set("file::filename", std::string(argv[1]));
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  modes.setCurrent(mode);
  dataSet.set("Nodes to import", modes);
  qnd::AlgorithmContext context(&graph, &dataSet, &progress);
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  {
    ImportBibTeX import(&context);
    ok = import.importGraph();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cerr << (ok ? "imported" : "import returned false") << "; " << graph.numberOfNodes() << " nodes, "
            << graph.numberOfEdges() << " edges; " << seconds << " s inside\n";
  return 0;
}
