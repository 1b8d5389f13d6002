// Fuzz target: the whole import of a fuzzed .bib file in each of its three modes,
// without the layout plugin loaded (the import then stops at its layout step).
// The graph must stay consistent whatever the file holds, and in mode
// "Publications" hold one node per distinct key of a file that reads.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Output.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/StringCollection.h>

#include "ImportBibTeX.h"
#include "base.h"
#include "file.h"
#include "fuzz_support.h"

namespace {

// Inputs above this size are skipped: every entry links each pair of its authors,
// so a few kilobytes of "a and a and ..." already make a million edges, and the
// fuzzer would spend its time building them instead of exploring the code.
constexpr std::size_t maxInput = 8192;

// The distinct keys of the file at `path`, or -1 when it does not read.
long distinctKeys(const std::string& path) {
  jovbib::File f;
  try {
    f.readFromFile(path, jovbib::File::StrictQuote);
  } catch (const jovbib::parsing_error&) {
    return -1;
  }
  std::set<std::string> keys;
  for (const jovbib::FileEntry& e : f.entries()) keys.insert(e.key());
  return static_cast<long>(keys.size());
}

void importIn(const std::string& path, unsigned mode) {
  qnd::Graph graph;
  qnd::DataSet dataSet;
  qnd::SimplePluginProgress progress;
  dataSet.set("file::filename", path);
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  modes.setCurrent(mode);
  dataSet.set("Nodes to import", modes);
  qnd::AlgorithmContext context(&graph, &dataSet, &progress);
  ImportBibTeX import(&context);
  const bool ok = import.importGraph();

  fuzzing::check(graph.numberOfNodes() == graph.nodes().size(), "the node count matches the node list");
  fuzzing::check(graph.numberOfEdges() == graph.edges().size(), "the edge count matches the edge list");
  for (qnd::edge e : graph.edges()) {
    fuzzing::check(graph.isElement(graph.source(e)) && graph.isElement(graph.target(e)),
                   "every edge joins two nodes of the graph");
  }
  if (mode == 2) {
    fuzzing::check(ok, "an import of publications succeeds whenever it has a file name");
    const long keys = distinctKeys(path);
    if (keys >= 0) {
      fuzzing::check(graph.numberOfNodes() == static_cast<unsigned long>(keys),
                     "one publication node per distinct key");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxInput) return 0;
  fuzzing::silenceStdout();
  static bool redirected = false;
  if (!redirected) {
    qnd::setWarningOutput(fuzzing::nullStream());
    qnd::setErrorOutput(fuzzing::nullStream());
    qnd::setInfoOutput(fuzzing::nullStream());
    redirected = true;
  }
  static fuzzing::ScratchFile scratch("import");
  const std::string& path = scratch.write(data, size);
  for (unsigned mode = 0; mode < 3; ++mode) importIn(path, mode);
  return 0;
}
