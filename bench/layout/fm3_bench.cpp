// Runs the FM^3 core on one edge-list file and reports its time and peak memory; the
// coordinates go to a file for the comparison script (bench_layout.py) to measure.
// Usage: fm3_bench GRAPH OUTPUT [--seed S] [--quality fast|balanced|nice] [--repeat R]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FM3Layout.h"

namespace {

// Edges travel through the program as one flat array with two consecutive entries per edge. This
// function fills it from a file that must open with a "# nodes N" line, and stops at the first
// text that is not a pair of numbers; it returns false when the file does not open or the header
// is absent. main lends the array to the layout, times the runs and writes the positions left by
// the last one, with the fastest time on standard output.
bool readEdgeList(const char* path, std::uint32_t& n, std::vector<std::uint32_t>& ends) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  unsigned long count = 0;
  if (std::fscanf(f, "# nodes %lu", &count) != 1) {
    std::fclose(f);
    return false;
  }
  n = static_cast<std::uint32_t>(count);
  unsigned long u, v;
  while (std::fscanf(f, "%lu %lu", &u, &v) == 2) {
    ends.push_back(static_cast<std::uint32_t>(u));
    ends.push_back(static_cast<std::uint32_t>(v));
  }
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fm3_bench GRAPH OUTPUT [--seed S] [--quality fast|balanced|nice] [--repeat R]\n";
    return 2;
  }
  qnd::fm3::FM3Options options;
  options.setUnitEdgeLength(1.0);
  int repeat = 1;
  // Options come as name and value, so the loop moves by two. An unknown name is skipped with its
  // value, and a last name without a value is not looked at.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seed") == 0) {
      options.setRandomSeed(std::strtoull(argv[i + 1], nullptr, 10));
    } else if (std::strcmp(argv[i], "--quality") == 0) {
      qnd::fm3::Quality q;
      if (!qnd::fm3::parseQuality(argv[i + 1], q)) {
        std::cerr << "unknown quality " << argv[i + 1] << "\n";
        return 2;
      }
      options.setQuality(q);
    } else if (std::strcmp(argv[i], "--repeat") == 0) {
      repeat = std::atoi(argv[i + 1]);
    }
  }
  std::uint32_t n = 0;
  std::vector<std::uint32_t> ends;
  if (!readEdgeList(argv[1], n, ends)) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  qnd::fm3::InputGraph graph;
  graph.nodeCount = n;
  // A borrowed pointer: ends must neither grow nor go away while the layout uses the graph.
  graph.edgeEnds = ends.data();
  // Two ends make an edge, so the pairs "0 1" and "1 2" give four entries and a count of 2.
  graph.edgeCount = ends.size() / 2;
  qnd::fm3::FM3Layout layout(options);
  std::vector<qnd::fm3::Point> positions;
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    // A failed run ends the program before the output file is opened, so an earlier result there
    // is left as it was.
    if (!layout.run(graph, positions)) {
      std::cerr << layout.errorMessage() << "\n";
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::ofstream out(argv[2]);
  // Seventeen significant digits let a double be read back exactly.
  out.precision(17);
  for (const auto& p : positions) out << p.x << ' ' << p.y << '\n';
  rusage usage{};
  // Covers the whole process, including the reading of the edge list and every repetition.
  getrusage(RUSAGE_SELF, &usage);
  std::cout << "seconds " << best << " peak_kib " << usage.ru_maxrss << "\n";
  return 0;
}
