// Validation of the FM^3 options and the names of the qualities.
#include "FM3Options.h"

#include <cmath>

namespace qnd::fm3 {

// Turns qualities into lower-case names and back through the one switch below, so printing and
// parsing cannot disagree, and has each setter test its value before the only write to its field.
const char* qualityName(Quality quality) {
  switch (quality) {
    case Quality::Fast:
      return "fast";
    case Quality::Balanced:
      return "balanced";
    case Quality::Nice:
      return "nice";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "balanced";
}

bool parseQuality(const std::string& name, Quality& quality) {
  std::string lower;
  // Folds ASCII letters only, whatever the locale: "NICE" matches "nice", but " nice" with its
  // blank does not.
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (Quality q : {Quality::Fast, Quality::Balanced, Quality::Nice}) {
    if (lower == qualityName(q)) {
      quality = q;
      return true;
    }
  }
  return false;
}

bool FM3Options::setUnitEdgeLength(double length) {
  // NaN <= 0 is false, so without the finite test NaN would be accepted.
  if (!std::isfinite(length) || length <= 0) return false;
  unitEdgeLength_ = length;
  return true;
}

bool FM3Options::setMultipoleTerms(int terms) {
  if (terms < 0 || terms > 16) return false;
  multipoleTerms_ = terms;
  return true;
}

bool FM3Options::setPageRatio(double ratio) {
  // The negated form also refuses NaN, which fails both comparisons.
  if (!(ratio >= 0.05 && ratio <= 20)) return false;
  pageRatio_ = ratio;
  return true;
}

bool FM3Options::setThreads(unsigned threads) {
  if (threads > 256) return false;
  threads_ = threads;
  return true;
}

bool FM3Options::setCoarsestSize(std::uint32_t size) {
  if (size < 2 || size > 1000) return false;
  coarsestSize_ = size;
  return true;
}

}  // namespace qnd::fm3
