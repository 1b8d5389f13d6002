// The co-authorship report of `quenda import --report FILE`: what merged, what was left
// out, and the graph's figures, as Markdown, or as an HTML page for a .html or .htm file.
#pragma once

#include <qnd/Graph.h>

#include <string>
#include <vector>

#include "Analysis.h"

namespace quenda {

/// The nodes of each connected component of `graph`.
std::vector<std::vector<qnd::node>> componentsOf(const qnd::Graph& graph);

/// What the report says of the graph itself: its figures and the authors at the top. It
/// reads the graph's structure and its names, publication counts and keys only.
struct ReportFigures {
  std::size_t authors = 0, publicationNodes = 0, links = 0, components = 0, largest = 0;
  std::vector<std::vector<std::string>> prolific, connected;  // rank, author, count
};
ReportFigures reportFigures(const qnd::Graph& graph);

/// The report's text, Markdown or HTML.
std::string reportText(const ReportFigures& figures, const AnalysisOutcome& outcome,
                       const std::vector<std::string>& inputs, bool html);
std::string reportText(const qnd::Graph& graph, const AnalysisOutcome& outcome,
                       const std::vector<std::string>& inputs, bool html);

/// Writes the report to `path`, whole or not at all; HTML when the extension says so.
void writeReport(const std::string& path, const qnd::Graph& graph, const AnalysisOutcome& outcome,
                 const std::vector<std::string>& inputs);
void writeReport(const std::string& path, const ReportFigures& figures, const AnalysisOutcome& outcome,
                 const std::vector<std::string>& inputs);

}  // namespace quenda
