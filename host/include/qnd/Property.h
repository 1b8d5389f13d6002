// Graph properties: a value per node and per edge, with a default for each element
// kind. PropertyInterface is the untyped view (names, text forms); TypedProperty<T>
// stores the values that differ from the default, by element id (detail/Storage.h).
#pragma once

#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/Elements.h>
#include <qnd/Export.h>
#include <qnd/ValueText.h>
#include <qnd/detail/Storage.h>

#include <functional>
#include <string>
#include <vector>

namespace qnd {

class Graph;

/// Base of every property: its name, its type name and its values as text.
class QND_API PropertyInterface {
  friend class Graph;

 public:
  PropertyInterface(Graph* graph, const std::string& name);
  virtual ~PropertyInterface();
  PropertyInterface(const PropertyInterface&) = delete;
  PropertyInterface& operator=(const PropertyInterface&) = delete;

  /// The name under which the graph holds this property.
  const std::string& name() const { return name_; }
  /// "string", "int", "bool", "double", "color", "layout", "size", "vector<int>" or "vector<string>".
  virtual std::string typeName() const = 0;
  /// The graph the values belong to.
  Graph* graph() const { return graph_; }

  /// The value of a node (an edge) in its text form.
  virtual std::string getNodeStringValue(node n) const = 0;
  virtual std::string getEdgeStringValue(edge e) const = 0;
  /// Sets a value from its text form; false, and nothing changed, when the text does not convert
  /// or the element does not belong to the graph.
  virtual bool setNodeStringValue(node n, const std::string& text) = 0;
  virtual bool setEdgeStringValue(edge e, const std::string& text) = 0;
  /// The defaults in text form.
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  /// setAllNodeValue / setAllEdgeValue from a text; false and nothing changed when it does not convert.
  virtual bool setAllNodeStringValue(const std::string& text) = 0;
  virtual bool setAllEdgeStringValue(const std::string& text) = 0;
  /// How many nodes (edges) hold a value other than the default. The graph argument
  /// exists for callers written against sub-graphs; null (or this graph) means the whole graph.
  virtual unsigned int numberOfNonDefaultValuatedNodes(const Graph* = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedEdges(const Graph* = nullptr) const = 0;
  /// True when the element's value differs from the default.
  virtual bool hasNonDefaultValue(node n) const = 0;
  virtual bool hasNonDefaultValue(edge e) const = 0;
  /// Calls `visit` with every node (edge) whose value differs from the default, in increasing
  /// id order: the elements that numberOfNonDefaultValuatedNodes (Edges) counts. The work is
  /// in proportion to those values, not to the graph, for a property that few elements hold.
  /// `visit` must not change this property.
  virtual void forEachNonDefaultNode(const std::function<void(node)>& visit) const = 0;
  virtual void forEachNonDefaultEdge(const std::function<void(edge)>& visit) const = 0;

 protected:
  /// Called by the graph when an element is deleted: its value returns to the default.
  virtual void eraseNode(node n) = 0;
  virtual void eraseEdge(edge e) = 0;
  bool belongs(node n) const;
  bool belongs(edge e) const;

 private:
  Graph* graph_;
  std::string name_;
};

/// A property whose values are of type T.
template <typename T>
class TypedProperty : public PropertyInterface {
 public:
  using value_type = T;
  TypedProperty(Graph* graph, const std::string& name) : PropertyInterface(graph, name) {}

  /// The node's value (the default when never set); the reference is valid until the value changes.
  const T& getNodeValue(node n) const { return store_.nodes.get(n.id); }
  /// Stores the node's value; nothing happens for a node not in the graph.
  void setNodeValue(node n, const T& value);
  /// The same, moving `value` into the storage where it keeps it (an interned value the
  /// storage does not hold yet); `value` is left unspecified afterwards.
  void setNodeValue(node n, T&& value);
  const T& getEdgeValue(edge e) const { return store_.edges.get(e.id); }
  void setEdgeValue(edge e, const T& value);
  void setEdgeValue(edge e, T&& value);
  /// Gives every edge of `edges` the value `value`; an interned value is looked up
  /// once for all of them, which matters when many edges share it.
  void setEdgeValues(const std::vector<edge>& edges, const T& value);
  /// Every node, also those created later, takes `value`: it becomes the node default.
  void setAllNodeValue(const T& value, const Graph* graph = nullptr);
  /// Every edge, also those created later, takes `value`: it becomes the edge default.
  void setAllEdgeValue(const T& value, const Graph* graph = nullptr);
  const T& getNodeDefaultValue() const { return store_.nodes.defaultValue(); }
  const T& getEdgeDefaultValue() const { return store_.edges.defaultValue(); }

  std::string typeName() const override;
  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string& text) override;
  bool setEdgeStringValue(edge e, const std::string& text) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string& text) override;
  bool setAllEdgeStringValue(const std::string& text) override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph* = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph* = nullptr) const override;
  bool hasNonDefaultValue(node n) const override;
  bool hasNonDefaultValue(edge e) const override;
  void forEachNonDefaultNode(const std::function<void(node)>& visit) const override;
  void forEachNonDefaultEdge(const std::function<void(edge)>& visit) const override;

 protected:
  void eraseNode(node n) override;
  void eraseEdge(edge e) override;

 private:
  detail::Storage<T> store_;
};

// The value types are compiled once, in libqnd.
extern template class QND_API TypedProperty<std::string>;
extern template class QND_API TypedProperty<int>;
extern template class QND_API TypedProperty<bool>;
extern template class QND_API TypedProperty<double>;
extern template class QND_API TypedProperty<Color>;
extern template class QND_API TypedProperty<Coord>;
extern template class QND_API TypedProperty<Size>;
extern template class QND_API TypedProperty<std::vector<int>>;
extern template class QND_API TypedProperty<std::vector<std::string>>;

/// Text values; a value that many elements share is stored once.
class QND_API StringProperty : public TypedProperty<std::string> {
 public:
  using TypedProperty::TypedProperty;
};
/// Integer values; text form decimal.
class QND_API IntegerProperty : public TypedProperty<int> {
 public:
  using TypedProperty::TypedProperty;
};
/// Boolean values; text form true / false.
class QND_API BooleanProperty : public TypedProperty<bool> {
 public:
  using TypedProperty::TypedProperty;
};
/// Floating-point values.
class QND_API DoubleProperty : public TypedProperty<double> {
 public:
  using TypedProperty::TypedProperty;
};
/// Colours; text form "(r,g,b,a)".
class QND_API ColorProperty : public TypedProperty<Color> {
 public:
  using TypedProperty::TypedProperty;
};
/// Positions of nodes (2-D or 3-D); text form "(x,y,z)".
class QND_API LayoutProperty : public TypedProperty<Coord> {
 public:
  using TypedProperty::TypedProperty;
};
/// Glyph sizes; text form "(w,h,d)".
class QND_API SizeProperty : public TypedProperty<Size> {
 public:
  using TypedProperty::TypedProperty;
};
/// Vectors of integers; text form "[1, 2]".
class QND_API IntegerVectorProperty : public TypedProperty<std::vector<int>> {
 public:
  using TypedProperty::TypedProperty;
};
/// Vectors of strings; text form "[\"a\", \"b\"]".
class QND_API StringVectorProperty : public TypedProperty<std::vector<std::string>> {
 public:
  using TypedProperty::TypedProperty;
};

}  // namespace qnd
