// The force simulation. The step length follows an adaptive cooling schedule: it
// shrinks when the total force energy grows, and grows again after a run of
// improvements, so that a level converges in few iterations without oscillating.
#include "fm3/Forces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "fm3/HugePages.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

// Below this many nodes and edges a level is simulated on one thread.
constexpr std::size_t kParallelSize = 4096;

/// The pull of one spring on its source end, along delta = target - source:
/// stiffness (d / l) log(d / l) delta, that is (d^2 / l) log(d / l) along the unit vector.
/// False for ends at one place, where the spring has no direction.
inline bool springForce(Point delta, double inverseLength, double stiffness, Point& f) {
  const double d = norm(delta);
  if (d == 0) return false;
  const double r = d * inverseLength;
  f = (stiffness * r * springLog(r)) * delta;
  return true;
}

/// What the springs' forces need of each edge and does not change during a run, taken once:
/// the square root of its weight (see addSpringForces) and the inverse of its length. A level
/// whose edges all have one weight or one length (the input graph, mostly) keeps that one
/// value instead of a copy per edge: the finest level is the largest, and its edges the bulk
/// of the layout's memory.
class SpringConstants {
 public:
  SpringConstants(const LevelGraph& graph, bool weighted, Workers* workers = nullptr) {
    const std::uint32_t m = graph.edgeCount();
    if (m == 0) return;
    std::atomic<bool> otherWeight{false}, otherLength{false};
    forRangesOn(workers, m, 1 << 16, [&](std::size_t begin, std::size_t end) {
      bool weight = false, length = false;
      for (std::size_t e = begin; e < end; ++e) {
        weight = weight || graph.weight[e] != graph.weight[0];
        length = length || graph.length[e] != graph.length[0];
      }
      if (weight) otherWeight.store(true, std::memory_order_relaxed);
      if (length) otherLength.store(true, std::memory_order_relaxed);
    });
    const bool sameWeight = !otherWeight.load(), sameLength = !otherLength.load();
    if (weighted) {
      oneStiffness_ = std::sqrt(graph.weight[0]);
      if (!sameWeight) {
        stiffness_.resize(m);
        for (std::uint32_t e = 0; e < m; ++e) stiffness_[e] = std::sqrt(graph.weight[e]);
      }
    }
    oneInverseLength_ = 1 / graph.length[0];
    if (!sameLength) {
      inverseLength_.resize(m);
      for (std::uint32_t e = 0; e < m; ++e) inverseLength_[e] = 1 / graph.length[e];
    }
  }

  double stiffness(std::uint32_t e) const { return stiffness_.empty() ? oneStiffness_ : stiffness_[e]; }
  double inverseLength(std::uint32_t e) const {
    return inverseLength_.empty() ? oneInverseLength_ : inverseLength_[e];
  }

 private:
  std::vector<double> stiffness_, inverseLength_;  // per edge, or empty when all are the same
  double oneStiffness_ = 1, oneInverseLength_ = 1;
};

/// addSpringForces with the constants taken beforehand.
void addSprings(const LevelGraph& graph, const std::vector<Point>& positions,
                const SpringConstants& constants, std::vector<Point>& force) {
  for (std::uint32_t e = 0; e < graph.edgeCount(); ++e) {
    const std::uint32_t u = graph.source[e], v = graph.target[e];
    Point f;
    if (!springForce(positions[v] - positions[u], constants.inverseLength(e), constants.stiffness(e), f))
      continue;
    force[u] += f;
    force[v] += Point{-f.x, -f.y};
  }
}

