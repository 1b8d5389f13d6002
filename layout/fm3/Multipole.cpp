// The fast multipole method for the layout's repulsion. The field of unit charges
// f(z) = sum_j q_j / (z - z_j) is analytic, and the repulsive force on node i is the
// conjugate of f at z_i (scaled), so the classical 2-D expansions apply to f directly:
//   multipole about c:  f(z) = sum_k a_k / (z - c)^(k+1),  a_k = sum_j q_j (z_j - c)^k
//   local about c:      f(z) = sum_l b_l (z - c)^l.
// The quadtree is built over Morton codes: sorted codes make every cell a contiguous range,
// and a cell whose nodes all fall in one quadrant is skipped (chains are shortened). Cells
// meet in a dual-tree walk: well separated pairs exchange expansions, the rest is split
// until leaves meet and are summed exactly.
#include "fm3/Multipole.h"

#include <algorithm>
#include <cmath>

#include "fm3/HugePages.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

constexpr int kCoordinateBits = 30;

// Below this many nodes one thread is quicker than handing the work out.
constexpr std::size_t kParallelSize = 1024;

/// Spreads the low 32 bits of x to the even bits of the result.
std::uint64_t spreadBits(std::uint64_t x) {
  x &= 0xFFFFFFFFull;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

}  // namespace

RepulsionField::RepulsionField(const MultipoleSettings& settings) : settings_(settings) {
  p_ = std::min(16, std::max(1, settings_.terms));
  stride_ = 2 * p_ + 1;
  binomial_.assign(static_cast<std::size_t>(stride_) * stride_, 0.0);
  for (int n = 0; n < stride_; ++n) {
    binomial_[n * stride_] = 1;
    for (int k = 1; k <= n; ++k)
      binomial_[n * stride_ + k] =
          binomial_[(n - 1) * stride_ + k - 1] + (k < n ? binomial_[(n - 1) * stride_ + k] : 0);
  }
}

void RepulsionField::addExactForces(const std::vector<Point>& positions, const std::vector<double>& mass,
                                    double strength, std::vector<Point>& force) {
  const std::size_t n = positions.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y;
      const double r2 = dx * dx + dy * dy;
      if (r2 == 0) continue;
      const double s = strength * mass[i] * mass[j] / r2;
      force[i] += Point{s * dx, s * dy};
      force[j] += Point{-s * dx, -s * dy};
    }
  }
}

void RepulsionField::addForces(const std::vector<Point>& positions, const std::vector<double>& mass,
                               double strength, std::vector<Point>& force, Workers* workers) {
  const std::size_t n = positions.size();
  if (n < 2) return;
  if (workers != nullptr && workers->threads() > 1 && n >= kParallelSize) {
    addForcesInParallel(positions, mass, strength, force, *workers);
    return;
  }
  buildTree(positions, nullptr);
  for (std::size_t i = 0; i < n; ++i) q_[i] = mass[order_[i]];
  makeRoomOnHugePages(multipole_, cells_.size() * p_);
  makeRoomOnHugePages(local_, cells_.size() * p_);
  makeRoomOnHugePages(field_, n);
  multipole_.assign(cells_.size() * p_, Complex{});
  local_.assign(cells_.size() * p_, Complex{});
  field_.assign(n, Complex{});
  // Upward: children have larger indices than their parent.
  for (std::size_t c = cells_.size(); c-- > 0;) upwardCell(c);
  interactSelf(0);
  // Downward: shift local expansions to the children, evaluate them in the leaves.
  for (std::size_t c = 0; c < cells_.size(); ++c) downwardCell(c);
  for (std::size_t j = 0; j < n; ++j) {
    const double s = strength * q_[j];
    force[order_[j]] += Point{s * field_[j].real(), -s * field_[j].imag()};
  }
}

