// What an import prints while it runs, as quenda shows it: every line as it comes with
// --verbose, each distinct warning once with its count and its first position by default,
// none with --quiet; and the capture of the streams the import prints on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

namespace quenda {

/// How much of what an import prints is shown.
enum class Verbosity {
  Quiet,    // errors only
  Normal,   // errors, each distinct warning once, the summary line
  Verbose,  // every line as it comes
};

/// The warning lines of an import. A line that ends in a position (", line N") is the same
/// warning as another when they differ in that position only.
class WarningLog {
 public:
  /// Lines go to `out`; `tidy` rewrites each line before anything else (for the name of
  /// a file the user does not know, such as the copy of standard input).
  WarningLog(Verbosity verbosity, std::ostream& out, std::function<std::string(std::string)> tidy = {});
  /// One line, without its line end; shown at once when verbose.
  void add(std::string line);
  /// The warnings in the order they first came, each once: the first line as it was, with
  /// " (first of N)" when it came N > 1 times. Nothing when quiet or verbose.
  void print() const;
  /// The number of lines added.
  std::size_t lines() const { return lines_; }

 private:
  struct Warning {
    std::string first;  // the first line of its kind
    std::size_t count = 0;
  };
  Verbosity verbosity_;
  std::ostream& out_;
  std::function<std::string(std::string)> tidy_;
  std::vector<Warning> warnings_;
  std::unordered_map<std::string, std::size_t> index_;  // the line without its position -> warnings_
  std::size_t lines_ = 0;
};

/// While it lives, what is written to std::cout and to the host's warning and information
/// streams goes line by line into a WarningLog, and the host's error stream into a text.
class CapturedMessages {
 public:
  explicit CapturedMessages(WarningLog& log);
  ~CapturedMessages();
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;
  /// What was written to the host's error stream so far.
  std::string errors() const { return errors_.str(); }

 private:
  class LineBuffer;
  std::unique_ptr<LineBuffer> lines_;
  std::ostream lineStream_;
  std::ostringstream errors_;
  std::streambuf* savedCout_;
};

}  // namespace quenda
