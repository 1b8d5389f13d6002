// The force simulation run at every level: springs along the edges that pull towards
// the desired length, and the all-pairs repulsion of the multipole field; nodes move
// along their net force by a step that the cooling schedule adapts.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "fm3/Geometry.h"
#include "fm3/LevelGraph.h"
#include "fm3/Multipole.h"

namespace qnd::fm3 {

class Workers;

/// ln x, for the springs: x = 2^k m with m in [1/sqrt 2, sqrt 2), found from the bits without a
/// branch, and ln m from the series 2 atanh t = 2 (t + t^3/3 + ...), t = (m-1)/(m+1), to within
/// 1e-9 of ln x. Every edge takes one in every iteration: this needs no call and no table, and
/// gives the same bits on every machine. Exactly 0 at x = 1; the library's log for x that is
/// not a positive normal number.
inline double springLog(double x) {
  if (!(x >= DBL_MIN && x <= DBL_MAX)) return std::log(x);
  constexpr std::uint64_t kOne = 0x3ff0000000000000ull, kHalfSqrt2 = 0x3fe6a09e667f3bcdull;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits += kOne - kHalfSqrt2;
  const int exponent = static_cast<int>(bits >> 52) - 0x3ff;
  bits = (bits & 0x000fffffffffffffull) + kHalfSqrt2;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  const double t = (m - 1) / (m + 1), t2 = t * t;
  const double series = 2 * t * (1 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9)))));
  return exponent * M_LN2 + series;
}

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
