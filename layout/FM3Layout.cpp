// The FM^3 pipeline: preprocessing into components, and for each component the
// multilevel hierarchy, the simulation from the coarsest level down with placement
// between levels and a post-processing at the finest, then the packing of components.
#include "FM3Layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include "fm3/Forces.h"
#include "fm3/Multilevel.h"
#include "fm3/Multipole.h"
#include "fm3/NodeOrder.h"
#include "fm3/Packing.h"
#include "fm3/Placement.h"
#include "fm3/Random.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

/// Iteration counts and approximation settings of one quality.
struct Profile {
  int fineIterations;    // iterations at the finest level
  int coarseIterations;  // iterations at the coarsest level
  int strongIterations;  // post-processing with strengthened repulsion
  int tuningIterations;  // final fine tuning
  int terms;             // multipole expansion terms
  double opening;        // multipole opening criterion
  int leafSize;          // most nodes in a quadtree leaf
};

Profile profileOf(Quality q) {
  switch (q) {
    case Quality::Fast:
      return {20, 150, 5, 10, 3, 0.8, 24};
    case Quality::Nice:
      return {80, 600, 15, 30, 6, 0.6, 16};
    case Quality::Balanced:
      break;
  }
  return {40, 300, 10, 20, 4, 0.8, 24};
}

// Repulsion k^2 / d with k^2 = kRepulsion l^2: on co-author graphs twice the plain l^2 gave
// drawings of lower stress (measured with the layout benchmark).
constexpr double kRepulsion = 2.0;

// Components of this many nodes or more run the full iteration counts at the finest level.
constexpr double kLargeGraph = 50000;

// The widest opening of the multipole cells: two cells meet through their expansions only
// while their radii together are less than their distance, where the expansions converge.
constexpr double kWidestOpening = 1.0;

// Components of fewer nodes and edges than this are always laid out each on one thread,
// several at once; bigger ones too, unless one after the other with their forces spread over
// the threads promises to finish sooner (see planAlone).
constexpr std::uint32_t kSharedComponent = 20000;

// How much faster one component is drawn on t threads than on one, as planAlone reckons:
// 1 + (t - 1) / kThreadsPerSpeedup. A level hands work out many times per iteration and its
// threads share the memory's bandwidth, so a component of 100 000 nodes runs about 2.5 times
// as fast on 8 threads (measured with the layout benchmark).
constexpr double kThreadsPerSpeedup = 4;

// Inputs of fewer nodes and edges than this are laid out faster than threads start.
constexpr double kSmallInput = 4096;

// From this many nodes on, the input level is renumbered along a curve over its placed
// positions before it is simulated: its arrays no longer fit in the caches, and nodes drawn
// near each other then share cache lines in the springs and the quadtree.
constexpr std::uint32_t kCurveOrderSize = 1 << 16;

// Graphs up to this size sum their repulsion exactly: cheaper than building a tree.
constexpr std::uint32_t kExactRepulsionSize = 64;

double meanLength(const LevelGraph& g, double fallback) {
  if (g.edgeCount() == 0) return fallback;
  double sum = 0;
  for (double l : g.length) sum += l;
  return sum / g.edgeCount();
}

const FM3Layout::Progress& noProgress() {
  static const FM3Layout::Progress none;
  return none;
}

class SharedProgress;

/// Spreads the per-iteration ticks of all components over one progress fraction and
/// calls the user's progress only when the fraction has moved noticeably.
class ProgressMeter {
 public:
  ProgressMeter(const FM3Layout::Progress& progress, double totalWeight)
      : progress_(progress), total_(totalWeight > 0 ? totalWeight : 1) {}
  // The meter of a component laid out beside others: its ticks go to `shared`.
  explicit ProgressMeter(SharedProgress& shared);

  void beginComponent(double weight, double work) {
    weight_ = weight;
    work_ = work > 0 ? work : 1;
    workDone_ = 0;
  }
  bool addWork(double work);
  bool endComponent() {
    done_ += weight_;
    weight_ = 0;
    return report(done_);
  }
  // Work done elsewhere (components laid out on other threads) of this weight.
  bool addDone(double weight) {
    done_ += weight;
    return report(done_);
  }
  // True while the simulation should go on; after a stop or a cancel it stays false.
  bool report(double done) {
    if (answer_ != FM3Layout::Answer::Continue) return false;
    if (!progress_) return true;
    const double fraction = std::min(1.0, done / total_);
    if (fraction < reported_ + 0.002 && fraction < 1.0) return true;
    reported_ = fraction;
    answer_ = progress_(fraction);
    return answer_ == FM3Layout::Answer::Continue;
  }
  bool cancelled() const { return answer_ == FM3Layout::Answer::Cancel; }
  double done() const { return done_; }
  bool stopped() const { return answer_ != FM3Layout::Answer::Continue; }

