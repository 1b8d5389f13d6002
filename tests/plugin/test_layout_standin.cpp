// A stand-in for the "FM^3 (OGDF)" layout, registered by this test program before
// any plugin folder is loaded: it puts the nodes on a line, counts its calls and
// fails on request, so that the import's tests see exactly what it was asked.
#include <qnd/Algorithm.h>
#include <qnd/Graph.h>
#include <qnd/PluginProgress.h>

#include "import_fixture.h"

namespace importtest {

LayoutProbe& layoutProbe() {
  static LayoutProbe probe;
  return probe;
}

}  // namespace importtest

namespace {

class StandInLayout : public qnd::LayoutAlgorithm {
 public:
  explicit StandInLayout(const qnd::PluginContext* context) : qnd::LayoutAlgorithm(context) {}
  std::string name() const override { return "FM^3 (OGDF)"; }
  bool run() override {
    ++importtest::layoutProbe().calls;
    if (importtest::layoutProbe().fail) return false;
    double x = 0;
    for (qnd::node n : graph->nodes()) result->setNodeValue(n, qnd::Coord{x++, 0, 0});
    return true;
  }
};

}  // namespace

QND_PLUGIN(StandInLayout)
