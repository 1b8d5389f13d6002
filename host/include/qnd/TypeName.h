// The names under which parameter value types appear in parameter lists and their
// documentation: "string", "int", "bool", "double", "StringCollection", "color", ...
#pragma once

#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/Export.h>
#include <qnd/StringCollection.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace qnd {

class Graph;
class StringProperty;
class IntegerProperty;
class BooleanProperty;
class DoubleProperty;
class ColorProperty;
class LayoutProperty;
class SizeProperty;
class IntegerVectorProperty;
class StringVectorProperty;

/// The parameter type name of T; a compiler-given name for types without one of their own.
template <typename T>
std::string typeName() {
  return typeid(T).name();
}

template <>
QND_API std::string typeName<std::string>();
template <>
QND_API std::string typeName<int>();
template <>
QND_API std::string typeName<unsigned int>();
template <>
QND_API std::string typeName<long>();
template <>
QND_API std::string typeName<bool>();
template <>
QND_API std::string typeName<double>();
template <>
QND_API std::string typeName<float>();
template <>
QND_API std::string typeName<StringCollection>();
template <>
QND_API std::string typeName<Color>();
template <>
QND_API std::string typeName<Coord>();
template <>
QND_API std::string typeName<Size>();
template <>
QND_API std::string typeName<std::vector<int>>();
template <>
QND_API std::string typeName<std::vector<std::string>>();
template <>
QND_API std::string typeName<Graph*>();
template <>
QND_API std::string typeName<StringProperty*>();
template <>
QND_API std::string typeName<IntegerProperty*>();
template <>
QND_API std::string typeName<BooleanProperty*>();
template <>
QND_API std::string typeName<DoubleProperty*>();
template <>
QND_API std::string typeName<ColorProperty*>();
template <>
QND_API std::string typeName<LayoutProperty*>();
template <>
QND_API std::string typeName<SizeProperty*>();
template <>
QND_API std::string typeName<IntegerVectorProperty*>();
template <>
QND_API std::string typeName<StringVectorProperty*>();

}  // namespace qnd
