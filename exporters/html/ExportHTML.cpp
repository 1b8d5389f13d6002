// The HTML export: reads the viewer page, then writes it with the graph inlined as
// JSON in its application/json block. Every string is made valid UTF-8 and written
// so that nothing in it can end the block or be read as markup by the HTML parser.
#include "ExportHTML.h"

#include <dlfcn.h>
#include <qnd/Color.h>
#include <qnd/Coord.h>
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>
#include <qnd/Resources.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ExportSupport.h"
#include "Prominence.h"

#ifndef QUENDA_HTML_DATA_RELATIVE
#define QUENDA_HTML_DATA_RELATIVE "../../../share/quenda/html"
#endif

namespace {

using quenda::exporters::Look;
using quenda::exporters::ValueKind;

constexpr std::string_view kDataMarker = "@QUENDA_GRAPH_DATA@";
constexpr std::string_view kTemplateName = "view.html";
constexpr std::size_t kFlushSize = 1 << 20;
constexpr unsigned kProgressEvery = 1 << 14;
constexpr off_t kMaxPictureSize = 16 << 20;

/// Buffered JSON output. Strings go through escapeString, which makes the text safe
/// inside a <script> element: "<", ">" and "&" never appear raw, nor do U+2028/U+2029.
class JsonOut {
 public:
  explicit JsonOut(std::ostream& os) : os_(os) { buffer_.reserve(kFlushSize + 4096); }
  ~JsonOut() { flush(); }

  void raw(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) flush();
  }
  void string(const std::string& text) {
    escapeString(buffer_, text);
    if (buffer_.size() >= kFlushSize) flush();
  }
  void integer(long long value) { raw(std::to_string(value)); }
  void number(double value, int digits) {
    if (!std::isfinite(value)) return raw("null");
    char text[40];
    int length = std::snprintf(text, sizeof text, "%.*g", digits, value);
    raw(std::string_view(text, static_cast<std::size_t>(length)));
  }
  void boolean(bool value) { raw(value ? "true" : "false"); }
  void flush() {
    os_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  /// Appends `text` as a JSON string: invalid UTF-8 replaced by U+FFFD, and every
  /// character the HTML parser could act on written as a \u escape.
  static void escapeString(std::string& out, const std::string& text) {
    quenda::exporters::appendJsonString(out, text, quenda::exporters::JsonText::Script);
  }

 private:
  std::ostream& os_;
  std::string buffer_;
};

/// A picture as a data: URI, for the formats a browser draws on a canvas without
/// running anything (SVG is left out on purpose); empty for anything else.
std::string dataUri(std::string_view bytes) {
  const std::string type = qnd::pictureMediaType(bytes);
  if (type.empty() || type == "image/svg+xml") return {};
  return "data:" + type + ";base64," + qnd::base64(bytes);
}

/// The picture a texture names: a resource (":/…") of the host's registry, or a file
/// (a regular one, of at most kMaxPictureSize bytes).
std::string textureUri(const std::string& texture) {
  if (texture.rfind(":/", 0) == 0) return dataUri(qnd::resourceData(texture));
  struct stat info {};
  if (stat(texture.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPictureSize)
    return {};
  std::ifstream in(texture, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return dataUri(bytes);
}

/// Whether a property is a rendering attribute, drawn rather than listed.
bool isViewProperty(const std::string& name) { return name.rfind("view", 0) == 0; }

/// Counts the work done, reports it every kProgressEvery steps and tells when the user
/// cancelled.
class Steps {
 public:
  Steps(qnd::PluginProgress* progress, unsigned total) : progress_(progress), total_(total) {}
  /// One more step; false once the user has cancelled.
  bool next() {
    if (progress_ == nullptr || ++done_ % kProgressEvery != 0) return true;
    return progress_->progress(static_cast<int>(done_), static_cast<int>(total_)) == qnd::QND_CONTINUE;
  }
  bool cancelled() const { return progress_ != nullptr && progress_->state() != qnd::QND_CONTINUE; }
  void finish() {
    if (progress_ != nullptr) progress_->progress(static_cast<int>(total_), static_cast<int>(total_));
  }

 private:
  qnd::PluginProgress* progress_;
  unsigned total_;
  unsigned done_ = 0;
};

/// How the nodes look on the page, by node index: sizes relative to the common size,
/// colours as indices into the palette, pictures as indices into the icons (each once).
struct NodeLooks {
  std::vector<double> size;
  std::vector<qnd::Color> palette;
  std::vector<unsigned> colour;
  std::vector<std::string> icons;  // data: URIs
  std::vector<int> icon;           // -1 for none
};

/// The lines the page draws: one per unordered pair of distinct nodes, by node index,
/// with the number of edges it stands for and, where the edges carry a "weight", the sum
/// of their weights, which sets the line's width.
struct Links {
  std::vector<unsigned> source, target, count;
  std::vector<double> weight;  // empty when the edges have no "weight"
};

/// Sizes relative to the median, so that the page chooses the absolute scale: the
/// graph's "viewSize" where it gives sizes, else growing with the node's weight
/// (publications, or degree) as in the other pictures.
std::vector<double> nodeSizes(const qnd::Graph& graph, const std::vector<qnd::node>& nodes,
                              const Look& look) {
  std::vector<double> size(nodes.size(), 1.0);
  if (!look.hasSizes()) {
    const std::vector<double> factors =
        quenda::exporters::glyphFactors(quenda::exporters::nodeWeights(graph));
    for (std::size_t i = 0; i < nodes.size(); ++i) size[i] = factors[nodes[i].id];
    return size;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const qnd::Size s = look.size(nodes[i]);
    size[i] = std::isfinite(s.w + s.h) && s.w + s.h > 0 ? (s.w + s.h) / 2 : 1.0;
  }
  std::vector<double> sorted = size;
  if (!sorted.empty()) {
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (double& s : size) s = std::clamp(s / median, 0.25, 8.0);
  }
  return size;
}

/// The index of a texture's picture in `looks.icons`, reading it on first use; -1 (with a
/// warning, once) when it is not a picture the page can show.
int iconOf(const std::string& texture, NodeLooks& looks, std::unordered_map<std::string, int>& known) {
  auto found = known.find(texture);
  if (found != known.end()) return found->second;
  std::string uri = textureUri(texture);
  int at = -1;
  if (uri.empty()) {
    qnd::warning() << "HTML export: the texture " << texture << " is not a PNG, JPEG, GIF or WebP picture; "
                   << "nodes that use it are drawn without it" << std::endl;
  } else {
    at = static_cast<int>(looks.icons.size());
    looks.icons.push_back(std::move(uri));
  }
  known.emplace(texture, at);
  return at;
}

NodeLooks nodeLooks(const qnd::Graph& graph, const std::vector<qnd::node>& nodes, const Look& look) {
  NodeLooks looks;
  looks.size = nodeSizes(graph, nodes, look);
  looks.colour.assign(nodes.size(), 0);
  looks.icon.assign(nodes.size(), -1);
  std::map<std::tuple<int, int, int, int>, unsigned> paletteIndex;
  std::unordered_map<std::string, int> iconIndex;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const qnd::Color c = look.color(nodes[i]);
    const auto key = std::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a));
    auto found = paletteIndex.find(key);
    if (found == paletteIndex.end()) {
      found = paletteIndex.emplace(key, static_cast<unsigned>(looks.palette.size())).first;
      looks.palette.push_back(c);
    }
    looks.colour[i] = found->second;
    const std::string texture = look.texture(nodes[i]);
    if (!texture.empty()) looks.icon[i] = iconOf(texture, looks, iconIndex);
  }
  return looks;
}

