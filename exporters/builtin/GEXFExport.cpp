// The GEXF 1.2 export module (the version networkx and Gephi read): properties become
// node and edge attributes of their type, and the rendering properties go to the viz
// module: position, colour, size and shape; "viewLabel" becomes the label. Written as a
// stream, element by element.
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
  EscapedText<XmlAttributeEscape> cache{};
  RealText<ShortestReal> real{};
  EscapedText<ValueListEscape<XmlAttributeEscape>, std::vector<std::string>> list{};
};

// Values as the XML formats write them: booleans as "true" and "false", reals in their
// shortest decimal form, other kinds as their text in an attribute.
struct XmlSpelling {
  static void boolean(TextOut& out, bool b) { out += b ? "true" : "false"; }
  static void real(TextOut& out, double d) { appendShortest(out, d); }
  static void text(TextOut& out, const std::string& s) { appendXmlAttribute(out, s); }
};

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

// An element's colour in the viz module, with its indentation.
void appendColor(TextOut& out, const qnd::Color& c, const char* indent) {
  out += indent;
  out += "<viz:color r=\"";
  appendInteger(out, c.r);
  out += "\" g=\"";
  appendInteger(out, c.g);
  out += "\" b=\"";
  appendInteger(out, c.b);
  if (c.a != 255) {
    out += "\" a=\"";
    appendShortest(out, c.a / 255.0);
  }
  out += "\" />\n";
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
    std::vector<Attribute> nodeAttributes, edgeAttributes;
    attributesOf(view.columns, nodeAttributes, edgeAttributes);
    TextOut out(os);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gexf xmlns=\"http://www.gexf.net/1.2draft\" xmlns:viz=\"http://www.gexf.net/1.2draft/viz\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://www.gexf.net/1.2draft http://www.gexf.net/1.2draft/gexf.xsd\" "
           "version=\"1.2\">\n"
           "  <meta>\n    <creator>quenda</creator>\n  </meta>\n"
           "  <graph mode=\"static\" defaultedgetype=\"undirected\">\n";
    writeAttributes(out, nodeAttributes, true);
    writeAttributes(out, edgeAttributes, false);
    ExportProgress progress(pluginProgress, *graph);
    writeNodes(out, view, nodeAttributes, progress);
    writeEdges(out, view, edgeAttributes, progress);
    out << "  </graph>\n</gexf>\n";
    return out.finish();
  }

 private:
  // The attributes of the nodes and of the edges: every property but those that have places
  // of their own in GEXF (the layout, the colour, the size, the glyph and the label) and
  // those that mean nothing outside this program.
  static void attributesOf(const std::vector<Column>& columns, std::vector<Attribute>& nodeAttributes,
                           std::vector<Attribute>& edgeAttributes) {
    auto hasOwnPlace = [](const Column& c) {
      return (c.kind == ValueKind::Layout && c.name() == VIEW_LAYOUT) ||
             (c.kind == ValueKind::Color && c.name() == VIEW_COLOR) ||
             (c.kind == ValueKind::Size && c.name() == VIEW_SIZE) ||
             (c.kind == ValueKind::Integer && c.name() == VIEW_SHAPE) ||
             (c.kind == ValueKind::String && c.name() == VIEW_LABEL) || onlyForDrawings(c);
    };
    // Titles that readers fill from the element itself (networkx: label, id, weight, and an
    // edge's multigraph key) get a "_" more, so that no value is lost or rejected.
    std::set<std::string> nodeTitles{"label", "viz", "pid", "start", "end", "spells", "parents"};
    std::set<std::string> edgeTitles{"key", "id", "label", "weight", "start", "end", "spells"};
    auto title = [](const std::string& name, std::set<std::string>& used) { return freeName(name, used); };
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
  }

  // The declarations of one element kind's attributes, with their defaults.
  static void writeAttributes(TextOut& out, const std::vector<Attribute>& attributes, bool nodes) {
    if (attributes.empty()) return;
    out << (nodes ? "    <attributes class=\"node\" mode=\"static\">\n"
                  : "    <attributes class=\"edge\" mode=\"static\">\n");
    for (const Attribute& a : attributes) {
      TextOut& text = out;
      text += "      <attribute id=\"";
      appendXmlAttribute(text, a.id);
      text += "\" title=\"";
      appendXmlAttribute(text, a.title);
      text += "\" type=\"";
      text += gexfType(a.column->kind);
      text += "\">\n        <default>";
      appendXmlText(text, defaultText(*a.column, nodes));
      text += "</default>\n      </attribute>\n";
      out.written();
    }
    out << "    </attributes>\n";
  }

  // Where each attribute is written: where the element holds a value, when it carries any.
  template <typename Element>
  PresentFields<Element> whereWritten(const std::vector<Attribute>& attributes) const {
    return presentFields<Element>(
        *graph, attributes, [](const Attribute& a) { return a.carried ? Presence::Own : Presence::Nowhere; });
  }

  // The <attvalues> of an element: one per attribute it holds a value of its own in (the
  // others have their declared default), none at all when it holds none. The opening tag of
  // the element still waits for its ">".
  template <typename Element>
  static bool writeValues(TextOut& text, std::vector<Attribute>& attributes,
                          const PresentFields<Element>& present, Element e) {
    bool any = false;
    for (uint32_t k : present.of(e)) {
      Attribute& a = attributes[k];
      if (!any) text += ">\n        <attvalues>\n";
      any = true;
      text += "          <attvalue for=\"";
      text += a.id;
      text += "\" value=\"";
      appendTypedValue<XmlSpelling>(text, *a.column, e, a.cache, a.real, a.list);
      text += "\" />\n";
    }
    if (any) text += "        </attvalues>\n";
    return any;
  }

  void writeNodes(TextOut& out, const ExportView& view, std::vector<Attribute>& attributes,
                  ExportProgress& progress) const {
    const Look& look = view.look;
    const PresentFields<qnd::node> present = whereWritten<qnd::node>(attributes);
    out << "    <nodes>\n";
    for (qnd::node n : graph->nodes()) {
      TextOut& text = out;
      text += "      <node id=\"";
      appendInteger(text, n.id);
      text += "\" label=\"";
      if (view.labels)
        appendXmlAttribute(text, look.label(n));
      else
        appendInteger(text, n.id);
      text += '"';
      if (!writeValues(text, attributes, present, n)) text += ">\n";
      if (look.hasLayout()) {
        const qnd::Coord p = look.position(n);
        text += "        <viz:position x=\"";
        appendShortest(text, p.x);
        text += "\" y=\"";
        appendShortest(text, p.y);
        text += "\" z=\"";
        appendShortest(text, p.z);
        text += "\" />\n";
      }
      const qnd::Size size = view.scale.glyphSize(n);
      text += "        <viz:size value=\"";
      appendShortest(text, std::max(size.w, size.h));
      text += "\" />\n";
      appendColor(text, look.color(n), "        ");
      text += "        <viz:shape value=\"";
      text += gexfShape(look.glyph(n));
      text += "\" />\n      </node>\n";
      out.written();
      progress.step();
    }
    out << "    </nodes>\n";
  }

  void writeEdges(TextOut& out, const ExportView& view, std::vector<Attribute>& attributes,
                  ExportProgress& progress) const {
    const Look& look = view.look;
    const bool edgeColors = look.hasEdgeColors();
    const PresentFields<qnd::edge> present = whereWritten<qnd::edge>(attributes);
    // A numeric "weight" (one link per pair of co-authors) is also GEXF's own edge weight,
    // which readers such as networkx and Gephi take as the edge's weight.
    const auto* intWeight = dynamic_cast<const qnd::IntegerProperty*>(graph->getProperty("weight"));
    const auto* doubleWeight = dynamic_cast<const qnd::DoubleProperty*>(graph->getProperty("weight"));
    out << "    <edges>\n";
    // The ends in text, each formatted once while it repeats.
    IntegerText sourceText, targetText;
    for (qnd::edge e : graph->edges()) {
      const auto [source, target] = graph->ends(e);
      TextOut& text = out;
      text += "      <edge id=\"";
      appendInteger(text, e.id);
      text += "\" source=\"";
      sourceText.append(text, source.id);
      text += "\" target=\"";
      targetText.append(text, target.id);
      text += '"';
      if ((intWeight != nullptr && intWeight->hasNonDefaultValue(e)) ||
          (doubleWeight != nullptr && doubleWeight->hasNonDefaultValue(e))) {
        text += " weight=\"";
        appendShortest(text, intWeight != nullptr ? static_cast<double>(intWeight->getEdgeValue(e))
                                                  : doubleWeight->getEdgeValue(e));
        text += '"';
      }
      if (view.labels) {
        const std::string label = look.label(e);
        if (!label.empty()) {
          text += " label=\"";
          appendXmlAttribute(text, label);
          text += '"';
        }
      }
      const bool values = writeValues(text, attributes, present, e);
      if (edgeColors) {
        if (!values) text += ">\n";
        appendColor(text, look.color(e), "        ");
      }
      text += values || edgeColors ? "      </edge>\n" : " />\n";
      out.written();
      progress.step();
    }
    out << "    </edges>\n";
  }
};

}  // namespace

qnd::FactoryInterface& gexfFactory() {
  static ModuleFactory<GEXFExport> factory;
  return factory;
}

}  // namespace quenda::exporters
