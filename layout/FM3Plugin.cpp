// The host's layout "FM^3 (OGDF)": reads the graph and the parameters, runs the FM^3
// core on plain arrays and writes the coordinates into the result LayoutProperty.
// Progress goes to the host's progress object, which can stop or cancel the layout.
#include <qnd/Algorithm.h>
#include <qnd/Graph.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>

#include <cmath>
#include <vector>

#include "FM3Layout.h"

namespace {

// Bridges the host's graph to the FM^3 core. The run turns the parameters into options, renumbers
// the live nodes from 0, flattens the edges into pairs of those numbers and lends the core
// pointers into local vectors. The core fills one point per number, and the points reach the
// result property only after it has succeeded. Graph and result are used without a null test
// during the run, so check has to pass first. The keys below serve both the declarations and the
// lookups, which keeps the two in step.
constexpr const char* kUnitEdgeLength = "Unit edge length";
constexpr const char* kRandomSeed = "Random seed";
constexpr const char* kQuality = "Quality";
constexpr const char* kPageRatio = "Page ratio";
constexpr const char* kEdgeLength = "Edge length";
constexpr const char* kNodeMass = "Node mass";

/// The fast multipole multilevel layout as a host plugin.
class FM3LayoutPlugin : public qnd::LayoutAlgorithm {
 public:
  // The default texts match the initial values in FM3Options (10, 1, Balanced, 1.0), which apply
  // when there is no dataSet; change both together.
  explicit FM3LayoutPlugin(const qnd::PluginContext* context) : LayoutAlgorithm(context) {
    addInParameter<double>(kUnitEdgeLength,
                           "The length an edge should have in the drawing; every distance of the layout "
                           "(the gap between components too) is measured in it.",
                           "10", false);
    addInParameter<int>(kRandomSeed,
                        "The seed of the layout's random choices. The same graph with the same seed is "
                        "drawn the same way every time.",
                        "1", false);
    // Each entry has to be a name parseQuality knows, apart from case, or choosing it makes the
    // run fail.
    addInParameter<qnd::StringCollection>(kQuality,
                                          "Quality against speed: Fast runs fewer iterations with a coarser "
                                          "approximation of the repulsion, Nice runs more with a finer one.",
                                          "Balanced;Fast;Nice", false, "Balanced, Fast or Nice");
    addInParameter<double>(kPageRatio,
                           "The width over the height wished for the drawing when the graph has several "
                           "components, which are packed side by side.",
                           "1.0", false);
    addInParameter<qnd::DoubleProperty*>(kEdgeLength,
                                         "Optional desired length of each edge; an edge whose value is not "
                                         "a positive number gets the unit edge length.",
                                         "", false);
    addInParameter<qnd::DoubleProperty*>(kNodeMass,
                                         "Optional mass of each node: heavier nodes push the others "
                                         "further away. A value that is not a positive number counts as 1.",
                                         "", false);
  }

  std::string name() const override { return "FM^3 (OGDF)"; }
  std::string group() const override { return "Force Directed"; }
  std::string author() const override { return "Quenda developers"; }
  std::string date() const override { return "2026"; }
  std::string info() const override {
    return "Fast multipole multilevel force-directed layout: a hierarchy of ever coarser graphs, "
           "forces with multipole-approximated repulsion at every level, components packed.";
  }
  std::string release() const override { return "1.0"; }

  bool check(std::string& errorMessage) override {
    if (graph == nullptr || result == nullptr) {
      errorMessage = "The layout needs a graph and a result property";
      return false;
    }
    return true;
  }

  bool run() override {
    qnd::fm3::FM3Options options;
    std::string error;
    if (!readOptions(options, error)) return fail(error);

    // Dense indices for the nodes that are alive.
    const std::vector<qnd::node>& nodes = graph->nodes();
    const std::vector<qnd::edge>& edges = graph->edges();
    // Sized by id, not by node count, because ids can have gaps: live nodes with ids 2, 5 and 7
    // get index[2] = 0, index[5] = 1 and index[7] = 2. The other slots keep a meaningless 0, so
    // look up live nodes only.
    std::vector<std::uint32_t> index(graph->maxNodeId(), 0);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) index[nodes[i].id] = i;
    std::vector<std::uint32_t> ends;
    ends.reserve(2 * edges.size());
    for (qnd::edge e : edges) {
      // Edge k fills entries 2k (source) and 2k + 1 (target).
      ends.push_back(index[graph->source(e).id]);
      ends.push_back(index[graph->target(e).id]);
    }
    qnd::fm3::InputGraph input;
    input.nodeCount = static_cast<std::uint32_t>(nodes.size());
    // Taken after the last push_back, since growth could move the storage; ends must then stay
    // unchanged until the layout returns.
    input.edgeEnds = ends.data();
    input.edgeCount = edges.size();

