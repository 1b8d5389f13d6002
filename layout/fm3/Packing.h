// Packing of the components' bounding boxes into one compact drawing: the boxes, largest
// first, are laid into shelves (rows) of a width chosen so that the whole is about square,
// smaller boxes stacked in columns beside the taller ones.
#pragma once

#include <vector>

#include "fm3/Geometry.h"

namespace qnd::fm3 {

/// The size of one box to pack.
struct BoxSize {
  double width = 0;   // horizontal extent, >= 0
  double height = 0;  // vertical extent, >= 0
};

/// Returns the lower left corner of every box so that no two boxes come closer than `gap`
/// and the bounding rectangle of all of them has an aspect ratio (width / height) near `ratio`.
std::vector<Point> packBoxes(const std::vector<BoxSize>& boxes, double gap, double ratio = 1.0);

}  // namespace qnd::fm3
