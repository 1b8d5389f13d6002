// Plane geometry shared by the parts of the FM^3 layout: a point (also used as a
// vector) and the axis-aligned box of a set of points.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qnd::fm3 {

/// A point of the plane, also used as a displacement or force vector.
struct Point {
  double x = 0;  // horizontal coordinate
  double y = 0;  // vertical coordinate
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
inline Point& operator+=(Point& a, Point b) {
  a.x += b.x;
  a.y += b.y;
  return a;
}
inline double norm2(Point a) { return a.x * a.x + a.y * a.y; }
inline double norm(Point a) { return std::sqrt(norm2(a)); }

/// The smallest axis-aligned box holding a set of points; empty until a point is added.
struct BoundingBox {
  double minX = std::numeric_limits<double>::infinity();   // left edge
  double minY = std::numeric_limits<double>::infinity();   // bottom edge
  double maxX = -std::numeric_limits<double>::infinity();  // right edge
  double maxY = -std::numeric_limits<double>::infinity();  // top edge

  void add(Point p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool empty() const { return minX > maxX; }
  double width() const { return empty() ? 0 : maxX - minX; }
  double height() const { return empty() ? 0 : maxY - minY; }
};

}  // namespace qnd::fm3
