// The JSON export module: the node-link form that networkx's node_link_graph and d3 read.
// Each node is {"id": ..., properties...}, each link {"source", "target", "id", properties...}
// with the values the element holds; values keep their types: numbers, booleans, strings,
// and arrays for coordinates and colours.
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

// A JSON number that reads back as the same double, and as a double: "1.0", never "1".
// NaN and infinities, which JSON cannot hold, become null.
template <typename Out>
void appendJsonNumber(Out& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += std::string_view(".0");
}

struct JsonSpelling {
  template <typename Out>
  static void real(Out& out, double value) {
    appendJsonNumber(out, value);
  }
};

// A list of strings as a JSON array of strings, for the cache of a list property.
struct JsonListEscape {
  template <typename Out>
  void operator()(Out& out, const std::vector<std::string>& items) const {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i != 0) out += ',';
      appendJsonString(out, items[i]);
    }
    out += ']';
  }
};

template <typename Items, typename Append>
void appendArray(TextOut& out, const Items& items, Append append) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    append(items[i]);
  }
  out += ']';
}

// Appends the value of `e` with its type: numbers, booleans, strings, and arrays for
// coordinates, sizes, colours and vectors. (The writer takes the strings of a string
// property from its cache.)
template <typename Element>
void appendValue(TextOut& out, const Column& column, Element e) {
  switch (column.kind) {
    case ValueKind::String:
      return appendJsonString(out, valueOf(column.typed<std::string>(), e));
    case ValueKind::Integer:
      return appendInteger(out, valueOf(column.typed<int>(), e));
    case ValueKind::Boolean:
      out += valueOf(column.typed<bool>(), e) ? "true" : "false";
      return;
    case ValueKind::Double:
      return appendJsonNumber(out, valueOf(column.typed<double>(), e));
    case ValueKind::Color: {
      const qnd::Color& c = valueOf(column.typed<qnd::Color>(), e);
      appendArray(out, std::array<int, 4>{c.r, c.g, c.b, c.a}, [&](int v) { appendInteger(out, v); });
      return;
    }
    case ValueKind::Layout: {
      const qnd::Coord& c = valueOf(column.typed<qnd::Coord>(), e);
      appendArray(out, std::array<double, 3>{c.x, c.y, c.z}, [&](double v) { appendJsonNumber(out, v); });
      return;
    }
    case ValueKind::Size: {
      const qnd::Size& s = valueOf(column.typed<qnd::Size>(), e);
      appendArray(out, std::array<double, 3>{s.w, s.h, s.d}, [&](double v) { appendJsonNumber(out, v); });
      return;
    }
    case ValueKind::IntegerVector:
      appendArray(out, valueOf(column.typed<std::vector<int>>(), e), [&](int v) { appendInteger(out, v); });
      return;
    case ValueKind::StringVector:
      appendArray(out, valueOf(column.typed<std::vector<std::string>>(), e),
                  [&](const std::string& v) { appendJsonString(out, v); });
      return;
    case ValueKind::Other:
      break;
  }
  appendJsonString(out, stringValue(column, e));
}

// A size as its array, its numbers from the field's table: sizes grow with a count, so few
// distinct numbers come back on many nodes.
void appendSize(TextOut& out, const qnd::Size& s, RealText<JsonSpelling>& reals) {
  out += '[';
  reals.append(out, s.w);
  out += ',';
  reals.append(out, s.h);
  out += ',';
  reals.append(out, s.d);
  out += ']';
}

// A property written under its own name, unless the name is one the format itself uses or
// one networkx takes for something else: a link's "key" would become the multigraph key,
// under which two links of one pair from one publication would collapse into one.
// `member` is the name as a JSON string with its colon, ready to write.
struct Field {
  std::string member;
  const Column* column;
  bool everywhere;  // written on every element, not only where it holds a value of its own
  EscapedText<JsonStringEscape> cache{};
  IntegerText integer{};
  RealText<JsonSpelling> real{};
  EscapedText<JsonListEscape, std::vector<std::string>> list{};
};

