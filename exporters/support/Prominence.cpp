// Node weights, glyph sizes and label placement for the pictures (SVG, DOT, HTML): the
// placement is greedy, most important label first, with the boxes already taken held in
// a uniform grid so that each test looks only at the boxes nearby.
#include "Prominence.h"

#include <qnd/Property.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace quenda::exporters {

std::vector<double> nodeWeights(const qnd::Graph& graph) {
  std::vector<double> weights(graph.maxNodeId(), 0);
  for (qnd::edge e : graph.edges()) {
    const qnd::node a = graph.source(e), b = graph.target(e);
    weights[a.id] += 1;
    if (b != a) weights[b.id] += 1;
  }
  const auto* publications =
      dynamic_cast<const qnd::TypedProperty<int>*>(graph.getProperty("nbPublications"));
  if (publications == nullptr) return weights;
  for (qnd::node n : graph.nodes()) {
    const int count = publications->getNodeValue(n);
    if (count > 0) weights[n.id] = count;
  }
  return weights;
}

std::vector<double> glyphFactors(const std::vector<double>& weights, double largest) {
  std::vector<double> positive;
  for (double w : weights)
    if (w > 0 && std::isfinite(w)) positive.push_back(w);
  std::vector<double> factors(weights.size(), 1.0);
  if (positive.empty()) return factors;
  auto middle = positive.begin() + static_cast<std::ptrdiff_t>(positive.size() / 2);
  std::nth_element(positive.begin(), middle, positive.end());
  const double median = *middle;
  for (std::size_t i = 0; i < weights.size(); ++i)
    if (weights[i] > median && std::isfinite(weights[i]))
      factors[i] = std::min(largest, std::sqrt(weights[i] / median));
  return factors;
}

std::vector<NodePair> nodePairs(const qnd::Graph& graph) {
  // A weight given per edge, as an integer or a real number; missing or not positive counts 1.
  const qnd::PropertyInterface* weight = graph.getProperty("weight");
  const auto* integers = dynamic_cast<const qnd::TypedProperty<int>*>(weight);
  const auto* reals = dynamic_cast<const qnd::TypedProperty<double>*>(weight);
  auto weightOf = [&](qnd::edge e) {
    const double w = integers != nullptr ? integers->getEdgeValue(e)
                     : reals != nullptr  ? reals->getEdgeValue(e)
                                         : 1;
    return std::isfinite(w) && w > 0 ? w : 1.0;
  };
  std::vector<NodePair> pairs;
  std::unordered_map<uint64_t, std::size_t> index;
  index.reserve(graph.numberOfEdges());
  for (qnd::edge e : graph.edges()) {
    qnd::node a = graph.source(e), b = graph.target(e);
    if (b.id < a.id) std::swap(a, b);
    const uint64_t key = (static_cast<uint64_t>(a.id) << 32) | b.id;
    const auto [it, fresh] = index.try_emplace(key, pairs.size());
    if (fresh) pairs.push_back({a, b, e, 0, 0});
    NodePair& pair = pairs[it->second];
    ++pair.edges;
    pair.strength += weightOf(e);
  }
  return pairs;
}

namespace {

struct Rect {
  double left, top, right, bottom;
  bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// Boxes filed under every grid cell they cover. A box far larger than the cells (a huge
// glyph, or a long label among small ones) would cover millions of them: such boxes are
// kept in a list of their own and tested one by one, and so is every box against such a
// query.
class Grid {
 public:
  explicit Grid(double cell) : cell_(cell) {}

  void add(const Rect& r, uint32_t owner) {
    const uint32_t index = static_cast<uint32_t>(rects_.size());
    rects_.push_back(r);
    owners_.push_back(owner);
    if (tooLarge(r)) {
      large_.push_back(index);
      return;
    }
    forCells(r, [&](uint64_t key) {
      cells_[key].push_back(index);
      return true;
    });
  }

  /// True when `r` overlaps a box whose owner is not `self`.
  bool hits(const Rect& r, uint32_t self) const {
    const auto hitBy = [&](uint32_t index) { return owners_[index] != self && rects_[index].overlaps(r); };
    for (uint32_t index : large_)
      if (hitBy(index)) return true;
    if (tooLarge(r)) {
      for (uint32_t index = 0; index < rects_.size(); ++index)
        if (hitBy(index)) return true;
      return false;
    }
    bool hit = false;
    forCells(r, [&](uint64_t key) {
      const auto found = cells_.find(key);
      if (found == cells_.end()) return true;
      for (uint32_t index : found->second)
        if (owners_[index] != self && rects_[index].overlaps(r)) {
          hit = true;
          return false;
        }
      return true;
    });
    return hit;
  }