enum class Merged { Done, Cancelled, TooMany };

/// Merges the edges into the page's lines, loops left out; stops with TooMany as soon as
/// there are more than `limit` of them.
Merged mergeLinks(const qnd::Graph& graph, const std::vector<unsigned>& indexOf, std::size_t limit,
                  Steps& steps, Links& links) {
  auto indexAt = [&](qnd::node n) { return n.id < indexOf.size() ? indexOf[n.id] : UINT32_MAX; };
  const qnd::PropertyInterface* weights = graph.getProperty("weight");
  const auto* integers = dynamic_cast<const qnd::TypedProperty<int>*>(weights);
  const auto* reals = dynamic_cast<const qnd::TypedProperty<double>*>(weights);
  auto weightOf = [&](qnd::edge e) {
    const double w = integers != nullptr ? integers->getEdgeValue(e) : reals->getEdgeValue(e);
    return std::isfinite(w) && w > 0 ? w : 1.0;
  };
  const bool weighted = integers != nullptr || reals != nullptr;
  std::unordered_map<std::uint64_t, unsigned> pairIndex;
  for (qnd::edge e : graph.edges()) {
    if (!steps.next()) return Merged::Cancelled;
    unsigned a = indexAt(graph.source(e)), b = indexAt(graph.target(e));
    if (a == b || a == UINT32_MAX || b == UINT32_MAX) continue;
    if (a > b) std::swap(a, b);
    const std::uint64_t key = std::uint64_t(a) << 32 | b;
    auto [it, added] = pairIndex.emplace(key, static_cast<unsigned>(links.source.size()));
    if (!added) {
      ++links.count[it->second];
      if (weighted) links.weight[it->second] += weightOf(e);
      continue;
    }
    if (links.source.size() == limit) return Merged::TooMany;
    links.source.push_back(a);
    links.target.push_back(b);
    links.count.push_back(1);
    if (weighted) links.weight.push_back(weightOf(e));
  }
  return Merged::Done;
}

