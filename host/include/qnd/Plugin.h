// Plugins and their descriptions: parameters with their help documents, dependencies,
// the contexts a plugin is built with, factories and the registry of every plugin.
#pragma once

#include <qnd/DataSet.h>
#include <qnd/Export.h>
#include <qnd/Release.h>
#include <qnd/TypeName.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qnd {

class Graph;
class PluginProgress;
class PropertyInterface;

/// Whether a parameter is read, written or both by the plugin.
enum ParameterDirection { IN_PARAM = 0, OUT_PARAM = 1, INOUT_PARAM = 2 };

/// One declared parameter.
struct ParameterDescription {
  std::string name;          // the key in the DataSet
  std::string typeName;      // typeName<T>() of its value type
  std::string help;          // the whole HTML help document
  std::string defaultValue;  // text form of the default
  bool mandatory = true;
  ParameterDirection direction = IN_PARAM;
};

/// The parameters of a plugin, in declaration order.
class QND_API ParameterDescriptionList {
 public:
  /// Declares a parameter of value type T; adds nothing when one of that name exists.
  /// The help stored is generateParameterHTMLDocumentation of the arguments.
  template <typename T>
  void add(const std::string& name, const std::string& help, const std::string& defaultValue,
           bool mandatory = true, ParameterDirection direction = IN_PARAM,
           const std::string& valuesDescription = "") {
    addDescription(name, typeName<T>(), help, defaultValue, mandatory, direction, valuesDescription);
  }
  /// The help document of a parameter. A help that is already a whole HTML document
  /// (it starts with "<!DOCTYPE html>", case and leading white space aside) is returned
  /// unchanged; otherwise a document in the same layout is built: a table with rows type,
  /// values (when described), default (when not empty) and direction (unless IN_PARAM),
  /// then the help text as a paragraph.
  static std::string generateParameterHTMLDocumentation(const std::string& name, const std::string& help,
                                                        const std::string& typeName,
                                                        const std::string& defaultValue,
                                                        const std::string& valuesDescription,
                                                        ParameterDirection direction);
  const std::vector<ParameterDescription>& parameters() const { return parameters_; }
  /// The parameter of that name; nullptr when none.
  const ParameterDescription* find(const std::string& name) const;
  std::size_t size() const { return parameters_.size(); }
  /// Sets in `ds`, for every parameter whose default converts to its type, the default value.
  void buildDefaultDataSet(DataSet& ds) const;
  /// Sets parameter `name` in `ds` from text, converted to the parameter's type (for a
  /// StringCollection: the item to make current, chosen among the default's items).
  /// False, `ds` unchanged, for an unknown name or a text that does not convert.
  bool setValueFromString(DataSet& ds, const std::string& name, const std::string& text) const;

 private:
  void addDescription(const std::string& name, const std::string& typeName, const std::string& help,
                      const std::string& defaultValue, bool mandatory, ParameterDirection direction,
                      const std::string& valuesDescription);
  std::vector<ParameterDescription> parameters_;
};

/// Mixin of everything that declares parameters.
class QND_API WithParameter {
 public:
  virtual ~WithParameter();
  const ParameterDescriptionList& getParameters() const { return parameters; }
  /// Declares an input parameter (see ParameterDescriptionList::add).
  template <typename T>
  void addInParameter(const std::string& name, const std::string& help, const std::string& defaultValue,
                      bool mandatory = true, const std::string& valuesDescription = "") {
    parameters.add<T>(name, help, defaultValue, mandatory, IN_PARAM, valuesDescription);
  }
  /// Declares an output parameter.
  template <typename T>
  void addOutParameter(const std::string& name, const std::string& help, const std::string& defaultValue = "",
                       bool mandatory = true, const std::string& valuesDescription = "") {
    parameters.add<T>(name, help, defaultValue, mandatory, OUT_PARAM, valuesDescription);
  }
  /// Declares an input-output parameter.
  template <typename T>
  void addInOutParameter(const std::string& name, const std::string& help, const std::string& defaultValue,
                         bool mandatory = true, const std::string& valuesDescription = "") {
    parameters.add<T>(name, help, defaultValue, mandatory, INOUT_PARAM, valuesDescription);
  }

 protected:
  ParameterDescriptionList parameters;
};

/// Mixin of plugins that need other plugins.
class QND_API WithDependency {
 public:
  virtual ~WithDependency();
  /// Records that plugin `name` of release `release` is needed.
  void addDependency(const std::string& name, const std::string& release) {
    dependencies_.emplace_back(name, release);
  }
  const std::list<std::pair<std::string, std::string>>& dependencies() const { return dependencies_; }

 protected:
  std::list<std::pair<std::string, std::string>> dependencies_;
};

inline constexpr const char* IMPORT_CATEGORY = "Import";
inline constexpr const char* EXPORT_CATEGORY = "Export";
inline constexpr const char* ALGORITHM_CATEGORY = "Algorithm";
inline constexpr const char* LAYOUT_CATEGORY = "Layout";

