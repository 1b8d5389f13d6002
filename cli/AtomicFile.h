// Writing outputs safely: a file is written beside its destination under a temporary
// name and renamed over it only when complete, so a failed run never leaves half a file;
// and, while an import runs, what it prints on standard output goes to standard error.
#pragma once

#include <fstream>
#include <streambuf>
#include <string>

namespace quenda {

/// A file written under a temporary name in the destination's folder and renamed into
/// place by commit(); dropped without commit, or when SIGINT, SIGTERM or SIGHUP ends the
/// program, the temporary file is removed.
class AtomicFile {
 public:
  /// Creates the temporary file; throws Failure naming the destination when it cannot.
  explicit AtomicFile(const std::string& destination);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return stream_; }
  /// Flushes, closes and renames the file into place; throws Failure when any step fails.
  void commit();

 private:
  std::string destination_, temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

/// Throws Failure when the folder that would hold `destination` cannot take a new file.
void checkWritable(const std::string& destination);

/// While it lives, everything written to standard output (std::cout, C stdio and the file
/// descriptor itself) and to the host's warning and information streams goes to standard
/// error, so that data written to standard output afterwards stays clean.
class StdoutToStderr {
 public:
  explicit StdoutToStderr(bool active);
  ~StdoutToStderr();
  StdoutToStderr(const StdoutToStderr&) = delete;
  StdoutToStderr& operator=(const StdoutToStderr&) = delete;

 private:
  bool active_;
  std::streambuf* savedBuffer_ = nullptr;
  int savedDescriptor_ = -1;
};

}  // namespace quenda