/// The spring forces on several threads: each edge's force computed once, by ranges of edges,
/// then each node's sum taken over its edges in ascending order, the order addSpringForces adds
/// them in. The levels' edges are sorted by their source (the smaller end), so a node's edges
/// in ascending order are first those it is the target of, each in the block of a smaller
/// source, then its own block as the source: only the first part is looked up through the
/// adjacency, the block is read in sequence, and the adjacency's neighbours are not read at
/// all. A level whose edges are not so sorted is summed through its adjacency alone.
class ParallelSprings {
 public:
  ParallelSprings(const LevelGraph& graph, const SpringConstants& constants, Workers& workers)
      : graph_(graph), constants_(constants), edgeForce_(new EdgeForce[graph.edgeCount()]) {
    adviseHugePages(edgeForce_.get(), sizeof(EdgeForce) * graph.edgeCount());
    const std::uint32_t n = graph.nodeCount, m = graph.edgeCount();
    std::atomic<bool> unsorted{false};
    workers.forRanges(m, 1 << 16, [&](std::size_t begin, std::size_t end) {
      bool out = false;
      for (std::size_t e = begin; e < end; ++e)
        out = out || graph.source[e] >= graph.target[e] || (e > 0 && graph.source[e - 1] > graph.source[e]);
      if (out) unsorted.store(true, std::memory_order_relaxed);
    });
    if (unsorted.load() || m == 0) return;
    // A node's first edge as the source is the first edge of a source at least as large: each
    // edge where the source grows writes the entries of the nodes from the last source on.
    sourceStart_.resize(static_cast<std::size_t>(n) + 1);
    workers.forRanges(m, 1 << 16, [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e) {
        const std::uint32_t from = e == 0 ? 0 : graph.source[e - 1] + 1;
        for (std::uint32_t v = from; v <= graph.source[e]; ++v)
          sourceStart_[v] = static_cast<std::uint32_t>(e);
      }
    });
    for (std::uint32_t v = graph.source[m - 1] + 1; v <= n; ++v) sourceStart_[v] = m;
  }

  /// Each edge's force at the given positions, on the threads.
  void computeEdges(const std::vector<Point>& positions, Workers& workers) {
    const LevelGraph& g = graph_;
    // An edge of length zero adds nothing; marked, not zero, since adding a zero could turn
    // a force component of -0 into +0.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    workers.forRanges(g.edgeCount(), 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e) {
        Point f;
        const std::uint32_t edge = static_cast<std::uint32_t>(e);
        if (!springForce(positions[g.target[e]] - positions[g.source[e]], constants_.inverseLength(edge),
                         constants_.stiffness(edge), f))
          f = {kNone, kNone};
        edgeForce_[e] = {f.x, f.y};
      }
    });
  }

  /// `sum` plus the forces of node v's edges computed last, in ascending order of the edges.
  /// Reads no positions: the nodes may move while the threads take their sums.
  Point addTo(std::uint32_t v, Point sum) const {
    const LevelGraph& g = graph_;
    if (sourceStart_.empty()) {
      for (std::uint32_t i = g.offset[v]; i < g.offset[v + 1]; ++i) {
        const Point f = edgeForce_[g.adjacentEdge[i]].point();
        if (std::isnan(f.x)) continue;
        // An edge's source is its smaller end: v is the source when its neighbour is larger.
        sum += v < g.adjacentNode[i] ? f : Point{-f.x, -f.y};
      }
      return sum;
    }
    const std::uint32_t own = sourceStart_[v + 1] - sourceStart_[v];
    for (std::uint32_t i = g.offset[v]; i < g.offset[v + 1] - own; ++i) {
      const Point f = edgeForce_[g.adjacentEdge[i]].point();
      if (!std::isnan(f.x)) sum += Point{-f.x, -f.y};
    }
    for (std::uint32_t e = sourceStart_[v]; e < sourceStart_[v + 1]; ++e) {
      const Point f = edgeForce_[e].point();
      if (!std::isnan(f.x)) sum += f;
    }
    return sum;
  }

 private:
  const LevelGraph& graph_;
  const SpringConstants& constants_;
  // Each edge's force, written by the threads in every iteration before it is read. Left
  // uninitialised, so that the threads, not the caller, touch its pages first: on the input
  // level it is the largest array of a simulation.
  struct EdgeForce {
    double x, y;
    Point point() const { return {x, y}; }
  };
  std::unique_ptr<EdgeForce[]> edgeForce_;
  std::vector<std::uint32_t> sourceStart_;  // each node's first edge as the source, when sorted so
};

}  // namespace

void addSpringForces(const LevelGraph& graph, const std::vector<Point>& positions, bool weighted,
                     std::vector<Point>& force) {
  addSprings(graph, positions, SpringConstants(graph, weighted), force);
}

