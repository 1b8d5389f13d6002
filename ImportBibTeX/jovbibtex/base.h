// The one exception type of the BibTeX library: a parse that failed, with the
// file, line and column where it failed, or only a message when the text that
// failed was held in memory (a field value, a name list).
#ifndef JOVBIBTEX_BASE_H
#define JOVBIBTEX_BASE_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jovbib {

/// A failed parse. `isInline()` is true when the error has no position in a file.
class parsing_error : public std::runtime_error {
 public:
  /// An error known only by its message: inline, no file, line 0, column 0.
  explicit parsing_error(const std::string& what);
  /// An error at line `l`, column `c` (both from 1) of the file `fileName`.
  parsing_error(const std::string& fileName, const std::string& what, std::uint64_t l, std::uint64_t c);

  const std::string& fileName() const { return fileName_; }
  std::uint64_t line() const { return l_; }
  std::uint64_t column() const { return c_; }
  bool isInline() const { return inline_; }

 private:
  bool inline_;           // no position in a file
  std::string fileName_;  // empty when inline
  // 64 bits: a one-line file of several GiB has columns past 4 Gi.
  std::uint64_t l_;  // line from 1, 0 when inline
  std::uint64_t c_;  // column from 1, 0 when inline
};

}  // namespace jovbib

#endif
