// Export modules: plugins that write a graph in a file format, listed beside the
// import modules so that a graph can be written by format name or extension.
#pragma once

#include <qnd/Plugin.h>

#include <ostream>
#include <string>

namespace qnd {

/// A plugin that writes a graph; graph, pluginProgress and dataSet come from an AlgorithmContext.
class QND_API ExportModule : public Plugin {
 public:
  explicit ExportModule(const PluginContext* context);
  std::string category() const override;  // EXPORT_CATEGORY
  /// The file name extension written, without dot ("graphml", "svg", ...).
  virtual std::string fileExtension() const = 0;
  /// Writes `graph` to `os`; false when it failed (pluginProgress may hold why).
  virtual bool exportGraph(std::ostream& os) = 0;
  Graph* graph;
  PluginProgress* pluginProgress;
  DataSet* dataSet;
};

/// Writes `graph` to `os` with the export module `format` (its declared defaults filling the
/// gaps in `parameters`). False when the module is unknown or fails; `errorMessage`, when given,
/// receives the reason.
QND_API bool exportGraph(Graph* graph, std::ostream& os, const std::string& format, DataSet& parameters,
                         PluginProgress* progress = nullptr, std::string* errorMessage = nullptr);

}  // namespace qnd
