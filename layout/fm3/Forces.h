// The force simulation run at every level: springs along the edges that pull towards
// the desired length, and the all-pairs repulsion of the multipole field; nodes move
// along their net force by a step that the cooling schedule adapts.
#pragma once

#include <functional>
#include <vector>

#include "fm3/Geometry.h"
#include "fm3/LevelGraph.h"
#include "fm3/Multipole.h"

namespace qnd::fm3 {

class Workers;

/// One run of the simulation on one level.
struct ForceSettings {
  double repulsion = 1;         // strength k^2 of the repulsion k^2 q_u q_v / d (charges q, see simulate)
  int iterations = 50;          // most iterations
  double initialStep = 1;       // first step length
  double minimumStep = 0;       // the run ends early when the step falls below this
  bool exactRepulsion = false;  // all pairs summed exactly (small graphs)
  bool weightedSprings = true;  // springs stiffer with the number of input edges they stand for
};

/// Adds the spring forces (d^2 / l) log(d / l) of every edge to `force`, times the square root of
/// the edge's weight if `weighted`: a coarse edge standing for many input edges pulls harder, but
/// not so much harder that communities turn rigid and stretch the few edges between them.
void addSpringForces(const LevelGraph& graph, const std::vector<Point>& positions, bool weighted,
                     std::vector<Point>& force);

/// Runs the simulation. A node's charge is the mean input mass of the nodes it stands for (1 for
/// unit masses at every level); the weight of the coarse levels lies in their springs. `tick` is called once
/// per iteration and returns false to cancel, in which case simulate returns false at once.
/// With `workers`, each iteration's forces and moves are computed on its threads, with the
/// result of one thread bit for bit.
bool simulate(const LevelGraph& graph, std::vector<Point>& positions, const ForceSettings& settings,
              RepulsionField& field, const std::function<bool()>& tick, Workers* workers = nullptr);

}  // namespace qnd::fm3
