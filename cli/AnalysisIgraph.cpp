// The analysis module: igraph's Leiden communities and exact betweenness behind the
// plain table of AnalysisModule.h. Built as a module of its own, the only part of quenda
// that links igraph.
#include <igraph/igraph.h>

#include "AnalysisModule.h"

namespace {

// The graph as igraph sees it, built from the plain edge list.
struct IgraphGraph {
  igraph_t graph;
  IgraphGraph(std::uint32_t nodes, const std::uint32_t* ends, std::size_t edges) {
    igraph_vector_int_t list;
    igraph_vector_int_init(&list, static_cast<igraph_integer_t>(2 * edges));
    for (std::size_t i = 0; i < 2 * edges; ++i) VECTOR(list)[static_cast<igraph_integer_t>(i)] = ends[i];
    igraph_create(&graph, &list, static_cast<igraph_integer_t>(nodes), IGRAPH_UNDIRECTED);
    igraph_vector_int_destroy(&list);
  }
  ~IgraphGraph() { igraph_destroy(&graph); }
  IgraphGraph(const IgraphGraph&) = delete;
  IgraphGraph& operator=(const IgraphGraph&) = delete;
};

void communities(std::uint32_t nodes, const std::uint32_t* ends, std::size_t edges, const double* weights,
                 std::uint32_t* membership) {
  // Without an edge there is nothing to join: every node is a community of its own (igraph's
  // Leiden, iterated until the partition is stable, never ends on such a graph).
  if (edges == 0) {
    for (std::uint32_t i = 0; i < nodes; ++i) membership[i] = i;
    return;
  }
  IgraphGraph ig(nodes, ends, edges);
  igraph_vector_t weight;
  const igraph_vector_t* edgeWeights =
      weights == nullptr ? nullptr
                         : igraph_vector_view(&weight, weights, static_cast<igraph_integer_t>(edges));
  igraph_rng_seed(igraph_rng_default(), 20240101);  // the same communities on every run
  // Leiden on modularity: node weights are the strengths, the resolution 1/(2m).
  igraph_vector_int_t found;
  igraph_vector_int_init(&found, 0);
  igraph_vector_t strength;
  igraph_vector_init(&strength, 0);
  igraph_strength(&ig.graph, &strength, igraph_vss_all(), IGRAPH_ALL, IGRAPH_LOOPS, edgeWeights);
  const double total = igraph_vector_sum(&strength);
  igraph_integer_t clusters = 0;
  // Iterated until the partition no longer changes (a negative count of iterations).
  igraph_community_leiden(&ig.graph, edgeWeights, &strength, total > 0 ? 1.0 / total : 1.0, 0.01, false, -1,
                          &found, &clusters, nullptr);
  igraph_vector_destroy(&strength);
  for (igraph_integer_t i = 0; i < igraph_vector_int_size(&found); ++i)
    membership[i] = static_cast<std::uint32_t>(VECTOR(found)[i]);
  igraph_vector_int_destroy(&found);
}

void betweenness(std::uint32_t nodes, const std::uint32_t* ends, std::size_t edges, double* out) {
  IgraphGraph ig(nodes, ends, edges);
  // Over the simple graph: parallel edges would count as paths of their own.
  igraph_simplify(&ig.graph, true, true, nullptr);
  igraph_vector_t result;
  igraph_vector_init(&result, 0);
  igraph_betweenness(&ig.graph, &result, igraph_vss_all(), IGRAPH_UNDIRECTED, nullptr);
  for (igraph_integer_t i = 0; i < igraph_vector_size(&result); ++i) out[i] = VECTOR(result)[i];
  igraph_vector_destroy(&result);
}

const QuendaAnalysisFunctions kFunctions{quenda::kAnalysisModuleVersion, communities, betweenness};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuendaAnalysisFunctions* quenda_analysis_functions() {
  return &kFunctions;
}
