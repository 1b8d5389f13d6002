// Outputs that appear whole or not at all: unnamed temporary files linked into place,
// symbolic links written through, signal handlers that respect what the caller ignored,
// the writability check made before a long import, and the redirection of standard
// output to standard error during an import.
#include "AtomicFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <qnd/Messages.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "Commands.h"

namespace quenda {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Failure writeFailure(const std::string& path, int error) {
  return Failure("cannot write '" + path + "': " + std::strerror(error));
}

// The named temporaries of unfinished outputs, for the signal handlers. Several outputs
// may be pending at once (all are written before any is put in place); the slots are
// fixed so that a handler reads them without allocating.
constexpr int kSlots = 64;
char pendingNames[kSlots][PATH_MAX];
volatile std::sig_atomic_t pendingUsed[kSlots];

extern "C" void removePendingAndDie(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (pendingUsed[i]) unlink(pendingNames[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Holds SIGINT, SIGTERM and SIGHUP back while a named temporary comes into being and
// is entered in the list, so that a handler sees every name that exists and no other.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

int claimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (pendingUsed[i]) continue;
    std::memcpy(pendingNames[i], path.c_str(), path.size() + 1);
    pendingUsed[i] = 1;
    return i;
  }
  return -1;
}

}  // namespace

void watchSignals() {
  static const bool installed = [] {
    // A signal ignored by the caller (nohup, a background job of a shell without job
    // control) stays ignored: the caller asked for the program to survive it.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
      struct sigaction handler {};
      handler.sa_handler = removePendingAndDie;
      sigemptyset(&handler.sa_mask);
      sigaction(signal, &handler, nullptr);
    }
    // Past a file-size limit, write() then fails with EFBIG, which is reported as any
    // other write error, and the temporary goes.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

std::string writeTarget(const std::string& path) {
  std::string current = path;
  // As many links as the system itself follows; a longer chain is written as it stands,
  // and fails there as the system would make it fail.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(current.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return current;
    const std::string next(text.data(), static_cast<std::size_t>(length));
    current = next.front() == '/' ? next : folderOf(current) + "/" + next;
  }
  return current;
}

/// An output buffer on a file descriptor that keeps the reason of the first failed write.
class AtomicFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), data_(1 << 16) { setp(data_.data(), data_.data() + data_.size()); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }
  // The writers hand over blocks of a megabyte: such a block goes to the file as it is,
  // with no copy through this buffer and one write instead of sixteen.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(data_.size())) return std::streambuf::xsputn(s, n);
    if (!drain() || !writeAll(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }

 private:
  bool writeAll(const char* from, std::size_t size) {
    const char* const end = from + size;
    while (from < end) {
      const ssize_t n = ::write(fd_, from, static_cast<std::size_t>(end - from));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return false;
      }
      from += n;
    }
    return true;
  }
  bool drain() {
    if (error_ != 0) return false;
    if (!writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()))) return false;
    setp(data_.data(), data_.data() + data_.size());
    return true;
  }

  int fd_;
  std::vector<char> data_;
  int error_ = 0;
};

void checkWritable(const std::string& destination) {
  const std::string target = writeTarget(destination);
  struct stat info {};
  if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw writeFailure(destination, EISDIR);
  const std::string folder = folderOf(target);
  if (stat(folder.c_str(), &info) != 0) throw writeFailure(destination, errno);
  if (!S_ISDIR(info.st_mode)) throw writeFailure(destination, ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) throw writeFailure(destination, errno);
}

AtomicFile::AtomicFile(const std::string& destination, Temporary temporary)
    : destination_(destination), target_(writeTarget(destination)), stream_(nullptr) {
  checkWritable(destination);
  watchSignals();
  const std::string folder = folderOf(target_);
  // The rights of any new file (umask applied); commit() gives those of the old one.
  if (temporary == Temporary::Unnamed) fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // No unnamed files here (an older kernel, or a file system without them): a hidden
    // name beside the target, entered in the signal handlers' list as it is made.
    std::string pattern = folder + "/." + baseOf(target_) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const SignalsHeld held;
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw writeFailure(destination, errno);
    this->name(name.data());
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd_, 0666 & ~mask) != 0) throw writeFailure(destination, errno);
  }
  buffer_ = std::make_unique<Buffer>(fd_);
  stream_.rdbuf(buffer_.get());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  forgetName();
}

int AtomicFile::writeError() const { return buffer_ != nullptr ? buffer_->error() : 0; }

void AtomicFile::name(const std::string& temporary) {
  slot_ = claimSlot(temporary);
  temporary_ = temporary;
}

void AtomicFile::forgetName() {
  if (slot_ >= 0) pendingUsed[slot_] = 0;
  slot_ = -1;
}

void AtomicFile::commit() {
  stream_.flush();
  if (!stream_ || writeError() != 0) throw writeFailure(destination_, writeError() != 0 ? writeError() : EIO);
  // The new file gets the rights the old one had, or those of any new file.
  struct stat info {};
  if (stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && fchmod(fd_, info.st_mode & 07777) != 0)
    throw writeFailure(destination_, errno);
  if (temporary_.empty()) {
    // An unnamed file gets a hidden name for the moment of the rename, which alone
    // replaces the old file in one step (linkat does not replace).
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string candidate = folderOf(target_) + "/." + baseOf(target_) + "." +
                                    std::to_string(getpid()) + "." + std::to_string(attempt);
      const SignalsHeld held;
      int linked = linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, the descriptor itself (which needs more rights).
      if (linked != 0 && errno == ENOENT)
        linked = linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        name(candidate);
      } else if (errno != EEXIST) {
        throw writeFailure(destination_, errno);
      }
    }
    if (temporary_.empty()) throw writeFailure(destination_, EEXIST);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw writeFailure(destination_, errno);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw writeFailure(destination_, errno);
  committed_ = true;
  forgetName();
}

StdoutToStderr::StdoutToStderr(bool active) : active_(active) {
  if (!active_) return;
  std::cout.flush();
  std::fflush(stdout);
  savedBuffer_ = std::cout.rdbuf(std::cerr.rdbuf());
  savedDescriptor_ = dup(STDOUT_FILENO);
  if (savedDescriptor_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  qnd::setWarningOutput(std::cerr);
  qnd::setInfoOutput(std::cerr);
}

StdoutToStderr::~StdoutToStderr() {
  if (!active_) return;
  std::cout.flush();
  std::fflush(stdout);
  std::cout.rdbuf(savedBuffer_);
  if (savedDescriptor_ >= 0) {
    dup2(savedDescriptor_, STDOUT_FILENO);
    close(savedDescriptor_);
  }
}

}  // namespace quenda
