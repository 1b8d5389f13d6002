// The force simulation run at every level: springs along the edges that pull towards
// the desired length, and the all-pairs repulsion of the multipole field; nodes move
// along their net force by a step that the cooling schedule adapts.
#pragma once

#include <functional>
#include <vector>

#include "fm3/Geometry.h"
#include "fm3/Graph.h"
#include "fm3/Multipole.h"

namespace qnd::fm3 {

/// One run of the simulation on one level.
struct ForceSettings {
  double repulsion = 1;     // strength k^2 of the repulsion k^2 m_u m_v / d
  int iterations = 50;      // most iterations
  double initialStep = 1;   // first step length
  double minimumStep = 0;   // the run ends early when the step falls below this
  bool exactRepulsion = false;  // all pairs summed exactly (small graphs)
};

/// Adds the spring forces (d^2 / l) log(d / l) of every edge to `force`.
void addSpringForces(const LevelGraph& graph, const std::vector<Point>& positions, std::vector<Point>& force);

/// Runs the simulation; `tick` is called once per iteration and returns false to cancel,
/// in which case simulate returns false at once.
bool simulate(const LevelGraph& graph, std::vector<Point>& positions, const ForceSettings& settings,
              RepulsionField& field, const std::function<bool()>& tick);

}  // namespace qnd::fm3
