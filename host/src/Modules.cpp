// The plugin kinds that work on a graph (imports, exports, algorithms) and the host
// operations that run them by name: importGraph, exportGraph and the graph's
// applyAlgorithm and applyPropertyAlgorithm.
#include <qnd/Algorithm.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/PluginProgress.h>

#include <memory>
#include <type_traits>

namespace qnd {

namespace {

// What a module takes from the context it was built for: the graph, the progress
// and the parameters of an algorithm context, none otherwise.
void takeContext(const PluginContext* context, Graph*& graph, PluginProgress*& progress, DataSet*& dataSet) {
  // A null context, which the lister passes when it builds a description object, makes the cast
  // give null, so the three pointers keep the null values set by the constructors.
  if (auto* c = dynamic_cast<const AlgorithmContext*>(context)) {
    graph = c->graph;
    progress = c->pluginProgress;
    dataSet = c->dataSet;
  }
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The declared defaults of the plugin, overridden by what the caller gave.
DataSet parametersFor(const Plugin& info, const DataSet* given) {
  DataSet params;
  info.getParameters().buildDefaultDataSet(params);
  // The merge comes after the defaults so that a value given by the caller replaces the declared
  // one; a null set leaves the defaults as they are.
  if (given != nullptr) params.merge(*given);
  return params;
}

}  // namespace

ImportModule::ImportModule(const PluginContext* context)
    : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
  takeContext(context, graph, pluginProgress, dataSet);
}
std::string ImportModule::icon() const { return ":/quenda/gui/icons/64/document-import.png"; }
std::string ImportModule::category() const { return IMPORT_CATEGORY; }
std::string ImportModule::getGroup() const { return "Import"; }
// An import module that does not override this is reachable by name, but importModuleForExtension
// cannot find it.
std::list<std::string> ImportModule::fileExtensions() const { return {}; }
void ImportModule::reportError(const std::string& message) {
  // The message is kept in the module as well as sent to the progress, so importGraph can report
  // it whichever of the two it looks at first.
  errorMessage_ = message;
  if (pluginProgress != nullptr) pluginProgress->setError(message);
}

ExportModule::ExportModule(const PluginContext* context)
    : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
  takeContext(context, graph, pluginProgress, dataSet);
}
std::string ExportModule::category() const { return EXPORT_CATEGORY; }

Algorithm::Algorithm(const PluginContext* context)
    : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
  takeContext(context, graph, pluginProgress, dataSet);
}
std::string Algorithm::category() const { return ALGORITHM_CATEGORY; }
// An algorithm that does not override this has no precondition, and runAlgorithm goes straight on
// to run().
bool Algorithm::check(std::string&) { return true; }

PropertyAlgorithm::PropertyAlgorithm(const PluginContext* context)
    : Algorithm(context), resultProperty(nullptr) {
  // The base constructor has already taken the graph, progress and parameters. The property to
  // fill is in the derived context alone, so for a plain or null context resultProperty stays
  // null.
  if (auto* c = dynamic_cast<const PropertyContext*>(context)) resultProperty = c->propertyResult;
}

// The cast leaves result null both when there is no property, as in a description object, and when
// the property is of another type. applyPropertyAlgorithm compares type names before a run to turn
// away the second case.
LayoutAlgorithm::LayoutAlgorithm(const PluginContext* context)
    : PropertyAlgorithm(context), result(dynamic_cast<LayoutProperty*>(resultProperty)) {}
std::string LayoutAlgorithm::category() const { return LAYOUT_CATEGORY; }
std::string LayoutAlgorithm::resultTypeName() const { return ValueText<Coord>::typeName(); }

namespace {

// Runs an algorithm object built for `context`: check, run, cancellation, exceptions.
bool runAlgorithm(Algorithm* algorithm, const std::string& name, PluginProgress* progress,
                  std::string& errorMessage) {
  try {
    if (!algorithm->check(errorMessage)) {
      // A message written by check() is kept; this one stands in when check() refuses without a
      // reason.
      if (errorMessage.empty()) errorMessage = quoted(name) + " cannot run on this graph";
      return false;
    }
    bool ok = algorithm->run();
    // Cancellation is tested before the result of run(), so an algorithm that returns true after
    // being cancelled still counts as failed.
    if (progress->state() == QND_CANCEL) {
      errorMessage = quoted(name) + " was cancelled";
      return false;
    }
    // The error left on the progress is preferred, because it can say why the run failed; the
    // generic text is the fallback.
    if (!ok) errorMessage = progress->getError().empty() ? quoted(name) + " failed" : progress->getError();
    return ok;
  } catch (const std::exception& ex) {
    errorMessage = quoted(name) + " failed: " + ex.what();
    return false;
  }
}

}  // namespace

