// Preprocessing of the layout's input: validation, removal of loops, merging of
// parallel edges, and the split into connected components with local numbering.
#include "fm3/LevelGraph.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qnd::fm3 {

void LevelGraph::buildAdjacency() {
  offset.assign(nodeCount + 1, 0);
  const std::uint32_t m = edgeCount();
  for (std::uint32_t e = 0; e < m; ++e) {
    ++offset[source[e] + 1];
    ++offset[target[e] + 1];
  }
  for (std::uint32_t v = 0; v < nodeCount; ++v) offset[v + 1] += offset[v];
  adjacentNode.resize(2 * static_cast<std::size_t>(m));
  adjacentEdge.resize(2 * static_cast<std::size_t>(m));
  std::vector<std::uint32_t> fill(offset.begin(), offset.end() - 1);
  for (std::uint32_t e = 0; e < m; ++e) {
    const std::uint32_t s = source[e], t = target[e];
    adjacentNode[fill[s]] = t;
    adjacentEdge[fill[s]++] = e;
    adjacentNode[fill[t]] = s;
    adjacentEdge[fill[t]++] = e;
  }
}

namespace {

struct SimpleEdge {
  std::uint32_t u, v;  // u < v
  double length;
};

bool validPositive(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

bool splitIntoComponents(const InputGraph& input, double unitLength, Components& components,
                         std::string& errorMessage) {
  components = Components{};
  const std::uint32_t n = input.nodeCount;
  if (input.edgeCount > 0 && input.edgeEnds == nullptr) {
    errorMessage = "The edge list is missing";
    return false;
  }
  if (input.nodeMasses != nullptr) {
    for (std::uint32_t v = 0; v < n; ++v) {
      if (!validPositive(input.nodeMasses[v])) {
        errorMessage = "Node " + std::to_string(v) + " has a mass that is not a positive number";
        return false;
      }
    }
  }

  // Simple edges, sorted by their ends so that parallel edges lie next to each other.
  std::vector<SimpleEdge> edges;
  edges.reserve(input.edgeCount);
  for (std::size_t e = 0; e < input.edgeCount; ++e) {
    std::uint32_t u = input.edgeEnds[2 * e], v = input.edgeEnds[2 * e + 1];
    if (u >= n || v >= n) {
      errorMessage = "Edge " + std::to_string(e) + " refers to a node that does not exist";
      return false;
    }
    const double length = input.edgeLengths != nullptr ? input.edgeLengths[e] : unitLength;
    if (!validPositive(length)) {
      errorMessage = "Edge " + std::to_string(e) + " has a length that is not a positive number";
      return false;
    }
    if (u == v) continue;  // a loop exerts no force
    if (u > v) std::swap(u, v);
    edges.push_back({u, v, length});
  }
  std::sort(edges.begin(), edges.end(),
            [](const SimpleEdge& a, const SimpleEdge& b) { return a.u != b.u ? a.u < b.u : a.v < b.v; });
  // Merge parallel edges into one spring of their mean length (summed in sorted order).
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    double sum = 0;
    while (j < edges.size() && edges[j].u == edges[i].u && edges[j].v == edges[i].v) sum += edges[j++].length;
    edges[kept++] = {edges[i].u, edges[i].v, sum / static_cast<double>(j - i)};
    i = j;
  }
  edges.resize(kept);

  // Connected components by union-find; each component is named by its smallest node.
  std::vector<std::uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&parent](std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  for (const SimpleEdge& e : edges) {
    const std::uint32_t a = find(e.u), b = find(e.v);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::vector<std::uint32_t> componentOf(n), localIndex(n);
  std::uint32_t count = 0;
  std::vector<std::uint32_t> rootComponent(n, UINT32_MAX);
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::uint32_t r = find(v);
    if (rootComponent[r] == UINT32_MAX) rootComponent[r] = count++;
    componentOf[v] = rootComponent[r];
  }
  rootComponent = {};
  parent = {};
  // Nodes grouped by component with a counting sort; ascending within each group.
  components.start.assign(count + 1, 0);
  for (std::uint32_t v = 0; v < n; ++v) ++components.start[componentOf[v] + 1];
  for (std::uint32_t c = 0; c < count; ++c) components.start[c + 1] += components.start[c];
  components.nodes.resize(n);
  {
    std::vector<std::uint32_t> fill(components.start.begin(), components.start.end() - 1);
    for (std::uint32_t v = 0; v < n; ++v) {
      const std::uint32_t c = componentOf[v];
      localIndex[v] = fill[c] - components.start[c];
      components.nodes[fill[c]++] = v;
    }
  }
  // An isolated node needs no graph: it is placed, never simulated.
  components.graph.assign(count, Components::kNoGraph);
  for (std::uint32_t c = 0; c < count; ++c) {
    if (components.size(c) < 2) continue;
    components.graph[c] = static_cast<std::uint32_t>(components.graphs.size());
    LevelGraph& g = components.graphs.emplace_back();
    g.nodeCount = components.size(c);
    g.mass.resize(g.nodeCount);
    g.members.assign(g.nodeCount, 1.0);
    for (std::uint32_t i = 0; i < g.nodeCount; ++i)
      g.mass[i] =
          input.nodeMasses != nullptr ? input.nodeMasses[components.nodes[components.start[c] + i]] : 1.0;
  }
  for (const SimpleEdge& e : edges) {
    LevelGraph& g = components.graphs[components.graph[componentOf[e.u]]];
    g.source.push_back(localIndex[e.u]);
    g.target.push_back(localIndex[e.v]);
    g.length.push_back(e.length);
    g.weight.push_back(1.0);
  }
  for (LevelGraph& g : components.graphs) g.buildAdjacency();
  return true;
}

}  // namespace qnd::fm3
