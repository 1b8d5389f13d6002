// The FM^3 layout (fast multipole multilevel method) on plain arrays: a node count and
// an edge list, optional masses and desired lengths, in; one coordinate pair per node out.
// It needs nothing of the host, so benchmarks and tests use it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FM3Options.h"
#include "fm3/Geometry.h"
#include "fm3/LevelGraph.h"

namespace qnd::fm3 {

/// Lays out graphs with the fast multipole multilevel method.
class FM3Layout {
 public:
  /// What the caller of a running layout wants next.
  enum class Answer {
    Continue,  ///< go on
    Stop,      ///< finish at once with the drawing as it is (every level still placed)
    Cancel,    ///< give up: run returns false
  };
  /// Receives the fraction of the work done (0 to 1) and says whether to go on.
  using Progress = std::function<Answer(double fraction)>;

  explicit FM3Layout(const FM3Options& options = {}) : options_(options) {}

  const FM3Options& options() const { return options_; }
  FM3Options& options() { return options_; }

  /// Lays out `graph`; `positions` receives one point per node. Returns false, with
  /// errorMessage() set, for invalid input or when `progress` cancels.
  bool run(const InputGraph& graph, std::vector<Point>& positions, const Progress& progress = {});

  /// The same for an edge list of node pairs, unit lengths and unit masses.
  bool run(std::uint32_t nodeCount, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
           std::vector<Point>& positions, const Progress& progress = {});

  /// Why the last run failed; empty after a success.
  const std::string& errorMessage() const { return errorMessage_; }
  /// Whether the last run stopped because progress asked for it.
  bool cancelled() const { return cancelled_; }

 private:
  FM3Options options_;
  std::string errorMessage_;
  bool cancelled_ = false;
};

}  // namespace qnd::fm3
