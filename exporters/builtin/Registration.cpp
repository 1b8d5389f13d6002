// Registration of the built-in export modules with the plugin lister, so that quenda
// finds them by name and by extension as it finds the modules of its plugin folder.
#include "BuiltinExports.h"

namespace quenda::exporters {

void registerExportModules() {
  static const bool registered = [] {
    for (qnd::FactoryInterface* factory :
         {&graphMLFactory(), &gexfFactory(), &gmlFactory(), &dotFactory(), &jsonFactory(), &svgFactory()})
      qnd::PluginLister::registerPlugin(factory);
    return true;
  }();
  (void)registered;
}

}  // namespace quenda::exporters
