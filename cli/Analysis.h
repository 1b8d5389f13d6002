// The co-authorship analysis of `quenda import`: the choices handed to the import
// module, the filters that act on the graph before its layout, communities and
// measures (igraph), node sizes, and the figures the report and summary give.
#pragma once

#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Plugin.h>

#include <map>
#include <string>
#include <vector>

namespace quenda {

/// What `quenda import` was asked to analyse; every default keeps the import's own graph.
struct AnalysisRequest {
  std::string links;          // "publication" or "pair"; empty: the module's default
  std::string identity;       // "initials" or "full"; empty: the module's default
  int maxAuthors = 0;         // 0: no limit
  int maxPairs = 50'000'000;  // the co-author pair budget; 0: none
  std::string years;          // "A-B"; empty: all
  std::string aliases;        // alias list; empty: none
  std::string report;         // report file; empty: none
  int minPublications = 0;    // 0: every author
  bool largestComponent = false;
  int top = 0;               // 0: every author
  bool communities = false;  // "community", colours and sizes
  bool measures = false;     // "degree", "betweenness", "publications"

  // Set by setAnalysisParameters when filters take the layout over from the import: the
  // layout the import would have run ("none" for none) and its parameters.
  std::string layoutAlgorithm;
  qnd::DataSet layoutParameters;
};

/// What the analysis did, for the report and the summary line.
struct AnalysisOutcome {
  // Given back by the import module.
  int publications = 0;
  int repeatedKeys = 0;
  int overMaximum = 0;
  int outsideYears = 0;
  std::map<int, int> perYear;
  // Removed by each filter, in the order they act.
  std::vector<std::pair<std::string, unsigned>> removed;  // (filter, author nodes removed)
  int communities = 0;
  // Spellings merged into one node: (shown name, [(spelling, count)]).
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> merged;
};

/// Sets the import module's parameters that `request` and the further input files ask
/// for; a usage error when the module does not have them or a value does not hold.
void setAnalysisParameters(AnalysisRequest& request, const std::vector<std::string>& moreFiles,
                           const qnd::Plugin& module, qnd::DataSet& parameters);

/// After the import: reads its counts, applies the filters (then lays the graph out,
/// since the import left that to this step), computes communities and measures, and
/// writes the report. Throws Failure when the layout or the report fails.
AnalysisOutcome analyse(qnd::Graph& graph, const AnalysisRequest& request, const qnd::DataSet& parameters,
                        const std::vector<std::string>& inputs);

/// The summary line's words on what the analysis left out; empty when nothing.
std::string analysisSummary(const AnalysisOutcome& outcome);

}  // namespace quenda
