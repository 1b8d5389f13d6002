// The estimate of betweenness behind --measures on large graphs: the figures of small
// graphs worked out by hand, the same figures on any number of threads, and igraph's own
// figures for the same sources, to the last bit.
#include <gtest/gtest.h>
#include <igraph/igraph.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "AnalysisBetweenness.h"

namespace {

using quenda::neighbourLists;
using quenda::sourceBetweenness;

TEST(SourceBetweenness, NeighbourListsAreSimpleAndAscending) {
  // A loop, an edge given twice (once each way) and one given in descending order.
  const quenda::NeighbourLists g = neighbourLists(4, {2, 2, 0, 3, 3, 0, 3, 1, 0, 1});
  EXPECT_EQ(g.start, (std::vector<std::size_t>{0, 2, 4, 4, 6}));
  EXPECT_EQ(g.next, (std::vector<std::uint32_t>{1, 3, 0, 3, 0, 1}));
}

TEST(SourceBetweenness, SmallGraphsWorkedOutByHand) {
  struct Case {
    const char* what;
    std::size_t nodes;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint32_t> sources;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // Every node a source: betweenness itself.
      {"a path, all sources", 5, {0, 1, 1, 2, 2, 3, 3, 4}, {0, 1, 2, 3, 4}, {0, 3, 4, 3, 0}},
      // Two shortest paths from 0 to 3 share the pair between 1 and 2.
      {"a square, all sources", 4, {0, 1, 0, 2, 1, 3, 2, 3}, {0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}},
      // From one end only: 1 lies on the paths to 2, 3 and 4, halved.
      {"a path, one source", 5, {0, 1, 1, 2, 2, 3, 3, 4}, {0}, {0, 1.5, 1, 0.5, 0}},
      // Nodes out of the source's reach have none.
      {"two parts", 5, {0, 1, 1, 2, 3, 4}, {0, 1, 2}, {0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sourceBetweenness(neighbourLists(c.nodes, c.ends), c.sources, 3), c.expected) << c.what;
}

// A random sparse graph with some structure: a chain of clusters, parallel edges and loops.
std::vector<std::uint32_t> randomEnds(std::uint32_t nodes, std::size_t edges) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> any(0, nodes - 1), near(0, 40);
  std::vector<std::uint32_t> ends;
  for (std::size_t i = 0; i < edges; ++i) {
    const std::uint32_t a = any(random);
    ends.push_back(a);
    ends.push_back(i % 3 == 0 ? any(random) : std::min(nodes - 1, a + near(random)));
  }
  return ends;
}

TEST(SourceBetweenness, TheThreadsDoNotChangeAFigure) {
  const quenda::NeighbourLists g = neighbourLists(3000, randomEnds(3000, 9000));
  std::vector<std::uint32_t> sources;
  for (std::uint32_t s = 0; s < 3000; s += 97) sources.push_back(s);
  const std::vector<double> one = sourceBetweenness(g, sources, 1);
  EXPECT_EQ(sourceBetweenness(g, sources, 5), one);
  EXPECT_EQ(sourceBetweenness(g, sources, 64), one);
  // Searches that keep no predecessors (those of large graphs) find them in the lists.
  EXPECT_EQ(sourceBetweenness(g, sources, 3, 0), one);
  // More threads once cores are given back: while the search runs, or never.
  quenda::SourceThreads later(1);
  later.all = 4;
  later.freed = std::make_shared<quenda::CoreGate>();
  std::thread opening([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    later.freed->open();
  });
  EXPECT_EQ(sourceBetweenness(g, sources, later), one);
  opening.join();
  later.freed = std::make_shared<quenda::CoreGate>();
  EXPECT_EQ(sourceBetweenness(g, sources, later), one);
}

TEST(SourceBetweenness, IgraphsFiguresForTheSameSources) {
  const std::uint32_t n = 2500;
  const std::vector<std::uint32_t> ends = randomEnds(n, 7000);
  std::vector<std::uint32_t> sources;
  for (std::uint32_t k = 0; k < 24; ++k) sources.push_back(k * n / 24);

  igraph_vector_int_t edges, from;
  igraph_vector_int_init(&edges, 0);
  for (std::uint32_t e : ends) igraph_vector_int_push_back(&edges, e);
  igraph_t graph;
  igraph_create(&graph, &edges, n, IGRAPH_UNDIRECTED);
  igraph_simplify(&graph, true, true, nullptr);
  igraph_vector_int_init(&from, 0);
  for (std::uint32_t s : sources) igraph_vector_int_push_back(&from, s);
  igraph_vs_t vs;
  igraph_vs_vector(&vs, &from);
  igraph_vector_t reference;
  igraph_vector_init(&reference, 0);
  igraph_betweenness_subset(&graph, &reference, igraph_vss_all(), IGRAPH_UNDIRECTED, vs, igraph_vss_all(),
                            nullptr);
  std::vector<double> expected(n);
  for (std::uint32_t v = 0; v < n; ++v) expected[v] = VECTOR(reference)[v];
  igraph_vector_destroy(&reference);
  igraph_vs_destroy(&vs);
  igraph_vector_int_destroy(&from);
  igraph_vector_int_destroy(&edges);
  igraph_destroy(&graph);

  EXPECT_EQ(sourceBetweenness(neighbourLists(n, ends), sources, 4), expected);
}

}  // namespace
