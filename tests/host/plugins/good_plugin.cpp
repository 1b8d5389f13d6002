// A well-formed test plugin library: an import module, an export module, a layout
// and a plain algorithm, each registered by its static factory at load.
#include <qnd/Algorithm.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/PluginProgress.h>

namespace {

// Supplies four small plugins with predictable results, so that a host can be checked for how it
// fills in parameters, passes fields and carries errors back. Each constructor hands the context
// to its base class and declares its parameters, if it has any. The work happens later in
// importGraph, exportGraph, check or run, which use the graph, dataSet, result and pluginProgress
// of the base. A failure is a message plus a false return. An object built without a context can
// describe itself but has nothing to work on.
class TestImport : public qnd::ImportModule {
 public:
  explicit TestImport(const qnd::PluginContext* context) : ImportModule(context) {
    addInParameter<std::string>("file::filename", "The file to read.", "");
    addInParameter<int>("nodes", "How many nodes to create.", "3");
  }
  std::string name() const override { return "Test Import"; }
  std::string group() const override { return "File"; }
  std::list<std::string> fileExtensions() const override { return {"tst", "TEST"}; }
  bool importGraph() override {
    std::string file;
    dataSet->get("file::filename", file);
    if (file.empty()) {
      reportError("Filename is empty.");
      return false;
    }
    // Starts at 0, not at the declared default, so three nodes appear only if the host has put the
    // default "3" into the data set.
    int count = 0;
    dataSet->get("nodes", count);
    std::vector<qnd::node> nodes;
    graph->createNodes(static_cast<unsigned int>(count), nodes);
    graph->getProperty<qnd::StringProperty>("file")->setAllNodeValue(file);
    return true;
  }
};

class TestExport : public qnd::ExportModule {
 public:
  explicit TestExport(const qnd::PluginContext* context) : ExportModule(context) {}
  std::string name() const override { return "Test Export"; }
  std::string fileExtension() const override { return "cnt"; }
  bool exportGraph(std::ostream& os) override {
    os << graph->numberOfNodes() << " " << graph->numberOfEdges();
    return true;
  }
};

// Places node i at (i, 2i); refuses graphs without nodes; fails when "fail" is set.
class TestLayout : public qnd::LayoutAlgorithm {
 public:
  explicit TestLayout(const qnd::PluginContext* context) : LayoutAlgorithm(context) {
    addInParameter<bool>("fail", "Fail on purpose.", "false");
  }
  std::string name() const override { return "Test Layout"; }
  bool check(std::string& errorMessage) override {
    if (graph->numberOfNodes() == 0) {
      errorMessage = "the graph has no node";
      return false;
    }
    return true;
  }
  bool run() override {
    // True until the data set says otherwise: a run that gets no "fail" value ends in failure, so
    // success shows that the declared default "false" arrived.
    bool fail = true;
    dataSet->get("fail", fail);
    if (fail) {
      pluginProgress->setError("failed on purpose");
      return false;
    }
    double i = 0;
    for (qnd::node n : graph->nodes()) {
      result->setNodeValue(n, qnd::Coord(i, 2 * i));
      ++i;
    }
    return true;
  }
};

class TestAlgorithm : public qnd::Algorithm {
 public:
  explicit TestAlgorithm(const qnd::PluginContext* context) : Algorithm(context) {}
  std::string name() const override { return "Test Algorithm"; }
  bool run() override {
    graph->createNode();
    return true;
  }
};

}  // namespace

// The classes have internal linkage, so they must be registered here.
QND_PLUGIN(TestImport)
QND_PLUGIN(TestExport)
QND_PLUGIN(TestLayout)
QND_PLUGIN(TestAlgorithm)