/// Writes `"name":[...]` (after a comma unless `first`) with one value per index.
template <typename Write>
void writeArray(JsonOut& out, const char* name, std::size_t count, Write write, bool first = false) {
  out.raw(first ? "\"" : ",\"");
  out.raw(name);
  out.raw("\":[");
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out.raw(",");
    write(i);
  }
  out.raw("]");
}

/// The "nodes" object: a column per attribute, one value per node.
bool writeNodes(JsonOut& out, const std::vector<qnd::node>& nodes, const quenda::exporters::ExportView& view,
                const NodeLooks& looks, Steps& steps) {
  const std::size_t count = nodes.size();
  const Look& look = view.look;
  out.raw("\"nodes\":{\"count\":");
  out.integer(static_cast<long long>(count));
  writeArray(out, "x", count, [&](std::size_t i) { out.number(view.positions[nodes[i].id].x, 8); });
  writeArray(out, "y", count, [&](std::size_t i) { out.number(view.positions[nodes[i].id].y, 8); });
  writeArray(out, "size", count, [&](std::size_t i) { out.number(looks.size[i], 4); });
  writeArray(out, "color", count, [&](std::size_t i) { out.integer(looks.colour[i]); });
  writeArray(out, "label", count, [&](std::size_t i) {
    if (steps.next()) out.string(look.label(nodes[i]));
  });
  if (steps.cancelled()) return false;
  if (look.hasLabelPositions())
    writeArray(out, "labelPosition", count,
               [&](std::size_t i) { out.integer(static_cast<int>(look.labelPosition(nodes[i]))); });
  writeArray(out, "icon", count, [&](std::size_t i) { out.integer(looks.icon[i]); });
  out.raw("}");
  return true;
}

void writePaletteAndIcons(JsonOut& out, const NodeLooks& looks) {
  writeArray(out, "palette", looks.palette.size(), [&](std::size_t k) {
    const qnd::Color& c = looks.palette[k];
    out.raw("[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
            std::to_string(c.a) + "]");
  });
  writeArray(out, "icons", looks.icons.size(), [&](std::size_t k) { out.string(looks.icons[k]); });
}

void writeLinks(JsonOut& out, const Links& links, unsigned allEdges) {
  out.raw(",\"edges\":{\"total\":");
  out.integer(allEdges);  // all edges, loops and parallel ones included
  // A pair rather than a structured binding: clang before C++20 lets no lambda capture one.
  for (const std::pair<const char*, const std::vector<unsigned>*>& column :
       {std::pair<const char*, const std::vector<unsigned>*>{"source", &links.source},
        {"target", &links.target},
        {"count", &links.count}}) {
    const std::vector<unsigned>& values = *column.second;
    writeArray(out, column.first, values.size(), [&](std::size_t k) { out.integer(values[k]); });
  }
  if (!links.weight.empty())
    writeArray(out, "weight", links.weight.size(), [&](std::size_t k) { out.number(links.weight[k], 6); });
  out.raw("}");
}

/// One node's value of a property, typed as the page shows it.
void writeValue(JsonOut& out, const quenda::exporters::Column& c, qnd::node n) {
  switch (c.kind) {
    case ValueKind::String:
      return out.string(c.typed<std::string>().getNodeValue(n));
    case ValueKind::Integer:
      return out.integer(c.typed<int>().getNodeValue(n));
    case ValueKind::Boolean:
      return out.boolean(c.typed<bool>().getNodeValue(n));
    case ValueKind::Double:
      return out.number(c.typed<double>().getNodeValue(n), 17);
    case ValueKind::StringVector: {
      const std::vector<std::string>& items = c.typed<std::vector<std::string>>().getNodeValue(n);
      out.raw("[");
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k != 0) out.raw(",");
        out.string(items[k]);
      }
      return out.raw("]");
    }
    case ValueKind::IntegerVector: {
      const std::vector<int>& items = c.typed<std::vector<int>>().getNodeValue(n);
      out.raw("[");
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k != 0) out.raw(",");
        out.integer(items[k]);
      }
      return out.raw("]");
    }
    default:
      return out.string(c.property->getNodeStringValue(n));
  }
}

