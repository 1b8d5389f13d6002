// The layout's source of randomness: a seeded 64-bit Mersenne twister with its own
// conversions to numbers, so that one seed gives the same drawing on every standard
// library (the standard distributions differ between implementations).
#pragma once

#include <cstdint>
#include <random>

namespace qnd::fm3 {

/// Seeded random numbers with portable conversions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  /// A double uniformly distributed in [0, 1), from the top 53 bits of one draw.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  /// A double uniformly distributed in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  /// An integer in [0, n), n > 0 (multiply-shift: no modulo bias worth the name).
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((engine_() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }
  /// A raw 64-bit draw.
  std::uint64_t next() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

/// Mixes a seed with a salt (a component or level number) into an independent seed.
inline std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t salt) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (salt + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace qnd::fm3
