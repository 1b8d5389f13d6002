// What the benchmarks measure of their own process: resident memory now and at its
// peak, and a stream that swallows the library's warnings while a run is timed.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <ios>
#include <streambuf>

namespace bench {

/// A stream buffer that drops everything written to it.
class NullBuffer : public std::streambuf {
protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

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
