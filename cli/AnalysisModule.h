// The part of the analysis that needs igraph (communities by Leiden, exact betweenness),
// kept in a module of its own that quenda opens on first use: igraph and what it links
// (lapack, gfortran, ICU) then cost nothing to a run that does not ask for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

/// What the module offers, on plain arrays; a graph is `nodes` nodes and the edges
/// (ends[2i], ends[2i + 1]), i < edges.
struct QuendaAnalysisFunctions {
  unsigned version;  // kAnalysisModuleVersion of the module's build
  /// Leiden communities on modularity, the same on every run; membership[v] numbers v's
  /// community from 0. `weights` (one per edge) may be null.
  void (*communities)(std::uint32_t nodes, const std::uint32_t* ends, std::size_t edges,
                      const double* weights, std::uint32_t* membership);
  /// Exact betweenness of each node in the simple graph (loops and parallel edges left out).
  void (*betweenness)(std::uint32_t nodes, const std::uint32_t* ends, std::size_t edges, double* out);
};

/// The module's one entry point.
const QuendaAnalysisFunctions* quenda_analysis_functions();
}

namespace quenda {

/// Raised when the table's layout changes, so that a stale module is refused.
constexpr unsigned kAnalysisModuleVersion = 1;

/// The file name of the module, beside the plugin folder.
constexpr const char* kAnalysisModuleName = "libquenda_analysis.so";

/// The module's functions, loaded on the first call; throws Failure, naming the file and
/// why, when it cannot be loaded. Safe to call from several threads.
const QuendaAnalysisFunctions& analysisModule();

/// Where analysisModule looks: QUENDA_ANALYSIS_MODULE when set, else the module in the
/// folder that holds the program's plugin folder (../lib/quenda from the program).
std::string analysisModulePath();

}  // namespace quenda
