// A test plugin library with embedded resources (data/hello.txt, data/icon.bin under
// /test) and one plugin, for loading and unloading with dlopen and dlclose.
#include <qnd/Algorithm.h>

namespace {

class ResourceAlgorithm : public qnd::Algorithm {
 public:
  explicit ResourceAlgorithm(const qnd::PluginContext* context) : Algorithm(context) {}
  std::string name() const override { return "Resource Algorithm"; }
  bool run() override { return true; }
};

}  // namespace

QND_PLUGIN(ResourceAlgorithm)
