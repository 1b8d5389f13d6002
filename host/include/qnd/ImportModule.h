// Import modules: plugins that fill a graph from a file or another source.
// The host runs one by name through importGraph.
#pragma once

#include <qnd/Plugin.h>

#include <list>
#include <string>

namespace qnd {

/// A plugin that builds a graph; graph, pluginProgress and dataSet come from an AlgorithmContext.
class QND_API ImportModule : public Plugin {
 public:
  /// Takes graph, pluginProgress and dataSet from an AlgorithmContext; all null without one.
  explicit ImportModule(const PluginContext* context);
  std::string icon() const override;      // ":/quenda/gui/icons/64/document-import.png"
  std::string category() const override;  // IMPORT_CATEGORY
  /// "Import".
  virtual std::string getGroup() const;
  /// File name extensions (without dot) the module reads; none by default.
  virtual std::list<std::string> fileExtensions() const;
  /// Fills `graph`; false when the import failed (errorMessage() says why).
  virtual bool importGraph() = 0;
  /// What reportError was last given; empty when nothing was reported.
  const std::string& errorMessage() const { return errorMessage_; }
  Graph* graph;
  PluginProgress* pluginProgress;
  DataSet* dataSet;

 protected:
  /// Records the message shown for a failed import; also pluginProgress->setError.
  void reportError(const std::string& message);

 private:
  std::string errorMessage_;
};

/// Runs the import module `format` with `parameters` (its declared defaults filling the gaps)
/// into `graph`, or into a new graph when `graph` is null. Returns the graph, or nullptr when
/// the module is unknown or fails (a graph created here is then deleted); `errorMessage`, when
/// given, receives the reason.
QND_API Graph* importGraph(const std::string& format, DataSet& parameters, PluginProgress* progress = nullptr,
                           Graph* graph = nullptr, std::string* errorMessage = nullptr);

}  // namespace qnd