 private:
  const FM3Layout::Progress& progress_;
  double total_;
  double done_ = 0, weight_ = 0, work_ = 1, workDone_ = 0;
  double reported_ = -1;
  FM3Layout::Answer answer_ = FM3Layout::Answer::Continue;
  SharedProgress* shared_ = nullptr;
};

/// The progress of the components that the threads lay out at once, one each: every
/// component's share of its weight, summed in whole thousandths of a unit; the caller's
/// thread reports the sum through the layout's meter while it draws a component of its own,
/// and a stop or a cancel it receives reaches the other threads at their next iteration.
class SharedProgress {
 public:
  // The meter has counted the components drawn before, and may have been stopped while it
  // drew one of them.
  explicit SharedProgress(ProgressMeter& meter)
      : meter_(meter), caller_(std::this_thread::get_id()), base_(meter.done()), stopped_(meter.stopped()) {}

  // Adds `weight` done and says whether to go on.
  bool add(double weight) {
    const auto units = static_cast<std::uint64_t>(weight * kUnits);
    const std::uint64_t done = units + done_.fetch_add(units, std::memory_order_relaxed);
    if (std::this_thread::get_id() == caller_ && !stopped_.load(std::memory_order_relaxed)) {
      if (!meter_.report(base_ + static_cast<double>(done) / kUnits)) stopped_.store(true);
    }
    return !stopped_.load(std::memory_order_relaxed);
  }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  static constexpr double kUnits = 1000;
  ProgressMeter& meter_;
  const std::thread::id caller_;
  const double base_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> stopped_;
};

ProgressMeter::ProgressMeter(SharedProgress& shared) : ProgressMeter(noProgress(), 1) {
  shared_ = &shared;
  if (shared.stopped()) answer_ = FM3Layout::Answer::Stop;
}

bool ProgressMeter::addWork(double work) {
  if (shared_ == nullptr) {
    workDone_ += work;
    return report(done_ + weight_ * std::min(1.0, workDone_ / work_));
  }
  if (answer_ != FM3Layout::Answer::Continue) return false;
  const double before = weight_ * std::min(1.0, workDone_ / work_);
  workDone_ += work;
  if (!shared_->add(weight_ * std::min(1.0, workDone_ / work_) - before)) answer_ = FM3Layout::Answer::Stop;
  return answer_ == FM3Layout::Answer::Continue;
}

/// The layout of one connected component of at least two nodes, step by step as FM^3 goes:
/// the hierarchy of ever coarser graphs, a random start at the coarsest, then level by level
/// towards the input graph a placement from the coarser level and a simulation, and at the
/// end a post-processing and the scaling to the unit edge length.
class ComponentLayout {
 public:
  ComponentLayout(const FM3Options& options, std::uint64_t seed, ProgressMeter& meter, Workers* workers,
                  std::vector<Point>& positions)
      : options_(options),
        unit_(options.unitEdgeLength()),
        random_(seed),
        meter_(meter),
        workers_(workers),
        positions_(positions) {}

  /// False when cancelled. Takes the graph over.
  bool run(LevelGraph input) {
    chooseIterations(input.nodeCount);
    coarsen(std::move(input));
    startProgress();
    if (!layOutCoarsest()) return false;
    for (int level = levels_ - 2; level >= 0; --level)
      if (!refine(level)) return false;
    if (!postProcess()) return false;
    scaleToUnitLength();
    restoreNumbering();
    return true;
  }