    // Declared outside the ifs below because input keeps pointers into these vectors until
    // layout.run is done.
    std::vector<double> lengths, masses;
    qnd::DoubleProperty* lengthProperty = nullptr;
    if (dataSet != nullptr && dataSet->get(kEdgeLength, lengthProperty) && lengthProperty != nullptr) {
      lengths.reserve(edges.size());
      for (qnd::edge e : edges) {
        const double l = lengthProperty->getEdgeValue(e);
        // Pushed in the order of edges, so lengths[k] belongs to pair k. With a unit length of 10,
        // the values 5, 0 and NaN become 5, 10 and 10.
        lengths.push_back(std::isfinite(l) && l > 0 ? l : options.unitEdgeLength());
      }
      input.edgeLengths = lengths.data();
    }
    qnd::DoubleProperty* massProperty = nullptr;
    if (dataSet != nullptr && dataSet->get(kNodeMass, massProperty) && massProperty != nullptr) {
      masses.reserve(nodes.size());
      for (qnd::node n : nodes) {
        const double m = massProperty->getNodeValue(n);
        // Follows the order of nodes, the same numbering that index gives the edge ends.
        masses.push_back(std::isfinite(m) && m > 0 ? m : 1.0);
      }
      input.nodeMasses = masses.data();
    }

    qnd::fm3::FM3Layout layout(options);
    std::vector<qnd::fm3::Point> positions;
    // A local copy lets the lambda capture the pointer alone instead of this.
    qnd::PluginProgress* progress = pluginProgress;
    if (progress != nullptr) progress->setComment("Laying out the graph");
    const bool ok = layout.run(input, positions, [progress](double fraction) {
      if (progress == nullptr) return qnd::fm3::FM3Layout::Answer::Continue;
      // The host counts in whole steps of a thousand: a fraction of 0.4567 is reported as 457.
      switch (progress->progress(static_cast<int>(std::lround(fraction * 1000)), 1000)) {
        case qnd::QND_CANCEL:
          return qnd::fm3::FM3Layout::Answer::Cancel;
        // Unlike a cancel, a stop still counts as success, so the unfinished drawing is written to
        // the result.
        case qnd::QND_STOP:
          return qnd::fm3::FM3Layout::Answer::Stop;
        case qnd::QND_CONTINUE:
          break;
      }
      return qnd::fm3::FM3Layout::Answer::Continue;
    });
    // A cancelled run also leaves here, before any coordinate is written.
    if (!ok) return fail(layout.errorMessage());
    for (std::uint32_t i = 0; i < nodes.size(); ++i)
      result->setNodeValue(nodes[i], qnd::Coord(positions[i].x, positions[i].y, 0));
    return true;
  }

 private:
  // Parameters that are absent keep the value already in options. The first bad one ends the
  // reading, with the earlier ones already set; run then discards the options.
  bool readOptions(qnd::fm3::FM3Options& options, std::string& error) const {
    if (dataSet == nullptr) return true;
    double length = options.unitEdgeLength();
    if (dataSet->get(kUnitEdgeLength, length) && !options.setUnitEdgeLength(length)) {
      error = "The unit edge length must be a positive number";
      return false;
    }
    int seed = 1;
    // Going through 32 bits keeps a negative seed from being sign-extended to 64: -1 becomes
    // 4294967295.
    if (dataSet->get(kRandomSeed, seed)) options.setRandomSeed(static_cast<std::uint32_t>(seed));
    qnd::StringCollection quality;
    if (dataSet->get(kQuality, quality)) {
      // Left uninitialised, as it is read only after parseQuality has returned true and set it.
      qnd::fm3::Quality q;
      if (!qnd::fm3::parseQuality(quality.getCurrentString(), q)) {
        error = "Unknown quality \"" + quality.getCurrentString() + "\"";
        return false;
      }
      options.setQuality(q);
    }
    double ratio = options.pageRatio();
    if (dataSet->get(kPageRatio, ratio) && !options.setPageRatio(ratio)) {
      // The bounds in this text repeat those in setPageRatio and must change with them.
      error = "The page ratio must lie between 0.05 and 20";
      return false;
    }
    return true;
  }

  // Always returns false, so that callers can report and leave in one statement. Without a
  // progress object the message is dropped and only the false remains.
  bool fail(const std::string& message) {
    if (pluginProgress != nullptr) pluginProgress->setError(message);
    return false;
  }
};

}  // namespace

QND_PLUGIN(FM3LayoutPlugin)
