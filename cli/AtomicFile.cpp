// Temporary-file-and-rename output, the writability check made before a long import,
// and the redirection of standard output to standard error during an import.
#include "AtomicFile.h"

#include <fcntl.h>
#include <qnd/Messages.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The temporary file being written, for the signal handler: outputs are written one at a
// time, so one name suffices. An interrupted run removes it and dies of the signal as usual.
char pendingTemporary[4096];
volatile std::sig_atomic_t pending = 0;

extern "C" void removePendingAndDie(int signal) {
  if (pending) unlink(pendingTemporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void watchSignals() {
  static const bool installed = [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removePendingAndDie);
    return true;
  }();
  (void)installed;
}

void setPending(const std::string& path) {
  pending = 0;
  if (path.size() >= sizeof pendingTemporary) return;
  std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  pending = 1;
}

}  // namespace

void checkWritable(const std::string& destination) {
  struct stat info {};
  if (stat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw writeFailure(destination, EISDIR);
  const std::string folder = folderOf(destination);
  if (stat(folder.c_str(), &info) != 0) throw writeFailure(destination, errno);
  if (!S_ISDIR(info.st_mode)) throw writeFailure(destination, ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) throw writeFailure(destination, errno);
}

AtomicFile::AtomicFile(const std::string& destination) : destination_(destination) {
  checkWritable(destination);
  std::string pattern = folderOf(destination) + "/." + baseOf(destination) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw writeFailure(destination, errno);
  close(fd);
  temporary_ = name.data();
  watchSignals();
  setPending(temporary_);
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    const int error = errno;
    std::remove(temporary_.c_str());
    throw writeFailure(destination, error);
  }
}

AtomicFile::~AtomicFile() {
  if (!committed_) {
    stream_.close();
    std::remove(temporary_.c_str());
  }
  pending = 0;
}

void AtomicFile::commit() {
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  const int error = errno;
  stream_.close();
  if (!written || stream_.fail()) throw writeFailure(destination_, error != 0 ? error : EIO);
  // The new file gets the rights the old one had, or those of any new file (mkstemp's are 0600).
  struct stat info {};
  mode_t mode;
  if (stat(destination_.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (chmod(temporary_.c_str(), mode) != 0 || std::rename(temporary_.c_str(), destination_.c_str()) != 0)
    throw writeFailure(destination_, errno);
  committed_ = true;
  pending = 0;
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
