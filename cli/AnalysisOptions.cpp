// The co-authorship options of `quenda import`: each sets a field of the analysis
// request, which becomes import parameters, filters or the report.
#include "AnalysisOptions.h"

namespace quenda {

// Binds each command-line option to a field of the caller's request, which CLI11 fills in while
// parsing, so `request` must outlive the parse and holds nothing useful before it. An option that
// is not given leaves its field at the default from AnalysisRequest: `--top 50` stores 50, while
// without it `top` stays 0, which keeps every author. The defaults quoted in the help are plain
// text, so a change to `maxPairs` in the struct must be repeated here. No check beyond conversion
// to the field's type is attached; words such as those for `--links` or `--years` pass through as
// typed, for setAnalysisParameters to judge.
void addAnalysisOptions(CLI::App& import, AnalysisRequest& request) {
  import.add_option("--links", request.links,
                    "Co-author links: publication (one edge per joint publication, the default) or pair (one "
                    "weighted edge per pair, with weight, weight fractional, first year, last year, keys)");
  import.add_option("--identity", request.identity,
                    "Author identity: initials (initials and last name, the default) or full (first names "
                    "compared whole)");
  import.add_option(
      "--max-authors", request.maxAuthors,
      "Publications with more authors make no author node and no link (0: no limit, the default)");
  import.add_option(
      "--max-pairs", request.maxPairs,
      "Refuse, before building, a graph of more co-author links than this (default 50000000; 0: "
      "no limit)");
  import.add_option("--years", request.years, "Only the publications of the years FIRST-LAST (or one year)");
  import.add_option("--aliases", request.aliases,
                    "Name variants: lines variant<TAB>canonical, # for comments; unused lines are reported");
  import.add_option(
      "--report", request.report,
      "Write a report of what merged, what was left out and the graph's figures (Markdown, or HTML "
      "for .html)");
  import.add_option("--min-publications", request.minPublications,
                    "Keep the authors with at least N publications (before the layout)");
  import.add_option("--top", request.top, "Keep the N most connected authors (before the layout)");
  import.add_flag("--largest-component", request.largestComponent,
                  "Keep the largest connected component only (before the layout)");
  import.add_flag(
      "--communities", request.communities,
      "Detect communities (igraph, Leiden on modularity): node property community, authors coloured by it and "
      "sized by their publications");
  import.add_flag("--measures", request.measures,
                  "Store the node properties degree, betweenness and publications");
}

}  // namespace quenda
