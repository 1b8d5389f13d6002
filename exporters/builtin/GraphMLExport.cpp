// The GraphML export module: every property becomes a key of its own type, the layout
// becomes x and y (and z when used) and the colour r, g and b (and a when used), the
// attribute names that graph editors look for.
#include <algorithm>
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

// One <key>: a value of a column (or one component of it) for nodes or for edges.
struct Key {
  std::string id;      // "d0", "d1", ...
  std::string name;    // attr.name
  std::string type;    // attr.type: string, int, boolean, double
  std::size_t column;  // index into the columns
  int component;       // -1 for the whole value, else x y z / r g b a as 0 1 2 3
  bool forNodes;       // else for edges
  bool written;        // whether the elements get <data> for it
};

const char* graphmlType(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return "int";
    case ValueKind::Boolean:
      return "boolean";
    case ValueKind::Double:
      return "double";
    default:
      return "string";
  }
}

bool isPosition(const Column& c) { return c.kind == ValueKind::Layout && c.name() == VIEW_LAYOUT; }
bool isColor(const Column& c) { return c.kind == ValueKind::Color && c.name() == VIEW_COLOR; }

// The text of one key's value, from a node's or an edge's typed value.
template <typename Element>
std::string keyText(const Column& column, const Key& key, Element e) {
  if (key.component >= 0 && column.kind == ValueKind::Layout) {
    const qnd::Coord& c = valueOf(column.typed<qnd::Coord>(), e);
    return number(key.component == 0 ? c.x : key.component == 1 ? c.y : c.z);
  }
  if (key.component >= 0 && column.kind == ValueKind::Color) {
    const qnd::Color& c = valueOf(column.typed<qnd::Color>(), e);
    const uint8_t channels[] = {c.r, c.g, c.b, c.a};
    return std::to_string(channels[key.component]);
  }
  return plainText(column, e);
}

// The default of one key, in the same form.
std::string keyDefault(const Column& column, const Key& key) {
  if (column.kind == ValueKind::Layout && key.component >= 0) {
    const qnd::Coord& c = key.forNodes ? column.typed<qnd::Coord>().getNodeDefaultValue()
                                       : column.typed<qnd::Coord>().getEdgeDefaultValue();
    return number(key.component == 0 ? c.x : key.component == 1 ? c.y : c.z);
  }
  if (column.kind == ValueKind::Color && key.component >= 0) {
    const qnd::Color& c = key.forNodes ? column.typed<qnd::Color>().getNodeDefaultValue()
                                       : column.typed<qnd::Color>().getEdgeDefaultValue();
    const uint8_t channels[] = {c.r, c.g, c.b, c.a};
    return std::to_string(channels[key.component]);
  }
  if (column.kind == ValueKind::Double) {
    return number(key.forNodes ? column.typed<double>().getNodeDefaultValue()
                               : column.typed<double>().getEdgeDefaultValue());
  }
  return key.forNodes ? column.property->getNodeDefaultStringValue()
                      : column.property->getEdgeDefaultStringValue();
}

class GraphMLExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "GraphML"; }
  std::string info() const override {
    return "Writes the graph as GraphML: each property a key of its type, positions as x and y, colours as "
           "r, g "
           "and b";
  }
  std::string fileExtension() const override { return "graphml"; }

  bool exportGraph(std::ostream& os) override {
    const std::vector<Column> columns = columnsOf(*graph);
    std::set<std::string> taken;
    for (const Column& c : columns) taken.insert(c.name());
    // x, y, r, g, b unless a property already bears the name.
    auto derivedName = [&](const Column& c, const char* component) {
      return taken.count(component) ? c.name() + "." + component : std::string(component);
    };

    std::vector<Key> keys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      const bool nodes = carriesNodeValues(c), edges = carriesEdgeValues(c);
      for (bool forNodes : {true, false}) {
        // A property that no element uses is still declared, once, for the nodes.
        if (forNodes ? !(nodes || !edges) : !edges) continue;
        if (isPosition(c) || isColor(c)) {
          const bool position = isPosition(c);
          const char* const names[] = {position ? "x" : "r", position ? "y" : "g", position ? "z" : "b",
                                       position ? nullptr : "a"};
          for (int k = 0; k < 4; ++k) {
            if (names[k] == nullptr) continue;
            if (k >= 2 + (position ? 0 : 1) && !usesExtraComponent(c, forNodes)) continue;
            keys.push_back({"", derivedName(c, names[k]), position ? "double" : "int", i, k, forNodes,
                            forNodes ? nodes : edges});
          }
        } else {
          keys.push_back({"", c.name(), graphmlType(c.kind), i, -1, forNodes, forNodes ? nodes : edges});
        }
      }
    }
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k].id = "d" + std::to_string(k);

    XmlStream xml(os);
    xml.raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
        "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n");
    for (const Key& key : keys) {
      pugi::xml_node element = xml.element("key");
      setAttribute(element, "id", key.id);
      setAttribute(element, "for", key.forNodes ? "node" : "edge");
      setAttribute(element, "attr.name", key.name);
      setAttribute(element, "attr.type", key.type);
      setText(element.append_child("default"), keyDefault(columns[key.column], key));
      xml.flush(1);
    }
    xml.raw("  <graph id=\"G\" edgedefault=\"undirected\">\n");

    const unsigned int total = graph->numberOfNodes() + graph->numberOfEdges();
    unsigned int done = 0;
    auto step = [&] {
      if (pluginProgress != nullptr && ++done % 4096 == 0)
        pluginProgress->progress(static_cast<int>(done), static_cast<int>(total));
    };
    for (qnd::node n : graph->nodes()) {
      pugi::xml_node element = xml.element("node");
      setAttribute(element, "id", "n" + std::to_string(n.id));
      for (const Key& key : keys) {
        if (!key.forNodes || !key.written) continue;
        pugi::xml_node data = element.append_child("data");
        setAttribute(data, "key", key.id);
        setText(data, keyText(columns[key.column], key, n));
      }
      xml.flush(2);
      step();
    }
    for (qnd::edge e : graph->edges()) {
      pugi::xml_node element = xml.element("edge");
      setAttribute(element, "id", "e" + std::to_string(e.id));
      setAttribute(element, "source", "n" + std::to_string(graph->source(e).id));
      setAttribute(element, "target", "n" + std::to_string(graph->target(e).id));
      for (const Key& key : keys) {
        if (key.forNodes || !key.written) continue;
        pugi::xml_node data = element.append_child("data");
        setAttribute(data, "key", key.id);
        setText(data, keyText(columns[key.column], key, e));
      }
      xml.flush(2);
      step();
    }
    xml.raw("  </graph>\n</graphml>\n");
    return static_cast<bool>(os);
  }

 private:
  // Whether z (for positions) or alpha (for colours) holds anything but 0 / 255 somewhere.
  bool usesExtraComponent(const Column& c, bool nodes) const {
    if (c.kind == ValueKind::Layout) {
      const auto& p = c.typed<qnd::Coord>();
      if (nodes)
        return p.getNodeDefaultValue().z != 0 ||
               std::any_of(graph->nodes().begin(), graph->nodes().end(),
                           [&](qnd::node n) { return p.getNodeValue(n).z != 0; });
      return p.getEdgeDefaultValue().z != 0 ||
             std::any_of(graph->edges().begin(), graph->edges().end(),
                         [&](qnd::edge e) { return p.getEdgeValue(e).z != 0; });
    }
    const auto& p = c.typed<qnd::Color>();
    if (nodes)
      return p.getNodeDefaultValue().a != 255 ||
             std::any_of(graph->nodes().begin(), graph->nodes().end(),
                         [&](qnd::node n) { return p.getNodeValue(n).a != 255; });
    return p.getEdgeDefaultValue().a != 255 ||
           std::any_of(graph->edges().begin(), graph->edges().end(),
                       [&](qnd::edge e) { return p.getEdgeValue(e).a != 255; });
  }
};

}  // namespace

qnd::FactoryInterface& graphMLFactory() {
  static ModuleFactory<GraphMLExport> factory;
  return factory;
}

}  // namespace quenda::exporters
