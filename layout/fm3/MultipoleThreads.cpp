// The multipole repulsion on several threads, with the very result of one thread. A sum of
// floating-point numbers depends on its order, so every accumulator (a node's field, a cell's
// local expansion) must receive its terms in the order of the one-thread walk. The walk is
// therefore recorded first, in pieces that together give its exact order; each recorded step
// is then split into its halves (the part that writes to a's side, the part for b's), and the
// halves go to the owner of the nodes or the cell they write, in walk order. A step whose two
// sides have one owner stays whole and is done as on one thread; an exact sum across two
// owners is done once per side, twice the arithmetic, traded for threads that never share a store.
#include <algorithm>

#include "fm3/HugePages.h"
#include "fm3/Multipole.h"
#include "fm3/SortOnThreads.h"
#include "fm3/Workers.h"

namespace qnd::fm3 {

namespace {

// Nodes per owner of a slice of the field, at most: small enough to balance the threads,
// large enough that most near-field steps fall into one slice. Smaller levels get smaller
// slices, at least kSlicesPerThread per thread, down to kFewestSliceNodes.
constexpr std::uint32_t kSliceNodes = 4096;
constexpr std::uint32_t kFewestSliceNodes = 256;
constexpr std::uint32_t kSlicesPerThread = 12;

// Bits of a Morton code: two coordinates of 30 bits, interleaved (buildTree).
constexpr int kCodeBits = 60;

}  // namespace

namespace {

using Key = std::pair<std::uint64_t, std::uint32_t>;

/// Sorts keys[0, n) by their codes with a least-significant-digit radix sort, 11 bits a pass,
/// through `spare` (n keys), and returns where the sorted keys are: keys or spare, whichever
/// the last pass wrote (a caller that owns both buffers swaps them instead of copying). The
/// sort is stable, so keys of one code
/// keep their order: given in node order, they come out in the order of std::sort on
/// (code, node). A pass whose digit is the same for all keys (the high digits of keys close
/// in the tree) is skipped. Few keys go to std::sort.
Key* radixSortKeys(Key* keys, Key* spare, std::size_t n) {
  if (n < 1024) {
    std::sort(keys, keys + n);
    return keys;
  }
  constexpr int kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  std::vector<std::uint32_t> slot(kDigits);  // per digit: count, then next place
  Key *from = keys, *to = spare;
  for (int shift = 0; shift < kCodeBits; shift += kDigitBits) {
    std::fill(slot.begin(), slot.end(), 0);
    for (std::size_t i = 0; i < n; ++i) ++slot[(from[i].first >> shift) & (kDigits - 1)];
    std::uint32_t place = 0;
    bool single = false;
    for (std::size_t d = 0; d < kDigits; ++d) {
      const std::uint32_t c = slot[d];
      if (c == n) single = true;
      slot[d] = place;
      place += c;
    }
    if (single) continue;
    for (std::size_t i = 0; i < n; ++i) to[slot[(from[i].first >> shift) & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

}  // namespace

void RepulsionField::sortCodes(Workers& workers) {
  // A sample sort: the keys (code, node) are distinct, so any correct sort gives the order of
  // std::sort. Splitters from a sorted sample cut the keys into buckets of about equal size;
  // each range of the input counts its keys per bucket, moves them to their places (in node
  // order within a bucket), and each bucket is radix-sorted on its own, in cache.
  const std::size_t n = sortBuffer_.size();
  const std::size_t buckets = 4 * workers.threads(), ranges = 4 * workers.threads();
  std::vector<Key> sample;
  constexpr std::size_t kOversampling = 32;
  for (std::size_t i = 0; i < buckets * kOversampling; ++i)
    sample.push_back(sortBuffer_[i * n / (buckets * kOversampling)]);
  std::sort(sample.begin(), sample.end());
  std::vector<Key> splitters;
  for (std::size_t b = 1; b < buckets; ++b) splitters.push_back(sample[b * kOversampling]);
  // Each key's bucket, found once for the count and kept for the move.
  makeRoomOnHugePages(bucketOf_, n);
  bucketOf_.resize(n);
  const std::size_t length = (n + ranges - 1) / ranges;
  std::vector<std::size_t> slot(ranges * buckets, 0);  // count, then first place, per range and bucket
  workers.forEach(ranges, [&](std::size_t r) {
    for (std::size_t i = r * length; i < std::min(n, (r + 1) * length); ++i) {
      const auto b = static_cast<std::uint16_t>(
          std::upper_bound(splitters.begin(), splitters.end(), sortBuffer_[i]) - splitters.begin());
      bucketOf_[i] = b;
      ++slot[r * buckets + b];
    }
  });
  const std::vector<std::size_t> bucketStart = bucketPlaces(slot, ranges, buckets, n);
  makeRoomOnHugePages(mergeBuffer_, n);
  mergeBuffer_.resize(n);
  workers.forEach(ranges, [&](std::size_t r) {
    for (std::size_t i = r * length; i < std::min(n, (r + 1) * length); ++i)
      mergeBuffer_[slot[r * buckets + bucketOf_[i]]++] = sortBuffer_[i];
  });
  // The keys are all moved: sortBuffer_ serves as each bucket's spare.
  workers.forEach(buckets, [&](std::size_t b) {
    Key* const bucket = mergeBuffer_.data() + bucketStart[b];
    const std::size_t size = bucketStart[b + 1] - bucketStart[b];
    const Key* const sorted = radixSortKeys(bucket, sortBuffer_.data() + bucketStart[b], size);
    if (sorted != bucket) std::copy(sorted, sorted + size, bucket);
  });
  sortBuffer_.swap(mergeBuffer_);
}

void RepulsionField::radixSortCodes() {
  // One thread: the radix sort of radixSortKeys over the whole level. The keys come in node
  // order, so the result is the order of std::sort on (code, node), the only order of distinct
  // keys; several times cheaper than a comparison sort on a big level. (On many threads the
  // sample sort does better: its buckets are sorted in cache, while the radix passes share
  // the memory's bandwidth.)
  const std::size_t n = sortBuffer_.size();
  makeRoomOnHugePages(mergeBuffer_, n);
  mergeBuffer_.resize(n);
  if (radixSortKeys(sortBuffer_.data(), mergeBuffer_.data(), n) != sortBuffer_.data())
    sortBuffer_.swap(mergeBuffer_);
}

// The walk from the root, cut into at least `wanted` steps in walk order (fewer when the tree
// is small), each to be walked on by itself.
std::vector<RepulsionField::Step> RepulsionField::splitWalk(std::size_t wanted) const {
  std::vector<Step> steps{{Step::Self, 0, 0}}, next;
  for (int round = 0; round < 32 && steps.size() < wanted; ++round) {
    next.clear();
    bool split = false;
    for (const Step& s : steps) {
      if (s.kind == Step::Self) {
        const Cell& cell = cells_[s.a];
        if (cell.childCount == 0) {
          next.push_back({Step::DirectSelf, s.a, 0});
          continue;
        }
        split = true;
        const std::uint32_t last = cell.firstChild + cell.childCount;
        for (std::uint32_t i = cell.firstChild; i < last; ++i) next.push_back({Step::Self, i, 0});
        for (std::uint32_t i = cell.firstChild; i < last; ++i)
          for (std::uint32_t j = i + 1; j < last; ++j) next.push_back({Step::Pair, i, j});
      } else if (s.kind == Step::Pair) {
        switch (meet(s.a, s.b)) {
          case Meeting::Direct:
            next.push_back({Step::Direct, s.a, s.b});
            break;
          case Meeting::Exchange:
            next.push_back({Step::Exchange, s.a, s.b});
            break;
          case Meeting::OpenA: {
            split = true;
            const std::uint32_t first = cells_[s.a].firstChild, last = first + cells_[s.a].childCount;
            for (std::uint32_t i = first; i < last; ++i) next.push_back({Step::Pair, i, s.b});
            break;
          }
          case Meeting::OpenB: {
            split = true;
            const std::uint32_t first = cells_[s.b].firstChild, last = first + cells_[s.b].childCount;
            for (std::uint32_t i = first; i < last; ++i) next.push_back({Step::Pair, s.a, i});
            break;
          }
        }
      } else {
        next.push_back(s);
      }
    }
    steps.swap(next);
    if (!split) break;
  }
  return steps;
}

// Appends the computing steps of `step`'s walk to `out`, in the order interactSelf and
// interact would take them.
void RepulsionField::record(const Step& step, std::vector<Step>& out) const {
  switch (step.kind) {
    case Step::Self: {
      const Cell& cell = cells_[step.a];
      if (cell.childCount == 0) {
        out.push_back({Step::DirectSelf, step.a, 0});
        return;
      }
      const std::uint32_t last = cell.firstChild + cell.childCount;
      for (std::uint32_t i = cell.firstChild; i < last; ++i) record({Step::Self, i, 0}, out);
      for (std::uint32_t i = cell.firstChild; i < last; ++i)
        for (std::uint32_t j = i + 1; j < last; ++j) record({Step::Pair, i, j}, out);
      return;
    }
    case Step::Pair:
      switch (meet(step.a, step.b)) {
        case Meeting::Direct:
          out.push_back({Step::Direct, step.a, step.b});
          return;
        case Meeting::Exchange:
          out.push_back({Step::Exchange, step.a, step.b});
          return;
        case Meeting::OpenA: {
          const std::uint32_t first = cells_[step.a].firstChild, last = first + cells_[step.a].childCount;
          for (std::uint32_t i = first; i < last; ++i) record({Step::Pair, i, step.b}, out);
          return;
        }
        case Meeting::OpenB: {
          const std::uint32_t first = cells_[step.b].firstChild, last = first + cells_[step.b].childCount;
          for (std::uint32_t i = first; i < last; ++i) record({Step::Pair, step.a, i}, out);
          return;
        }
      }
      return;
    default:
      out.push_back(step);
  }
}

// directOne's sum for particle i alone: the field at i of the particles [jBegin, jEnd).
void RepulsionField::rowSum(std::uint32_t i, std::uint32_t jBegin, std::uint32_t jEnd) {
  const double xi = z_[i].real(), yi = z_[i].imag();
  double fx = 0, fy = 0;
  for (std::uint32_t j = jBegin; j < jEnd; ++j) {
    const double dx = xi - z_[j].real(), dy = yi - z_[j].imag();
    const double r2 = dx * dx + dy * dy;
    if (r2 == 0) continue;
    const double inverse = 1 / r2;
    const double ux = dx * inverse, uy = -dy * inverse;
    fx += q_[j] * ux;
    fy += q_[j] * uy;
  }
  field_[i] += Complex(fx, fy);
}

// directOne's other half for particle j: what each of [iBegin, iEnd), in order, takes off
// j's field, computed exactly as directOne computes it.
void RepulsionField::columnSum(std::uint32_t j, std::uint32_t iBegin, std::uint32_t iEnd) {
  const double xj = z_[j].real(), yj = z_[j].imag();
  Complex f = field_[j];
  for (std::uint32_t i = iBegin; i < iEnd; ++i) {
    const double dx = z_[i].real() - xj, dy = z_[i].imag() - yj;
    const double r2 = dx * dx + dy * dy;
    if (r2 == 0) continue;
    const double inverse = 1 / r2;
    const double ux = dx * inverse, uy = -dy * inverse;
    f -= q_[i] * Complex(ux, uy);
  }
  field_[j] = f;
}

// One of exchange's two directions: into b's local expansion from a's multipole, or the
// reverse, with exchange's arithmetic.
void RepulsionField::exchangeHalf(std::uint32_t a, std::uint32_t b, bool intoB) {
  const Complex t = cells_[b].centre - cells_[a].centre;
  const double* from =
      reinterpret_cast<const double*>(&multipole_[static_cast<std::size_t>(intoB ? a : b) * p_]);
  double* into = reinterpret_cast<double*>(&local_[static_cast<std::size_t>(intoB ? b : a) * p_]);
  double ire[2 * 16 + 2], iim[2 * 16 + 2];
  const double r2 = std::norm(t);
  const double invRe = t.real() / r2, invIm = -t.imag() / r2;
  ire[0] = 1;
  iim[0] = 0;
  for (int j = 1; j <= 2 * p_; ++j) {
    ire[j] = ire[j - 1] * invRe - iim[j - 1] * invIm;
    iim[j] = ire[j - 1] * invIm + iim[j - 1] * invRe;
  }
  for (int l = 0; l < p_; ++l) {
    double sRe = 0, sIm = 0;
    const double* binom = &binomial_[l];
    for (int k = 0; k < p_; ++k) {
      const double c = binom[(k + l) * stride_];
      const double pr = c * ire[k + l + 1], pi = c * iim[k + l + 1];
      const double re = from[2 * k], im = from[2 * k + 1];
      if (intoB) {
        sRe += re * pr - im * pi;
        sIm += re * pi + im * pr;
      } else {
        const double tr = re * pr - im * pi, ti = re * pi + im * pr;
        if (k % 2 == 0) {
          sRe += tr;
          sIm += ti;
        } else {
          sRe -= tr;
          sIm -= ti;
        }
      }
    }
    if (!intoB || l % 2 != 0) {
      into[2 * l] -= sRe;
      into[2 * l + 1] -= sIm;
    } else {
      into[2 * l] += sRe;
      into[2 * l + 1] += sIm;
    }
  }
}

// The part of `half` that falls on the nodes [lo, hi) (for the field) or on its cell (for a
// local expansion, whose owner is the slice of the cell's first node).
void RepulsionField::doHalf(const Half& half, std::uint32_t lo, std::uint32_t hi) {
  const Cell& A = cells_[half.a];
  switch (half.kind) {
    case Half::Row: {
      const Cell& B = cells_[half.b];
      for (std::uint32_t i = std::max(lo, A.begin); i < std::min(hi, A.end); ++i) rowSum(i, B.begin, B.end);
      return;
    }
    case Half::Column: {
      const Cell& B = cells_[half.b];
      for (std::uint32_t j = std::max(lo, B.begin); j < std::min(hi, B.end); ++j)
        columnSum(j, A.begin, A.end);
      return;
    }
    case Half::LocalOfA:
      exchangeHalf(half.a, half.b, false);
      return;
    case Half::LocalOfB:
      exchangeHalf(half.a, half.b, true);
      return;
    case Half::WholeDirect:
      direct(half.a, half.b);
      return;
    case Half::WholeSelf:
      directSelf(half.a);
      return;
    case Half::WholeExchange:
      exchange(half.a, half.b, cells_[half.b].centre - cells_[half.a].centre);
      return;
  }
}

// Cuts the sorted nodes into the slices that own the field, each a run of whole cells: a
// leaf never spans two slices, and the near field of a small cell mostly stays in its slice.
// The cells of at most `most` nodes nearest the root are taken in node order and joined while
// a slice stays within `most`. Sets sliceStart_ and sliceOf_; returns the number of slices.
// Any cut gives the same sums (each accumulator still takes its terms in walk order), so the
// slices may depend on the number of threads.
std::uint32_t RepulsionField::cutSlices(Workers& workers) {
  const std::uint32_t n = cells_[0].end;
  const std::uint32_t most =
      std::clamp<std::uint32_t>(n / (kSlicesPerThread * workers.threads()), kFewestSliceNodes, kSliceNodes);
  sliceStart_.assign(1, 0);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const Cell& cell = cells_[stack.back()];
    stack.pop_back();
    if (cell.end - cell.begin > most && cell.childCount != 0) {
      // Children in node order: the last pushed is taken first.
      for (std::uint32_t c = cell.firstChild + cell.childCount; c-- > cell.firstChild;) stack.push_back(c);
      continue;
    }
    if (cell.end - sliceStart_.back() > most && cell.begin > sliceStart_.back())
      sliceStart_.push_back(cell.begin);
  }
  sliceStart_.push_back(n);
  const std::uint32_t slices = static_cast<std::uint32_t>(sliceStart_.size() - 1);
  makeRoomOnHugePages(sliceOf_, n);
  sliceOf_.resize(n);
  workers.forEach(slices, [&](std::size_t k) {
    std::fill(sliceOf_.begin() + sliceStart_[k], sliceOf_.begin() + sliceStart_[k + 1],
              static_cast<std::uint32_t>(k));
  });
  return slices;
}

void RepulsionField::addForcesInParallel(const std::vector<Point>& positions, const std::vector<double>& mass,
                                         double strength, std::vector<Point>& force, Workers& workers) {
  const std::uint32_t n = static_cast<std::uint32_t>(positions.size());
  buildTree(positions, &workers);
  const std::size_t cellCount = cells_.size();
  workers.forRanges(n, 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) q_[i] = mass[order_[i]];
  });
  makeRoomOnHugePages(multipole_, cellCount * p_);
  makeRoomOnHugePages(local_, cellCount * p_);
  makeRoomOnHugePages(field_, n);
  multipole_.resize(cellCount * p_);
  local_.resize(cellCount * p_);
  field_.resize(n);
  workers.forRanges(cellCount, 4096, [&](std::size_t begin, std::size_t end) {
    std::fill(multipole_.begin() + begin * p_, multipole_.begin() + end * p_, Complex{});
    std::fill(local_.begin() + begin * p_, local_.begin() + end * p_, Complex{});
  });
  workers.forRanges(n, 4096, [&](std::size_t begin, std::size_t end) {
    std::fill(field_.begin() + begin, field_.begin() + end, Complex{});
  });
  // Upward: each subtree below the split cells by itself, children (later cells) first, then
  // the few split cells near the root, also children first.
  workers.forEach(frontier_.size(), [&](std::size_t i) {
    for (std::uint32_t c = subtreeStart_[i + 1]; c-- > subtreeStart_[i];) upwardCell(c);
    upwardCell(frontier_[i]);
  });
  for (std::size_t s = split_.size(); s-- > 0;) upwardCell(split_[s]);

  // The walk, recorded in pieces.
  const std::vector<Step> pieces = splitWalk(16 * workers.threads());
  std::vector<std::vector<Step>>& recorded = recorded_;
  if (recorded.size() < pieces.size()) recorded.resize(pieces.size());
  workers.forEach(pieces.size(), [&](std::size_t i) {
    recorded[i].clear();
    record(pieces[i], recorded[i]);
  });

  // Each step's halves, to the slices they write, in walk order: counted per piece and
  // slice, then written into each slice's list at the piece's offset.
  const std::uint32_t slices = cutSlices(workers);
  const std::uint32_t* sliceOf = sliceOf_.data();
  auto forHalves = [&](const Step& s, auto&& put) {
    const Cell& A = cells_[s.a];
    const std::uint32_t first = sliceOf[A.begin], last = sliceOf[A.end - 1];
    switch (s.kind) {
      case Step::DirectSelf:
        // A leaf lies in one slice (cutSlices).
        put(first, Half{Half::WholeSelf, s.a, 0});
        return;
      case Step::Direct: {
        const Cell& B = cells_[s.b];
        const std::uint32_t bFirst = sliceOf[B.begin], bLast = sliceOf[B.end - 1];
        if (first == last && bFirst == first && bLast == first) {
          put(first, Half{Half::WholeDirect, s.a, s.b});
          return;
        }
        for (std::uint32_t k = first; k <= last; ++k) put(k, Half{Half::Row, s.a, s.b});
        for (std::uint32_t k = bFirst; k <= bLast; ++k) put(k, Half{Half::Column, s.a, s.b});
        return;
      }
      case Step::Exchange:
        if (first == sliceOf[cells_[s.b].begin]) {
          put(first, Half{Half::WholeExchange, s.a, s.b});
          return;
        }
        put(first, Half{Half::LocalOfA, s.a, s.b});
        put(sliceOf[cells_[s.b].begin], Half{Half::LocalOfB, s.a, s.b});
        return;
      default:
        return;
    }
  };
  std::vector<std::uint32_t> counts(pieces.size() * slices, 0);
  workers.forEach(pieces.size(), [&](std::size_t i) {
    std::uint32_t* count = &counts[i * slices];
    for (const Step& s : recorded[i]) forHalves(s, [&](std::uint32_t k, const Half&) { ++count[k]; });
  });
  std::vector<std::vector<Half>>& halves = halves_;  // kept with their room between calls
  halves.resize(slices);
  // counts becomes each piece's first slot in each slice's list.
  for (std::uint32_t k = 0; k < slices; ++k) {
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::uint32_t c = counts[i * slices + k];
      counts[i * slices + k] = total;
      total += c;
    }
    halves[k].resize(total);
  }
  workers.forEach(pieces.size(), [&](std::size_t i) {
    std::uint32_t* next = &counts[i * slices];
    for (const Step& s : recorded[i])
      forHalves(s, [&](std::uint32_t k, const Half& h) { halves[k][next[k]++] = h; });
  });
  workers.forEach(slices, [&](std::size_t k) {
    const std::uint32_t lo = sliceStart_[k], hi = sliceStart_[k + 1];
    for (const Half& h : halves[k]) doHalf(h, lo, hi);
  });

  // Downward: the split cells, parents first, then each subtree by itself.
  for (std::uint32_t c : split_) downwardCell(c);
  workers.forEach(frontier_.size(), [&](std::size_t i) {
    downwardCell(frontier_[i]);
    for (std::uint32_t c = subtreeStart_[i]; c < subtreeStart_[i + 1]; ++c) downwardCell(c);
  });
  workers.forRanges(n, 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const double s = strength * q_[j];
      force[order_[j]] += Point{s * field_[j].real(), -s * field_[j].imag()};
    }
  });
}

}  // namespace qnd::fm3
