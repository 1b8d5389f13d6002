// The GEXF 1.2 export module (the version networkx and Gephi read): properties become
// node and edge attributes of their type, and the rendering properties go to the viz
// module: position, colour, size and shape; "viewLabel" becomes the label.
#include <algorithm>
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

const char* gexfType(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return "integer";
    case ValueKind::Boolean:
      return "boolean";
    case ValueKind::Double:
      return "double";
    default:
      return "string";
  }
}

const char* gexfShape(Glyph glyph) {
  switch (glyph) {
    case Glyph::Square:
    case Glyph::RoundedSquare:
      return "square";
    case Glyph::Triangle:
      return "triangle";
    case Glyph::Diamond:
      return "diamond";
    default:
      return "disc";
  }
}

// An attribute of the nodes or of the edges, and the column it comes from.
struct Attribute {
  std::string id;
  std::string title;
  const Column* column;
  bool carried;  // whether the elements get an attvalue for it
};

template <typename Element>
std::string attributeText(const Column& column, Element e) {
  return plainText(column, e);
}

std::string defaultText(const Column& column, bool nodes) {
  switch (column.kind) {
    case ValueKind::Double:
      return number(nodes ? column.typed<double>().getNodeDefaultValue()
                          : column.typed<double>().getEdgeDefaultValue());
    default:
      return nodes ? column.property->getNodeDefaultStringValue()
                   : column.property->getEdgeDefaultStringValue();
  }
}

void setColor(pugi::xml_node element, const qnd::Color& c) {
  pugi::xml_node color = element.append_child("viz:color");
  color.append_attribute("r").set_value(c.r);
  color.append_attribute("g").set_value(c.g);
  color.append_attribute("b").set_value(c.b);
  if (c.a != 255) setAttribute(color, "a", number(c.a / 255.0));
}

class GEXFExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "GEXF"; }
  std::string info() const override {
    return "Writes the graph as GEXF 1.2: properties as node and edge attributes, "
           "positions, colours, sizes and shapes in the viz module";
  }
  std::string fileExtension() const override { return "gexf"; }

  bool exportGraph(std::ostream& os) override {
    const ExportView view(*graph);
    const auto& [columns, look, positions, scale, labels] = view;

    // The layout, the colour and the label have places of their own in GEXF.
    auto hasOwnPlace = [](const Column& c) {
      return (c.kind == ValueKind::Layout && c.name() == VIEW_LAYOUT) ||
             (c.kind == ValueKind::Color && c.name() == VIEW_COLOR) ||
             (c.kind == ValueKind::String && c.name() == VIEW_LABEL);
    };
    // Titles that readers fill from the element itself (networkx: label, id, weight, and an
    // edge's multigraph key) get a "_" more, so that no value is lost or rejected.
    std::set<std::string> nodeTitles{"label", "viz", "pid", "start", "end", "spells", "parents"};
    std::set<std::string> edgeTitles{"key", "id", "label", "weight", "start", "end", "spells"};
    auto title = [](std::string name, std::set<std::string>& used) {
      while (used.count(name)) name += "_";
      used.insert(name);
      return name;
    };
    std::vector<Attribute> nodeAttributes, edgeAttributes;
    for (const Column& c : columns) {
      if (hasOwnPlace(c)) continue;
      const bool nodes = carriesNodeValues(c), edges = carriesEdgeValues(c);
      if (nodes || !edges)
        nodeAttributes.push_back(
            {std::to_string(nodeAttributes.size()), title(c.name(), nodeTitles), &c, nodes});
      if (edges)
        edgeAttributes.push_back(
            {std::to_string(edgeAttributes.size()), title(c.name(), edgeTitles), &c, true});
    }

    XmlStream xml(os);
    xml.raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gexf xmlns=\"http://www.gexf.net/1.2draft\" xmlns:viz=\"http://www.gexf.net/1.2draft/viz\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.gexf.net/1.2draft http://www.gexf.net/1.2draft/gexf.xsd\" "
        "version=\"1.2\">\n"
        "  <meta>\n    <creator>quenda</creator>\n  </meta>\n"
        "  <graph mode=\"static\" defaultedgetype=\"undirected\">\n");
    for (bool nodes : {true, false}) {
      const std::vector<Attribute>& attributes = nodes ? nodeAttributes : edgeAttributes;
      if (attributes.empty()) continue;
      xml.raw(nodes ? "    <attributes class=\"node\" mode=\"static\">\n"
                    : "    <attributes class=\"edge\" mode=\"static\">\n");
      for (const Attribute& a : attributes) {
        pugi::xml_node element = xml.element("attribute");
        setAttribute(element, "id", a.id);
        setAttribute(element, "title", a.title);
        setAttribute(element, "type", gexfType(a.column->kind));
        setText(element.append_child("default"), defaultText(*a.column, nodes));
        xml.flush(3);
      }
      xml.raw("    </attributes>\n");
    }

    const unsigned int total = graph->numberOfNodes() + graph->numberOfEdges();
    unsigned int done = 0;
    auto step = [&] {
      if (pluginProgress != nullptr && ++done % 4096 == 0)
        pluginProgress->progress(static_cast<int>(done), static_cast<int>(total));
    };

    xml.raw("    <nodes>\n");
    for (qnd::node n : graph->nodes()) {
      pugi::xml_node element = xml.element("node");
      setAttribute(element, "id", std::to_string(n.id));
      setAttribute(element, "label", labels ? look.label(n) : std::to_string(n.id));
      writeValues(element, nodeAttributes, n);
      if (look.hasLayout()) {
        const qnd::Coord p = look.position(n);
        pugi::xml_node position = element.append_child("viz:position");
        setAttribute(position, "x", number(p.x));
        setAttribute(position, "y", number(p.y));
        setAttribute(position, "z", number(p.z));
      }
      const qnd::Size size = scale.glyphSize(n);
      setAttribute(element.append_child("viz:size"), "value", number(std::max(size.w, size.h)));
      setColor(element, look.color(n));
      setAttribute(element.append_child("viz:shape"), "value", gexfShape(look.glyph(n)));
      xml.flush(3);
      step();
    }
    xml.raw("    </nodes>\n    <edges>\n");
    const bool edgeColors = look.hasEdgeColors();
    for (qnd::edge e : graph->edges()) {
      pugi::xml_node element = xml.element("edge");
      setAttribute(element, "id", std::to_string(e.id));
      setAttribute(element, "source", std::to_string(graph->source(e).id));
      setAttribute(element, "target", std::to_string(graph->target(e).id));
      if (labels && !look.label(e).empty()) setAttribute(element, "label", look.label(e));
      writeValues(element, edgeAttributes, e);
      if (edgeColors) setColor(element, look.color(e));
      xml.flush(3);
      step();
    }
    xml.raw("    </edges>\n  </graph>\n</gexf>\n");
    return static_cast<bool>(os);
  }

 private:
  template <typename Element>
  static void writeValues(pugi::xml_node element, const std::vector<Attribute>& attributes, Element e) {
    pugi::xml_node values;
    for (const Attribute& a : attributes) {
      if (!a.carried) continue;
      if (!values) values = element.append_child("attvalues");
      pugi::xml_node value = values.append_child("attvalue");
      setAttribute(value, "for", a.id);
      setAttribute(value, "value", attributeText(*a.column, e));
    }
  }
};

}  // namespace

qnd::FactoryInterface& gexfFactory() {
  static ModuleFactory<GEXFExport> factory;
  return factory;
}

}  // namespace quenda::exporters