/// The node properties other than the rendering ones, each with the nodes whose value
/// differs from its default; false when the user cancelled.
bool writeProperties(JsonOut& out, const std::vector<quenda::exporters::Column>& columns,
                     const std::vector<qnd::node>& nodes, Steps& steps) {
  out.raw(",\"properties\":[");
  bool first = true;
  for (const quenda::exporters::Column& c : columns) {
    if (isViewProperty(c.name())) continue;
    std::vector<std::size_t> valued;
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (c.property->hasNonDefaultValue(nodes[i])) valued.push_back(i);
    if (valued.empty()) continue;
    out.raw(first ? "{\"name\":" : ",{\"name\":");
    first = false;
    out.string(c.name());
    out.raw(",\"type\":");
    out.string(c.property->typeName());
    writeArray(out, "ids", valued.size(),
               [&](std::size_t k) { out.integer(static_cast<long long>(valued[k])); });
    writeArray(out, "values", valued.size(), [&](std::size_t k) { writeValue(out, c, nodes[valued[k]]); });
    out.raw("}");
    if (!steps.next()) return false;
  }
  out.raw("]");
  return true;
}

}  // namespace

ExportHTML::ExportHTML(const qnd::PluginContext* context) : qnd::ExportModule(context) {
  addInParameter<std::string>("title", "The title shown at the top of the page.", "", false);
}

std::string ExportHTML::templatePath() {
  Dl_info info{};
  std::string library;
  if (dladdr(reinterpret_cast<void*>(&ExportHTML::templatePath), &info) != 0 && info.dli_fname != nullptr)
    library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
  return folder + "/" QUENDA_HTML_DATA_RELATIVE "/" + std::string(kTemplateName);
}

bool ExportHTML::fail(const std::string& message) {
  if (pluginProgress != nullptr) pluginProgress->setError(message);
  qnd::error() << message << std::endl;
  return false;
}

bool ExportHTML::readTemplate(std::string& page, std::size_t& marker) {
  const std::string path = templatePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("HTML export: cannot read the page template " + path);
  page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  marker = page.find(kDataMarker);
  if (marker == std::string::npos || page.find(kDataMarker, marker + 1) != std::string::npos)
    return fail("HTML export: the page template " + path + " is damaged (no single data marker)");
  return true;
}

std::string ExportHTML::title() const {
  std::string title;
  if (dataSet != nullptr) dataSet->get<std::string>("title", title);
  return title.empty() ? "Graph" : title;
}

bool ExportHTML::tooLarge(const std::string& what) {
  return fail("HTML export: the graph has " + what + ", more than the page can show (at most " +
              std::to_string(kMaxNodes) + " nodes and " + std::to_string(kMaxLinks) +
              " linked pairs of nodes). Make it smaller (quenda import --max-authors N, --min-publications N "
              "or --top N), or write another format (.graphml, .gexf, .svg)");
}

bool ExportHTML::exportGraph(std::ostream& os) {
  if (graph == nullptr) return fail("HTML export: no graph to export");
  std::string page;
  std::size_t marker = 0;
  if (!readTemplate(page, marker)) return false;

  const std::vector<qnd::node>& nodes = graph->nodes();
  if (nodes.size() > kMaxNodes) return tooLarge(std::to_string(nodes.size()) + " nodes");
  Steps steps(pluginProgress, static_cast<unsigned>(nodes.size() + graph->numberOfEdges()));
  const char* const cancelled = "HTML export: cancelled";

  std::vector<unsigned> indexOf(graph->maxNodeId(), UINT32_MAX);
  for (std::size_t i = 0; i < nodes.size(); ++i) indexOf[nodes[i].id] = static_cast<unsigned>(i);
  Links links;
  switch (mergeLinks(*graph, indexOf, kMaxLinks, steps, links)) {
    case Merged::Cancelled:
      return fail(cancelled);
    case Merged::TooMany:
      return tooLarge("more than " + std::to_string(kMaxLinks) + " linked pairs of nodes");
    case Merged::Done:
      break;
  }
  // Positions by node id; a graph without a layout, or with every node on one point, is
  // put on a grid.
  const quenda::exporters::ExportView view(*graph);
  const NodeLooks looks = nodeLooks(*graph, nodes, view.look);

  os.write(page.data(), static_cast<std::streamsize>(marker));
  {
    JsonOut out(os);
    out.raw("{\"version\":1,\"title\":");
    out.string(title());
    out.raw(",");
    if (!writeNodes(out, nodes, view, looks, steps)) return fail(cancelled);
    writePaletteAndIcons(out, looks);
    writeLinks(out, links, graph->numberOfEdges());
    if (!writeProperties(out, view.columns, nodes, steps)) return fail(cancelled);
    out.raw("}");
  }
  os.write(page.data() + marker + kDataMarker.size(),
           static_cast<std::streamsize>(page.size() - marker - kDataMarker.size()));
  os.flush();
  if (!os) return fail("HTML export: writing the page failed");
  steps.finish();
  return true;
}

QND_PLUGIN(ExportHTML)
