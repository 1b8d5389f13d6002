// Text forms of the values that properties and parameters hold: one ValueText<T>
// per value type gives its type name and converts values to text and back.
#pragma once

#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/Export.h>

#include <string>
#include <vector>

namespace qnd {

/// Conversion of a value type to and from text. fromString returns false and leaves
/// `out` untouched when the text does not convert.
template <typename T>
struct ValueText;

/// Any text, kept byte for byte.
template <>
struct QND_API ValueText<std::string> {
  static const char* typeName() { return "string"; }
  static std::string toString(const std::string& v);
  static bool fromString(const std::string& text, std::string& out);
};
/// Decimal integers: the whole text, surrounding white space allowed, optional sign,
/// in the range of int ("12", " -3 "); "12a", "1e3", "" and out-of-range texts fail.
template <>
struct QND_API ValueText<int> {
  static const char* typeName() { return "int"; }
  static std::string toString(int v);
  static bool fromString(const std::string& text, int& out);
};
/// "true" or "false" (any letter case, surrounding white space allowed).
template <>
struct QND_API ValueText<bool> {
  static const char* typeName() { return "bool"; }
  static std::string toString(bool v);
  static bool fromString(const std::string& text, bool& out);
};
/// Decimal floating-point numbers, written in their shortest exact form.
template <>
struct QND_API ValueText<double> {
  static const char* typeName() { return "double"; }
  static std::string toString(double v);
  static bool fromString(const std::string& text, double& out);
};
/// "(r,g,b,a)".
template <>
struct QND_API ValueText<Color> {
  static const char* typeName() { return "color"; }
  static std::string toString(const Color& v);
  static bool fromString(const std::string& text, Color& out);
};
/// "(x,y,z)".
template <>
struct QND_API ValueText<Coord> {
  static const char* typeName() { return "layout"; }
  static std::string toString(const Coord& v);
  static bool fromString(const std::string& text, Coord& out);
};
/// "(w,h,d)".
template <>
struct QND_API ValueText<Size> {
  static const char* typeName() { return "size"; }
  static std::string toString(const Size& v);
  static bool fromString(const std::string& text, Size& out);
};
/// "[1, 2, 3]"; "[]" is the empty vector.
template <>
struct QND_API ValueText<std::vector<int>> {
  static const char* typeName() { return "vector<int>"; }
  static std::string toString(const std::vector<int>& v);
  static bool fromString(const std::string& text, std::vector<int>& out);
};
/// "[\"a\", \"b\"]": items in double quotes, with \" and \\ inside them.
template <>
struct QND_API ValueText<std::vector<std::string>> {
  static const char* typeName() { return "vector<string>"; }
  static std::string toString(const std::vector<std::string>& v);
  static bool fromString(const std::string& text, std::vector<std::string>& out);
};

}  // namespace qnd