 private:
  // Small graphs settle in fewer iterations at the finest level than big ones, whose
  // communities take longer to find their places: scale those counts with log n. Below
  // kLargeGraph nodes the hierarchy is short (a co-author component of 3 000 nodes has four
  // levels), so the linear schedule from the coarsest level gives the levels between it and
  // the finest many of the coarse iterations: those are scaled the same way.
  void chooseIterations(std::uint32_t nodeCount) {
    profile_ = profileOf(options_.quality());
    const double size = std::min(1.0, std::max(0.5, std::log(nodeCount) / std::log(kLargeGraph)));
    profile_.fineIterations = static_cast<int>(std::lround(size * profile_.fineIterations));
    profile_.strongIterations = static_cast<int>(std::lround(size * profile_.strongIterations));
    profile_.tuningIterations = static_cast<int>(std::lround(size * profile_.tuningIterations));
    betweenScale_ = size;
    // Below kLargeGraph nodes, cells a quarter nearer to each other still meet through their
    // expansions: a fifth less work for the same stress on co-author components (measured
    // with the layout's quality benchmark); bigger components keep the profile's accuracy.
    if (nodeCount < kLargeGraph) profile_.opening = std::min(kWidestOpening, 1.25 * profile_.opening);
  }

  // The solar merger, level after level.
  void coarsen(LevelGraph input) {
    h_ = buildHierarchy(std::move(input), options_.coarsestSize(), random_, workers_);
    levels_ = static_cast<int>(h_.levels.size());
    nodeCount_ = h_.levels[0].nodeCount;
    edgeCount_ = h_.levels[0].edgeCount();
  }

  int iterationsAt(int level) const {
    // A graph small enough to be its own coarsest level needs no more than a few sweeps per node.
    if (levels_ == 1)
      return std::min(profile_.coarseIterations, std::max(50, 10 * static_cast<int>(nodeCount_)));
    const double t = static_cast<double>(level) / (levels_ - 1);
    const double iterations =
        profile_.fineIterations + t * (profile_.coarseIterations - profile_.fineIterations);
    const bool between = level > 0 && level < levels_ - 1;
    return static_cast<int>(std::lround(between ? betweenScale_ * iterations : iterations));
  }

  // Work estimate: nodes plus edges per iteration, summed over the levels.
  void startProgress() {
    double work = 0;
    for (int level = 0; level < levels_; ++level)
      work += static_cast<double>(h_.levels[level].nodeCount + h_.levels[level].edgeCount()) *
              iterationsAt(level);
    work += static_cast<double>(nodeCount_ + edgeCount_) *
            (profile_.strongIterations + profile_.tuningIterations);
    meter_.beginComponent(static_cast<double>(nodeCount_ + edgeCount_), work);
  }

  // The force simulation on one level; false when cancelled. After a stop the remaining
  // levels are still placed, only not simulated.
  bool simulateLevel(int level, int iterations, double step, double repulsionFactor) {
    const LevelGraph& g = h_.levels[level];
    ForceSettings settings;
    settings.repulsion = kRepulsion * repulsionFactor * unit_ * unit_;
    settings.iterations = iterations;
    settings.initialStep = step;
    settings.minimumStep = 1e-3 * unit_;
    settings.exactRepulsion = g.nodeCount <= kExactRepulsionSize;
    const double perIteration = static_cast<double>(g.nodeCount + g.edgeCount());
    simulate(
        g, positions_, settings, field(), [&] { return meter_.addWork(perIteration); }, workers_);
    return !meter_.cancelled();
  }

  RepulsionField& field() {
    if (!field_) {
      MultipoleSettings multipole;
      multipole.terms = options_.multipoleTerms() > 0 ? options_.multipoleTerms() : profile_.terms;
      multipole.opening = profile_.opening;
      multipole.leafSize = profile_.leafSize;
      field_ = std::make_unique<RepulsionField>(multipole);
    }
    return *field_;
  }

  // The coarsest graph from a random start.
  bool layOutCoarsest() {
    const LevelGraph& coarsest = h_.levels.back();
    placeAtRandom(coarsest, meanLength(coarsest, unit_), random_, positions_);
    BoundingBox box;
    for (const Point& p : positions_) box.add(p);
    const double side = std::max(box.width(), box.height());
    return simulateLevel(levels_ - 1, iterationsAt(levels_ - 1), std::max(unit_, 0.1 * side), 1.0);
  }

  // One level finer: placed from the coarser drawing, then simulated.
  bool refine(int level) {
    coarse_.swap(positions_);
    placeFinerLevel(h_.levels[level], h_.maps[level], coarse_, 0.05 * unit_, random_, positions_);
    h_.levels.resize(level + 1);  // the coarser levels are done with
    h_.maps.resize(level);
    const double step = 0.5 * meanLength(h_.levels[level], unit_);
    if (level == 0 && h_.levels[0].nodeCount >= kCurveOrderSize) orderAlongPositions();
    return simulateLevel(level, iterationsAt(level), step, 1.0);
  }

