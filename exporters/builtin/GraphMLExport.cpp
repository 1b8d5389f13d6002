// The GraphML export module: every property becomes a key of its own type, the layout
// becomes x and y (and z when used) and the colour r, g and b (and a when used), the
// attribute names that graph editors look for. Written as a stream, element by element.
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

// Appends the text of one key's value, from a node's or an edge's typed value. (The writer
// takes the strings of a string property from its cache, with their markup.)
template <typename Element>
void appendKeyText(TextOut& out, const Column& column, const Key& key, Element e) {
  switch (column.kind) {
    case ValueKind::Layout:
      if (key.component >= 0) {
        const qnd::Coord& c = valueOf(column.typed<qnd::Coord>(), e);
        return appendShortest(out, key.component == 0 ? c.x : key.component == 1 ? c.y : c.z);
      }
      break;
    case ValueKind::Color:
      if (key.component >= 0) {
        const qnd::Color& c = valueOf(column.typed<qnd::Color>(), e);
        const uint8_t channels[] = {c.r, c.g, c.b, c.a};
        return appendInteger(out, channels[key.component]);
      }
      break;
    case ValueKind::String:
      return appendXmlText(out, valueOf(column.typed<std::string>(), e));
    case ValueKind::Integer:
      return appendInteger(out, valueOf(column.typed<int>(), e));
    case ValueKind::Boolean:
      out += valueOf(column.typed<bool>(), e) ? "true" : "false";
      return;
    case ValueKind::Double:
      return appendShortest(out, valueOf(column.typed<double>(), e));
    default:
      break;
  }
  appendXmlText(out, stringValue(column, e));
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

// The keys the elements write, each with its <data> start tag and the cache of its texts.
struct Written {
  const Key* key;
  const Column* column;
  std::string open;  // <data key="dN">
  // Written on every element: the components of positions and colours, which every drawn
  // node has; the other keys only where the element holds a value of its own.
  bool everywhere;
  EscapedText<XmlTextEscape> cache{};
  IntegerText integer{};
  RealText<ShortestReal> real{};
  EscapedText<ValueListEscape<XmlTextEscape>, std::vector<std::string>> list{};
};

class GraphMLExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "GraphML"; }
  std::string info() const override {
    return "Writes the graph as GraphML: each property a key of its type, "
           "positions as x and y, colours as r, g and b";
  }
  std::string fileExtension() const override { return "graphml"; }

  bool exportGraph(std::ostream& os) override {
    const std::vector<Column> columns = columnsOf(*graph);
    const std::vector<Key> keys = keysOf(columns);
    TextOut out(os);
    writeKeys(out, columns, keys);
    ExportProgress progress(pluginProgress, *graph);
    out << "  <graph id=\"G\" edgedefault=\"undirected\">\n";
    writeNodes(out, written(columns, keys, true), progress);
    writeEdges(out, written(columns, keys, false), progress);
    out << "  </graph>\n</graphml>\n";
    return out.finish();
  }

 private:
  // One key per property and element kind, or one per component of a position (x, y, z)
  // or a colour (r, g, b, a), under the names that graph editors look for.
  std::vector<Key> keysOf(const std::vector<Column>& columns) const {
    std::set<std::string> taken;
    for (const Column& c : columns) taken.insert(c.name());
    // x, y, r, g, b unless a property already bears the name.
    auto derivedName = [&](const Column& c, const char* component) {
      return taken.count(component) ? c.name() + "." + component : std::string(component);
    };
    // The publication key of an edge is "key_", as in the other formats, where readers
    // take "key" for something of their own.
    std::set<std::string> edgeNames(taken);
    const std::string edgeKeyName = freeName("key", edgeNames);
    std::vector<Key> keys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (onlyForDrawings(c)) continue;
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
          const std::string name = !forNodes && c.name() == "key" ? edgeKeyName : c.name();
          keys.push_back({"", name, graphmlType(c.kind), i, -1, forNodes, forNodes ? nodes : edges});
        }
      }
    }
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k].id = "d" + std::to_string(k);
    return keys;
  }

  // The document's start and the declaration of every key with its default.
  static void writeKeys(TextOut& out, const std::vector<Column>& columns, const std::vector<Key>& keys) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
           "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";
    for (const Key& key : keys) {
      TextOut& text = out;
      text += "  <key id=\"";
      appendXmlAttribute(text, key.id);
      text += key.forNodes ? "\" for=\"node\" attr.name=\"" : "\" for=\"edge\" attr.name=\"";
      appendXmlAttribute(text, key.name);
      text += "\" attr.type=\"";
      appendXmlAttribute(text, key.type);
      text += "\">\n    <default>";
      appendXmlText(text, keyDefault(columns[key.column], key));
      text += "</default>\n  </key>\n";
      out.written();
    }
  }

  static std::vector<Written> written(const std::vector<Column>& columns, const std::vector<Key>& keys,
                                      bool forNodes) {
    std::vector<Written> result;
    for (const Key& key : keys)
      if (key.forNodes == forNodes && key.written)
        result.push_back(
            {&key, &columns[key.column], "      <data key=\"" + key.id + "\">", key.component >= 0});
    // A string value is kept in the cache with its markup, as the whole <data> line.
    for (Written& d : result) {
      if (d.column->kind == ValueKind::String) d.cache.frame(d.open, "</data>\n");
      if (d.column->kind == ValueKind::StringVector) d.list.frame(d.open, "</data>\n");
    }
    return result;
  }

  // The <data> children of an element, one per key it holds a value of its own in (the
  // others have the key's default), and its end: "/>" when it has none.
  template <typename Element>
  static void writeData(TextOut& text, std::vector<Written>& data, const PresentFields<Element>& present,
                        Element e, const char* end) {
    bool any = false;
    for (uint32_t k : present.of(e)) {
      Written& d = data[k];
      if (!any) text += std::string_view(">\n");
      any = true;
      if (d.column->kind == ValueKind::String) {
        d.cache.append(text, valueOf(d.column->typed<std::string>(), e));
        continue;
      }
      if (d.column->kind == ValueKind::StringVector) {
        d.list.append(text, valueOf(d.column->typed<std::vector<std::string>>(), e));
        continue;
      }
      text += d.open;
      if (d.column->kind == ValueKind::Integer)
        d.integer.append(text, valueOf(d.column->typed<int>(), e));
      else if (d.column->kind == ValueKind::Double)
        d.real.append(text, valueOf(d.column->typed<double>(), e));
      else
        appendKeyText(text, *d.column, *d.key, e);
      text += "</data>\n";
    }
    text += any ? std::string_view(end) : std::string_view(" />\n");
  }

  // Where each key is written: on every element, or where the element holds a value.
  template <typename Element>
  PresentFields<Element> whereWritten(const std::vector<Written>& data) const {
    return presentFields<Element>(
        *graph, data, [](const Written& d) { return d.everywhere ? Presence::Everywhere : Presence::Own; });
  }

  void writeNodes(TextOut& out, std::vector<Written> data, ExportProgress& progress) const {
    const PresentFields<qnd::node> present = whereWritten<qnd::node>(data);
    CountingText id;
    for (qnd::node n : graph->nodes()) {
      TextOut& text = out;
      text += "    <node id=\"n";
      id.append(text, n.id);
      text += '"';
      writeData(text, data, present, n, "    </node>\n");
      out.written();
      progress.step();
    }
  }

  void writeEdges(TextOut& out, std::vector<Written> data, ExportProgress& progress) const {
    const PresentFields<qnd::edge> present = whereWritten<qnd::edge>(data);
    CountingText id;
    // The ends in text, each formatted once while it repeats.
    IntegerText sourceText, targetText;
    for (qnd::edge e : graph->edges()) {
      const auto [source, target] = graph->ends(e);
      TextOut& text = out;
      text += "    <edge id=\"e";
      id.append(text, e.id);
      text += "\" source=\"n";
      sourceText.append(text, source.id);
      text += "\" target=\"n";
      targetText.append(text, target.id);
      text += '"';
      writeData(text, data, present, e, "    </edge>\n");
      out.written();
      progress.step();
    }
  }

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
