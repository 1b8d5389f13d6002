// The host's message streams, standard error until the host redirects them.
#include <qnd/Messages.h>

#include <iostream>

namespace qnd {

namespace {
std::ostream* warningStream = &std::cerr;
std::ostream* errorStream = &std::cerr;
std::ostream* infoStream = &std::cerr;
}  // namespace

std::ostream& warning() { return *warningStream; }
std::ostream& error() { return *errorStream; }
std::ostream& info() { return *infoStream; }
void setWarningOutput(std::ostream& os) { warningStream = &os; }
void setErrorOutput(std::ostream& os) { errorStream = &os; }
void setInfoOutput(std::ostream& os) { infoStream = &os; }

}  // namespace qnd