  // Renumbers the input level along a Hilbert curve over the positions just placed. The
  // order depends on those positions alone, so every thread count draws the same.
  void orderAlongPositions() {
    order_ = orderAlongCurve(positions_, workers_);
    renumberNodes(h_.levels[0], order_, workers_);
    coarse_.resize(positions_.size());
    forRangesOn(workers_, order_.size(), 1 << 14, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) coarse_[i] = positions_[order_[i]];
    });
    coarse_.swap(positions_);
    std::vector<Point>().swap(coarse_);
  }

  // The drawing back in the input's numbering.
  void restoreNumbering() {
    if (order_.empty()) return;
    std::vector<Point> drawn(positions_.size());
    forRangesOn(workers_, order_.size(), 1 << 14, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) drawn[order_[i]] = positions_[i];
    });
    positions_.swap(drawn);
  }

  // Strengthened repulsion untangles what is left, then a fine tuning.
  bool postProcess() {
    if (!simulateLevel(0, profile_.strongIterations, 0.3 * unit_, 2.0)) return false;
    if (!simulateLevel(0, profile_.tuningIterations, 0.2 * unit_, 1.0)) return false;
    meter_.endComponent();
    return !meter_.cancelled();
  }

  // Every component at one scale: its drawn edges as long on average as they should be, so
  // that a small component does not look stretched beside a big one.
  void scaleToUnitLength() {
    const LevelGraph& graph = h_.levels[0];
    double drawn = 0, wanted = 0;
    for (std::uint32_t e = 0; e < graph.edgeCount(); ++e) {
      drawn += norm(positions_[graph.target[e]] - positions_[graph.source[e]]);
      wanted += graph.length[e];
    }
    const double scale = drawn > 0 ? wanted / drawn : 1.0;
    for (Point& p : positions_) p = scale * p;
  }

  const FM3Options& options_;
  const double unit_;
  Random random_;
  ProgressMeter& meter_;
  Workers* workers_;
  std::vector<Point>& positions_;
  Profile profile_{};
  double betweenScale_ = 1;  // of the iterations of the levels below the coarsest
  Hierarchy h_;
  int levels_ = 0;
  std::uint32_t nodeCount_ = 0, edgeCount_ = 0;
  std::unique_ptr<RepulsionField> field_;
  std::vector<Point> coarse_;
  std::vector<std::uint32_t> order_;  // the input node of each node, when renumbered
};

/// Which of the components, given by their nodes and edges from the largest down, to lay out
/// alone on all `threads` (true), the largest first, before the others are drawn at once, one
/// per thread, largest first. The time of drawing the components from k on is reckoned from
/// their sizes: at once, at least the largest one's on one thread and the share of each
/// thread; or the first alone on all threads, at the speed-up of kThreadsPerSpeedup, and the
/// rest as best; the sooner of the two, from the smallest up.
std::vector<bool> planAlone(const std::vector<double>& weights, unsigned threads) {
  const std::size_t count = weights.size();
  const double t = threads, speedup = 1 + (t - 1) / kThreadsPerSpeedup;
  std::vector<double> best(count + 1, 0.0);
  std::vector<bool> alone(count, false);
  double rest = 0;
  for (std::size_t k = count; k-- > 0;) {
    const double w = weights[k];
    rest += w;
    const double together = std::max(w, rest / t), first = w / speedup + best[k + 1];
    alone[k] = w >= kSharedComponent && first < together;
    best[k] = alone[k] ? first : together;
  }
  // Once the components go to the threads together, all that are left go with them.
  const auto firstTogether = std::find(alone.begin(), alone.end(), false);
  std::fill(firstTogether, alone.end(), false);
  return alone;
}

}  // namespace

bool FM3Layout::run(std::uint32_t nodeCount,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
                    std::vector<Point>& positions, const Progress& progress) {
  std::vector<std::uint32_t> ends;
  ends.reserve(2 * edges.size());
  for (const auto& e : edges) {
    ends.push_back(e.first);
    ends.push_back(e.second);
  }
  InputGraph graph;
  graph.nodeCount = nodeCount;
  graph.edgeEnds = ends.data();
  graph.edgeCount = edges.size();
  return run(graph, positions, progress);
}

