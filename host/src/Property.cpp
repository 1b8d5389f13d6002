// The property classes: the untyped base and the typed value storage, compiled here
// once for every value type the host offers.
#include <qnd/Graph.h>
#include <qnd/Property.h>

#include <cstdint>
#include <utility>

namespace qnd {

// Gives every value type the same setters, text conversions and non-default queries over one store
// for nodes and one for edges. Element setters ask belongs first and drop writes for elements
// outside the graph; the string setters also parse through ValueText before they touch the store,
// and answer false on failure. Erasing and the non-default queries go straight to the store by id,
// without the membership test.
PropertyInterface::PropertyInterface(Graph* graph, const std::string& name) : graph_(graph), name_(name) {}
PropertyInterface::~PropertyInterface() = default;

// A property without a graph has no elements, so its element setters change nothing.
bool PropertyInterface::belongs(node n) const { return graph_ != nullptr && graph_->isElement(n); }
bool PropertyInterface::belongs(edge e) const { return graph_ != nullptr && graph_->isElement(e); }

template <typename T>
void TypedProperty<T>::setNodeValue(node n, const T& value) {
  if (belongs(n)) store_.nodes.set(n.id, value);
}
template <typename T>
void TypedProperty<T>::setEdgeValue(edge e, const T& value) {
  if (belongs(e)) store_.edges.set(e.id, value);
}
template <typename T>
void TypedProperty<T>::setNodeValue(node n, T&& value) {
  // std::move is only a cast, so when the node is foreign nothing is taken and the caller's value
  // stays as it was.
  if (belongs(n)) store_.nodes.take(n.id, std::move(value));
}
template <typename T>
void TypedProperty<T>::setEdgeValue(edge e, T&& value) {
  if (belongs(e)) store_.edges.take(e.id, std::move(value));
}
template <typename T>
void TypedProperty<T>::setEdgeValues(const std::vector<edge>& edges, const T& value) {
  // Declared outside the loop so that a lookup made for one edge can serve the following ones;
  // foreign edges are skipped without touching it.
  std::uint32_t shared = 0;  // the pooled value, once looked up
  for (edge e : edges)
    if (belongs(e)) store_.edges.setShared(e.id, value, shared);
}
// The graph argument is unnamed and ignored: the reset goes to the whole node store, whichever
// graph is passed.
template <typename T>
void TypedProperty<T>::setAllNodeValue(const T& value, const Graph*) {
  store_.nodes.reset(value);
}
template <typename T>
void TypedProperty<T>::setAllEdgeValue(const T& value, const Graph*) {
  store_.edges.reset(value);
}
template <typename T>
std::string TypedProperty<T>::typeName() const {
  return ValueText<T>::typeName();
}
template <typename T>
std::string TypedProperty<T>::getNodeStringValue(node n) const {
  return ValueText<T>::toString(getNodeValue(n));
}
template <typename T>
std::string TypedProperty<T>::getEdgeStringValue(edge e) const {
  return ValueText<T>::toString(getEdgeValue(e));
}
template <typename T>
bool TypedProperty<T>::setNodeStringValue(node n, const std::string& text) {
  T value;
  // Membership is tested first, so text for a foreign node is not even parsed. False stands for
  // either cause, and the store is unchanged in both.
  if (!belongs(n) || !ValueText<T>::fromString(text, value)) return false;
  store_.nodes.set(n.id, value);
  return true;
}
template <typename T>
bool TypedProperty<T>::setEdgeStringValue(edge e, const std::string& text) {
  T value;
  if (!belongs(e) || !ValueText<T>::fromString(text, value)) return false;
  store_.edges.set(e.id, value);
  return true;
}
template <typename T>
std::string TypedProperty<T>::getNodeDefaultStringValue() const {
  return ValueText<T>::toString(getNodeDefaultValue());
}
template <typename T>
std::string TypedProperty<T>::getEdgeDefaultStringValue() const {
  return ValueText<T>::toString(getEdgeDefaultValue());
}
template <typename T>
bool TypedProperty<T>::setAllNodeStringValue(const std::string& text) {
  T value;
  // Parsing into a local before the reset means that malformed text leaves all present values in
  // place.
  if (!ValueText<T>::fromString(text, value)) return false;
  store_.nodes.reset(value);
  return true;
}
template <typename T>
bool TypedProperty<T>::setAllEdgeStringValue(const std::string& text) {
  T value;
  if (!ValueText<T>::fromString(text, value)) return false;
  store_.edges.reset(value);
  return true;
}
// Counts over the whole store; the graph argument does not narrow it.
template <typename T>
unsigned int TypedProperty<T>::numberOfNonDefaultValuatedNodes(const Graph*) const {
  return store_.nodes.nonDefault();
}
template <typename T>
unsigned int TypedProperty<T>::numberOfNonDefaultValuatedEdges(const Graph*) const {
  return store_.edges.nonDefault();
}
template <typename T>
bool TypedProperty<T>::hasNonDefaultValue(node n) const {
  return !store_.nodes.isDefault(n.id);
}
template <typename T>
bool TypedProperty<T>::hasNonDefaultValue(edge e) const {
  return !store_.edges.isDefault(e.id);
}
template <typename T>
void TypedProperty<T>::forEachNonDefaultNode(const std::function<void(node)>& visit) const {
  // The store knows bare ids only, so the lambda wraps each one as a node before passing it to the
  // visitor.
  store_.nodes.forEachNonDefault([&](unsigned int id) { visit(node(id)); });
}
template <typename T>
void TypedProperty<T>::forEachNonDefaultEdge(const std::function<void(edge)>& visit) const {
  store_.edges.forEachNonDefault([&](unsigned int id) { visit(edge(id)); });
}
template <typename T>
void TypedProperty<T>::eraseNode(node n) {
  // Not guarded by belongs, so a value can still be erased after the graph has dropped the node.
  store_.nodes.erase(n.id);
}
template <typename T>
void TypedProperty<T>::eraseEdge(edge e) {
  store_.edges.erase(e.id);
}

// The member templates are defined in this source file, so other translation units can link only
// to the value types instantiated here. A new type needs its own line and ValueText support.
template class TypedProperty<std::string>;
template class TypedProperty<int>;
template class TypedProperty<bool>;
template class TypedProperty<double>;
template class TypedProperty<Color>;
template class TypedProperty<Coord>;
template class TypedProperty<Size>;
template class TypedProperty<std::vector<int>>;
template class TypedProperty<std::vector<std::string>>;

}  // namespace qnd