/// Base of every plugin: its description and its parameters.
class QND_API Plugin : public WithParameter, public WithDependency {
 public:
  ~Plugin() override;
  /// Resource path of the plugin's icon; empty by default.
  virtual std::string icon() const;
  /// The category the plugin is listed under (IMPORT_CATEGORY, ...).
  virtual std::string category() const = 0;
  /// The unique name of the plugin.
  virtual std::string name() const = 0;
  /// Sub-menu within the category; empty by default.
  virtual std::string group() const;
  virtual std::string author() const;
  virtual std::string date() const;
  /// One line saying what the plugin does.
  virtual std::string info() const;
  /// The plugin's own release; "1.0" by default.
  virtual std::string release() const;
  /// The host release the plugin was compiled against.
  virtual std::string quendaRelease() const { return QND_RELEASE; }
  /// First and second numbers of release().
  virtual std::string major() const;
  virtual std::string minor() const;
  /// First and second numbers of quendaRelease().
  virtual std::string quendaMajor() const;
  virtual std::string quendaMinor() const;
  virtual int id() const;
  /// "C++".
  virtual std::string programmingLanguage() const;
};

/// What a plugin is built with; the base carries nothing.
struct QND_API PluginContext {
  virtual ~PluginContext();
};

/// The context of a plugin that works on a graph.
struct QND_API AlgorithmContext : PluginContext {
  Graph* graph;                    // the graph to work on
  DataSet* dataSet;                // the parameters
  PluginProgress* pluginProgress;  // where to report progress
  AlgorithmContext(Graph* g = nullptr, DataSet* ds = nullptr, PluginProgress* progress = nullptr)
      : graph(g), dataSet(ds), pluginProgress(progress) {}
};

/// The context of an algorithm that computes a property.
struct QND_API PropertyContext : AlgorithmContext {
  PropertyInterface* propertyResult = nullptr;  // the property to fill
  using AlgorithmContext::AlgorithmContext;
};

/// Builds plugin objects of one kind.
class QND_API FactoryInterface {
 public:
  /// Removes the factory's plugin from the lister (a library being unloaded).
  virtual ~FactoryInterface();
  /// A new plugin object owned by the caller; context nullptr builds a description object.
  virtual Plugin* createPluginObject(PluginContext* context) = 0;
};

/// The registry of every plugin, filled by the factories at load.
class QND_API PluginLister {
 public:
  static PluginLister* instance();
  /// Registers the factory's plugin under the name its description object gives. A name
  /// already taken is reported through qnd::warning() and skipped; inside loadPluginsFromDir,
  /// the whole library is then unloaded.
  static void registerPlugin(FactoryInterface* factory);
  /// Loads every shared library (.so) of the folder, in name order. A library that fails to
  /// load or registers a taken name is reported through qnd::warning() and skipped.
  /// Returns the number of libraries loaded.
  unsigned int loadPluginsFromDir(const std::string& folder);
  /// The plugin folder of this installation (or build tree): lib/quenda/plugins beside the
  /// folder that holds libqnd itself.
  static std::string defaultPluginFolder();
  /// Loads one library; false (after a warning) when it fails or registers a taken name.
  bool loadPluginLibrary(const std::string& path);
  bool pluginExists(const std::string& name) const;
  /// A new plugin object owned by the caller; nullptr when unknown.
  Plugin* getPluginObject(const std::string& name, PluginContext* context) const;
  /// The description object of the plugin; throws std::out_of_range when unknown.
  const Plugin& pluginInformation(const std::string& name) const;
  /// Plugin names in registration order, all or of one category.
  std::list<std::string> availablePlugins() const;
  std::list<std::string> availablePlugins(const std::string& category) const;
  /// The path of the library that registered the plugin; empty for plugins linked in.
  std::string pluginLibrary(const std::string& name) const;
  /// The first import module listing `extension` (without dot, letter case ignored); empty when none.
  std::string importModuleForExtension(const std::string& extension) const;
  /// The first export module writing `extension`; empty when none.
  std::string exportModuleForExtension(const std::string& extension) const;
  /// Forgets the plugin of that factory (called by ~FactoryInterface).
  void removeFactory(FactoryInterface* factory);

  struct Impl;

 private:
  PluginLister();
  ~PluginLister();
  std::unique_ptr<Impl> d_;
};

}  // namespace qnd

/// Defines the factory C##Factory of plugin class C (constructible from a PluginContext*)
/// and its one static instance C##FactoryInitializer, exported unmangled, which
/// registers the plugin when the library is loaded.
#define QND_PLUGIN(C)                                                                                \
  class QND_EXPORT C##Factory : public qnd::FactoryInterface {                                       \
   public:                                                                                           \
    C##Factory() { qnd::PluginLister::registerPlugin(this); }                                        \
    qnd::Plugin* createPluginObject(qnd::PluginContext* context) override { return new C(context); } \
  };                                                                                                 \
  extern "C" {                                                                                       \
  QND_EXPORT C##Factory C##FactoryInitializer;                                                       \
  }
