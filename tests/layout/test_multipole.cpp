// The multipole repulsion against the exact all-pairs sum, on point sets that stress
// the quadtree: uniform, tightly clustered, and with many nodes on one spot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fm3/Multipole.h"
#include "fm3/Random.h"

using qnd::fm3::MultipoleSettings;
using qnd::fm3::Point;
using qnd::fm3::Random;
using qnd::fm3::RepulsionField;

namespace {

struct PointSet {
  std::string name;
  int count;
  int clusters;    // 0: uniform in a square
  int duplicates;  // nodes put on the position of node 0
};

void PrintTo(const PointSet& set, std::ostream* os) { *os << set.name; }

class MultipoleAccuracy : public ::testing::TestWithParam<PointSet> {};

TEST_P(MultipoleAccuracy, MatchesExactSum) {
  const PointSet& set = GetParam();
  Random random(7);
  std::vector<Point> pos(set.count);
  std::vector<double> mass(set.count);
  std::vector<Point> centres;
  for (int c = 0; c < set.clusters; ++c)
    centres.push_back({random.uniform(0, 1000), random.uniform(0, 1000)});
  for (int i = 0; i < set.count; ++i) {
    if (set.clusters == 0) {
      pos[i] = {random.uniform(0, 100), random.uniform(0, 100)};
    } else {
      const Point c = centres[random.below(set.clusters)];
      pos[i] = {c.x + random.uniform(-1, 1), c.y + random.uniform(-1, 1)};
    }
    mass[i] = 1 + random.below(5);
  }
  for (int i = 1; i <= set.duplicates; ++i) pos[i] = pos[0];

  std::vector<Point> exact(set.count), approx(set.count);
  RepulsionField::addExactForces(pos, mass, 2.0, exact);
  MultipoleSettings settings;
  settings.terms = 6;
  settings.opening = 0.6;
  RepulsionField field(settings);
  field.addForces(pos, mass, 2.0, approx);
  // A second call reuses the buffers and must give the same forces again.
  std::vector<Point> again(set.count);
  field.addForces(pos, mass, 2.0, again);

  double errorSum = 0, forceSum = 0;
  for (int i = 0; i < set.count; ++i) {
    ASSERT_TRUE(std::isfinite(approx[i].x) && std::isfinite(approx[i].y)) << i;
    ASSERT_EQ(approx[i].x, again[i].x);
    ASSERT_EQ(approx[i].y, again[i].y);
    errorSum += std::hypot(approx[i].x - exact[i].x, approx[i].y - exact[i].y);
    forceSum += std::hypot(exact[i].x, exact[i].y);
  }
  EXPECT_LT(errorSum / forceSum, 5e-3) << set.name;
}

INSTANTIATE_TEST_SUITE_P(PointSets, MultipoleAccuracy,
                         ::testing::Values(PointSet{"uniform", 3000, 0, 0},
                                           PointSet{"clustered", 3000, 12, 0},
                                           PointSet{"duplicates", 2000, 0, 300}, PointSet{"two", 2, 0, 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
