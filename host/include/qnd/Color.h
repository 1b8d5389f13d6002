// A colour of the rendering properties: red, green, blue and alpha bytes,
// with the usual named web colours. Text form "(r,g,b,a)".
#pragma once

#include <qnd/Export.h>

#include <cstdint>
#include <string>

namespace qnd {

/// An RGBA colour, one byte per channel; alpha 255 is opaque.
struct QND_API Color {
  uint8_t r, g, b, a;  // channels, 0 to 255
  constexpr Color(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0, uint8_t alpha = 255)
      : r(red), g(green), b(blue), a(alpha) {}
  constexpr uint8_t getR() const { return r; }
  constexpr uint8_t getG() const { return g; }
  constexpr uint8_t getB() const { return b; }
  constexpr uint8_t getA() const { return a; }
  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const Color& o) const { return !(*this == o); }

  /// "(r,g,b,a)" with decimal channels.
  std::string toString() const;
  /// Reads "(r,g,b,a)" or "(r,g,b)" (alpha 255), white space allowed between the parts;
  /// false and `out` untouched when the text is not such a colour.
  static bool fromString(const std::string& text, Color& out);

  static const Color Black, White, Gray, Red, Green, Blue, Yellow, Cyan, Magenta, Orange, Beige, Aquamarine,
      Brown, Pink, Purple, Navy, Teal, Olive, Maroon, Silver;
};

}  // namespace qnd
