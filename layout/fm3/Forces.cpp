// The force simulation. The step length follows an adaptive cooling schedule: it
// shrinks when the total force energy grows, and grows again after a run of
// improvements, so that a level converges in few iterations without oscillating.
#include "fm3/Forces.h"

#include <cmath>

namespace qnd::fm3 {

void addSpringForces(const LevelGraph& graph, const std::vector<Point>& positions, bool weighted,
                     std::vector<Point>& force) {
  for (std::uint32_t e = 0; e < graph.edgeCount(); ++e) {
    const std::uint32_t u = graph.source[e], v = graph.target[e];
    const Point delta = positions[v] - positions[u];
    const double d = norm(delta);
    if (d == 0) continue;
    const double l = graph.length[e];
    // (d^2 / l) log(d / l) along the unit vector delta / d: zero at the desired length.
    const double s = (weighted ? std::sqrt(graph.weight[e]) : 1.0) * (d / l) * std::log(d / l);
    const Point f = s * delta;
    force[u] += f;
    force[v] += Point{-f.x, -f.y};
  }
}

bool simulate(const LevelGraph& graph, std::vector<Point>& positions, const ForceSettings& settings,
              RepulsionField& field, const std::function<bool()>& tick) {
  const std::uint32_t n = graph.nodeCount;
  std::vector<Point> force(n);
  // Charges: summed masses would make the coarse levels repel as whole groups of nodes and
  // blow them apart (a few long springs cannot hold them); the mean keeps input masses felt.
  std::vector<double> charge(n);
  for (std::uint32_t v = 0; v < n; ++v) charge[v] = graph.mass[v] / graph.members[v];
  double step = settings.initialStep;
  double previousEnergy = HUGE_VAL;
  int improvements = 0;
  constexpr double kCooling = 0.9;
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    if (tick && !tick()) return false;
    std::fill(force.begin(), force.end(), Point{});
    if (settings.exactRepulsion)
      RepulsionField::addExactForces(positions, charge, settings.repulsion, force);
    else
      field.addForces(positions, charge, settings.repulsion, force);
    addSpringForces(graph, positions, settings.weightedSprings, force);
    double energy = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
      const double f2 = norm2(force[v]);
      energy += f2;
      if (f2 == 0) continue;
      positions[v] += (step / std::sqrt(f2)) * force[v];
    }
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
    if (step < settings.minimumStep) break;
  }
  return true;
}

}  // namespace qnd::fm3
