// The SVG export module: a picture of the laid-out graph fitted to the page. Each pair of
// nodes is one line, wider with the publications it stands for; glyphs grow with their
// node's weight; labels go where they overlap no other, the weightiest first.
#include <qnd/Messages.h>
#include <qnd/Resources.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "BuiltinExports.h"
#include "ExportSupport.h"
#include "Prominence.h"

namespace quenda::exporters {

namespace {

constexpr double MARGIN = 16;           // px around the drawing
constexpr double EDGE_LENGTH = 130;     // px for a typical edge on a small graph
constexpr double MAX_PAGE_SIDE = 4000;  // px; larger graphs get shorter edges instead
// What librsvg draws in a few seconds: past these, only the strongest pairs get a line
// and only the weightiest nodes a label.
constexpr std::size_t MAX_LINES = 100000;
constexpr std::size_t MAX_LABELS = 1500;
constexpr double MIN_TEXTURE_SIDE = 10;     // px; a picture on a smaller glyph shows nothing
constexpr std::size_t MAX_TEXTURES = 1500;  // librsvg scales each picture anew: the weightiest get one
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

qnd::Color darker(const qnd::Color& c, double factor) {
  return qnd::Color(static_cast<uint8_t>(c.r * factor), static_cast<uint8_t>(c.g * factor),
                    static_cast<uint8_t>(c.b * factor));
}

double brightness(const qnd::Color& c) { return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255; }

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
    return "Draws the laid-out graph as an SVG picture: coloured glyphs with their textures, "
           "labels and edges, fitted to the page";
  }
  std::string fileExtension() const override { return "svg"; }

  bool exportGraph(std::ostream& os) override {
    const ExportView view(*graph);
    const auto& [columns, look, positions, scale, hasLabels] = view;
    const std::vector<double> weights = nodeWeights(*graph);
    const std::vector<double> factors =
        look.hasSizes() ? std::vector<double>(weights.size(), 1.0) : glyphFactors(weights);

    const double perUnit = pageScale(positions, scale);
    std::vector<Placed> placed = placeNodes(positions, scale, factors, perUnit);
    std::vector<LabelBox> labels;
    if (hasLabels) labels = chooseLabels(look, placed, weights);

    // The page covers the glyphs and the labels shown, with a margin.
    Box page;
    for (qnd::node n : graph->nodes()) {
      const Placed& d = placed[n.id];
      page.add(d.x - d.w / 2, d.y - d.h / 2);
      page.add(d.x + d.w / 2, d.y + d.h / 2);
      if (n.id < labels.size() && labels[n.id].shown) {
        page.add(labels[n.id].left, labels[n.id].top);
        page.add(labels[n.id].left + labelWidth(look.label(n), d.fontSize), labels[n.id].top + lineHeight(d));
      }
    }
    if (page.empty()) page.add(0, 0);
    const double dx = MARGIN - page.minX, dy = MARGIN - page.minY;
    const double width = std::ceil(page.maxX - page.minX + 2 * MARGIN);
    const double height = std::ceil(page.maxY - page.minY + 2 * MARGIN);
    for (Placed& d : placed) d.x += dx, d.y += dy;
    for (LabelBox& l : labels) l.left += dx, l.top += dy;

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
    drawNodes(xml, look, placed, textures, weights);
    if (!labels.empty()) drawLabels(xml, look, placed, labels);
    os << "</svg>\n";
    return static_cast<bool>(os);
  }

 private:
  // Page pixels per layout unit: a typical edge is EDGE_LENGTH px, unless the page would
  // grow past MAX_PAGE_SIDE.
  double pageScale(const std::vector<qnd::Coord>& positions, const DrawingScale& scale) const {
    Box layoutBox;
    for (qnd::node n : graph->nodes()) layoutBox.add(positions[n.id].x, positions[n.id].y);
    double perUnit = EDGE_LENGTH / scale.unit();
    if (!layoutBox.empty()) {
      const double side =
          std::max(layoutBox.maxX - layoutBox.minX, layoutBox.maxY - layoutBox.minY) * perUnit;
      if (side > MAX_PAGE_SIDE) perUnit *= MAX_PAGE_SIDE / side;
    }
    return perUnit;
  }

