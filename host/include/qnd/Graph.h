// The graph: nodes and edges as dense ids in creation order, incidence lists, and
// the properties it owns, looked up by name.
#pragma once

#include <qnd/Elements.h>
#include <qnd/Export.h>
#include <qnd/Property.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qnd {

class PluginProgress;
class DataSet;

/// A directed multigraph (loops and parallel edges allowed) owning its properties.
/// Ids are dense indices, never reused after deletion.
class QND_API Graph {
 public:
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  /// A new node.
  node createNode();
  /// Appends `count` new nodes to `addedNodes`, in order.
  void createNodes(unsigned int count, std::vector<node>& addedNodes);
  /// A new edge from `source` to `target` (they may be equal); the invalid edge when
  /// either end is not a node of the graph.
  edge createEdge(node source, node target);
  /// Removes the node and its edges; their property values are dropped. The flag is
  /// for callers written against nested graphs: this graph has none.
  void deleteNode(node n, bool deleteInAllGraphs = false);
  /// Removes the edge; its property values are dropped.
  void deleteEdge(edge e);
  /// Removes every node and edge (the properties stay, with their defaults).
  void clear();

  bool isElement(node n) const { return n.id < nodeAlive_.size() && nodeAlive_[n.id]; }
  bool isElement(edge e) const { return e.id < ends_.size() && ends_[e.id].first.isValid(); }
  unsigned int numberOfNodes() const { return nodeCount_; }
  unsigned int numberOfEdges() const { return edgeCount_; }
  /// The nodes (edges) of the graph in creation order.
  const std::vector<node>& nodes() const;
  const std::vector<edge>& edges() const;
  /// The ends of an edge; the invalid node for an edge that is not (or no longer) in the graph.
  node source(edge e) const { return e.id < ends_.size() ? ends_[e.id].first : node(); }
  node target(edge e) const { return isElement(e) ? ends_[e.id].second : node(); }
  /// The other end of `e` seen from `n`.
  node opposite(edge e, node n) const { return source(e) == n ? target(e) : source(e); }
  /// (source, target) of an edge of the graph (unchecked).
  const std::pair<node, node>& ends(edge e) const { return ends_[e.id]; }
  /// Number of edge ends at the node: a loop counts twice.
  unsigned int deg(node n) const { return static_cast<unsigned int>(incidence(n).size()); }
  unsigned int outdeg(node n) const;
  unsigned int indeg(node n) const;
  /// The edges at the node in creation order; a loop appears twice.
  const std::vector<edge>& incidence(node n) const;
  /// One past the largest id ever given.
  unsigned int maxNodeId() const { return static_cast<unsigned int>(nodeAlive_.size()); }
  unsigned int maxEdgeId() const { return static_cast<unsigned int>(ends_.size()); }

  /// The property of that name and type, created (local to this graph) when absent;
  /// nullptr when the name holds a property of another type.
  template <typename PropertyType>
  PropertyType* getProperty(const std::string& name) {
    if (PropertyInterface* existing = getProperty(name)) return dynamic_cast<PropertyType*>(existing);
    auto created = std::make_unique<PropertyType>(this, name);
    PropertyType* result = created.get();
    addProperty(std::move(created));
    return result;
  }
  /// The property of that name, whatever its type; nullptr when absent.
  PropertyInterface* getProperty(const std::string& name) const;
  bool existProperty(const std::string& name) const { return propertyIndex_.count(name) != 0; }
  /// Property names in creation order.
  std::vector<std::string> getProperties() const;
  /// Deletes the property; false when there is none of that name.
  bool deleteLocalProperty(const std::string& name);

  /// Runs the property algorithm `algorithm` of the plugin lister on this graph, writing
  /// into `result`. Its parameters are the declared defaults overridden by `parameters`.
  /// False with `errorMessage` set when the name is unknown, names no algorithm for this
  /// kind of result, or the algorithm's check or run fails.
  bool applyPropertyAlgorithm(const std::string& algorithm, PropertyInterface* result,
                              std::string& errorMessage, PluginProgress* progress = nullptr,
                              DataSet* parameters = nullptr);
  /// Runs a plain algorithm (no result property) the same way.
  bool applyAlgorithm(const std::string& algorithm, std::string& errorMessage, DataSet* parameters = nullptr,
                      PluginProgress* progress = nullptr);

 private:
  void addProperty(std::unique_ptr<PropertyInterface> property);
  void removeFromIncidence(node n, edge e);
  void dropEdge(edge e, node skip);

  mutable std::vector<node> nodes_;  // creation order; deleted nodes removed lazily
  mutable std::vector<edge> edges_;
  mutable bool nodesDirty_ = false, edgesDirty_ = false;
  std::vector<unsigned char> nodeAlive_;     // per node id: 1 while the node exists
  std::vector<std::pair<node, node>> ends_;  // per edge id; invalid source once deleted
  std::vector<std::vector<edge>> incidence_;
  unsigned int nodeCount_ = 0, edgeCount_ = 0;
  std::vector<std::unique_ptr<PropertyInterface>> properties_;  // creation order
  std::unordered_map<std::string, PropertyInterface*> propertyIndex_;
};

}  // namespace qnd
