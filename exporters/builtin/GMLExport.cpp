// The GML export module: nodes with id, label and a graphics block (position, size,
// glyph, fill colour) followed by every property. GML keys are letters, digits and
// underscores, so property names are adapted; strings are ASCII with &-escapes.
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

// A GML key for a property name: letters, digits and "_", starting with a letter; a name
// already used gets a "_" more ("key" becomes "key_" on edges).
std::string gmlKey(const std::string& name, std::set<std::string>& used) {
  std::string key;
  for (unsigned char c : name) key += std::isalnum(c) && c < 0x80 ? static_cast<char>(c) : '_';
  if (key.empty() || !std::isalpha(static_cast<unsigned char>(key[0]))) key = "p" + key;
  while (used.count(key)) key += "_";
  used.insert(key);
  return key;
}

// A quoted GML string: ASCII only, with &quot; &amp; and numeric references for the rest,
// so that the file reads the same in any encoding and a string never spans lines.
std::string gmlString(std::string_view text) {
  // Controls other than line ends and tabs have no reference readers accept: they become U+FFFD.
  const std::string utf8 = validUtf8(text, TextRules::Xml);
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    std::size_t length = 1;
    if (b >= 0xF0)
      cp = b & 0x07, length = 4;
    else if (b >= 0xE0)
      cp = b & 0x0F, length = 3;
    else if (b >= 0xC0)
      cp = b & 0x1F, length = 2;
    for (std::size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (cp == '"')
      out += "&quot;";
    else if (cp == '&')
      out += "&amp;";
    else if (cp >= 0x20 && cp < 0x7F)
      out += static_cast<char>(cp);
    else
      out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
  }
  return out + "\"";
}

// A GML real: always with a decimal point, so that readers do not take it for an integer.
std::string gmlReal(double value) {
  std::string text = number(value);
  if (text.find_first_of(".eEn") == std::string::npos) return text + ".0";
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string::npos && text.find('.') == std::string::npos) text.insert(e, ".0");
  return text;
}

const char* gmlGlyph(Glyph glyph) {
  switch (glyph) {
    case Glyph::Square:
      return "rectangle";
    case Glyph::RoundedSquare:
      return "roundrectangle";
    case Glyph::Triangle:
      return "triangle";
    case Glyph::Diamond:
      return "diamond";
    case Glyph::Hexagon:
      return "hexagon";
    case Glyph::Pentagon:
      return "pentagon";
    default:
      return "ellipse";
  }
}

template <typename Element>
std::string gmlValue(const Column& column, Element e) {
  switch (column.kind) {
    case ValueKind::String:
      return gmlString(valueOf(column.typed<std::string>(), e));
    case ValueKind::Integer:
      return std::to_string(valueOf(column.typed<int>(), e));
    case ValueKind::Boolean:
      return valueOf(column.typed<bool>(), e) ? "1" : "0";
    case ValueKind::Double:
      return gmlReal(valueOf(column.typed<double>(), e));
    default:
      return gmlString(stringValue(column, e));
  }
}

struct Field {
  std::string key;
  const Column* column;
};

class GMLExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "GML"; }
  std::string info() const override {
    return "Writes the graph as GML: nodes with label and graphics "
           "(position, size, shape, fill colour) and every property";
  }
  std::string fileExtension() const override { return "gml"; }

  bool exportGraph(std::ostream& os) override {
    const ExportView view(*graph);
    const auto& [columns, look, positions, scale, labels] = view;

    // The keys GML gives a meaning of its own; an edge "key" would be taken for the
    // multigraph key by readers, which must be unique per pair.
    std::set<std::string> nodeUsed{"id", "label", "graphics"};
    std::set<std::string> edgeUsed{"id", "source", "target", "label", "graphics", "key"};
    std::vector<Field> nodeFields, edgeFields;
    for (const Column& c : columns) {
      if (c.name() == VIEW_LABEL || (c.name() == VIEW_LAYOUT && c.kind == ValueKind::Layout)) continue;
      if (carriesNodeValues(c)) nodeFields.push_back({gmlKey(c.name(), nodeUsed), &c});
      if (carriesEdgeValues(c)) edgeFields.push_back({gmlKey(c.name(), edgeUsed), &c});
    }

    os << "Creator \"quenda\"\ngraph [\n  directed 0\n  multigraph 1\n";
    for (qnd::node n : graph->nodes()) {
      os << "  node [\n    id " << n.id << "\n    label "
         << gmlString(labels ? look.label(n) : std::to_string(n.id)) << "\n";
      const qnd::Coord p = look.position(n);
      const qnd::Size s = scale.glyphSize(n);
      os << "    graphics [\n      x " << gmlReal(p.x) << "\n      y " << gmlReal(p.y) << "\n";
      if (p.z != 0) os << "      z " << gmlReal(p.z) << "\n";
      os << "      w " << gmlReal(s.w) << "\n      h " << gmlReal(s.h) << "\n      type \""
         << gmlGlyph(look.glyph(n)) << "\"\n      fill \"" << hexColor(look.color(n)) << "\"\n    ]\n";
      for (const Field& f : nodeFields) os << "    " << f.key << " " << gmlValue(*f.column, n) << "\n";
      os << "  ]\n";
    }
    for (qnd::edge e : graph->edges()) {
      os << "  edge [\n    id " << e.id << "\n    source " << graph->source(e).id << "\n    target "
         << graph->target(e).id << "\n";
      for (const Field& f : edgeFields) os << "    " << f.key << " " << gmlValue(*f.column, e) << "\n";
      os << "  ]\n";
    }
    os << "]\n";
    return static_cast<bool>(os);
  }
};

}  // namespace

qnd::FactoryInterface& gmlFactory() {
  static ModuleFactory<GMLExport> factory;
  return factory;
}

}  // namespace quenda::exporters
