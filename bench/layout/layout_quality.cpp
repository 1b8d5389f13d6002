// Measures a drawing of an edge-list graph: normalised stress over the node pairs of a
// sample of BFS sources (with the drawing scaled to minimise it) and the coefficient of
// variation of the drawn edge lengths. Loops and parallel edges count once.
// Usage: layout_quality GRAPH COORDINATES [--sources K]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: layout_quality GRAPH COORDINATES [--sources K]\n";
    return 2;
  }
  unsigned sources = 200;
  if (argc >= 5 && std::strcmp(argv[3], "--sources") == 0)
    sources = static_cast<unsigned>(std::atoi(argv[4]));
  std::FILE* f = std::fopen(argv[1], "r");
  unsigned long n = 0, u, v;
  if (f == nullptr || std::fscanf(f, "# nodes %lu", &n) != 1) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::pair<unsigned, unsigned>> edges;
  while (std::fscanf(f, "%lu %lu", &u, &v) == 2)
    if (u != v) edges.emplace_back(std::min(u, v), std::max(u, v));
  std::fclose(f);
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<double> x(n), y(n);
  f = std::fopen(argv[2], "r");
  for (unsigned long i = 0; i < n; ++i)
    if (f == nullptr || std::fscanf(f, "%lf %lf", &x[i], &y[i]) != 2) {
      std::cerr << "cannot read coordinates " << argv[2] << "\n";
      return 1;
    }
  std::fclose(f);

  std::vector<unsigned> offset(n + 1, 0), adj(2 * edges.size());
  for (auto& e : edges) ++offset[e.first + 1], ++offset[e.second + 1];
  for (unsigned long i = 0; i < n; ++i) offset[i + 1] += offset[i];
  std::vector<unsigned> fill(offset.begin(), offset.end() - 1);
  for (auto& e : edges) adj[fill[e.first]++] = e.second, adj[fill[e.second]++] = e.first;

  // Edge-length uniformity.
  double sum = 0, sum2 = 0;
  for (auto& e : edges) {
    const double d = std::hypot(x[e.first] - x[e.second], y[e.first] - y[e.second]);
    sum += d;
    sum2 += d * d;
  }
  const double mean = edges.empty() ? 0 : sum / edges.size();
  const double cv =
      edges.empty() || mean == 0 ? 0 : std::sqrt(std::max(0.0, sum2 / edges.size() - mean * mean)) / mean;

  // Stress: sum over pairs of (s D / d - 1)^2 with D drawn, d graph distance; the best s
  // is sum(D/d) / sum((D/d)^2).
  std::mt19937_64 random(12345);
  std::vector<unsigned> chosen(n);
  for (unsigned long i = 0; i < n; ++i) chosen[i] = static_cast<unsigned>(i);
  std::shuffle(chosen.begin(), chosen.end(), random);
  if (chosen.size() > sources) chosen.resize(sources);
  double a = 0, b = 0, pairs = 0;
  std::vector<int> dist(n, -1);
  std::vector<unsigned> queue;
  for (unsigned s : chosen) {
    std::fill(dist.begin(), dist.end(), -1);
    queue.assign(1, s);
    dist[s] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const unsigned w = queue[head];
      for (unsigned i = offset[w]; i < offset[w + 1]; ++i)
        if (dist[adj[i]] < 0) dist[adj[i]] = dist[w] + 1, queue.push_back(adj[i]);
    }
    for (unsigned t : queue) {
      if (t == s) continue;
      const double r = std::hypot(x[s] - x[t], y[s] - y[t]) / dist[t];
      a += r;
      b += r * r;
      pairs += 1;
    }
  }
  double stress = 0;
  if (pairs > 0 && b > 0) {
    const double scale = a / b;
    // mean of (scale r - 1)^2 = (scale^2 b - 2 scale a + pairs) / pairs
    stress = (scale * scale * b - 2 * scale * a + pairs) / pairs;
  }
  std::printf("stress %.4f edge_cv %.4f pairs %.0f\n", stress, cv, pairs);
  return 0;
}
