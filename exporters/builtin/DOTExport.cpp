// The DOT export module: an undirected Graphviz graph with the layout as fixed positions
// in points ("neato -n" draws it as laid out), labels, glyphs and fill colours, and every
// other property as an attribute of its node or edge.
#include <algorithm>
#include <cmath>
#include <set>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

// A quoted DOT string. Backslashes are doubled and line ends written \n, so the text reads
// back literally as a label and a string never ends in an escaped quote.
std::string dotString(std::string_view text) {
  const std::string utf8 = validUtf8(text);
  std::string out = "\"";
  for (char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += ' ';
        else
          out += c;
    }
  }
  return out + "\"";
}

// Graphviz's own attribute names: a property of the same name is written with a "prop_"
// prefix so that it cannot change the drawing.
const std::set<std::string>& graphvizAttributes() {
  // clang-format off
  static const std::set<std::string> names{
      "_background", "area", "arrowhead", "arrowsize", "arrowtail", "bb", "bgcolor", "center", "charset", "class",
      "cluster", "color", "colorscheme", "comment", "compound", "concentrate", "constraint", "Damping", "decorate",
      "defaultdist", "dim", "dimen", "dir", "diredgeconstraints", "distortion", "dpi", "edgehref", "edgetarget",
      "edgetooltip", "edgeURL", "epsilon", "esep", "fillcolor", "fixedsize", "fontcolor", "fontname", "fontnames",
      "fontpath", "fontsize", "forcelabels", "gradientangle", "group", "head_lp", "headclip", "headhref",
      "headlabel", "headport", "headtarget", "headtooltip", "headURL", "height", "href", "id", "image", "imagepath",
      "imagepos", "imagescale", "inputscale", "K", "label", "label_scheme", "labelangle", "labeldistance",
      "labelfloat", "labelfontcolor", "labelfontname", "labelfontsize", "labelhref", "labeljust", "labelloc",
      "labeltarget", "labeltooltip", "labelURL", "landscape", "layer", "layerlistsep", "layers", "layerselect",
      "layersep", "layout", "len", "levels", "levelsgap", "lhead", "lheight", "linelength", "lp", "ltail",
      "lwidth", "margin", "maxiter", "mclimit", "mindist", "minlen", "mode", "model", "newrank", "nodesep",
      "nojustify", "normalize", "notranslate", "nslimit", "nslimit1", "oneblock", "ordering", "orientation",
      "outputorder", "overlap", "overlap_scaling", "overlap_shrink", "pack", "packmode", "pad", "page", "pagedir",
      "pencolor", "penwidth", "peripheries", "pin", "pos", "quadtree", "quantum", "rank", "rankdir", "ranksep",
      "ratio", "rects", "regular", "remincross", "repulsiveforce", "resolution", "root", "rotate", "rotation",
      "samehead", "sametail", "samplepoints", "scale", "searchsize", "sep", "shape", "shapefile", "showboxes",
      "sides", "size", "skew", "smoothing", "sortv", "splines", "start", "style", "stylesheet", "tail_lp",
      "tailclip", "tailhref", "taillabel", "tailport", "tailtarget", "tailtooltip", "tailURL", "target",
      "TBbalance", "tooltip", "truecolor", "URL", "vertices", "viewport", "voro_margin", "weight", "width",
      "xdotversion", "xlabel", "xlp", "z"};
  // clang-format on
  return names;
}

std::string attributeName(const std::string& property) {
  return dotString(graphvizAttributes().count(property) ? "prop_" + property : property);
}

const char* dotShape(Glyph glyph) {
  switch (glyph) {
    case Glyph::Square:
    case Glyph::RoundedSquare:
      return "box";
    case Glyph::Triangle:
      return "triangle";
    case Glyph::Diamond:
      return "diamond";
    case Glyph::Hexagon:
      return "hexagon";
    case Glyph::Pentagon:
      return "pentagon";
    default:
      return "circle";
  }
}

