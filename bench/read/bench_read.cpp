// Reading speed and memory of the library on one .bib file: reads it into a
// File, visits every entry and field with macros expanded, and prints the
// entries read, MB/s and peak memory; then runs btparse_read on the same file
// and prints how the two compare, and the library's tolerant reading against
// its exact one. Each runs --repeat times (default 5), in turns, and the
// fastest run counts, which keeps the figures steady on a busy machine.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "../common/process_figures.h"
#include "base.h"
#include "file.h"

namespace {

// Swallows the reading's warnings, so that the terminal does not time them.
using bench::NullBuffer;

using bench::currentRssKiB;
using bench::peakRssKiB;

struct Figures {
  long entries = 0;
  long bytes = 0;
  double seconds = 0;
  long peakKiB = 0;
};

#ifdef BTPARSE_READ
// Runs btparse_read on `path` and reads its one line of figures.
// How the last run of btparse_read ended, when it gave no figures.
std::string btparseFailure = "it could not be started";

bool runBtparse(const char* path, Figures& f) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(out[1], 1);
    std::freopen("/dev/null", "w", stderr);  // btparse's own warnings
    close(out[0]);
    close(out[1]);
    execl(BTPARSE_READ, BTPARSE_READ, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  const std::string line = bench::collectChild(pid, out[0], status);
  if (WIFSIGNALED(status))
    btparseFailure =
        "it was stopped by signal " + std::to_string(WTERMSIG(status)) + " (btparse failed on this file)";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    btparseFailure = "it exited with status " + std::to_string(WEXITSTATUS(status));
  std::istringstream in(line);
  return static_cast<bool>(in >> f.entries >> f.bytes >> f.seconds >> f.peakKiB);
}
#endif

// The seconds one reading of `path` with option `o` takes, warnings swallowed;
// a file the reading cannot open counts as no time.
double readSeconds(const char* path, int o) {
  jovbib::File file;
  NullBuffer null;
  std::streambuf* saved = std::cout.rdbuf(&null);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    file.readFromFile(path, o);
  } catch (const jovbib::parsing_error&) {
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::cout.rdbuf(saved);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else
      path = argv[i];
  }
  if (!path) {
    std::cerr << "usage: bench_read [--repeat N] FILE.bib\n";
    return 2;
  }
  struct stat st {};
  if (stat(path, &st) != 0) {
    std::perror(path);
    return 1;
  }
  const double mb = static_cast<double>(st.st_size) / 1e6;

  // One read of a one-entry file first, so that the library's code, paged in
  // as it first runs, is not counted as memory of the reading.
  {
    char warmup[] = "/tmp/bench_read_warmup_XXXXXX";
    const int fd = mkstemp(warmup);
    if (fd >= 0) {
      const char text[] =
          "@string{s = {x}}\n@article{k,\n  author = \"A and B\",\n  title = {T {U}} # s,\n  year = 2000\n}\n";
      const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
      close(fd);
      if (written) {
        jovbib::File file;
        NullBuffer null;
        std::streambuf* saved = std::cout.rdbuf(&null);
        try {
          file.readFromFile(warmup, jovbib::File::AcceptQuote);
          for (const jovbib::FileEntry& e : file.entries())
            for (jovbib::ConstFieldHandle h = e.firstField(); h; ++h) h.value();
        } catch (const jovbib::parsing_error&) {
        }
        std::cout.rdbuf(saved);
      }
      unlink(warmup);
    }
  }

  // The two readers take turns, btparse then the library, so that a change in
  // the machine's load touches both alike; the fastest run of each counts.
  const long baseKiB = currentRssKiB();
  Figures lib;
  std::chrono::duration<double> readTime{};
#ifdef BTPARSE_READ
  Figures bt;
  bool ran = false;
#endif
  // The tolerant reading takes its turn before btparse in odd runs and after
  // the exact reading in even ones, so that neither always follows the other.
  double tolerantSeconds = 0;  // the fastest tolerant reading
  double exactSeconds = 0;     // the fastest exact reading, visit left out
  auto tolerantTurn = [&](int run) {
    const double t = readSeconds(path, jovbib::File::Tolerant | jovbib::File::AcceptQuote);
    if (run <= 1 || t < tolerantSeconds) tolerantSeconds = t;
  };
  for (int run = 0; run < repeat; ++run) {
    if (run % 2 == 1) tolerantTurn(run);
#ifdef BTPARSE_READ
    Figures b;
    if (runBtparse(path, b)) {
      if (!ran || b.seconds < bt.seconds) bt = b;
      ran = true;
    }
#endif
    Figures f;
    jovbib::File file;
    NullBuffer null;
    std::streambuf* saved = std::cout.rdbuf(&null);
    const auto t0 = std::chrono::steady_clock::now();
    try {
      file.readFromFile(path, jovbib::File::AcceptQuote);
    } catch (const jovbib::parsing_error& e) {
      if (run == 0) {
        std::cerr << "bench_read: " << e.what();
        if (!e.isInline())
          std::cerr << " (" << e.fileName() << ", line " << e.line() << ", column " << e.column() << ")";
        std::cerr << "\n  figures below cover what was read before the error\n";
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (const jovbib::FileEntry& e : file.entries()) {
      ++f.entries;
      f.bytes += static_cast<long>(e.key().size());
      for (jovbib::ConstFieldHandle h = e.firstField(); h; ++h)
        f.bytes += static_cast<long>(h.value().size());
    }
    const auto t2 = std::chrono::steady_clock::now();
    std::cout.rdbuf(saved);
    f.seconds = std::chrono::duration<double>(t2 - t0).count();
    if (run == 0 || f.seconds < lib.seconds) {
      lib = f;
      readTime = t1 - t0;
    }
    const double read = std::chrono::duration<double>(t1 - t0).count();
    if (run == 0 || read < exactSeconds) exactSeconds = read;
    if (run % 2 == 0) tolerantTurn(run);
  }
  lib.peakKiB = peakRssKiB();

  std::printf("file        %s (%.2f MB)\n", path, mb);
  std::printf(
      "jovbibtex   %ld entries, %ld value bytes, read %.3f s, read+visit %.3f s, %.1f MB/s, "
      "peak %.1f MB (%.2f x file)\n",
      lib.entries, lib.bytes, readTime.count(), lib.seconds, mb / lib.seconds,
      static_cast<double>(lib.peakKiB) / 1024.0,
      static_cast<double>(lib.peakKiB - baseKiB) * 1024.0 / static_cast<double>(st.st_size));
  std::printf("tolerant    read %.3f s, %.1f MB/s; fastest exact read %.3f s: %+.1f %%\n", tolerantSeconds,
              mb / tolerantSeconds, exactSeconds, 100.0 * (tolerantSeconds / exactSeconds - 1.0));
#ifdef BTPARSE_READ
  if (ran) {
    std::printf("btparse     %ld entries, %ld value bytes, %.3f s, %.1f MB/s, peak %.1f MB\n", bt.entries,
                bt.bytes, bt.seconds, mb / bt.seconds, static_cast<double>(bt.peakKiB) / 1024.0);
    std::printf("speed ratio jovbibtex / btparse = %.2f%s\n", bt.seconds / lib.seconds,
                bt.entries == lib.entries ? "" : " (the two read different numbers of entries)");
  } else {
    std::printf("btparse     gave no figures: %s\n", btparseFailure.c_str());
  }
#endif
  return 0;
}
