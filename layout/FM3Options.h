// The settings of the FM^3 layout: desired edge length, random seed, the balance of
// quality against speed, and the packing of components. Setters check their values
// and leave the option unchanged when a value is out of range.
#pragma once

#include <cstdint>
#include <string>

namespace qnd::fm3 {

/// How much time the layout spends for a better drawing.
enum class Quality {
  Fast,      ///< fewer iterations and a coarser multipole approximation
  Balanced,  ///< the default
  Nice,      ///< more iterations and a finer approximation
};

/// The names of the qualities as users give them: "fast", "balanced", "nice".
const char* qualityName(Quality quality);
/// Parses a quality name (case-insensitive); false when the name is unknown.
bool parseQuality(const std::string& name, Quality& quality);

/// All options of one layout run.
class FM3Options {
 public:
  /// The desired length of an edge in the drawing, the unit of all other distances.
  double unitEdgeLength() const { return unitEdgeLength_; }
  /// Accepts finite positive lengths only.
  bool setUnitEdgeLength(double length);

  /// The seed of the random choices; the same graph and seed give the same drawing.
  std::uint64_t randomSeed() const { return randomSeed_; }
  void setRandomSeed(std::uint64_t seed) { randomSeed_ = seed; }

  Quality quality() const { return quality_; }
  void setQuality(Quality quality) { quality_ = quality; }

  /// Terms of the multipole expansions; 0 lets the quality choose.
  int multipoleTerms() const { return multipoleTerms_; }
  /// Accepts 0 (automatic) to 16.
  bool setMultipoleTerms(int terms);

  /// Width over height wished for the packed drawing of several components.
  double pageRatio() const { return pageRatio_; }
  /// Accepts ratios from 0.05 to 20.
  bool setPageRatio(double ratio);

  /// Threads that compute the forces; 0 (the default) takes QUENDA_LAYOUT_THREADS when it is
  /// set, else the cores the process may run on. The drawing is the same on any number of threads.
  unsigned threads() const { return threads_; }
  /// Accepts 0 (automatic) to 256.
  bool setThreads(unsigned threads);

  /// The most nodes of the coarsest level of the hierarchy.
  std::uint32_t coarsestSize() const { return coarsestSize_; }
  /// Accepts 2 to 1000.
  bool setCoarsestSize(std::uint32_t size);

 private:
  double unitEdgeLength_ = 10.0;
  std::uint64_t randomSeed_ = 1;
  Quality quality_ = Quality::Balanced;
  int multipoleTerms_ = 0;
  double pageRatio_ = 1.0;
  std::uint32_t coarsestSize_ = 25;
  unsigned threads_ = 0;
};

}  // namespace qnd::fm3
