// The HTML export module: writes a graph as one self-contained interactive page,
// the viewer (installed beside the plugin as share/quenda/html/view.html) with the
// graph's positions, colours, labels, icons and properties inlined as JSON.
#pragma once

#include <qnd/ExportModule.h>

#include <cstddef>
#include <iosfwd>
#include <string>

/// Export module "HTML" (category "Export", extension html).
class ExportHTML : public qnd::ExportModule {
 public:
  explicit ExportHTML(const qnd::PluginContext* context);

  std::string name() const override { return "HTML"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The quenda developers"; }
  std::string date() const override { return "21/12/2026"; }
  std::string info() const override {
    return "Export the graph as an interactive HTML page (pan, zoom, search, node details)";
  }
  std::string release() const override { return "1.1"; }
  std::string fileExtension() const override { return "html"; }

  /// Writes the page; false, with the reason in pluginProgress, when the viewer page
  /// cannot be read, the stream fails or the user cancels.
  bool exportGraph(std::ostream& os) override;

  /// Where the viewer page is looked for: beside this library, ../../../share/quenda/html/view.html
  /// in the build tree and in an install alike.
  static std::string templatePath();

  /// The most the page shows: past these counts (nodes, and lines once parallel edges are
  /// merged) the export refuses the graph. Measured in headless Chromium without a GPU by
  /// the browser test (html.browser_limits): a page this large takes about half a minute to
  /// load and half a gigabyte of script heap; at twice that it no longer pans.
  static constexpr std::size_t kMaxNodes = 250000;
  static constexpr std::size_t kMaxLinks = 1000000;

 private:
  bool fail(const std::string& message);
  /// Reads the viewer page and finds its one data marker.
  bool readTemplate(std::string& page, std::size_t& marker);
  /// The "title" parameter, "Graph" when it is empty.
  std::string title() const;
  /// Refuses a graph past the page's limits, saying what to do instead.
  bool tooLarge(const std::string& what);
};
