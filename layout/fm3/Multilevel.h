// The multilevel hierarchy of FM^3: the "solar merger" collapses solar systems (a sun,
// its planets at distance 1 and their moons at distance 2) into single heavier nodes,
// level after level, and carries the desired edge lengths up as sun-to-sun path lengths.
#pragma once

#include <cstdint>
#include <vector>

#include "fm3/LevelGraph.h"
#include "fm3/Random.h"

namespace qnd::fm3 {

/// The place of a node in its solar system.
enum class Role : std::uint8_t { Sun, Planet, Moon };

/// How the nodes of one level map onto the next coarser level.
struct LevelMap {
  std::vector<std::uint32_t> system;  // per fine node, the coarse node of its solar system
  std::vector<std::uint32_t>
      parent;                       // per fine node, the next node towards its sun (the sun itself for a sun)
  std::vector<double> sunDistance;  // per fine node, the length of its path to its sun
  std::vector<Role> role;           // per fine node
};

/// All levels of one component: levels[0] is the input graph, levels.back() the coarsest;
/// maps[i] maps levels[i] onto levels[i+1].
struct Hierarchy {
  std::vector<LevelGraph> levels;
  std::vector<LevelMap> maps;
};

class Workers;

/// Collapses one level into the next coarser one; fills the map from the fine to the coarse level.
/// With workers its sorts and its edges are shared among their threads, with the same result.
LevelGraph collapseSolarSystems(const LevelGraph& fine, Random& random, LevelMap& map,
                                Workers* workers = nullptr);

/// Builds the hierarchy by collapsing until at most `smallEnough` nodes are left or a step
/// stops shrinking the graph noticeably.
Hierarchy buildHierarchy(LevelGraph graph, std::uint32_t smallEnough, Random& random,
                         Workers* workers = nullptr);

}  // namespace qnd::fm3
