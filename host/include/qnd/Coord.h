// Coordinates of the layout property and sizes of the size property.
// Text forms "(x,y,z)" and "(w,h,d)"; 2-D layouts leave z at 0.
#pragma once

#include <qnd/Export.h>

#include <string>

namespace qnd {

/// A point in 2-D or 3-D space.
struct QND_API Coord {
  double x = 0, y = 0, z = 0;  // z stays 0 in 2-D layouts
  Coord() = default;
  Coord(double xx, double yy, double zz = 0) : x(xx), y(yy), z(zz) {}
  bool operator==(const Coord& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Coord& o) const { return !(*this == o); }
  Coord operator+(const Coord& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Coord operator-(const Coord& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Coord operator*(double f) const { return {x * f, y * f, z * f}; }

  /// "(x,y,z)" with the shortest decimal forms that read back exactly.
  std::string toString() const;
  /// Reads "(x,y,z)" or "(x,y)" (z = 0); false and `out` untouched otherwise.
  static bool fromString(const std::string& text, Coord& out);
};

/// The size of a node's glyph: width, height, depth.
struct QND_API Size {
  double w = 1, h = 1, d = 1;  // extents; d is the depth
  Size() = default;
  Size(double ww, double hh, double dd = 1) : w(ww), h(hh), d(dd) {}
  bool operator==(const Size& o) const { return w == o.w && h == o.h && d == o.d; }
  bool operator!=(const Size& o) const { return !(*this == o); }

  /// "(w,h,d)".
  std::string toString() const;
  /// Reads "(w,h,d)" or "(w,h)" (d = 1); false and `out` untouched otherwise.
  static bool fromString(const std::string& text, Size& out);
};

}  // namespace qnd
