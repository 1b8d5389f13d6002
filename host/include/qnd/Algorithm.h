// Algorithms run on a graph: plain ones, property algorithms that fill a result
// property, and layouts, which fill a LayoutProperty.
#pragma once

#include <qnd/Plugin.h>
#include <qnd/Property.h>

#include <string>

namespace qnd {

/// An algorithm on a graph; graph, dataSet and pluginProgress come from an AlgorithmContext.
class QND_API Algorithm : public Plugin {
 public:
  explicit Algorithm(const PluginContext* context);
  std::string category() const override;  // ALGORITHM_CATEGORY
  /// Whether the algorithm can run on the graph; false with a message when not. True by default.
  virtual bool check(std::string& errorMessage);
  /// Does the work; false when it failed (the progress object may hold why).
  virtual bool run() = 0;
  Graph* graph;
  PluginProgress* pluginProgress;
  DataSet* dataSet;
};

/// An algorithm that fills a property of the graph (see Graph::applyPropertyAlgorithm).
class QND_API PropertyAlgorithm : public Algorithm {
 public:
  explicit PropertyAlgorithm(const PluginContext* context);
  /// The type name of the property it fills ("layout", ...).
  virtual std::string resultTypeName() const = 0;
  PropertyInterface* resultProperty;  // from PropertyContext::propertyResult
};

/// An algorithm that places the nodes: it fills `result`.
class QND_API LayoutAlgorithm : public PropertyAlgorithm {
 public:
  explicit LayoutAlgorithm(const PluginContext* context);
  std::string category() const override;  // LAYOUT_CATEGORY
  std::string resultTypeName() const override;
  LayoutProperty* result;  // from PropertyContext::propertyResult
};

}  // namespace qnd
