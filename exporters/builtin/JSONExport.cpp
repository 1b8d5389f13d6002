// The JSON export module: the node-link form that networkx's node_link_graph and d3 read.
// Each node is {"id": ..., properties...}, each link {"source", "target", "id", properties...};
// values keep their types: numbers, booleans, strings, and arrays for coordinates and colours.
#include <nlohmann/json.hpp>
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

using json = nlohmann::ordered_json;

template <typename Element>
json jsonValue(const Column& column, Element e) {
  switch (column.kind) {
    case ValueKind::String:
      return validUtf8(valueOf(column.typed<std::string>(), e));
    case ValueKind::Integer:
      return valueOf(column.typed<int>(), e);
    case ValueKind::Boolean:
      return valueOf(column.typed<bool>(), e);
    case ValueKind::Double:
      return valueOf(column.typed<double>(), e);
    case ValueKind::Color: {
      const qnd::Color& c = valueOf(column.typed<qnd::Color>(), e);
      return json::array({c.r, c.g, c.b, c.a});
    }
    case ValueKind::Layout: {
      const qnd::Coord& c = valueOf(column.typed<qnd::Coord>(), e);
      return json::array({c.x, c.y, c.z});
    }
    case ValueKind::Size: {
      const qnd::Size& s = valueOf(column.typed<qnd::Size>(), e);
      return json::array({s.w, s.h, s.d});
    }
    case ValueKind::IntegerVector:
      return valueOf(column.typed<std::vector<int>>(), e);
    case ValueKind::StringVector: {
      json items = json::array();
      for (const std::string& item : valueOf(column.typed<std::vector<std::string>>(), e))
        items.push_back(validUtf8(item));
      return items;
    }
    case ValueKind::Other:
      break;
  }
  return validUtf8(stringValue(column, e));
}

// A property written under its own name, unless the name is one the format itself uses.
struct Field {
  std::string name;
  const Column* column;
};

std::vector<Field> fieldsFor(const std::vector<Column>& columns, bool nodes) {
  const std::set<std::string> reserved =
      nodes ? std::set<std::string>{"id"} : std::set<std::string>{"id", "source", "target"};
  std::set<std::string> used(reserved);
  std::vector<Field> fields;
  for (const Column& c : columns) {
    if (!(nodes ? carriesNodeValues(c) : carriesEdgeValues(c))) continue;
    std::string name = validUtf8(c.name());
    while (used.count(name)) name = "_" + name;
    used.insert(name);
    fields.push_back({name, &c});
  }
  return fields;
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

class JSONExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "JSON"; }
  std::string info() const override {
    return "Writes the graph as JSON in node-link form (networkx node_link_graph, d3): "
           "nodes and links with their properties";
  }
  std::string fileExtension() const override { return "json"; }

  bool exportGraph(std::ostream& os) override {
    const std::vector<Column> columns = columnsOf(*graph);
    const std::vector<Field> nodeFields = fieldsFor(columns, true), edgeFields = fieldsFor(columns, false);
    const unsigned int total = graph->numberOfNodes() + graph->numberOfEdges();
    unsigned int done = 0;
    auto step = [&] {
      if (pluginProgress != nullptr && ++done % 4096 == 0)
        pluginProgress->progress(static_cast<int>(done), static_cast<int>(total));
    };

    // Element by element, so that a large graph is never one JSON tree in memory.
    os << "{\"directed\": false, \"multigraph\": true, \"graph\": {}, \"nodes\": [";
    bool first = true;
    for (qnd::node n : graph->nodes()) {
      json object = {{"id", n.id}};
      for (const Field& f : nodeFields) object[f.name] = jsonValue(*f.column, n);
      os << (first ? "\n" : ",\n") << dump(object);
      first = false;
      step();
    }
    os << "\n], \"links\": [";
    first = true;
    for (qnd::edge e : graph->edges()) {
      json object = {{"source", graph->source(e).id}, {"target", graph->target(e).id}, {"id", e.id}};
      for (const Field& f : edgeFields) object[f.name] = jsonValue(*f.column, e);
      os << (first ? "\n" : ",\n") << dump(object);
      first = false;
      step();
    }
    os << "\n]}\n";
    return static_cast<bool>(os);
  }
};

}  // namespace

qnd::FactoryInterface& jsonFactory() {
  static ModuleFactory<JSONExport> factory;
  return factory;
}

}  // namespace quenda::exporters
