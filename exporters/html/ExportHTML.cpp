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

#ifndef QUENDA_HTML_DATA_RELATIVE
#define QUENDA_HTML_DATA_RELATIVE "../../../share/quenda/html"
#endif

namespace {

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

bool ExportHTML::exportGraph(std::ostream& os) {
  if (graph == nullptr) return fail("HTML export: no graph to export");

  const std::string path = templatePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("HTML export: cannot read the page template " + path);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t marker = page.find(kDataMarker);
  if (marker == std::string::npos || page.find(kDataMarker, marker + 1) != std::string::npos)
    return fail("HTML export: the page template " + path + " is damaged (no single data marker)");

  std::string title;
  if (dataSet != nullptr) dataSet->get<std::string>("title", title);
  if (title.empty()) title = "Graph";

  const std::vector<qnd::node>& nodes = graph->nodes();
  const std::size_t count = nodes.size();
  const unsigned total = static_cast<unsigned>(count + graph->numberOfEdges());
  unsigned done = 0;
  auto step = [&]() {
    if (pluginProgress == nullptr || ++done % kProgressEvery != 0) return true;
    return pluginProgress->progress(static_cast<int>(done), static_cast<int>(total)) == qnd::QND_CONTINUE;
  };
  const char* const cancelled = "HTML export: cancelled";

  std::vector<unsigned> indexOf(graph->maxNodeId(), UINT32_MAX);
  for (std::size_t i = 0; i < count; ++i) indexOf[nodes[i].id] = static_cast<unsigned>(i);
  auto indexAt = [&](qnd::node n) { return n.id < indexOf.size() ? indexOf[n.id] : UINT32_MAX; };

  // Positions by node id; a graph without a layout, or with every node on one point, is
  // put on a grid.
  const quenda::exporters::ExportView view(*graph);
  // Named references rather than a structured binding: the lambdas below use them, and
  // clang before C++20 does not let a lambda capture a binding.
  const auto& columns = view.columns;
  const auto& look = view.look;
  const auto& position = view.positions;

  // Sizes relative to the median, so the page chooses the absolute scale.
  std::vector<double> size(count, 1.0);
  if (look.hasSizes()) {
    for (std::size_t i = 0; i < count; ++i) {
      const qnd::Size s = look.size(nodes[i]);
      size[i] = std::isfinite(s.w + s.h) && s.w + s.h > 0 ? (s.w + s.h) / 2 : 1.0;
    }
    std::vector<double> sorted = size;
    if (!sorted.empty()) {
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double median = sorted[sorted.size() / 2];
      for (double& s : size) s = std::clamp(s / median, 0.25, 8.0);
    }
  }

  // Colours as palette indices, textures as indices into the list of pictures (each once).
  std::vector<qnd::Color> palette;
  std::map<std::tuple<int, int, int, int>, unsigned> paletteIndex;
  std::vector<unsigned> colour(count, 0);
  std::vector<std::string> icons;
  std::unordered_map<std::string, int> iconIndex;
  std::vector<int> icon(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const qnd::Color c = look.color(nodes[i]);
    const auto key = std::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a));
    auto found = paletteIndex.find(key);
    if (found == paletteIndex.end()) {
      found = paletteIndex.emplace(key, static_cast<unsigned>(palette.size())).first;
      palette.push_back(c);
    }
    colour[i] = found->second;
    {
      const std::string texture = look.texture(nodes[i]);
      if (texture.empty()) continue;
      auto known = iconIndex.find(texture);
      if (known == iconIndex.end()) {
        std::string uri = textureUri(texture);
        int at = -1;
        if (uri.empty()) {
          qnd::warning() << "HTML export: the texture " << texture
                         << " is not a PNG, JPEG, GIF or WebP picture; "
                         << "nodes that use it are drawn without it" << std::endl;
        } else {
          at = static_cast<int>(icons.size());
          icons.push_back(std::move(uri));
        }
        known = iconIndex.emplace(texture, at).first;
      }
      icon[i] = known->second;
    }
  }

  // Edges: one per unordered pair of distinct nodes, with how many edges it stands for.
  std::vector<unsigned> source, target, multiplicity;
  {
    std::unordered_map<std::uint64_t, unsigned> pairIndex;
    for (qnd::edge e : graph->edges()) {
      if (!step()) return fail(cancelled);
      unsigned a = indexAt(graph->source(e)), b = indexAt(graph->target(e));
      if (a == b || a == UINT32_MAX || b == UINT32_MAX) continue;
      if (a > b) std::swap(a, b);
      const std::uint64_t key = std::uint64_t(a) << 32 | b;
      auto [it, added] = pairIndex.emplace(key, static_cast<unsigned>(source.size()));
      if (added) {
        source.push_back(a);
        target.push_back(b);
        multiplicity.push_back(1);
      } else {
        ++multiplicity[it->second];
      }
    }
  }

  os.write(page.data(), static_cast<std::streamsize>(marker));
  {
    JsonOut out(os);
    out.raw("{\"version\":1,\"title\":");
    out.string(title);
    out.raw(",\"nodes\":{\"count\":");
    out.integer(static_cast<long long>(count));
    auto column = [&](const char* name, auto&& write) {
      out.raw(",\"");
      out.raw(name);
      out.raw("\":[");
      for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) out.raw(",");
        write(i);
      }
      out.raw("]");
    };
    column("x", [&](std::size_t i) { out.number(position[nodes[i].id].x, 8); });
    column("y", [&](std::size_t i) { out.number(position[nodes[i].id].y, 8); });
    column("size", [&](std::size_t i) { out.number(size[i], 4); });
    column("color", [&](std::size_t i) { out.integer(colour[i]); });
    column("label", [&](std::size_t i) {
      if (!step()) return;
      out.string(look.label(nodes[i]));
    });
    if (pluginProgress != nullptr && pluginProgress->state() != qnd::QND_CONTINUE) return fail(cancelled);
    if (look.hasLabelPositions())
      column("labelPosition",
             [&](std::size_t i) { out.integer(static_cast<int>(look.labelPosition(nodes[i]))); });
    column("icon", [&](std::size_t i) { out.integer(icon[i]); });
    out.raw("},\"palette\":[");
    for (std::size_t k = 0; k < palette.size(); ++k) {
      const qnd::Color& c = palette[k];
      out.raw(k == 0 ? "[" : ",[");
      out.raw(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
              std::to_string(c.a) + "]");
    }
    out.raw("],\"icons\":[");
    for (std::size_t k = 0; k < icons.size(); ++k) {
      if (k != 0) out.raw(",");
      out.string(icons[k]);
    }
    auto list = [&](const char* name, const std::vector<unsigned>& values, bool first) {
      out.raw(first ? "\"" : ",\"");
      out.raw(name);
      out.raw("\":[");
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (k != 0) out.raw(",");
        out.integer(values[k]);
      }
      out.raw("]");
    };
    out.raw("],\"edges\":{\"total\":");
    out.integer(graph->numberOfEdges());  // all edges, loops and parallel ones included
    list("source", source, false);
    list("target", target, false);
    list("count", multiplicity, false);
    out.raw("},\"properties\":[");

    // The other node properties, each with the nodes whose value differs from its default.
    bool firstProperty = true;
    for (const quenda::exporters::Column& c : columns) {
      const std::string& name = c.name();
      if (isViewProperty(name)) continue;
      const qnd::PropertyInterface* property = c.property;
      const std::string type = property->typeName();
      std::vector<std::size_t> valued;
      for (std::size_t i = 0; i < count; ++i)
        if (property->hasNonDefaultValue(nodes[i])) valued.push_back(i);
      if (valued.empty()) continue;
      out.raw(firstProperty ? "{\"name\":" : ",{\"name\":");
      firstProperty = false;
      out.string(name);
      out.raw(",\"type\":");
      out.string(type);
      out.raw(",\"ids\":[");
      for (std::size_t k = 0; k < valued.size(); ++k) {
        if (k != 0) out.raw(",");
        out.integer(static_cast<long long>(valued[k]));
      }
      out.raw("],\"values\":[");
      for (std::size_t k = 0; k < valued.size(); ++k) {
        if (k != 0) out.raw(",");
        const qnd::node n = nodes[valued[k]];
        switch (c.kind) {
          case ValueKind::String:
            out.string(c.typed<std::string>().getNodeValue(n));
            break;
          case ValueKind::Integer:
            out.integer(c.typed<int>().getNodeValue(n));
            break;
          case ValueKind::Boolean:
            out.boolean(c.typed<bool>().getNodeValue(n));
            break;
          case ValueKind::Double:
            out.number(c.typed<double>().getNodeValue(n), 17);
            break;
          case ValueKind::StringVector: {
            out.raw("[");
            bool first = true;
            for (const std::string& item : c.typed<std::vector<std::string>>().getNodeValue(n)) {
              if (!first) out.raw(",");
              first = false;
              out.string(item);
            }
            out.raw("]");
            break;
          }
          case ValueKind::IntegerVector: {
            out.raw("[");
            bool first = true;
            for (int item : c.typed<std::vector<int>>().getNodeValue(n)) {
              if (!first) out.raw(",");
              first = false;
              out.integer(item);
            }
            out.raw("]");
            break;
          }
          default:
            out.string(property->getNodeStringValue(n));
        }
      }
      out.raw("]}");
      if (!step()) return fail(cancelled);
    }
    out.raw("]}");
  }
  os.write(page.data() + marker + kDataMarker.size(),
           static_cast<std::streamsize>(page.size() - marker - kDataMarker.size()));
  os.flush();
  if (!os) return fail("HTML export: writing the page failed");
  if (pluginProgress != nullptr) pluginProgress->progress(static_cast<int>(total), static_cast<int>(total));
  return true;
}

QND_PLUGIN(ExportHTML)
