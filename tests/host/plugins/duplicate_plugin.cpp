// A test plugin library that registers a name another library already holds, beside
// a name of its own: the host turns the whole library away.
#include <qnd/ImportModule.h>

namespace {

class SameName : public qnd::ImportModule {
 public:
  explicit SameName(const qnd::PluginContext* context) : ImportModule(context) {}
  std::string name() const override { return "Test Import"; }
  bool importGraph() override { return false; }
};

class OwnName : public qnd::ImportModule {
 public:
  explicit OwnName(const qnd::PluginContext* context) : ImportModule(context) {}
  std::string name() const override { return "Duplicate Library Import"; }
  bool importGraph() override { return false; }
};

}  // namespace

QND_PLUGIN(OwnName)
QND_PLUGIN(SameName)
