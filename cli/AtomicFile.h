// Writing outputs safely: a file is written beside its destination (the target, when the
// destination is a symbolic link) without a name of its own and put in place only when
// complete, so a failed or interrupted run never leaves half a file or a stray temporary;
// and, while an import runs, what it prints on standard output goes to standard error.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace quenda {

/// Leaves every signal the caller ignored ignored, ignores SIGXFSZ (so that a file-size
/// limit ends a write with EFBIG instead of the program), and makes SIGINT, SIGTERM and
/// SIGHUP remove the named temporaries of unfinished outputs before the program dies of
/// them. Idempotent; AtomicFile calls it too.
void watchSignals();

/// The file a write to `path` lands in: `path` itself, or the end of its chain of
/// symbolic links (which need not exist yet).
std::string writeTarget(const std::string& path);

/// A file written in its destination's folder and put in place by commit(). The data goes
/// to an unnamed file (O_TMPFILE) where the file system has them, else to a hidden
/// ".name.XXXXXX" that is removed when the object goes without commit, and by the signal
/// handlers of watchSignals(). A destination that is a symbolic link is not replaced: its
/// target is, in the target's folder.
class AtomicFile {
 public:
  /// Named: always the hidden name (what a file system without unnamed files gets).
  enum class Temporary { Unnamed, Named };
  /// Creates the temporary file; throws Failure naming the destination when it cannot.
  explicit AtomicFile(const std::string& destination, Temporary temporary = Temporary::Unnamed);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return stream_; }
  /// The system's reason for the first failed write (ENOSPC, EFBIG, ...); 0 when none.
  int writeError() const;
  /// Flushes, closes and puts the file into place; throws Failure when any step fails.
  void commit();

 private:
  class Buffer;
  std::string destination_;  // as the user named it, for messages
  std::string target_;       // what is replaced
  std::string temporary_;    // the named temporary; empty while the file has no name
  int fd_ = -1;
  int slot_ = -1;  // in the signal handlers' list of named temporaries
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
  bool committed_ = false;

  void name(const std::string& temporary);
  void forgetName();
};

/// Throws Failure when the folder that would hold `destination` (its target's folder, for
/// a symbolic link) cannot take a new file.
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
