// Shelf packing. Boxes sorted by decreasing height (then width, then index) fill rows
// from left to right; a row is closed when the next box would pass the target width.
// Sorting by height keeps the wasted space in each row small; the widest box bounds the
// target width from below.
#include "fm3/Packing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qnd::fm3 {

std::vector<Point> packBoxes(const std::vector<BoxSize>& boxes, double gap, double ratio) {
  const std::size_t k = boxes.size();
  std::vector<Point> corner(k);
  if (k == 0) return corner;
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (boxes[a].height != boxes[b].height) return boxes[a].height > boxes[b].height;
    if (boxes[a].width != boxes[b].width) return boxes[a].width > boxes[b].width;
    return a < b;
  });
  double area = 0, widest = 0;
  for (const BoxSize& b : boxes) {
    area += (b.width + gap) * (b.height + gap);
    widest = std::max(widest, b.width + gap);
  }
  const double target = std::max(widest, std::sqrt(area * ratio));

  double x = 0, y = 0, rowHeight = 0;
  for (std::size_t i : order) {
    const BoxSize& b = boxes[i];
    if (x > 0 && x + b.width > target) {
      y -= rowHeight + gap;  // rows go downwards, the first (tallest) row on top
      x = 0;
      rowHeight = 0;
    }
    // A row's boxes hang from its top edge.
    corner[i] = {x, y - b.height};
    x += b.width + gap;
    rowHeight = std::max(rowHeight, b.height);
  }
  return corner;
}

}  // namespace qnd::fm3
