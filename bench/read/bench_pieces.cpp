// The reading in pieces on several threads against the reading in one piece.
//   bench_pieces [--threads N] [--piece BYTES] [--repeat N] FILE
//     times both readings of FILE (the fastest of --repeat runs each, in turns)
//     and prints seconds, MB/s, the speed-up and whether both read alike;
//   bench_pieces --check [--piece BYTES] FILE...
//     reads every FILE both ways and compares everything they leave (entries,
//     fields, lines, comments, macros, preamble, warnings, the error); exits 1
//     when any file reads differently.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../../tests/jovbibtex/reading_dump.h"
#include "base.h"
#include "file.h"
#include "parallelreading_p.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  std::string description;
  double seconds = 0;
};

// Reads `path` one way or the other; the warnings printed meanwhile are kept.
Outcome read(const std::string& path, bool inPieces, const jovbib::detail::PieceReading& how) {
  std::fflush(stdout);
  std::cout.flush();
  char name[] = "/tmp/bench_pieces_XXXXXX";
  const int out = ::mkstemp(name);
  const int saved = ::dup(1);
  ::dup2(out, 1);
  jovbib::File file;
  std::string ending = "complete";
  const Clock::time_point start = Clock::now();
  try {
    if (inPieces) {
      if (!jovbib::detail::readInPieces(file, path, 0, how)) ending = "not read in pieces";
    } else {
      file.readFromFile(path, jovbib::File::Sequential);
    }
  } catch (const jovbib::parsing_error& e) {
    ending = readingdump::endingOf(e);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::string warnings;
  char buf[1 << 16];
  ::lseek(out, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) warnings.append(buf, static_cast<std::size_t>(n));
  ::close(out);
  ::unlink(name);
  return Outcome{readingdump::describe(file, warnings, ending), seconds};
}

int usage() {
  std::cerr << "usage: bench_pieces [--threads N] [--piece BYTES] [--repeat N] FILE\n"
               "       bench_pieces --check [--piece BYTES] FILE...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int repeat = 3;
  jovbib::detail::PieceReading how;
  how.smallestFile = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if (a == "--threads" && i + 1 < argc) {
      how.threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--piece" && i + 1 < argc) {
      how.pieceSize = static_cast<std::size_t>(std::atoll(argv[++i]));
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || (!check && files.size() != 1)) return usage();

  if (check) {
    int different = 0;
    for (const std::string& f : files) {
      const Outcome whole = read(f, false, how), pieces = read(f, true, how);
      const bool same = whole.description == pieces.description;
      different += !same;
      std::printf("%s %s\n", same ? "same     " : "DIFFERENT", f.c_str());
      if (!same)
        std::printf("%s\n", readingdump::firstDifference(pieces.description, whole.description).c_str());
    }
    std::printf("%zu files, %d read differently\n", files.size(), different);
    return different == 0 ? 0 : 1;
  }

  const std::string& f = files[0];
  Outcome best[2];
  for (int r = 0; r < repeat; ++r) {
    for (int side = 0; side < 2; ++side) {
      Outcome o = read(f, side == 1, how);
      if (r == 0 || o.seconds < best[side].seconds) best[side] = std::move(o);
    }
  }
  FILE* in = std::fopen(f.c_str(), "rb");
  if (in == nullptr) return usage();
  std::fseek(in, 0, SEEK_END);
  const double mb = static_cast<double>(std::ftell(in)) / 1e6;
  std::fclose(in);
  std::printf("file        %s (%.1f MB)\n", f.c_str(), mb);
  std::printf("one piece   %.3f s, %.1f MB/s\n", best[0].seconds, mb / best[0].seconds);
  std::printf("in pieces   %.3f s, %.1f MB/s (threads %u, pieces of at least %zu bytes)\n", best[1].seconds,
              mb / best[1].seconds, how.threads, how.pieceSize);
  std::printf("speed-up    %.2f\n", best[0].seconds / best[1].seconds);
  std::printf("results     %s\n", best[0].description == best[1].description ? "the same" : "DIFFERENT");
  return best[0].description == best[1].description ? 0 : 1;
}
