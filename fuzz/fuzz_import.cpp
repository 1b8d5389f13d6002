// Fuzz target: the whole import of a fuzzed .bib file in each of its three modes,
// without the layout plugin loaded (the import then stops at its layout step).
// The graph must stay consistent whatever the file holds, and in mode
// "Publications" hold one node per distinct key of a file that reads; inputs
// whose last byte is odd are also imported with "Read as BibTeX does".
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Messages.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/StringCollection.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ImportBibTeX.h"
#include "base.h"
#include "file.h"
#include "fuzz_support.h"
#include "import_survey.h"

namespace {

// Inputs are kept small so that the fuzzer explores the code rather than big
// files. Every entry links each pair of its authors, and @string macros multiply
// an author list by every reference to them: the import's own budget of co-author
// pairs refuses such a file before it builds anything (bench/stress measures the
// import of such entries).
constexpr std::size_t maxInput = 8192;
constexpr int pairBudget = 200000;

void importIn(const std::string& path, unsigned mode, bool tolerant, const fuzzing::Survey& s) {
  qnd::Graph graph;
  qnd::DataSet dataSet;
  qnd::SimplePluginProgress progress;
  dataSet.set("file::filename", path);
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  modes.setCurrent(mode);
  dataSet.set("Nodes to import", modes);
  dataSet.set("Maximum co-author pairs", pairBudget);
  dataSet.set(ImportBibTeX::kReadAsBibTeX, tolerant);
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
    if (s.reads) fuzzing::check(graph.numberOfNodes() == s.keys, "one publication node per distinct key");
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
  const fuzzing::Survey s = fuzzing::survey(path);
  for (unsigned mode = 0; mode < 3; ++mode) importIn(path, mode, false, s);
  // Inputs whose last byte is odd are also imported as BibTeX reads them.
  if (size == 0 || (data[size - 1] & 1) == 0) return 0;
  const fuzzing::Survey t = fuzzing::survey(path, jovbib::File::Tolerant | jovbib::File::StrictQuote);
  for (unsigned mode = 0; mode < 3; ++mode) importIn(path, mode, true, t);
  return 0;
}
