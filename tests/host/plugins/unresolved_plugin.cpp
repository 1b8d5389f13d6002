// A test plugin library that needs a symbol no library defines: loading it fails.
#include <qnd/ImportModule.h>

extern "C" int qnd_test_symbol_defined_nowhere();

namespace {

class Unresolved : public qnd::ImportModule {
 public:
  explicit Unresolved(const qnd::PluginContext* context) : ImportModule(context) {}
  std::string name() const override { return "Unresolved Import"; }
  bool importGraph() override { return qnd_test_symbol_defined_nowhere() != 0; }
};

}  // namespace

QND_PLUGIN(Unresolved)