const char* dotLabelLocation(LabelPosition position) {
  switch (position) {
    case LabelPosition::Top:
      return "t";
    case LabelPosition::Bottom:
      return "b";
    default:
      return "c";
  }
}

template <typename Element>
std::string dotValue(const Column& column, Element e) {
  if (column.kind == ValueKind::Double) return dotString(number(valueOf(column.typed<double>(), e)));
  return dotString(stringValue(column, e));
}

class DOTExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "DOT"; }
  std::string info() const override {
    return "Writes the graph in Graphviz's DOT language with fixed positions (neato -n), "
           "labels, shapes and fill colours";
  }
  std::string fileExtension() const override { return "dot"; }

  bool exportGraph(std::ostream& os) override {
    const ExportView view(*graph);
    const auto& [columns, look, positions, scale, labels] = view;
    // One typical edge is drawn an inch long.
    const double points = 72.0 / scale.unit();

    const std::set<std::string> drawn{VIEW_LABEL, VIEW_LAYOUT, VIEW_COLOR, VIEW_SHAPE, VIEW_SIZE};
    std::vector<const Column*> nodeColumns, edgeColumns;
    for (const Column& c : columns) {
      if (drawn.count(c.name())) continue;
      if (carriesNodeValues(c)) nodeColumns.push_back(&c);
      if (carriesEdgeValues(c)) edgeColumns.push_back(&c);
    }

    os << "graph G {\n"
          "  graph [outputorder=edgesfirst, forcelabels=true, overlap=true, splines=false, "
          "bgcolor=\"white\"];\n"
          "  node [style=filled, fixedsize=true, fontname=\"DejaVu Sans\", color=\"#4a5568\", "
          "penwidth=0.8];\n"
          "  edge [color="
       << (look.hasEdgeColors() ? "\"#000000\"" : "\"#8a94a6\"") << ", penwidth=0.8];\n";
    for (qnd::node n : graph->nodes()) {
      const qnd::Coord p = positions[n.id];
      const qnd::Size s = scale.glyphSize(n);
      const double width = std::max(s.w * points / 72.0, 0.01), height = std::max(s.h * points / 72.0, 0.01);
      const Glyph glyph = look.glyph(n);
      const LabelPosition where = look.labelPosition(n);
      const std::string text = labels ? look.label(n) : std::string();
      const double fontSize = std::clamp(std::min(width, height) * 72.0 * 0.45, 6.0, 14.0);

      os << "  n" << n.id << " [pos=" << dotString(number(p.x * points) + "," + number(p.y * points) + "!")
         << ", width=" << number(width) << ", height=" << number(height) << ", shape=" << dotShape(glyph);
      if (glyph == Glyph::RoundedSquare) os << ", style=\"rounded,filled\"";
      os << ", fillcolor=" << dotString(hexColor(look.color(n)))
         << ", fontsize=" << number(std::round(fontSize));
      // A centred label sits in the glyph; any other goes outside it, where Graphviz finds room.
      if (where == LabelPosition::Center) {
        os << ", label=" << dotString(text);
      } else {
        os << ", label=\"\", xlabel=" << dotString(text) << ", labelloc=" << dotLabelLocation(where);
      }
      for (const Column* c : nodeColumns) os << ", " << attributeName(c->name()) << "=" << dotValue(*c, n);
      os << "];\n";
    }
    for (qnd::edge e : graph->edges()) {
      os << "  n" << graph->source(e).id << " -- n" << graph->target(e).id;
      bool first = true;
      auto separator = [&] {
        const char* s = first ? " [" : ", ";
        first = false;
        return s;
      };
      if (look.hasEdgeColors()) os << separator() << "color=" << dotString(hexColor(look.color(e)));
      for (const Column* c : edgeColumns)
        os << separator() << attributeName(c->name()) << "=" << dotValue(*c, e);
      os << (first ? ";\n" : "];\n");
    }
    os << "}\n";
    return static_cast<bool>(os);
  }
};

}  // namespace

qnd::FactoryInterface& dotFactory() {
  static ModuleFactory<DOTExport> factory;
  return factory;
}

}  // namespace quenda::exporters
