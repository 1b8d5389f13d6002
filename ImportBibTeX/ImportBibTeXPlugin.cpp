// Registration of the BibTeX import: the one factory object, exported under its
// plain C name, registers itself with the host's plugin lister when the library
// is loaded. Only the plugin module is built from this file.
#include <qnd/Export.h>
#include <qnd/Plugin.h>

#include "ImportBibTeX.h"

ImportBibTeXFactory::ImportBibTeXFactory() { qnd::PluginLister::registerPlugin(this); }

qnd::Plugin* ImportBibTeXFactory::createPluginObject(qnd::PluginContext* context) {
  return new ImportBibTeX(context);
}

extern "C" {
/// The factory of the import, constructed (and so registered) at load.
QND_EXPORT ImportBibTeXFactory ImportBibTeXFactoryInitializer;
}