// The multipole expansion of one cell, from its nodes or from its children's (done before).
void RepulsionField::upwardCell(std::size_t c) {
  const Cell& cell = cells_[c];
  Complex* a = &multipole_[c * p_];
  if (cell.childCount == 0) {
    for (std::uint32_t j = cell.begin; j < cell.end; ++j) {
      const Complex w = z_[j] - cell.centre;
      Complex pw = q_[j];
      for (int k = 0; k < p_; ++k) {
        a[k] += pw;
        pw *= w;
      }
    }
    return;
  }
  Complex powers[16];
  for (std::uint32_t ch = cell.firstChild; ch < cell.firstChild + cell.childCount; ++ch) {
    const Complex* child = &multipole_[static_cast<std::size_t>(ch) * p_];
    const Complex t = cells_[ch].centre - cell.centre;
    powers[0] = 1;
    for (int k = 1; k < p_; ++k) powers[k] = powers[k - 1] * t;
    for (int k = 0; k < p_; ++k) {
      Complex sum = 0;
      for (int i = 0; i <= k; ++i) sum += binomial_[k * stride_ + i] * child[i] * powers[k - i];
      a[k] += sum;
    }
  }
}

// One cell's finished local expansion: evaluated at its nodes in a leaf, else shifted into
// each child's.
void RepulsionField::downwardCell(std::size_t c) {
  const Cell& cell = cells_[c];
  const Complex* b = &local_[c * p_];
  if (cell.childCount == 0) {
    for (std::uint32_t j = cell.begin; j < cell.end; ++j) {
      const Complex w = z_[j] - cell.centre;
      Complex f = b[p_ - 1];
      for (int l = p_ - 2; l >= 0; --l) f = f * w + b[l];
      field_[j] += f;
    }
    return;
  }
  Complex powers[16];
  for (std::uint32_t ch = cell.firstChild; ch < cell.firstChild + cell.childCount; ++ch) {
    Complex* child = &local_[static_cast<std::size_t>(ch) * p_];
    const Complex t = cells_[ch].centre - cell.centre;
    powers[0] = 1;
    for (int k = 1; k < p_; ++k) powers[k] = powers[k - 1] * t;
    for (int m = 0; m < p_; ++m) {
      Complex sum = 0;
      for (int l = m; l < p_; ++l) sum += binomial_[l * stride_ + m] * b[l] * powers[l - m];
      child[m] += sum;
    }
  }
}

void RepulsionField::buildTree(const std::vector<Point>& positions, Workers* workers) {
  const std::uint32_t n = static_cast<std::uint32_t>(positions.size());
  BoundingBox box;
  if (workers != nullptr) {
    // Minima and maxima do not depend on the order they are taken in.
    std::vector<BoundingBox> boxes(4 * workers->threads());
    const std::size_t length = (n + boxes.size() - 1) / boxes.size();
    workers->forEach(boxes.size(), [&](std::size_t r) {
      for (std::size_t i = r * length; i < std::min<std::size_t>(n, (r + 1) * length); ++i)
        boxes[r].add(positions[i]);
    });
    for (const BoundingBox& b : boxes)
      if (!b.empty()) {
        box.add({b.minX, b.minY});
        box.add({b.maxX, b.maxY});
      }
  } else {
    for (const Point& p : positions) box.add(p);
  }
  double side = std::max(box.width(), box.height());
  if (!(side > 0)) side = 1;
  const double maxCoordinate = static_cast<double>((1u << kCoordinateBits) - 1);
  const double scale = maxCoordinate / side;
  makeRoomOnHugePages(sortBuffer_, n);
  sortBuffer_.resize(n);
  auto code = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const double fx = std::min(maxCoordinate, std::max(0.0, (positions[i].x - box.minX) * scale));
      const double fy = std::min(maxCoordinate, std::max(0.0, (positions[i].y - box.minY) * scale));
      const auto ix = static_cast<std::uint64_t>(fx), iy = static_cast<std::uint64_t>(fy);
      sortBuffer_[i] = {spreadBits(ix) | (spreadBits(iy) << 1), static_cast<std::uint32_t>(i)};
    }
  };
  makeRoomOnHugePages(codes_, n);
  makeRoomOnHugePages(order_, n);
  makeRoomOnHugePages(z_, n);
  makeRoomOnHugePages(q_, n);
  codes_.resize(n);
  order_.resize(n);
  z_.resize(n);
  q_.resize(n);
  auto unpack = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      codes_[i] = sortBuffer_[i].first;
      order_[i] = sortBuffer_[i].second;
      z_[i] = Complex(positions[order_[i]].x, positions[order_[i]].y);
    }
  };
  if (workers != nullptr) {
    workers->forRanges(n, 4096, code);
    sortCodes(*workers);
    workers->forRanges(n, 4096, unpack);
  } else {
    code(0, n);
    radixSortCodes();
    unpack(0, n);
  }
  cells_.clear();
  cells_.push_back(Cell{0, n, 0, 0, {}, 0});
  if (workers != nullptr)
    fillTreeInParallel(*workers);
  else
    fillCell(cells_, 0);
}

