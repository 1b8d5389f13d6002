// The GML export module: nodes with id, label and a graphics block (position, size,
// glyph, fill colour) followed by the values each node holds. GML keys are letters, digits and
// underscores, so property names are adapted; strings are ASCII with &-escapes.
// Written as a stream, element by element.
#include <qnd/ValueText.h>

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
template <typename Out>
void appendGmlString(Out& out, std::string_view text) {
  // Controls other than line ends and tabs have no reference readers accept: they become U+FFFD.
  const std::string utf8 = validUtf8(text, TextRules::Xml);
  out += '"';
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
      out += std::string_view("&quot;");
    else if (cp == '&')
      out += std::string_view("&amp;");
    else if (cp >= 0x20 && cp < 0x7F)
      out += static_cast<char>(cp);
    else {
      out += std::string_view("&#");
      appendInteger(out, static_cast<long long>(cp));
      out += ';';
    }
  }
  out += '"';
}

struct GmlStringEscape {
  template <typename Out>
  void operator()(Out& out, std::string_view text) const {
    appendGmlString(out, text);
  }
};

// Appends a GML real: always with a decimal point, so that readers do not take it for an integer.
template <typename Out>
void appendGmlReal(Out& out, double value) {
  std::string text;
  appendShortest(text, value);
  const std::size_t e = text.find_first_of("eE");
  if (text.find('.') == std::string::npos) text.insert(e == std::string::npos ? text.size() : e, ".0");
  out += text;
}

// A list of strings as one GML string of its text form, for the cache of a list property.
struct GmlListEscape {
  template <typename Out>
  void operator()(Out& out, const std::vector<std::string>& items) const {
    appendGmlString(out, qnd::ValueText<std::vector<std::string>>::toString(items));
  }
};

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

// Values as GML writes them: booleans as 1 and 0, reals with a decimal point, other kinds
// as their text in a quoted string.
struct GmlSpelling {
  static void boolean(TextOut& out, bool b) { out += b ? '1' : '0'; }
  template <typename Out>
  static void real(Out& out, double d) {
    appendGmlReal(out, d);
  }
  static void text(TextOut& out, const std::string& s) { appendGmlString(out, s); }
};

struct Field {
  std::string key;
  const Column* column;
  bool everywhere;  // written on every element, not only where it holds a value of its own
  EscapedText<GmlStringEscape> cache{};
  RealText<GmlSpelling> real{};
  EscapedText<GmlListEscape, std::vector<std::string>> list{};
};

// Whether the column is drawn by the graphics block (position, size, glyph, fill colour) or
// the label, or means nothing outside this program, rather than written as a field.
bool hasOwnPlace(const Column& c) {
  return c.name() == VIEW_LABEL || (c.name() == VIEW_LAYOUT && c.kind == ValueKind::Layout) ||
         (c.name() == VIEW_SIZE && c.kind == ValueKind::Size) ||
         (c.name() == VIEW_COLOR && c.kind == ValueKind::Color) ||
         (c.name() == VIEW_SHAPE && c.kind == ValueKind::Integer) || onlyForDrawings(c);
}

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
      if (hasOwnPlace(c)) continue;
      if (carriesNodeValues(c)) nodeFields.push_back({gmlKey(c.name(), nodeUsed), &c, writtenOnEveryNode(c)});
      if (carriesEdgeValues(c)) edgeFields.push_back({gmlKey(c.name(), edgeUsed), &c, writtenOnEveryEdge(c)});
    }

    const PresentFields<qnd::node> nodesHold = whereWritten<qnd::node>(nodeFields);
    const PresentFields<qnd::edge> edgesHold = whereWritten<qnd::edge>(edgeFields);
    TextOut out(os);
    ExportProgress progress(pluginProgress, *graph);
    out << "Creator \"quenda\"\ngraph [\n  directed 0\n  multigraph 1\n";
    for (qnd::node n : graph->nodes()) {
      TextOut& text = out;
      text += "  node [\n    id ";
      appendInteger(text, n.id);
      text += "\n    label ";
      if (labels)
        appendGmlString(text, look.label(n));
      else
        appendGmlString(text, std::to_string(n.id));
      const qnd::Coord p = look.position(n);
      const qnd::Size size = scale.glyphSize(n);
      text += "\n    graphics [\n      x ";
      appendGmlReal(text, p.x);
      text += "\n      y ";
      appendGmlReal(text, p.y);
      text += '\n';
      if (p.z != 0) {
        text += "      z ";
        appendGmlReal(text, p.z);
        text += '\n';
      }
      text += "      w ";
      appendGmlReal(text, size.w);
      text += "\n      h ";
      appendGmlReal(text, size.h);
      text += "\n      type \"";
      text += gmlGlyph(look.glyph(n));
      text += "\"\n      fill \"";
      text += hexColor(look.color(n));
      text += "\"\n    ]\n";
      writeFields(text, nodeFields, nodesHold, n);
      text += "  ]\n";
      out.written();
      progress.step();
    }
    // The ends in text, each formatted once while it repeats.
    IntegerText sourceText, targetText;
    for (qnd::edge e : graph->edges()) {
      const auto [source, target] = graph->ends(e);
      TextOut& text = out;
      text += "  edge [\n    id ";
      appendInteger(text, e.id);
      text += "\n    source ";
      sourceText.append(text, source.id);
      text += "\n    target ";
      targetText.append(text, target.id);
      text += '\n';
      writeFields(text, edgeFields, edgesHold, e);
      text += "  ]\n";
      out.written();
      progress.step();
    }
    out << "]\n";
    return out.finish();
  }

 private:
  // Where each field is written: on every element, or where the element holds a value.
  template <typename Element>
  PresentFields<Element> whereWritten(const std::vector<Field>& fields) const {
    return presentFields<Element>(
        *graph, fields, [](const Field& f) { return f.everywhere ? Presence::Everywhere : Presence::Own; });
  }

  template <typename Element>
  static void writeFields(TextOut& text, std::vector<Field>& fields, const PresentFields<Element>& present,
                          Element e) {
    for (uint32_t k : present.of(e)) {
      Field& f = fields[k];
      text += "    ";
      text += f.key;
      text += ' ';
      appendTypedValue<GmlSpelling>(text, *f.column, e, f.cache, f.real, f.list);
      text += '\n';
    }
  }
};

}  // namespace

qnd::FactoryInterface& gmlFactory() {
  static ModuleFactory<GMLExport> factory;
  return factory;
}

}  // namespace quenda::exporters
