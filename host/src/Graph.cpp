// Graph structure: alive flags, edge ends and incidence lists indexed by id, the
// creation-order lists (compacted lazily after deletions) and the owned properties.
#include <qnd/Graph.h>

#include <algorithm>

namespace qnd {

// Ids index parallel vectors: a new node or edge takes the current vector size as its id, and
// deletion marks the slot dead without removing it, so ids are not reused. An edge is recorded
// both in ends_ and in the incidence lists of its two ends, which must stay in step. Deletions go
// through dropEdge, which also erases the edge from the properties, and set a dirty flag; nodes()
// and edges() compact their order lists on the next call.
Graph::Graph() = default;
Graph::~Graph() = default;

node Graph::createNode() {
  node n(static_cast<unsigned int>(nodeAlive_.size()));
  nodeAlive_.push_back(1);
  incidence_.emplace_back();
  nodes_.push_back(n);
  ++nodeCount_;
  return n;
}

void Graph::createNodes(unsigned int count, std::vector<node>& addedNodes) {
  nodeAlive_.reserve(nodeAlive_.size() + count);
  incidence_.reserve(incidence_.size() + count);
  nodes_.reserve(nodes_.size() + count);
  addedNodes.reserve(addedNodes.size() + count);
  for (unsigned int i = 0; i < count; ++i) addedNodes.push_back(createNode());
}

edge Graph::createEdge(node source, node target) {
  if (!isElement(source) || !isElement(target)) return edge();
  edge e(static_cast<unsigned int>(ends_.size()));
  ends_.emplace_back(source, target);
  // Starting each list at four ends saves the first reallocations, the bulk of the cost
  // of building a large graph.
  for (node end : {source, target}) {
    // A loop, whose source is its target, passes here twice, so its edge is listed twice at that
    // node. outdeg and indeg count on this when they halve.
    std::vector<edge>& list = incidence_[end.id];
    if (list.capacity() == 0) list.reserve(4);
    list.push_back(e);
  }
  edges_.push_back(e);
  ++edgeCount_;
  return e;
}

void Graph::removeFromIncidence(node n, edge e) {
  std::vector<edge>& list = incidence_[n.id];
  list.erase(std::remove(list.begin(), list.end(), e), list.end());
}

// Forgets an edge; `skip` is an end whose incidence list the caller clears itself.
void Graph::dropEdge(edge e, node skip) {
  for (auto& property : properties_) property->eraseEdge(e);
  // The ends are copied, not referenced, because the first one is overwritten below to mark the
  // edge dead.
  auto [s, t] = ends_[e.id];
  if (s != skip) removeFromIncidence(s, e);
  if (t != skip && t != s) removeFromIncidence(t, e);
  ends_[e.id].first = node();
  edgesDirty_ = true;
  --edgeCount_;
}

void Graph::deleteEdge(edge e) {
  if (isElement(e)) dropEdge(e, node());
}

void Graph::deleteNode(node n, bool) {
  if (!isElement(n)) return;
  std::vector<edge> incident;
  // The list is swapped out first, so the loop runs over a local vector while dropEdge edits the
  // lists of the other ends.
  incident.swap(incidence_[n.id]);
  for (edge e : incident)
    if (isElement(e)) dropEdge(e, n);  // a loop is listed twice: dropped once
  for (auto& property : properties_) property->eraseNode(n);
  nodeAlive_[n.id] = 0;
  nodesDirty_ = true;
  --nodeCount_;
}

void Graph::clear() {
  // The vectors indexed by id keep their size, so nodes made after a clear go on from the next
  // unused id.
  std::vector<node> all = nodes();
  for (node n : all) deleteNode(n);
}

const std::vector<node>& Graph::nodes() const {
  if (nodesDirty_) {
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [this](node n) { return !isElement(n); }),
                 nodes_.end());
    nodesDirty_ = false;
  }
  return nodes_;
}

const std::vector<edge>& Graph::edges() const {
  if (edgesDirty_) {
    edges_.erase(std::remove_if(edges_.begin(), edges_.end(), [this](edge e) { return !isElement(e); }),
                 edges_.end());
    edgesDirty_ = false;
  }
  return edges_;
}

const std::vector<edge>& Graph::incidence(node n) const {
  static const std::vector<edge> none;
  return n.id < incidence_.size() ? incidence_[n.id] : none;
}

unsigned int Graph::outdeg(node n) const {
  unsigned int plain = 0, loopEnds = 0;
  for (edge e : incidence(n)) {
    if (target(e) == n && source(e) == n)
      ++loopEnds;
    else if (source(e) == n)
      ++plain;
  }
  // With edges n to a, b to n and a loop at n, the list holds four entries: one plain outgoing
  // edge and two loop ends, giving 1 + 2 / 2 = 2.
  return plain + loopEnds / 2;
}

unsigned int Graph::indeg(node n) const {
  unsigned int plain = 0, loopEnds = 0;
  for (edge e : incidence(n)) {
    if (target(e) == n && source(e) == n)
      ++loopEnds;
    else if (target(e) == n)
      ++plain;
  }
  return plain + loopEnds / 2;
}

void Graph::addProperty(std::unique_ptr<PropertyInterface> property) {
  // The raw pointer is indexed before ownership moves into properties_, since the move leaves
  // property null.
  propertyIndex_[property->name()] = property.get();
  properties_.push_back(std::move(property));
}

PropertyInterface* Graph::getProperty(const std::string& name) const {
  auto it = propertyIndex_.find(name);
  return it == propertyIndex_.end() ? nullptr : it->second;
}

std::vector<std::string> Graph::getProperties() const {
  std::vector<std::string> names;
  names.reserve(properties_.size());
  for (const auto& property : properties_) names.push_back(property->name());
  return names;
}

bool Graph::deleteLocalProperty(const std::string& name) {
  auto it = propertyIndex_.find(name);
  if (it == propertyIndex_.end()) return false;
  PropertyInterface* property = it->second;
  propertyIndex_.erase(it);
  properties_.erase(std::find_if(properties_.begin(), properties_.end(),
                                 [property](const auto& p) { return p.get() == property; }));
  return true;
}

}  // namespace qnd