// Splits the cell at `index` of `cells`, whose node range is set, into its children, appended
// as one consecutive block; false for a leaf. The highest quadrant digit in which the first
// and last codes differ splits the range; digits above it are shared by all nodes, so chains
// of one-child cells never arise.
bool RepulsionField::splitCell(std::vector<Cell>& cells, std::uint32_t index) const {
  const std::uint32_t begin = cells[index].begin, end = cells[index].end;
  if (end - begin <= static_cast<std::uint32_t>(settings_.leafSize) || codes_[begin] == codes_[end - 1])
    return false;
  const std::uint64_t differ = codes_[begin] ^ codes_[end - 1];
  const int shift = (63 - __builtin_clzll(differ)) & ~1;
  const std::uint64_t prefix = (codes_[begin] >> (shift + 2)) << (shift + 2);
  std::uint32_t bounds[5];
  bounds[0] = begin;
  for (std::uint64_t d = 1; d < 4; ++d) {
    const std::uint64_t key = prefix | (d << shift);
    bounds[d] = static_cast<std::uint32_t>(
        std::lower_bound(codes_.begin() + begin, codes_.begin() + end, key) - codes_.begin());
  }
  bounds[4] = end;
  const std::uint32_t first = static_cast<std::uint32_t>(cells.size());
  std::uint32_t count = 0;
  for (int d = 0; d < 4; ++d) {
    if (bounds[d + 1] == bounds[d]) continue;
    cells.push_back(Cell{bounds[d], bounds[d + 1], 0, 0, {}, 0});
    ++count;
  }
  cells[index].firstChild = first;
  cells[index].childCount = count;
  return true;
}