namespace {

// What running an algorithm by name shares, whatever its kind: the plugin's declared
// defaults under what the caller gave, a progress of its own when the caller gave none,
// the object built for its context (a property algorithm's names the property to fill),
// its run, and the parameters handed back. `Kind` is the class the object must have.
template <typename Kind>
bool runByName(Graph* graph, const std::string& name, const Plugin& info, PropertyInterface* result,
               const std::string& notThatKind, std::string& errorMessage, PluginProgress* progress,
               DataSet* parameters) {
  // The plugin works on this merged copy. The caller's set stays as it was until the copy is
  // handed back after the run.
  DataSet params = parametersFor(info, parameters);
  SimplePluginProgress localProgress;
  PluginProgress* p = progress != nullptr ? progress : &localProgress;
  // The context type is chosen at compile time: a property algorithm gets a PropertyContext, whose
  // propertyResult is filled on the next line, and other kinds get an AlgorithmContext, for which
  // that assignment is not compiled.
  std::conditional_t<std::is_base_of_v<PropertyAlgorithm, Kind>, PropertyContext, AlgorithmContext> context(
      graph, &params, p);
  if constexpr (std::is_base_of_v<PropertyAlgorithm, Kind>) context.propertyResult = result;
  // The object is declared after params, localProgress and context, so it is destroyed before them
  // and the pointers it took from the context stay valid for its whole life.
  std::unique_ptr<Plugin> object(PluginLister::instance()->getPluginObject(name, &context));
  auto* runnable = dynamic_cast<Kind*>(object.get());
  if (runnable == nullptr) {
    errorMessage = notThatKind;
    return false;
  }
  bool ok = runAlgorithm(runnable, name, p, errorMessage);
  // The parameters are handed back after a failed or cancelled run too, so values the algorithm
  // wrote into them reach the caller. An object of the wrong kind returns earlier and leaves them
  // unchanged.
  if (parameters != nullptr) *parameters = params;
  return ok;
}

}  // namespace

bool Graph::applyPropertyAlgorithm(const std::string& algorithm, PropertyInterface* result,
                                   std::string& errorMessage, PluginProgress* progress, DataSet* parameters) {
  errorMessage.clear();
  PluginLister* lister = PluginLister::instance();
  // This test must come before pluginInformation, which throws std::out_of_range for an unknown
  // name instead of returning an error.
  if (!lister->pluginExists(algorithm)) {
    errorMessage = "No algorithm named " + quoted(algorithm);
    return false;
  }
  const std::string notThatKind = quoted(algorithm) + " is not a property algorithm";
  auto* info = dynamic_cast<const PropertyAlgorithm*>(&lister->pluginInformation(algorithm));
  if (info == nullptr) {
    errorMessage = notThatKind;
    return false;
  }
  if (result == nullptr || result->graph() != this) {
    errorMessage = quoted(algorithm) + " needs a result property of this graph";
    return false;
  }
  // The names are compared on the description object, so a mismatch is reported before any object
  // is built for the run. A layout algorithm, for example, needs a property whose type name is
  // that of Coord values.
  if (info->resultTypeName() != result->typeName()) {
    errorMessage = quoted(algorithm) + " computes a " + info->resultTypeName() + " property, not a " +
                   result->typeName() + " property";
    return false;
  }
  return runByName<PropertyAlgorithm>(this, algorithm, *info, result, notThatKind, errorMessage, progress,
                                      parameters);
}