bool FM3Layout::run(const InputGraph& input, std::vector<Point>& positions, const Progress& progress) {
  auto cancel = [this] {
    cancelled_ = true;
    errorMessage_ = "The layout was cancelled";
    return false;
  };
  errorMessage_.clear();
  cancelled_ = false;
  positions.assign(input.nodeCount, Point{});
  // One thread is the plain sequential path: no pool at all. The pool is there for the split
  // already when the input is big; it stays if the graphs to lay out are big too.
  const unsigned threads = options_.threads() > 0 ? options_.threads() : Workers::defaultThreads();
  std::unique_ptr<Workers> workers;
  if (threads > 1 &&
      static_cast<double>(input.nodeCount) + static_cast<double>(input.edgeCount) >= kSmallInput)
    workers = std::make_unique<Workers>(threads);
  Components components;
  if (!splitIntoComponents(input, options_.unitEdgeLength(), components, errorMessage_, workers.get()))
    return false;

  double totalWeight = 0;
  for (const LevelGraph& g : components.graphs)
    totalWeight += static_cast<double>(g.nodeCount + g.edgeCount());
  ProgressMeter meter(progress, totalWeight);
  if (totalWeight < kSmallInput) workers.reset();

  const std::size_t count = components.count();
  std::vector<BoxSize> boxes(count);
  auto weightOf = [&](std::size_t i) {
    if (components.graph[i] == Components::kNoGraph) return 0u;
    const LevelGraph& g = components.graphs[components.graph[i]];
    return g.nodeCount + g.edgeCount();
  };
  // Moves a component's drawing to the origin and keeps its box for the packing.
  auto keep = [&](std::size_t i, const std::vector<Point>& local) {
    const std::uint32_t* nodes = &components.nodes[components.start[i]];
    BoundingBox box;
    for (const Point& p : local) box.add(p);
    for (std::size_t j = 0; j < local.size(); ++j) positions[nodes[j]] = local[j] - Point{box.minX, box.minY};
    boxes[i] = {box.width(), box.height()};
  };
  // The component's graph moves into the layout and is freed once it is drawn.
  auto layOut = [&](std::size_t i, ProgressMeter& m, Workers* w, std::vector<Point>& local) {
    ComponentLayout component(options_, mixSeed(options_.randomSeed(), i), m, w, local);
    return component.run(std::move(components.graphs[components.graph[i]]));
  };
  // Each component's drawing depends only on its own graph and its number, so they may be laid
  // out in any order: the largest first, so that small ones fill the threads beside it instead
  // of the largest running alone at the end. Isolated nodes need nothing but their place.
  std::vector<std::uint32_t> order;
  order.reserve(components.graphs.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (components.graph[i] == Components::kNoGraph)
      positions[components.nodes[components.start[i]]] = {0, 0};
    else
      order.push_back(static_cast<std::uint32_t>(i));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return weightOf(a) > weightOf(b); });
  double remaining = totalWeight;  // of the components not drawn yet
  std::vector<bool> alone;
  if (workers != nullptr) {
    std::vector<double> weights;
    for (std::uint32_t i : order) weights.push_back(weightOf(i));
    alone = planAlone(weights, workers->threads());
  }
  std::vector<Point> local;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (workers == nullptr || alone[k]) {
      remaining -= weightOf(i);  // before its graph moves into the layout
      if (!layOut(i, meter, workers.get(), local)) return cancel();
      keep(i, local);
      continue;
    }
    // The rest at once, each component drawn by one thread alone: the drawing of each is what
    // it would be on its own. The threads take them largest first, so that the small ones
    // fill the threads beside the big ones, and the progress of all reaches the caller as
    // they are drawn.
    SharedProgress shared(meter);
    workers->forEach(order.size() - k, [&](std::size_t t) {
      const std::size_t c = order[k + t];
      ProgressMeter beside(shared);
      std::vector<Point> drawn;
      layOut(c, beside, nullptr, drawn);
      keep(c, drawn);
    });
    meter.addDone(remaining);
    if (meter.cancelled()) return cancel();
    break;
  }

  // Components apart: each keeps its drawing, moved to its place in the packing.
  if (count > 1) {
    const std::vector<Point> corner = packBoxes(boxes, options_.unitEdgeLength(), options_.pageRatio());
    for (std::size_t i = 0; i < count; ++i)
      for (std::uint32_t j = components.start[i]; j < components.start[i + 1]; ++j)
        positions[components.nodes[j]] += corner[i];
  }
  // The drawing is complete: a cancel that arrives now has nothing left to stop.
  if (progress) progress(1.0);
  return true;
}

}  // namespace qnd::fm3