namespace {

/// The step length after an iteration of the given energy: shorter when the energy rose,
/// longer after five improvements in a row.
void cool(double energy, double& previousEnergy, double& step, int& improvements) {
  constexpr double kCooling = 0.9;
  if (energy < previousEnergy) {
    if (++improvements >= 5) {
      improvements = 0;
      step /= kCooling;
    }
  } else {
    improvements = 0;
    step *= kCooling;
  }
  previousEnergy = energy;
}

// The energy is summed in blocks of this many nodes, each in node order, and the blocks'
// sums in block order: so on one thread as on several, where each block is one task's.
constexpr std::size_t kEnergyBlock = 2048;

/// simulate on several threads: the same forces, moves and energy.
bool simulateInParallel(const LevelGraph& graph, std::vector<Point>& positions, const ForceSettings& settings,
                        RepulsionField& field, const std::function<bool()>& tick,
                        const std::vector<double>& charge, const SpringConstants& constants,
                        Workers& workers) {
  const std::uint32_t n = graph.nodeCount;
  std::vector<Point> force = vectorOnHugePages<Point>(n);
  const std::size_t blocks = (n + kEnergyBlock - 1) / kEnergyBlock;
  std::vector<double> blockEnergy(blocks);
  ParallelSprings springs(graph, constants, workers);
  double step = settings.initialStep;
  double previousEnergy = HUGE_VAL;
  int improvements = 0;
  // The forces start at zero, and each node's is set back to zero as soon as it has moved:
  // one pass over the nodes and one hand-off to the threads fewer per iteration.
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    if (tick && !tick()) return false;
    field.addForces(positions, charge, settings.repulsion, force, &workers);
    springs.computeEdges(positions, workers);
    // Each node's springs summed and the node moved in one pass: the sums read the edges'
    // forces, not the positions.
    workers.forRanges(blocks, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t b = first; b < last; ++b) {
        double sum = 0;
        for (std::size_t v = b * kEnergyBlock, end = std::min<std::size_t>(n, v + kEnergyBlock); v < end;
             ++v) {
          const Point f = springs.addTo(static_cast<std::uint32_t>(v), force[v]);
          force[v] = Point{};
          const double f2 = norm2(f);
          sum += f2;
          if (f2 == 0) continue;
          positions[v] += (step / std::sqrt(f2)) * f;
        }
        blockEnergy[b] = sum;
      }
    });
    double energy = 0;
    for (double sum : blockEnergy) energy += sum;
    cool(energy, previousEnergy, step, improvements);
    if (step < settings.minimumStep) break;
  }
  return true;
}

}  // namespace

bool simulate(const LevelGraph& graph, std::vector<Point>& positions, const ForceSettings& settings,
              RepulsionField& field, const std::function<bool()>& tick, Workers* workers) {
  const std::uint32_t n = graph.nodeCount;
  const bool parallel = workers != nullptr && workers->threads() > 1 && !settings.exactRepulsion &&
                        static_cast<std::size_t>(n) + graph.edgeCount() >= kParallelSize;
  // Charges: summed masses would make the coarse levels repel as whole groups of nodes and
  // blow them apart (a few long springs cannot hold them); the mean keeps input masses felt.
  std::vector<double> charge = vectorOnHugePages<double>(n);
  forRangesOn(parallel ? workers : nullptr, n, 1 << 14, [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) charge[v] = graph.mass[v] / graph.members[v];
  });
  const SpringConstants constants(graph, settings.weightedSprings, parallel ? workers : nullptr);
  if (parallel)
    return simulateInParallel(graph, positions, settings, field, tick, charge, constants, *workers);
  std::vector<Point> force = vectorOnHugePages<Point>(n);
  double step = settings.initialStep;
  double previousEnergy = HUGE_VAL;
  int improvements = 0;
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    if (tick && !tick()) return false;
    std::fill(force.begin(), force.end(), Point{});
    if (settings.exactRepulsion)
      RepulsionField::addExactForces(positions, charge, settings.repulsion, force);
    else
      field.addForces(positions, charge, settings.repulsion, force);
    addSprings(graph, positions, constants, force);
    double energy = 0, sum = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
      const double f2 = norm2(force[v]);
      sum += f2;
      if ((v + 1) % kEnergyBlock == 0 || v + 1 == n) {
        energy += sum;
        sum = 0;
      }
      if (f2 == 0) continue;
      positions[v] += (step / std::sqrt(f2)) * force[v];
    }
    cool(energy, previousEnergy, step, improvements);
    if (step < settings.minimumStep) break;
  }
  return true;
}

}  // namespace qnd::fm3