bool Graph::applyAlgorithm(const std::string& algorithm, std::string& errorMessage, DataSet* parameters,
                           PluginProgress* progress) {
  errorMessage.clear();
  PluginLister* lister = PluginLister::instance();
  if (!lister->pluginExists(algorithm)) {
    errorMessage = "No algorithm named " + quoted(algorithm);
    return false;
  }
  const std::string notThatKind = quoted(algorithm) + " is not a plain algorithm";
  const Plugin& info = lister->pluginInformation(algorithm);
  // PropertyAlgorithm derives from Algorithm, so the first cast alone would let one through, and
  // it would then run without a result property. The second cast turns it away.
  if (dynamic_cast<const Algorithm*>(&info) == nullptr ||
      dynamic_cast<const PropertyAlgorithm*>(&info) != nullptr) {
    errorMessage = notThatKind;
    return false;
  }
  return runByName<Algorithm>(this, algorithm, info, nullptr, notThatKind, errorMessage, progress,
                              parameters);
}

Graph* importGraph(const std::string& format, DataSet& parameters, PluginProgress* progress, Graph* graph,
                   std::string* errorMessage) {
  std::string ignored;
  // Binding to a local string when the caller wants no message lets the code below assign to it
  // without testing for null.
  std::string& why = errorMessage != nullptr ? *errorMessage : ignored;
  why.clear();
  PluginLister* lister = PluginLister::instance();
  // The order of the two tests matters: pluginInformation throws for an unknown name, and the
  // short circuit keeps it from being called then.
  if (!lister->pluginExists(format) ||
      dynamic_cast<const ImportModule*>(&lister->pluginInformation(format)) == nullptr) {
    why = "No import module named " + quoted(format);
    return nullptr;
  }
  // This owns a graph made here, so each early exit or exception frees it. It stays empty when the
  // caller supplies the graph.
  std::unique_ptr<Graph> created;
  if (graph == nullptr) {
    created = std::make_unique<Graph>();
    graph = created.get();
  }
  DataSet params = parametersFor(lister->pluginInformation(format), &parameters);
  SimplePluginProgress localProgress;
  PluginProgress* p = progress != nullptr ? progress : &localProgress;
  AlgorithmContext context(graph, &params, p);
  std::unique_ptr<Plugin> object(lister->getPluginObject(format, &context));
  auto* module = dynamic_cast<ImportModule*>(object.get());
  bool ok = false;
  try {
    ok = module != nullptr && module->importGraph();
    // The reason is looked for from the most specific source to the least: the module's own
    // message, then the progress error, then a generic text.
    if (!ok && module != nullptr)
      why = !module->errorMessage().empty() ? module->errorMessage()
            : !p->getError().empty()        ? p->getError()
                                            : quoted(format) + " failed";
  } catch (const std::exception& ex) {
    why = quoted(format) + " failed: " + ex.what();
    ok = false;
  }
  // This is done before the result is tested, so the caller gets the parameters back after a
  // failed import as well.
  parameters = params;
  if (!ok) return nullptr;  // a graph created here goes with `created`
  // Ownership of a new graph passes to the caller here. For a graph the caller supplied, created
  // is empty and the release does nothing.
  created.release();
  return graph;
}

bool exportGraph(Graph* graph, std::ostream& os, const std::string& format, DataSet& parameters,
                 PluginProgress* progress, std::string* errorMessage) {
  std::string ignored;
  std::string& why = errorMessage != nullptr ? *errorMessage : ignored;
  why.clear();
  PluginLister* lister = PluginLister::instance();
  if (!lister->pluginExists(format) ||
      dynamic_cast<const ExportModule*>(&lister->pluginInformation(format)) == nullptr) {
    why = "No export module named " + quoted(format);
    return false;
  }
  // The format is looked up before the graph is tested, so an unknown format is the error reported
  // when both are wrong.
  if (graph == nullptr) {
    why = quoted(format) + " needs a graph to write";
    return false;
  }
  DataSet params = parametersFor(lister->pluginInformation(format), &parameters);
  SimplePluginProgress localProgress;
  PluginProgress* p = progress != nullptr ? progress : &localProgress;
  AlgorithmContext context(graph, &params, p);
  std::unique_ptr<Plugin> object(lister->getPluginObject(format, &context));
  auto* module = dynamic_cast<ExportModule*>(object.get());
  bool ok = false;
  try {
    ok = module != nullptr && module->exportGraph(os);
    // The module writes straight to the caller's stream, so output produced before a failure stays
    // in it.
    if (!ok) why = !p->getError().empty() ? p->getError() : quoted(format) + " failed";
  } catch (const std::exception& ex) {
    why = quoted(format) + " failed: " + ex.what();
    ok = false;
  }
  parameters = params;
  return ok;
}

}  // namespace qnd
