// Fuzz target: the whole pipeline a user runs on a fuzzed .bib file, the way quenda
// runs it: the plugins of the plugin folder loaded (the import, the FM^3 layout, the
// HTML view), the import in each of its three modes with its layout (reading as BibTeX
// does or exactly, as the input's last byte picks), and the graph
// written by every export module. Each output must be well formed: JSON parses, XML
// parses, GML's brackets and DOT's braces balance, the page's graph data parses.
#include <qnd/DataSet.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <qnd/StringCollection.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "BuiltinExports.h"
#include "fuzz_support.h"
#include "import_survey.h"

namespace {

// Smaller bounds than the import target's: every input is laid out and written seven times.
constexpr std::size_t maxInput = 8192;
constexpr std::size_t maxPairs = 20000;

const char* const kFormats[] = {"GraphML", "GEXF", "GML", "DOT", "JSON", "SVG", "HTML"};

bool parsesAsXml(const std::string& text) {
  pugi::xml_document doc;
  return static_cast<bool>(doc.load_buffer(text.data(), text.size()));
}

bool parsesAsJson(const std::string& text) { return nlohmann::json::accept(text); }

// Whether `open` and `close` balance outside double-quoted strings (with \" escapes).
bool balanced(const std::string& text, char open, char close) {
  long depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth < 0) {
      return false;
    }
  }
  return depth == 0 && !quoted;
}

// The graph data of the page: the text of its application/json block.
bool pageDataParses(const std::string& page) {
  const std::string open = "id=\"quenda-graph\">";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) return false;
  const std::size_t to = page.find("</script>", from);
  return to != std::string::npos && parsesAsJson(page.substr(from + open.size(), to - from - open.size()));
}

void checkOutput(const std::string& format, const std::string& text) {
  if (format == "GraphML" || format == "GEXF" || format == "SVG")
    fuzzing::check(parsesAsXml(text), "GraphML, GEXF and SVG outputs parse as XML");
  else if (format == "JSON")
    fuzzing::check(parsesAsJson(text), "the JSON output parses");
  else if (format == "GML")
    fuzzing::check(balanced(text, '[', ']'), "GML's brackets balance");
  else if (format == "DOT")
    fuzzing::check(balanced(text, '{', '}'), "DOT's braces balance");
  else if (format == "HTML")
    fuzzing::check(pageDataParses(text), "the page's graph data parses");
}

void runPipeline(const std::string& path, unsigned mode, bool tolerant) {
  qnd::Graph graph;
  qnd::DataSet parameters;
  parameters.set("file::filename", path);
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  modes.setCurrent(mode);
  parameters.set("Nodes to import", modes);
  parameters.set("Read as BibTeX does", tolerant);
  std::string why;
  if (qnd::importGraph("BibTeX", parameters, nullptr, &graph, &why) == nullptr) return;
  for (const char* format : kFormats) {
    if (!qnd::PluginLister::instance()->pluginExists(format)) continue;  // a view not built here
    std::ostringstream out;
    qnd::DataSet exportParameters;
    const bool ok = qnd::exportGraph(&graph, out, format, exportParameters, nullptr, &why);
    fuzzing::check(ok, "every export module writes every imported graph");
    checkOutput(format, out.str());
  }
}

void loadPluginsOnce() {
  static const bool loaded = [] {
    qnd::setWarningOutput(fuzzing::nullStream());
    qnd::setErrorOutput(fuzzing::nullStream());
    qnd::setInfoOutput(fuzzing::nullStream());
    quenda::exporters::registerExportModules();
    qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_OUTPUT_DIR);
    fuzzing::check(qnd::PluginLister::instance()->pluginExists("BibTeX"), "the import plugin loads");
    return true;
  }();
  (void)loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxInput) return 0;
  fuzzing::silenceStdout();
  loadPluginsOnce();
  static fuzzing::ScratchFile scratch("pipeline");
  const std::string& path = scratch.write(data, size);
  // The last byte picks the reading: odd, as BibTeX reads (quenda's default), else exact.
  const bool tolerant = size > 0 && (data[size - 1] & 1) != 0;
  const int option =
      tolerant ? jovbib::File::Tolerant | jovbib::File::StrictQuote : jovbib::File::StrictQuote;
  if (fuzzing::survey(path, option).pairs > maxPairs) return 0;
  for (unsigned mode = 0; mode < 3; ++mode) runPipeline(path, mode, tolerant);
  return 0;
}
