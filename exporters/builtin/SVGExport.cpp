// The SVG export module: a picture of the laid-out graph fitted to the page. Edges are
// drawn first (parallel edges once, thicker), then the nodes as coloured glyphs with their
// textures (each embedded once as a symbol), then the labels where "viewLabelPosition" puts them.
#include <qnd/Messages.h>
#include <qnd/Resources.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "BuiltinExports.h"
#include "ExportSupport.h"

namespace quenda::exporters {

namespace {

constexpr double MARGIN = 16;           // px around the drawing
constexpr double EDGE_LENGTH = 130;     // px for a typical edge on a small graph
constexpr double MAX_PAGE_SIDE = 8000;  // px; larger graphs get shorter edges instead
constexpr const char* FONT = "DejaVu Sans, Verdana, Arial, sans-serif";

struct Box {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  void add(double x, double y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  bool empty() const { return !(minX <= maxX); }
};

std::size_t codePoints(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

qnd::Color darker(const qnd::Color& c) {
  return qnd::Color(static_cast<uint8_t>(c.r * 0.55), static_cast<uint8_t>(c.g * 0.55),
                    static_cast<uint8_t>(c.b * 0.55));
}

std::string px(double value) {
  // Two decimals are plenty on screen and keep big drawings small.
  return number(std::round(value * 100) / 100);
}

// A node as drawn: centre and extent in page pixels.
struct Placed {
  double x, y, w, h;
  double fontSize;
};

class SVGExport : public BuiltinExport {
 public:
  using BuiltinExport::BuiltinExport;
  std::string name() const override { return "SVG"; }
  std::string info() const override {
    return "Draws the laid-out graph as an SVG picture: coloured glyphs with their textures, labels and "
           "edges, "
           "fitted to the page";
  }
  std::string fileExtension() const override { return "svg"; }

  bool exportGraph(std::ostream& os) override {
    const ExportView view(*graph);
    const auto& [columns, look, positions, scale, labels] = view;

    // Page scale: a typical edge is EDGE_LENGTH px, unless the page would grow too large.
    Box layoutBox;
    for (qnd::node n : graph->nodes()) {
      const qnd::Coord p = positions[n.id];
      layoutBox.add(p.x, p.y);
    }
    double perUnit = EDGE_LENGTH / scale.unit();
    if (!layoutBox.empty()) {
      const double side =
          std::max(layoutBox.maxX - layoutBox.minX, layoutBox.maxY - layoutBox.minY) * perUnit;
      if (side > MAX_PAGE_SIDE) perUnit *= MAX_PAGE_SIDE / side;
    }

    // Place the nodes (y grows downwards on the page) and measure what the labels cover.
    std::vector<Placed> placed(graph->maxNodeId());
    Box page;
    for (qnd::node n : graph->nodes()) {
      const qnd::Coord p = positions[n.id];
      const qnd::Size s = scale.glyphSize(n);
      Placed& d = placed[n.id];
      d = {p.x * perUnit, -p.y * perUnit, s.w * perUnit, s.h * perUnit, 0};
      d.fontSize = std::clamp(std::min(d.w, d.h) * 0.32, 7.0, 13.0);
      page.add(d.x - d.w / 2, d.y - d.h / 2);
      page.add(d.x + d.w / 2, d.y + d.h / 2);
      if (labels) {
        const std::string text = look.label(n);
        if (!text.empty()) {
          const Label l = labelAt(d, look.labelPosition(n), text);
          page.add(l.left, l.top);
          page.add(l.left + l.width, l.top + d.fontSize * 1.2);
        }
      }
    }
    if (page.empty()) page.add(0, 0);
    const double dx = MARGIN - page.minX, dy = MARGIN - page.minY;
    const double width = std::ceil(page.maxX - page.minX + 2 * MARGIN);
    const double height = std::ceil(page.maxY - page.minY + 2 * MARGIN);
    for (Placed& d : placed) d.x += dx, d.y += dy;

    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          "version=\"1.1\" "
       << "width=\"" << px(width) << "\" height=\"" << px(height) << "\" viewBox=\"0 0 " << px(width) << " "
       << px(height) << "\">\n";
    XmlStream xml(os);
    pugi::xml_node background = xml.element("rect");
    setAttribute(background, "width", "100%");
    setAttribute(background, "height", "100%");
    setAttribute(background, "fill", "#ffffff");
    xml.flush(1);

    const std::map<std::string, std::string> textures = embedTextures(xml, look);
    drawEdges(xml, look, placed, perUnit * scale.unit());
    drawNodes(xml, look, placed, textures);
    if (labels) drawLabels(xml, look, placed);
    os << "</svg>\n";
    return static_cast<bool>(os);
  }

 private:
  struct Label {
    double x, y;       // anchor point of the text
    double left, top;  // the box the text covers
    double width;
    const char* anchor;
  };

  static Label labelAt(const Placed& d, LabelPosition where, const std::string& text) {
    const double width = 0.6 * d.fontSize * static_cast<double>(codePoints(text));
    const double gap = d.fontSize * 0.3, ascent = d.fontSize * 0.8, middle = d.fontSize * 0.35;
    Label l{d.x, d.y + middle, d.x - width / 2, d.y - ascent + middle, width, "middle"};
    switch (where) {
      case LabelPosition::Top:
        l.y = d.y - d.h / 2 - gap - d.fontSize * 0.25;
        l.top = l.y - ascent;
        break;
      case LabelPosition::Bottom:
        l.y = d.y + d.h / 2 + gap + ascent;
        l.top = l.y - ascent;
        break;
      case LabelPosition::Left:
        l.x = d.x - d.w / 2 - gap;
        l.left = l.x - width;
        l.anchor = "end";
        break;
      case LabelPosition::Right:
        l.x = d.x + d.w / 2 + gap;
        l.left = l.x;
        l.anchor = "start";
        break;
      case LabelPosition::Center:
        break;
    }
    return l;
  }

  // One <symbol> per texture the nodes use that the resource registry holds; the map gives
  // its id. A texture named but not embedded is reported once and drawn without.
  std::map<std::string, std::string> embedTextures(XmlStream& xml, const Look& look) const {
    std::map<std::string, std::string> ids;
    std::map<std::string, bool> missing;
    for (qnd::node n : graph->nodes()) {
      const std::string texture = look.texture(n);
      if (texture.empty() || ids.count(texture) || missing.count(texture)) continue;
      const std::string_view bytes = qnd::resourceData(texture);
      const std::string type = qnd::pictureMediaType(bytes);
      if (bytes.empty() || type.empty()) {
        missing[texture] = true;
        qnd::warning() << "SVG: the texture '" << validUtf8(texture)
                       << "' is not an embedded picture; its nodes are "
                       << "drawn without it" << std::endl;
        continue;
      }
      const std::string id = "texture" + std::to_string(ids.size());
      ids[texture] = id;
      pugi::xml_node symbol = xml.element("symbol");
      setAttribute(symbol, "id", id);
      setAttribute(symbol, "viewBox", "0 0 1 1");
      pugi::xml_node image = symbol.append_child("image");
      setAttribute(image, "width", "1");
      setAttribute(image, "height", "1");
      setAttribute(image, "preserveAspectRatio", "xMidYMid meet");
      setAttribute(image, "xlink:href", "data:" + type + ";base64," + qnd::base64(bytes));
      if (ids.size() == 1) xml.raw("  <defs>\n");
      xml.flush(2);
    }
    if (!ids.empty()) xml.raw("  </defs>\n");
    return ids;
  }

  // Edges under the nodes: one line per pair of nodes whatever the number of parallel
  // edges, wider as that number grows; loops as small rings beside their node.
  void drawEdges(XmlStream& xml, const Look& look, const std::vector<Placed>& placed, double edgePx) const {
    const bool ownColors = look.hasEdgeColors();
    const double base = std::clamp(edgePx / 70, 0.4, 1.6);
    struct Pair {
      unsigned int count;
      qnd::Color color;
    };
    std::unordered_map<uint64_t, Pair> pairs;
    std::vector<uint64_t> order;  // first appearance, so the picture does not depend on hashing
    for (qnd::edge e : graph->edges()) {
      unsigned int a = graph->source(e).id, b = graph->target(e).id;
      if (a > b) std::swap(a, b);
      const uint64_t k = (static_cast<uint64_t>(a) << 32) | b;
      auto [it, fresh] = pairs.try_emplace(k, Pair{0, ownColors ? look.color(e) : qnd::Color()});
      if (fresh) order.push_back(k);
      ++it->second.count;
    }
    // Group the lines by width and colour so that each group is one path.
    std::map<std::pair<unsigned int, std::string>, std::string> paths, rings;
    for (uint64_t k : order) {
      const Pair& pair = pairs[k];
      const unsigned int weight = std::min(pair.count, 16u);
      const std::string color = ownColors ? hexColor(pair.color) : "#8795ad";
      const Placed& a = placed[static_cast<unsigned int>(k >> 32)];
      const Placed& b = placed[static_cast<unsigned int>(k & 0xFFFFFFFFu)];
      if ((k >> 32) == (k & 0xFFFFFFFFu)) {
        const double r = std::max(std::min(a.w, a.h) * 0.28, 2.0);
        const double cx = a.x + a.w / 2, cy = a.y - a.h / 2;
        std::string& d = rings[{weight, color}];
        d += "M" + px(cx + r) + " " + px(cy) + "a" + px(r) + " " + px(r) + " 0 1 0 " + px(-2 * r) + " 0a" +
             px(r) + " " + px(r) + " 0 1 0 " + px(2 * r) + " 0";
        continue;
      }
      std::string& d = paths[{weight, color}];
      d += "M" + px(a.x) + " " + px(a.y) + "L" + px(b.x) + " " + px(b.y);
    }
    for (auto* group : {&paths, &rings}) {
      for (const auto& [style, d] : *group) {
        pugi::xml_node path = xml.element("path");
        setAttribute(path, "d", d);
        setAttribute(path, "fill", "none");
        setAttribute(path, "stroke", style.second);
        setAttribute(path, "stroke-opacity", ownColors ? "1" : "0.75");
        setAttribute(path, "stroke-width",
                     px(base * (1 + 0.8 * std::log2(static_cast<double>(style.first)))));
        setAttribute(path, "stroke-linecap", "round");
        xml.flush(1);
      }
    }
  }

  void drawNodes(XmlStream& xml, const Look& look, const std::vector<Placed>& placed,
                 const std::map<std::string, std::string>& textures) const {
    xml.raw("  <g stroke-linejoin=\"round\">\n");
    for (qnd::node n : graph->nodes()) {
      const Placed& d = placed[n.id];
      const qnd::Color color = look.color(n);
      pugi::xml_node glyph = glyphElement(xml, look.glyph(n), d);
      setAttribute(glyph, "fill", hexColor(color));
      if (color.a != 255) setAttribute(glyph, "fill-opacity", number(color.a / 255.0));
      setAttribute(glyph, "stroke", hexColor(darker(color)));
      setAttribute(glyph, "stroke-width", px(std::clamp(std::min(d.w, d.h) * 0.04, 0.3, 2.0)));
      xml.flush(2);
      const auto texture = textures.find(look.texture(n));
      if (texture != textures.end()) {
        // The picture fills the glyph, inset a little so that the outline stays visible.
        pugi::xml_node use = xml.element("use");
        setAttribute(use, "xlink:href", "#" + texture->second);
        setAttribute(use, "x", px(d.x - d.w * 0.4));
        setAttribute(use, "y", px(d.y - d.h * 0.4));
        setAttribute(use, "width", px(d.w * 0.8));
        setAttribute(use, "height", px(d.h * 0.8));
        xml.flush(2);
      }
    }
    xml.raw("  </g>\n");
  }

  static pugi::xml_node glyphElement(XmlStream& xml, Glyph glyph, const Placed& d) {
    const double hw = d.w / 2, hh = d.h / 2;
    auto polygon = [&](std::initializer_list<std::pair<double, double>> corners) {
      pugi::xml_node element = xml.element("polygon");
      std::string points;
      for (const auto& [fx, fy] : corners)
        points += (points.empty() ? "" : " ") + px(d.x + fx * hw) + "," + px(d.y + fy * hh);
      setAttribute(element, "points", points);
      return element;
    };
    switch (glyph) {
      case Glyph::Square:
      case Glyph::RoundedSquare: {
        pugi::xml_node element = xml.element("rect");
        setAttribute(element, "x", px(d.x - hw));
        setAttribute(element, "y", px(d.y - hh));
        setAttribute(element, "width", px(d.w));
        setAttribute(element, "height", px(d.h));
        if (glyph == Glyph::RoundedSquare) setAttribute(element, "rx", px(std::min(d.w, d.h) * 0.2));
        return element;
      }
      case Glyph::Triangle:
        return polygon({{0, -1}, {1, 1}, {-1, 1}});
      case Glyph::Diamond:
        return polygon({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
      case Glyph::Hexagon:
        return polygon({{-0.5, -1}, {0.5, -1}, {1, 0}, {0.5, 1}, {-0.5, 1}, {-1, 0}});
      case Glyph::Pentagon:
        return polygon({{0, -1}, {0.95, -0.31}, {0.59, 0.81}, {-0.59, 0.81}, {-0.95, -0.31}});
      case Glyph::Circle:
        break;
    }
    pugi::xml_node element = xml.element("ellipse");
    setAttribute(element, "cx", px(d.x));
    setAttribute(element, "cy", px(d.y));
    setAttribute(element, "rx", px(hw));
    setAttribute(element, "ry", px(hh));
    return element;
  }

  // Labels last, over everything, with a white halo that keeps them readable over edges.
  void drawLabels(XmlStream& xml, const Look& look, const std::vector<Placed>& placed) const {
    xml.raw(std::string("  <g font-family=\"") + FONT +
            "\" fill=\"#1a202c\" stroke=\"#ffffff\" stroke-opacity=\"0.85\" stroke-linejoin=\"round\" "
            "paint-order=\"stroke\">\n");
    for (qnd::node n : graph->nodes()) {
      const std::string text = look.label(n);
      if (text.empty()) continue;
      const Placed& d = placed[n.id];
      const Label l = labelAt(d, look.labelPosition(n), text);
      pugi::xml_node element = xml.element("text");
      setAttribute(element, "x", px(l.x));
      setAttribute(element, "y", px(l.y));
      setAttribute(element, "font-size", px(d.fontSize));
      setAttribute(element, "stroke-width", px(d.fontSize * 0.25));
      setAttribute(element, "text-anchor", l.anchor);
      setText(element, text);
      xml.flush(2);
    }
    xml.raw("  </g>\n");
  }
};

}  // namespace

qnd::FactoryInterface& svgFactory() {
  static ModuleFactory<SVGExport> factory;
  return factory;
}

}  // namespace quenda::exporters