  // The glyphs in page pixels (y grows downwards), each `factors` times its own size;
  // a label's font grows more slowly than its glyph.
  std::vector<Placed> placeNodes(const std::vector<qnd::Coord>& positions, const DrawingScale& scale,
                                 const std::vector<double>& factors, double perUnit) const {
    std::vector<Placed> placed(graph->maxNodeId());
    for (qnd::node n : graph->nodes()) {
      const qnd::Coord p = positions[n.id];
      const qnd::Size s = scale.glyphSize(n);
      const double f = factors[n.id];
      Placed& d = placed[n.id];
      d = {p.x * perUnit, -p.y * perUnit, s.w * perUnit * f, s.h * perUnit * f, 0};
      d.fontSize = std::clamp(std::min(s.w, s.h) * perUnit * 0.32, 7.0, 13.0) * std::pow(f, 0.4);
    }
    return placed;
  }

  static double labelWidth(const std::string& text, double fontSize) {
    return 0.6 * fontSize * static_cast<double>(codePoints(text));
  }
  static double lineHeight(const Placed& d) { return d.fontSize * 1.2; }

  // The labels that fit, the weightiest nodes first, where "viewLabelPosition" asks if
  // there is room there.
  std::vector<LabelBox> chooseLabels(const Look& look, const std::vector<Placed>& placed,
                                     const std::vector<double>& weights) const {
    std::vector<LabelRequest> requests(graph->maxNodeId());
    for (qnd::node n : graph->nodes()) {
      const std::string text = look.label(n);
      if (text.empty()) continue;
      const Placed& d = placed[n.id];
      requests[n.id] = {d.x,
                        d.y,
                        d.w / 2,
                        d.h / 2,
                        labelWidth(text, d.fontSize),
                        lineHeight(d),
                        weights[n.id],
                        look.labelPosition(n)};
    }
    return placeLabels(requests, MAX_LABELS);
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

  // Edges under the nodes: one line per pair of nodes whatever the number of edges between
  // them, in one width class per doubling of the pair's strength, the thin ones first so
  // that strong links lie on top. Past MAX_LINES pairs only the strongest get a line. A node
  // with loops gets one thin ring, however many loops it has.
  void drawEdges(XmlStream& xml, const Look& look, const std::vector<Placed>& placed, double edgePx) const {
    const bool ownColors = look.hasEdgeColors();
    const double base = std::clamp(edgePx / 70, 0.4, 1.6);
    std::vector<NodePair> pairs = nodePairs(*graph);
    std::vector<qnd::node> ringed;
    std::vector<NodePair> lines;
    lines.reserve(pairs.size());
    for (const NodePair& p : pairs) {
      if (p.a == p.b)
        ringed.push_back(p.a);
      else
        lines.push_back(p);
    }
    pairs.clear();
    if (lines.size() > MAX_LINES) {
      std::stable_sort(lines.begin(), lines.end(),
                       [](const NodePair& x, const NodePair& y) { return x.strength > y.strength; });
      const std::size_t all = lines.size();
      lines.resize(MAX_LINES);
      xml.raw("  <!-- " + std::to_string(MAX_LINES) + " of " + std::to_string(all) +
              " linked pairs drawn: the weakest links are left out -->\n");
      qnd::warning() << "SVG: " << all << " linked pairs are more than a picture shows; the " << MAX_LINES
                     << " strongest are drawn" << std::endl;
    }
    constexpr int CLASSES = 7;  // strengths 1, 2-3, 4-7, ... 64 and more
    auto classOf = [](double strength) {
      return std::clamp(static_cast<int>(std::floor(std::log2(std::max(strength, 1.0)))), 0, CLASSES - 1);
    };
    std::vector<std::vector<const NodePair*>> byClass(CLASSES);
    for (const NodePair& p : lines) byClass[static_cast<std::size_t>(classOf(p.strength))].push_back(&p);

    const std::string common = std::string("fill=\"none\" stroke-linecap=\"round\"") +
                               (ownColors ? "" : " stroke=\"#8795ad\" stroke-opacity=\"0.75\"");
    for (int c = 0; c < CLASSES; ++c) {
      const auto& group = byClass[static_cast<std::size_t>(c)];
      if (group.empty()) continue;
      xml.raw("  <g " + common + " stroke-width=\"" + px(base * (1 + 0.8 * c)) + "\">\n");
      std::string line;
      for (const NodePair* p : group) {
        const Placed &a = placed[p->a.id], &b = placed[p->b.id];
        line = "    <line x1=\"" + px(a.x) + "\" y1=\"" + px(a.y) + "\" x2=\"" + px(b.x) + "\" y2=\"" +
               px(b.y) + "\"";
        if (ownColors) line += " stroke=\"" + hexColor(look.color(p->first)) + "\"";
        line += " />\n";
        xml.raw(line);
      }
      xml.raw("  </g>\n");
    }
    if (ringed.empty()) return;
    xml.raw("  <g " + common + " stroke-width=\"" + px(base) + "\">\n");
    for (qnd::node n : ringed) {
      // A small ring on the glyph's upper right corner.
      const Placed& a = placed[n.id];
      const double r = std::max(std::min(a.w, a.h) * 0.22, 2.0);
      xml.raw("    <circle cx=\"" + px(a.x + a.w * 0.4) + "\" cy=\"" + px(a.y - a.h * 0.4) + "\" r=\"" +
              px(r) + "\" />\n");
    }
    xml.raw("  </g>\n");
  }

  void drawNodes(XmlStream& xml, const Look& look, const std::vector<Placed>& placed,
                 const std::map<std::string, std::string>& textures,
                 const std::vector<double>& weights) const {
    // The nodes whose glyph shows a picture: large enough ones, the weightiest first.
    std::vector<qnd::node> pictured;
    for (qnd::node n : graph->nodes())
      if (std::min(placed[n.id].w, placed[n.id].h) >= MIN_TEXTURE_SIDE && textures.count(look.texture(n)))
        pictured.push_back(n);
    std::stable_sort(pictured.begin(), pictured.end(),
                     [&](qnd::node a, qnd::node b) { return weights[a.id] > weights[b.id]; });
    std::vector<bool> withPicture(graph->maxNodeId(), false);
    for (std::size_t k = 0; k < pictured.size() && k < MAX_TEXTURES; ++k) withPicture[pictured[k].id] = true;

    xml.raw("  <g stroke-linejoin=\"round\">\n");
    for (qnd::node n : graph->nodes()) {
      const Placed& d = placed[n.id];
      const qnd::Color color = look.color(n);
      pugi::xml_node glyph = glyphElement(xml, look.glyph(n), d);
      setAttribute(glyph, "fill", hexColor(color));
      if (color.a != 255) setAttribute(glyph, "fill-opacity", number(color.a / 255.0));
      // A light fill (beige, white) gets a clearly darker outline so that it shows on the page.
      const bool light = brightness(color) > 0.8;
      setAttribute(glyph, "stroke", hexColor(darker(color, light ? 0.45 : 0.55)));
      setAttribute(glyph, "stroke-width", px(std::clamp(std::min(d.w, d.h) * 0.04, light ? 1.0 : 0.3, 2.0)));
      xml.flush(2);
      const auto texture = textures.find(look.texture(n));
      if (withPicture[n.id]) {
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
  void drawLabels(XmlStream& xml, const Look& look, const std::vector<Placed>& placed,
                  const std::vector<LabelBox>& labels) const {
    xml.raw(std::string("  <g font-family=\"") + FONT +
            "\" fill=\"#1a202c\" stroke=\"#ffffff\" stroke-opacity=\"0.85\" stroke-linejoin=\"round\" "
            "paint-order=\"stroke\">\n");
    for (qnd::node n : graph->nodes()) {
      if (n.id >= labels.size() || !labels[n.id].shown) continue;
      const Placed& d = placed[n.id];
      const LabelBox& l = labels[n.id];
      pugi::xml_node element = xml.element("text");
      setAttribute(element, "x", px(l.left));
      setAttribute(element, "y", px(l.top + d.fontSize * 0.95));
      setAttribute(element, "font-size", px(d.fontSize));
      setAttribute(element, "stroke-width", px(d.fontSize * 0.25));
      setText(element, look.label(n));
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
