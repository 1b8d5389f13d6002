// What the benchmarks measure of their own process: resident memory now and at its
// peak, a stream that swallows the library's warnings while a run is timed, and
// the output of a child they start.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ios>
#include <streambuf>
#include <string>

namespace bench {

/// A stream buffer that drops everything written to it.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

/// Reads what the child `pid` writes on `fd` until it closes it, closes `fd`
/// and waits for the child; its wait status goes to `status`.
inline std::string collectChild(pid_t pid, int fd, int& status) {
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  status = 0;
  waitpid(pid, &status, 0);
  return out;
}

/// Resident memory of this process now, in KiB.
inline long currentRssKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// The largest resident memory this process has had, in KiB.
inline long peakRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace bench