std::vector<Field> fieldsFor(const std::vector<Column>& columns, bool nodes) {
  std::set<std::string> used =
      nodes ? std::set<std::string>{"id"} : std::set<std::string>{"id", "source", "target", "key"};
  std::vector<Field> fields;
  for (const Column& c : columns) {
    if (onlyForDrawings(c) || !(nodes ? carriesNodeValues(c) : carriesEdgeValues(c))) continue;
    std::string member = ",";
    appendJsonString(member, freeName(validUtf8(c.name()), used));
    member += ':';
    fields.push_back({std::move(member), &c, nodes ? writtenOnEveryNode(c) : writtenOnEveryEdge(c)});
  }
  // A string value is kept in the cache with its member name, so that it costs one copy.
  for (Field& f : fields) {
    if (f.column->kind == ValueKind::String) f.cache.frame(f.member, "");
    if (f.column->kind == ValueKind::StringVector) f.list.frame(f.member, "");
  }
  return fields;
}

// Where each field is written: on every element, or where the element holds a value.
template <typename Element>
PresentFields<Element> whereWritten(const qnd::Graph& graph, const std::vector<Field>& fields) {
  return presentFields<Element>(
      graph, fields, [](const Field& f) { return f.everywhere ? Presence::Everywhere : Presence::Own; });
}

// The fields of one element: only those it holds a value in, so that a node without a
// "note" has no "note" at all.
template <typename Element>
void writeFields(TextOut& text, std::vector<Field>& fields, const PresentFields<Element>& present,
                 Element e) {
  for (uint32_t k : present.of(e)) {
    Field& f = fields[k];
    if (f.column->kind == ValueKind::String) {
      f.cache.append(text, valueOf(f.column->typed<std::string>(), e));
      continue;
    }
    if (f.column->kind == ValueKind::StringVector) {
      f.list.append(text, valueOf(f.column->typed<std::vector<std::string>>(), e));
      continue;
    }
    text += f.member;
    if (f.column->kind == ValueKind::Integer)
      f.integer.append(text, valueOf(f.column->typed<int>(), e));
    else if (f.column->kind == ValueKind::Double)
      f.real.append(text, valueOf(f.column->typed<double>(), e));
    else if (f.column->kind == ValueKind::Size)
      appendSize(text, valueOf(f.column->typed<qnd::Size>(), e), f.real);
    else
      appendValue(text, *f.column, e);
  }
}

class JSONExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "JSON"; }
  std::string info() const override {
    return "Writes the graph as JSON in node-link form (networkx node_link_graph, d3): "
           "nodes and links with their properties";
  }
  std::string fileExtension() const override { return "json"; }

  // One object per line, written as a stream: the graph is never one JSON tree in memory,
  // and each member name is made once, so that many distinct names cost no more than many values.
  bool exportGraph(std::ostream& os) override {
    const std::vector<Column> columns = columnsOf(*graph);
    std::vector<Field> nodeFields = fieldsFor(columns, true), edgeFields = fieldsFor(columns, false);
    const PresentFields<qnd::node> nodesHold = whereWritten<qnd::node>(*graph, nodeFields);
    const PresentFields<qnd::edge> edgesHold = whereWritten<qnd::edge>(*graph, edgeFields);
    ExportProgress progress(pluginProgress, *graph);
    TextOut out(os);
    out << "{\"directed\": false, \"multigraph\": true, \"graph\": {}, \"nodes\": [";
    bool first = true;
    CountingText nodeId, edgeId;
    for (qnd::node n : graph->nodes()) {
      TextOut& text = out;
      text += first ? "\n{\"id\":" : ",\n{\"id\":";
      nodeId.append(text, n.id);
      writeFields(text, nodeFields, nodesHold, n);
      text += '}';
      out.written();
      first = false;
      progress.step();
    }
    out << "\n], \"links\": [";
    first = true;
    // The ends in text, each formatted once while it repeats.
    IntegerText sourceText, targetText;
    for (qnd::edge e : graph->edges()) {
      const auto [source, target] = graph->ends(e);
      TextOut& text = out;
      text += first ? "\n{\"source\":" : ",\n{\"source\":";
      sourceText.append(text, source.id);
      text += ",\"target\":";
      targetText.append(text, target.id);
      text += ",\"id\":";
      edgeId.append(text, e.id);
      writeFields(text, edgeFields, edgesHold, e);
      text += '}';
      out.written();
      first = false;
      progress.step();
    }
    out << "\n]}\n";
    return out.finish();
  }
};

}  // namespace

qnd::FactoryInterface& jsonFactory() {
  static ModuleFactory<JSONExport> factory;
  return factory;
}

}  // namespace quenda::exporters