// The centre and radius of a cell from the tight box of its nodes.
void RepulsionField::setBox(Cell& cell, const BoundingBox& box) {
  cell.centre = Complex((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2);
  cell.radius = 0.5 * std::hypot(box.width(), box.height());
}

// Fills the subtree of the cell at `index` of `cells`, whose node range is already set, and
// returns the tight bounding box of its nodes.
BoundingBox RepulsionField::fillCell(std::vector<Cell>& cells, std::uint32_t index) const {
  BoundingBox box;
  if (!splitCell(cells, index)) {
    for (std::uint32_t j = cells[index].begin; j < cells[index].end; ++j)
      box.add({z_[j].real(), z_[j].imag()});
  } else {
    const std::uint32_t first = cells[index].firstChild, count = cells[index].childCount;
    for (std::uint32_t c = 0; c < count; ++c) {
      const BoundingBox childBox = fillCell(cells, first + c);
      box.add({childBox.minX, childBox.minY});
      box.add({childBox.maxX, childBox.maxY});
    }
  }
  setBox(cells[index], box);
  return box;
}

// The same tree as fillCell(cells_, 0) makes, numbered otherwise: the large cells near the
// root are split first, their subtrees are then filled on the threads, each into a list of
// its own, and appended. Only the shape of the tree enters the sums, not its numbering.
void RepulsionField::fillTreeInParallel(Workers& workers) {
  const std::uint32_t n = cells_[0].end;
  const std::uint32_t large = std::max<std::uint32_t>(settings_.leafSize + 1, n / (8 * workers.threads()));
  std::vector<std::uint32_t>& split = split_;
  std::vector<std::uint32_t>& frontier = frontier_;
  split.clear();
  frontier.clear();
  for (std::uint32_t c = 0; c < cells_.size(); ++c) {
    if (cells_[c].end - cells_[c].begin > large && splitCell(cells_, c))
      split.push_back(c);
    else
      frontier.push_back(c);
  }
  std::vector<std::vector<Cell>> subtrees(frontier.size());
  std::vector<BoundingBox> boxes(cells_.size());
  workers.forEach(frontier.size(), [&](std::size_t i) {
    subtrees[i].assign(1, cells_[frontier[i]]);
    boxes[frontier[i]] = fillCell(subtrees[i], 0);
  });
  std::vector<std::uint32_t>& base = subtreeStart_;
  base.assign(frontier.size() + 1, static_cast<std::uint32_t>(cells_.size()));
  for (std::size_t i = 0; i < frontier.size(); ++i) base[i + 1] = base[i] + subtrees[i].size() - 1;
  cells_.resize(base.back());
  workers.forEach(frontier.size(), [&](std::size_t i) {
    // Local index k > 0 goes to base + k - 1; the subtree's root keeps its place.
    const std::vector<Cell>& sub = subtrees[i];
    auto moved = [&](Cell c) {
      if (c.childCount != 0) c.firstChild = static_cast<std::uint32_t>(base[i] + c.firstChild - 1);
      return c;
    };
    cells_[frontier[i]] = moved(sub[0]);
    for (std::size_t k = 1; k < sub.size(); ++k) cells_[base[i] + k - 1] = moved(sub[k]);
  });
  // The split cells' boxes from their children's, children (made later) first.
  for (std::size_t s = split.size(); s-- > 0;) {
    const std::uint32_t c = split[s];
    BoundingBox box;
    for (std::uint32_t ch = cells_[c].firstChild; ch < cells_[c].firstChild + cells_[c].childCount; ++ch) {
      box.add({boxes[ch].minX, boxes[ch].minY});
      box.add({boxes[ch].maxX, boxes[ch].maxY});
    }
    boxes[c] = box;
    setBox(cells_[c], box);
  }
}

void RepulsionField::interactSelf(std::uint32_t c) {
  const Cell cell = cells_[c];
  if (cell.childCount == 0) {
    directSelf(c);
    return;
  }
  const std::uint32_t last = cell.firstChild + cell.childCount;
  for (std::uint32_t i = cell.firstChild; i < last; ++i) interactSelf(i);
  for (std::uint32_t i = cell.firstChild; i < last; ++i)
    for (std::uint32_t j = i + 1; j < last; ++j) interact(i, j);
}

RepulsionField::Meeting RepulsionField::meet(std::uint32_t a, std::uint32_t b) const {
  const Cell& A = cells_[a];
  const Cell& B = cells_[b];
  const Complex t = B.centre - A.centre;
  const double reach = A.radius + B.radius;
  const double opening = settings_.opening;
  if (reach * reach < opening * opening * std::norm(t)) {
    // Few pairs are cheaper summed than expanded.
    const std::uint64_t pairs = static_cast<std::uint64_t>(A.end - A.begin) * (B.end - B.begin);
    return pairs <= static_cast<std::uint64_t>(p_ * p_) ? Meeting::Direct : Meeting::Exchange;
  }
  if (A.childCount == 0 && B.childCount == 0) return Meeting::Direct;
  // Open the larger cell (or the one that can be opened).
  const bool openA = B.childCount == 0 || (A.childCount != 0 && A.radius >= B.radius);
  return openA ? Meeting::OpenA : Meeting::OpenB;
}

void RepulsionField::interact(std::uint32_t a, std::uint32_t b) {
  switch (meet(a, b)) {
    case Meeting::Direct:
      direct(a, b);
      return;
    case Meeting::Exchange:
      exchange(a, b, cells_[b].centre - cells_[a].centre);
      return;
    case Meeting::OpenA: {
      const std::uint32_t first = cells_[a].firstChild, last = first + cells_[a].childCount;
      for (std::uint32_t i = first; i < last; ++i) interact(i, b);
      return;
    }
    case Meeting::OpenB: {
      const std::uint32_t first = cells_[b].firstChild, last = first + cells_[b].childCount;
      for (std::uint32_t i = first; i < last; ++i) interact(a, i);
      return;
    }
  }
}

// Both directions at once, t = centre of b's cell - centre of a's cell:
//   local_b[l] += (-1)^l sum_k a_k C(k+l, l) / t^(k+l+1)
//   local_a[l] -=        sum_k (-1)^k b_k C(k+l, l) / t^(k+l+1)
// (the second is the first with t replaced by -t). Written out in real arithmetic: the
// complex operators of the standard library guard against infinities at every step.
void RepulsionField::exchange(std::uint32_t a, std::uint32_t b, Complex t) {
  const double* ma = reinterpret_cast<const double*>(&multipole_[static_cast<std::size_t>(a) * p_]);
  const double* mb = reinterpret_cast<const double*>(&multipole_[static_cast<std::size_t>(b) * p_]);
  double* la = reinterpret_cast<double*>(&local_[static_cast<std::size_t>(a) * p_]);
  double* lb = reinterpret_cast<double*>(&local_[static_cast<std::size_t>(b) * p_]);
  double ire[2 * 16 + 2], iim[2 * 16 + 2];
  const double r2 = std::norm(t);
  const double invRe = t.real() / r2, invIm = -t.imag() / r2;
  ire[0] = 1;
  iim[0] = 0;
  for (int j = 1; j <= 2 * p_; ++j) {
    ire[j] = ire[j - 1] * invRe - iim[j - 1] * invIm;
    iim[j] = ire[j - 1] * invIm + iim[j - 1] * invRe;
  }
  for (int l = 0; l < p_; ++l) {
    double sbRe = 0, sbIm = 0, saRe = 0, saIm = 0;
    const double* binom = &binomial_[l];
    for (int k = 0; k < p_; ++k) {
      const double c = binom[(k + l) * stride_];
      const double pr = c * ire[k + l + 1], pi = c * iim[k + l + 1];
      const double are = ma[2 * k], aim = ma[2 * k + 1];
      sbRe += are * pr - aim * pi;
      sbIm += are * pi + aim * pr;
      const double bre = mb[2 * k], bim = mb[2 * k + 1];
      const double tr = bre * pr - bim * pi, ti = bre * pi + bim * pr;
      if (k % 2 == 0) {
        saRe += tr;
        saIm += ti;
      } else {
        saRe -= tr;
        saIm -= ti;
      }
    }
    if (l % 2 == 0) {
      lb[2 * l] += sbRe;
      lb[2 * l + 1] += sbIm;
    } else {
      lb[2 * l] -= sbRe;
      lb[2 * l + 1] -= sbIm;
    }
    la[2 * l] -= saRe;
    la[2 * l + 1] -= saIm;
  }
}

void RepulsionField::directOne(std::uint32_t i, std::uint32_t jBegin, std::uint32_t jEnd) {
  const double xi = z_[i].real(), yi = z_[i].imag();
  double fx = 0, fy = 0;
  for (std::uint32_t j = jBegin; j < jEnd; ++j) {
    const double dx = xi - z_[j].real(), dy = yi - z_[j].imag();
    const double r2 = dx * dx + dy * dy;
    if (r2 == 0) continue;
    // 1 / (z_i - z_j) = (dx - i dy) / r2
    const double inverse = 1 / r2;  // one division for both components
    const double ux = dx * inverse, uy = -dy * inverse;
    fx += q_[j] * ux;
    fy += q_[j] * uy;
    field_[j] -= q_[i] * Complex(ux, uy);
  }
  field_[i] += Complex(fx, fy);
}

void RepulsionField::direct(std::uint32_t a, std::uint32_t b) {
  const Cell& A = cells_[a];
  const Cell& B = cells_[b];
  for (std::uint32_t i = A.begin; i < A.end; ++i) directOne(i, B.begin, B.end);
}

void RepulsionField::directSelf(std::uint32_t a) {
  const Cell& A = cells_[a];
  for (std::uint32_t i = A.begin; i < A.end; ++i) directOne(i, i + 1, A.end);
}

}  // namespace qnd::fm3
