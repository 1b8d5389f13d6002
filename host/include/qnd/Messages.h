// The host's message streams: warnings, errors and information for the user.
// All three go to standard error unless the host redirects them.
#pragma once

#include <qnd/Export.h>

#include <ostream>

namespace qnd {

/// Stream for warnings (standard error unless redirected).
QND_API std::ostream& warning();
/// Stream for errors (standard error unless redirected).
QND_API std::ostream& error();
/// Stream for information (standard error unless redirected, so that it never mixes with data on standard
/// output).
QND_API std::ostream& info();
/// Redirects a stream; the stream must outlive its use.
QND_API void setWarningOutput(std::ostream& os);
QND_API void setErrorOutput(std::ostream& os);
QND_API void setInfoOutput(std::ostream& os);

}  // namespace qnd
