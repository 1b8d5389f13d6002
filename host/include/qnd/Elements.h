// The element identifiers of a graph: nodes and edges are dense unsigned 32-bit ids,
// given in creation order and never reused; the default-constructed one is invalid.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>

namespace qnd {

/// A node of a graph: an index, invalid (all bits set) when default-constructed.
struct node {
  unsigned int id;  // dense index; UINT_MAX when invalid
  node() : id(UINT_MAX) {}
  explicit node(unsigned int i) : id(i) {}
  /// True unless this is the invalid node.
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const node& o) const { return id == o.id; }
  bool operator!=(const node& o) const { return id != o.id; }
  bool operator<(const node& o) const { return id < o.id; }
};

/// An edge of a graph: an index, invalid (all bits set) when default-constructed.
struct edge {
  unsigned int id;  // dense index; UINT_MAX when invalid
  edge() : id(UINT_MAX) {}
  explicit edge(unsigned int i) : id(i) {}
  /// True unless this is the invalid edge.
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const edge& o) const { return id == o.id; }
  bool operator!=(const edge& o) const { return id != o.id; }
  bool operator<(const edge& o) const { return id < o.id; }
};

}  // namespace qnd

namespace std {
template <>
struct hash<qnd::node> {
  size_t operator()(const qnd::node& n) const noexcept { return hash<unsigned int>()(n.id); }
};
template <>
struct hash<qnd::edge> {
  size_t operator()(const qnd::edge& e) const noexcept { return hash<unsigned int>()(e.id); }
};
}  // namespace std