 private:
  template <typename Visit>
  void forCells(const Rect& r, Visit visit) const {
    const auto cellOf = [this](double v) { return static_cast<int64_t>(std::floor(v / cell_)); };
    const int64_t x0 = cellOf(r.left), x1 = cellOf(r.right), y0 = cellOf(r.top), y1 = cellOf(r.bottom);
    for (int64_t cx = x0; cx <= x1; ++cx)
      for (int64_t cy = y0; cy <= y1; ++cy)
        if (!visit((static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy)))
          return;
  }

  // Whether `r` covers more cells than a box is filed under.
  bool tooLarge(const Rect& r) const {
    constexpr double kMostCells = 4096;
    return ((r.right - r.left) / cell_ + 1) * ((r.bottom - r.top) / cell_ + 1) > kMostCells;
  }

  double cell_;
  std::vector<uint32_t> large_;  // boxes too large to file under cells
  std::vector<Rect> rects_;
  std::vector<uint32_t> owners_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

Rect labelRect(const LabelRequest& q, LabelPosition side) {
  const double gap = 0.2 * q.height;
  double left = q.x - q.width / 2, top = q.y - q.height / 2;
  switch (side) {
    case LabelPosition::Bottom:
      top = q.y + q.halfHeight + gap;
      break;
    case LabelPosition::Top:
      top = q.y - q.halfHeight - gap - q.height;
      break;
    case LabelPosition::Right:
      left = q.x + q.halfWidth + gap;
      break;
    case LabelPosition::Left:
      left = q.x - q.halfWidth - gap - q.width;
      break;
    case LabelPosition::Center:
      break;
  }
  return {left, top, left + q.width, top + q.height};
}

bool finite(const LabelRequest& q) {
  return std::isfinite(q.x + q.y + q.halfWidth + q.halfHeight + q.width + q.height);
}

}  // namespace

std::vector<LabelBox> placeLabels(const std::vector<LabelRequest>& requests, std::size_t budget) {
  std::vector<LabelBox> placed(requests.size());
  if (requests.empty()) return placed;

  // Cells about as large as a typical label, so that a test looks at a few cells only.
  std::vector<double> extents;
  for (const LabelRequest& q : requests)
    if (finite(q)) extents.push_back(std::max({q.width, q.height, 2 * q.halfWidth, 2 * q.halfHeight}));
  if (extents.empty()) return placed;
  auto middle = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
  std::nth_element(extents.begin(), middle, extents.end());
  const double cell = std::max(*middle, 1e-9);

  Grid glyphs(cell), labels(cell);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LabelRequest& q = requests[i];
    if (finite(q))
      glyphs.add({q.x - q.halfWidth, q.y - q.halfHeight, q.x + q.halfWidth, q.y + q.halfHeight},
                 static_cast<uint32_t>(i));
  }

  std::vector<std::size_t> order(requests.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return requests[a].priority > requests[b].priority; });

  std::size_t shown = 0;
  for (std::size_t i : order) {
    if (budget != 0 && shown == budget) break;
    const LabelRequest& q = requests[i];
    if (!finite(q) || q.width <= 0 || q.height <= 0) continue;
    LabelPosition sides[5];
    std::size_t count = 0;
    const bool centreFits = q.width <= 2 * q.halfWidth && q.height <= 2 * q.halfHeight;
    if (q.preferred != LabelPosition::Center || centreFits) sides[count++] = q.preferred;
    for (LabelPosition s :
         {LabelPosition::Bottom, LabelPosition::Right, LabelPosition::Top, LabelPosition::Left})
      if (s != q.preferred) sides[count++] = s;
    const auto self = static_cast<uint32_t>(i);
    for (bool avoidGlyphs : {true, false}) {
      for (std::size_t k = 0; k < count && !placed[i].shown; ++k) {
        const Rect r = labelRect(q, sides[k]);
        if (labels.hits(r, UINT32_MAX) || (avoidGlyphs && glyphs.hits(r, self))) continue;
        labels.add(r, self);
        placed[i] = {true, sides[k], r.left, r.top};
        ++shown;
      }
      if (placed[i].shown) break;
    }
  }
  return placed;
}

}  // namespace quenda::exporters
