// The DOT export module: an undirected Graphviz graph with the layout as fixed positions
// in points and each edge's line given ("neato -n2" draws it as laid out), labels where
// there is room, glyphs and fill colours, and every other property as an attribute.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "BuiltinExports.h"
#include "ExportSupport.h"
#include "Prominence.h"

namespace quenda::exporters {

namespace {

// Graphviz places outside labels itself, slowly when there are many: at most this many.
constexpr std::size_t MAX_LABELS = 1500;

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
    return "Writes the graph in Graphviz's DOT language with fixed positions (neato -n2), "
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

    const std::vector<double> weights = nodeWeights(*graph);
    const std::vector<double> factors =
        look.hasSizes() ? std::vector<double>(weights.size(), 1.0) : glyphFactors(weights);
    std::vector<Drawn> nodes(graph->maxNodeId());
    for (qnd::node n : graph->nodes()) {
      const qnd::Coord p = positions[n.id];
      const qnd::Size s = scale.glyphSize(n);
      Drawn& d = nodes[n.id];
      d.x = p.x * points, d.y = p.y * points;
      d.width = std::max(s.w * factors[n.id] * points / 72.0, 0.01);
      d.height = std::max(s.h * factors[n.id] * points / 72.0, 0.01);
      d.fontSize = std::round(std::clamp(std::min(s.w, s.h) * points * 0.45, 6.0, 14.0) *
                              std::pow(factors[n.id], 0.4));
    }
    const std::vector<LabelBox> shown = labels ? chooseLabels(look, nodes, weights) : std::vector<LabelBox>();

    os << "graph G {\n"
          "  graph [outputorder=edgesfirst, forcelabels=true, overlap=true, splines=false, "
          "bgcolor=\"white\"];\n"
          "  node [style=filled, fixedsize=true, fontname=\"DejaVu Sans\", color=\"#4a5568\", "
          "penwidth=0.8];\n"
          "  edge [color="
       << (look.hasEdgeColors() ? "\"#000000\"" : "\"#8a94a6\"") << ", penwidth=0.8];\n";
    for (qnd::node n : graph->nodes()) {
      const Drawn& d = nodes[n.id];
      const Glyph glyph = look.glyph(n);
      os << "  n" << n.id << " [pos=" << dotString(number(d.x) + "," + number(d.y) + "!")
         << ", width=" << number(d.width) << ", height=" << number(d.height) << ", shape=" << dotShape(glyph);
      if (glyph == Glyph::RoundedSquare) os << ", style=\"rounded,filled\"";
      os << ", fillcolor=" << dotString(hexColor(look.color(n))) << ", fontsize=" << number(d.fontSize);
      // A label that fits inside its glyph is drawn there; any other outside it, where Graphviz
      // finds room next to the node. Labels the picture has no room for are left out.
      const bool show = n.id < shown.size() && shown[n.id].shown;
      if (!show) {
        os << ", label=\"\"";
      } else if (shown[n.id].side == LabelPosition::Center) {
        os << ", label=" << dotString(look.label(n));
      } else {
        os << ", label=\"\", xlabel=" << dotString(look.label(n))
           << ", labelloc=" << dotLabelLocation(look.labelPosition(n));
      }
      for (const Column* c : nodeColumns) os << ", " << attributeName(c->name()) << "=" << dotValue(*c, n);
      os << "];\n";
    }
    writeEdges(os, look, nodes, edgeColumns);
    os << "}\n";
    return static_cast<bool>(os);
  }

 private:
  // A node as drawn: its centre in points, its glyph in inches, its font in points.
  struct Drawn {
    double x = 0, y = 0, width = 0, height = 0, fontSize = 0;
  };

  // The labels a picture of this size has room for, the weightiest nodes first.
  std::vector<LabelBox> chooseLabels(const Look& look, const std::vector<Drawn>& nodes,
                                     const std::vector<double>& weights) const {
    std::vector<LabelRequest> requests(graph->maxNodeId());
    for (qnd::node n : graph->nodes()) {
      const std::string text = look.label(n);
      if (text.empty()) continue;
      const Drawn& d = nodes[n.id];
      const double characters = static_cast<double>(std::count_if(
          text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
      // Page coordinates grow downwards, the layout's upwards.
      requests[n.id] = {d.x,
                        -d.y,
                        d.width * 36,
                        d.height * 36,
                        0.6 * d.fontSize * characters,
                        1.2 * d.fontSize,
                        weights[n.id],
                        look.labelPosition(n)};
    }
    return placeLabels(requests, MAX_LABELS);
  }

  // Every edge with its drawing given in `pos`, which "neato -n2" keeps: a straight line
  // between the centres, and for a loop one small curve by its node's upper right corner.
  // Parallel edges and the loops of a node lie on one another, so that however many there
  // are they draw as one line, as wide as their number (or weight) asks for.
  void writeEdges(std::ostream& os, const Look& look, const std::vector<Drawn>& nodes,
                  const std::vector<const Column*>& edgeColumns) const {
    auto pairKey = [](qnd::node a, qnd::node b) {
      return (static_cast<uint64_t>(std::min(a.id, b.id)) << 32) | std::max(a.id, b.id);
    };
    std::unordered_map<uint64_t, double> pairWidth;
    for (const NodePair& p : nodePairs(*graph))
      if (p.a != p.b) pairWidth[pairKey(p.a, p.b)] = 0.8 * (1 + 0.8 * std::log2(std::min(p.strength, 64.0)));
    for (qnd::edge e : graph->edges()) {
      const qnd::node s = graph->source(e), t = graph->target(e);
      const Drawn &a = nodes[s.id], &b = nodes[t.id];
      std::string pos;
      auto point = [&](double x, double y) {
        // Hundredths of a point are finer than any output device.
        pos += (pos.empty() ? "" : " ") + number(std::round(x * 100) / 100) + "," +
               number(std::round(y * 100) / 100);
      };
      if (s == t) {
        const double r = std::min(a.width, a.height) * 36;
        point(a.x + r * 0.5, a.y + r * 0.85);
        point(a.x + r * 1.2, a.y + r * 2.0);
        point(a.x + r * 2.0, a.y + r * 1.2);
        point(a.x + r * 0.85, a.y + r * 0.5);
      } else {
        for (double f : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) point(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
      }
      os << "  n" << s.id << " -- n" << t.id << " [pos=" << dotString(pos);
      if (s != t) {
        const double w = pairWidth[pairKey(s, t)];
        if (w > 0.8) os << ", penwidth=" << number(std::round(w * 100) / 100);
      }
      if (look.hasEdgeColors()) os << ", color=" << dotString(hexColor(look.color(e)));
      for (const Column* c : edgeColumns) os << ", " << attributeName(c->name()) << "=" << dotValue(*c, e);
      os << "];\n";
    }
  }
};

}  // namespace

qnd::FactoryInterface& dotFactory() {
  static ModuleFactory<DOTExport> factory;
  return factory;
}

}  // namespace quenda::exporters
