// The library's parse error.
#include "base.h"

namespace jovbib {

// Name splitting throws this form at a third comma, where no file position is known.
parsing_error::parsing_error(const std::string& what)
    : std::runtime_error(what), inline_(true), l_(0), c_(0) {}

// what() returns the message alone; the position must be read through fileName(), line() and
// column().
parsing_error::parsing_error(const std::string& fileName, const std::string& what, std::uint64_t l,
                             std::uint64_t c)
    : std::runtime_error(what), inline_(false), fileName_(fileName), l_(l), c_(c) {}

}  // namespace jovbib
