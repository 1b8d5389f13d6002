// The repulsive forces of all node pairs in O(n log n): a reduced bucket quadtree over
// the nodes, multipole (Laurent) expansions of the field 1/(z - z_j) per cell, local
// expansions for well-separated cells, exact sums for near neighbours.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "fm3/Geometry.h"

namespace qnd::fm3 {

/// Accuracy and cost settings of the multipole approximation.
struct MultipoleSettings {
  int terms = 5;         // expansion terms p
  double opening = 0.6;  // two cells interact by expansion when (r_a + r_b) < opening * distance
  int leafSize = 16;     // most nodes in a leaf of the quadtree
};

/// Computes, for every node i, strength * m_i * sum_j m_j (p_i - p_j) / |p_i - p_j|^2,
/// the gradient of the plane's logarithmic potential, and adds it to force[i]. The buffers
/// are kept between calls so that iterations allocate nothing.
class RepulsionField {
 public:
  explicit RepulsionField(const MultipoleSettings& settings = {});

  /// Adds the approximated repulsion to `force` (size n).
  void addForces(const std::vector<Point>& positions, const std::vector<double>& mass, double strength,
                 std::vector<Point>& force);

  /// The same sum, computed exactly over all pairs in O(n^2): for small graphs and for checking.
  static void addExactForces(const std::vector<Point>& positions, const std::vector<double>& mass,
                             double strength, std::vector<Point>& force);

 private:
  using Complex = std::complex<double>;
  struct Cell {
    std::uint32_t begin, end;  // range of nodes in sorted order
    std::uint32_t firstChild;  // index of the first child; children are consecutive
    std::uint32_t childCount;  // 0 for a leaf
    Complex centre;            // centre of the cell's tight bounding box
    double radius;             // half the diagonal of that box
  };

  void buildTree(const std::vector<Point>& positions);
  BoundingBox fillCell(std::uint32_t index);
  void interactSelf(std::uint32_t cell);
  void interact(std::uint32_t a, std::uint32_t b);
  void direct(std::uint32_t a, std::uint32_t b);
  void directSelf(std::uint32_t a);
  void directOne(std::uint32_t i, std::uint32_t jBegin,
                 std::uint32_t jEnd);  // particle i with [jBegin, jEnd), both ways
  void exchange(std::uint32_t a, std::uint32_t b, Complex t);

  MultipoleSettings settings_;
  int p_;                         // terms, 0 .. p_ - 1 in each expansion
  std::vector<double> binomial_;  // binomial_[n * stride + k] = C(n, k)
  int stride_ = 0;
  std::vector<std::uint64_t> codes_;  // Morton codes of the sorted nodes
  std::vector<std::uint32_t> order_;  // node index per sorted slot
  std::vector<Complex> z_;            // sorted positions
  std::vector<double> q_;             // sorted masses
  std::vector<Complex> field_;        // sorted accumulated field sum_j q_j / (z - z_j)
  std::vector<Cell> cells_;
  std::vector<Complex> multipole_;  // p_ coefficients per cell
  std::vector<Complex> local_;      // p_ coefficients per cell
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sortBuffer_;
};

}  // namespace qnd::fm3
