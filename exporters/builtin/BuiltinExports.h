// The export modules built into quenda (GraphML, GEXF, GML, DOT, JSON, SVG): their shared
// metadata, the factories the plugin lister creates them through, and their registration.
// Each module is one file of this folder, written on the shared export support.
#pragma once

#include <qnd/ExportModule.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>

#include <string>

namespace quenda::exporters {

/// Registers the built-in export modules (GraphML, GEXF, GML, DOT, JSON, SVG) with the
/// plugin lister; later calls do nothing.
void registerExportModules();

/// Base of the built-in export modules: the metadata they share.
class BuiltinExport : public qnd::ExportModule {
 public:
  explicit BuiltinExport(const qnd::PluginContext* context) : qnd::ExportModule(context) {}
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Quenda developers"; }
  std::string date() const override { return "21/12/2026"; }
  std::string release() const override { return "1.0"; }
};

/// The factory through which the plugin lister creates a module of class M.
template <typename M>
class ModuleFactory : public qnd::FactoryInterface {
 public:
  qnd::Plugin* createPluginObject(qnd::PluginContext* context) override { return new M(context); }
};

/// The factories of the built-in modules, one per format file.
qnd::FactoryInterface& graphMLFactory();
qnd::FactoryInterface& gexfFactory();
qnd::FactoryInterface& gmlFactory();
qnd::FactoryInterface& dotFactory();
qnd::FactoryInterface& jsonFactory();
qnd::FactoryInterface& svgFactory();

}  // namespace quenda::exporters
