// The repulsive forces of all node pairs in O(n log n): a reduced bucket quadtree over
// the nodes, multipole (Laurent) expansions of the field 1/(z - z_j) per cell, local
// expansions for well-separated cells, exact sums for near neighbours.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "fm3/Geometry.h"

namespace qnd::fm3 {

class Workers;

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

  /// Adds the approximated repulsion to `force` (size n). With `workers` of more than one
  /// thread the sums are spread over them, each node's and each cell's sum in the same order as
  /// on one thread, so that the result is the same bit for bit.
  void addForces(const std::vector<Point>& positions, const std::vector<double>& mass, double strength,
                 std::vector<Point>& force, Workers* workers = nullptr);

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

  /// What two cells do when they meet in the walk.
  enum class Meeting : std::uint8_t { Direct, Exchange, OpenA, OpenB };
  /// One step of the walk that is left to do (Self: a cell with itself, Pair: a with b), or,
  /// recorded, one that computes: Direct and DirectSelf sum exactly, Exchange expands.
  struct Step {
    enum Kind : std::uint8_t { Self, Pair, Direct, DirectSelf, Exchange };
    Kind kind;
    std::uint32_t a, b;
  };
  /// One side of a recorded step, to be done by the owner of the nodes or the cell it writes;
  /// Whole when one owner has both sides.
  struct Half {
    enum Kind : std::uint8_t { Row, Column, LocalOfA, LocalOfB, WholeDirect, WholeSelf, WholeExchange };
    Kind kind;
    std::uint32_t a, b;
  };

  void buildTree(const std::vector<Point>& positions, Workers* workers);
  bool splitCell(std::vector<Cell>& cells, std::uint32_t index) const;
  static void setBox(Cell& cell, const BoundingBox& box);
  BoundingBox fillCell(std::vector<Cell>& cells, std::uint32_t index) const;
  void fillTreeInParallel(Workers& workers);
  Meeting meet(std::uint32_t a, std::uint32_t b) const;
  void upwardCell(std::size_t c);
  void downwardCell(std::size_t c);
  void interactSelf(std::uint32_t cell);
  void interact(std::uint32_t a, std::uint32_t b);
  void direct(std::uint32_t a, std::uint32_t b);
  void directSelf(std::uint32_t a);
  void directOne(std::uint32_t i, std::uint32_t jBegin,
                 std::uint32_t jEnd);  // particle i with [jBegin, jEnd), both ways
  void exchange(std::uint32_t a, std::uint32_t b, Complex t);

  // The walk on several threads (MultipoleThreads.cpp): the same steps in the same order,
  // recorded, then each node's and each cell's share done by one thread alone.
  void addForcesInParallel(const std::vector<Point>& positions, const std::vector<double>& mass,
                           double strength, std::vector<Point>& force, Workers& workers);
  std::vector<Step> splitWalk(std::size_t wanted) const;
  void record(const Step& step, std::vector<Step>& out) const;
  void doHalf(const Half& half, std::uint32_t lo, std::uint32_t hi);
  void rowSum(std::uint32_t i, std::uint32_t jBegin, std::uint32_t jEnd);
  void columnSum(std::uint32_t j, std::uint32_t iBegin, std::uint32_t iEnd);
  void exchangeHalf(std::uint32_t a, std::uint32_t b, bool intoB);
  std::uint32_t cutSlices(Workers& workers);
  void sortCodes(Workers& workers);
  void radixSortCodes();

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
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sortBuffer_, mergeBuffer_;
  std::vector<std::uint16_t> bucketOf_;      // the sample sort's bucket of each key
  std::vector<std::vector<Step>> recorded_;  // the walk in pieces (several threads)
  std::vector<std::vector<Half>> halves_;    // per slice of nodes, its share of the walk
  std::vector<std::uint32_t> sliceStart_;    // first node of each slice, and n at the end
  std::vector<std::uint32_t> sliceOf_;       // slice of each sorted node
  // The tree as the threads build it: the cells split near the root (ascending, parents
  // first), and below them the subtrees, one per frontier cell, whose other cells are the
  // consecutive range from subtreeStart_[i] to subtreeStart_[i + 1].
  std::vector<std::uint32_t> split_, frontier_, subtreeStart_;
};

}  // namespace qnd::fm3
