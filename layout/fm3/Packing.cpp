// Shelf packing with columns. Boxes sorted by decreasing height (then width, then index)
// fill shelves (rows) from left to right up to a target width; the first box of a shelf
// fixes its height, and later, lower boxes are stacked in columns inside that height, so
// that the space beside one big component fills with many small ones. O(k log k).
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

  double top = 0;           // upper edge of the current shelf; shelves go downwards
  double shelfHeight = -1;  // height of the current shelf; negative before the first
  double columnX = 0, columnWidth = 0, columnFill = 0;  // the open column of the shelf
  for (std::size_t i : order) {
    const BoxSize& b = boxes[i];
    // Below the last box of the open column, if it fits into the shelf's height.
    if (shelfHeight >= 0 && columnFill > 0 && columnFill + b.height <= shelfHeight) {
      corner[i] = {columnX, top - columnFill - b.height};
      columnFill += b.height + gap;
      columnWidth = std::max(columnWidth, b.width);
      continue;
    }
    // Else a new column to the right, or a new shelf when the target width is reached.
    double x = shelfHeight >= 0 ? columnX + columnWidth + gap : 0;
    if (shelfHeight < 0 || (x > 0 && x + b.width > target)) {
      if (shelfHeight >= 0) top -= shelfHeight + gap;
      shelfHeight = b.height;
      x = 0;
    }
    corner[i] = {x, top - b.height};
    columnX = x;
    columnWidth = b.width;
    columnFill = b.height + gap;
  }
  return corner;
}

}  // namespace qnd::fm3
