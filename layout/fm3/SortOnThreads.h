// A sort of a big array on the layout's threads. It is meant for keys that are all distinct
// (or whose ties are alike in every field that is used): then every correct sort gives one
// order, and the result is the same as std::sort's on any number of threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fm3/Workers.h"

namespace qnd::fm3 {

/// Turns `slot`, the count of items of each range (rows) in each bucket (columns), into the
/// first place of those items: buckets in order, and within a bucket the ranges in order, so
/// that moving each range's items in input order keeps a bucket's items in input order.
/// Returns where each bucket starts, with `n` after the last.
inline std::vector<std::size_t> bucketPlaces(std::vector<std::size_t>& slot, std::size_t ranges,
                                             std::size_t buckets, std::size_t n) {
  std::vector<std::size_t> bucketStart(buckets + 1, 0);
  std::size_t place = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bucketStart[b] = place;
    for (std::size_t r = 0; r < ranges; ++r) {
      const std::size_t count = slot[r * buckets + b];
      slot[r * buckets + b] = place;
      place += count;
    }
  }
  bucketStart[buckets] = n;
  return bucketStart;
}

/// Sorts `items` by `less`: a sample sort on the workers when there are several threads and
/// enough items, else std::sort. Splitters from a sorted sample cut the items into buckets of
/// about equal size; each range of the input counts its items per bucket and moves them to
/// their places, and each bucket is then sorted on its own, in cache.
template <typename T, typename Less>
void sortOnThreads(std::vector<T>& items, const Less& less, Workers* workers) {
  constexpr std::size_t kSmall = 1 << 16;
  const std::size_t n = items.size();
  if (workers == nullptr || workers->threads() < 2 || n < kSmall) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  const std::size_t buckets = 4 * workers->threads(), ranges = 4 * workers->threads();
  constexpr std::size_t kOversampling = 32;
  std::vector<T> sample;
  sample.reserve(buckets * kOversampling);
  for (std::size_t i = 0; i < buckets * kOversampling; ++i)
    sample.push_back(items[i * n / (buckets * kOversampling)]);
  std::sort(sample.begin(), sample.end(), less);
  std::vector<T> splitters;
  for (std::size_t b = 1; b < buckets; ++b) splitters.push_back(sample[b * kOversampling]);
  auto bucketOf = [&](const T& item) {
    return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), item, less) -
                                    splitters.begin());
  };
  const std::size_t length = (n + ranges - 1) / ranges;
  std::vector<std::size_t> slot(ranges * buckets, 0);  // per range and bucket: count, then next place
  workers->forEach(ranges, [&](std::size_t r) {
    for (std::size_t i = r * length; i < std::min(n, (r + 1) * length); ++i)
      ++slot[r * buckets + bucketOf(items[i])];
  });
  const std::vector<std::size_t> bucketStart = bucketPlaces(slot, ranges, buckets, n);
  std::vector<T> moved(n);
  workers->forEach(ranges, [&](std::size_t r) {
    for (std::size_t i = r * length; i < std::min(n, (r + 1) * length); ++i)
      moved[slot[r * buckets + bucketOf(items[i])]++] = items[i];
  });
  workers->forEach(buckets, [&](std::size_t b) {
    std::sort(moved.begin() + bucketStart[b], moved.begin() + bucketStart[b + 1], less);
  });
  items.swap(moved);
}

}  // namespace qnd::fm3
