// Placement of a finer level from the positions of the coarser one: suns where their
// systems were, planets and moons on the sun-to-sun lines of the paths they lie on.
#pragma once

#include <vector>

#include "fm3/Geometry.h"
#include "fm3/LevelGraph.h"
#include "fm3/Multilevel.h"
#include "fm3/Random.h"

namespace qnd::fm3 {

/// Positions the nodes of `fine` from the positions of the coarser level that `map` leads to;
/// `jitter` is the size of the random offset that keeps nodes from coinciding.
void placeFinerLevel(const LevelGraph& fine, const LevelMap& map, const std::vector<Point>& coarse,
                     double jitter, Random& random, std::vector<Point>& positions);

/// Random positions in a square whose side grows with the square root of the total mass.
void placeAtRandom(const LevelGraph& graph, double meanLength, Random& random, std::vector<Point>& positions);

}  // namespace qnd::fm3
