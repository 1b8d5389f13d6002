// Splits every author and editor field of a bibliography into names and prints the
// names per second, plus the share of reading-and-splitting time that the splitting
// takes. Usage: bench_names [--profile] [--parser] [file.bib] (default: the largest
// file of the corpus); --profile reads once and splits once, for an instruction
// profiler; --parser reads every value whole with the value parser, no shortcut.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "author.h"
#include "author_p.h"
#include "base.h"
#include "file.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv) {
  bool profile = false, parser = false;
  for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
    const std::string flag = argv[1];
    if (flag == "--profile") {
      profile = true;
    } else if (flag == "--parser") {
      parser = true;
    } else {
      std::fprintf(stderr, "bench_names: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  const std::string path =
      argc > 1 ? argv[1]
               : std::string(QUENDA_CORPUS) + "/b-vitamins+bibliography/conferences/neurips/2020.bib";

  // Reading, best of three: the import's first step, for the share below.
  jovbib::File file;
  double readTime = 0;
  for (int round = 0; round < (profile ? 1 : 3); ++round) {
    jovbib::File reading;
    const Clock::time_point readStart = Clock::now();
    try {
      reading.readFromFile(path, 0);
    } catch (const jovbib::parsing_error& e) {
      std::fprintf(stderr, "bench_names: %s: %s\n", path.c_str(), e.what());
      return 1;
    }
    const double t = seconds(readStart);
    if (round == 0 || t < readTime) readTime = t;
    file = std::move(reading);
  }
  std::vector<std::string> fields;
  for (const jovbib::FileEntry& entry : file.entries()) {
    for (const char* name : {"author", "editor"}) {
      const jovbib::ConstFieldHandle f = entry.field(name);
      if (!f.isMissing()) fields.push_back(f.value());
    }
  }

  // The best of several rounds: the machine may be shared, and the best round is
  // the one least disturbed.
  std::size_t names = 0, failures = 0, bytes = 0;
  const int rounds = profile ? 1 : 10;
  double splitTime = 0;
  for (int round = 0; round < rounds; ++round) {
    names = failures = bytes = 0;
    const Clock::time_point splitStart = Clock::now();
    for (const std::string& f : fields) {
      jovbib::AuthorList list;
      try {
        if (parser) {
          jovbib::detail::readAuthorsThroughParser(list, f);
        } else {
          list.readFrom(f);
        }
      } catch (const jovbib::parsing_error&) {
        ++failures;
      }
      names += list.size();
      bytes += f.size();
    }
    const double t = seconds(splitStart);
    if (round == 0 || t < splitTime) splitTime = t;
  }

  std::printf("file            %s\n", path.c_str());
  std::printf("fields          %zu (%zu bytes, %zu failed)\n", fields.size(), bytes, failures);
  std::printf("names           %zu\n", names);
  std::printf("reading file    %.3f s (File::readFromFile, best of 3)\n", readTime);
  std::printf("splitting       %.3f s (best of %d rounds%s)\n", splitTime, rounds,
              parser ? ", whole values through the value parser" : "");
  std::printf("names/s         %.0f\n", names / splitTime);
  std::printf("MB/s            %.1f\n", bytes / splitTime / 1e6);
  std::printf("split share     %.1f %% of reading + splitting\n", 100.0 * splitTime / (readTime + splitTime));
  if (profile) return 0;

  // Long lists: the time per name must not grow with the length of the list.
  for (const int n : {1000, 10000, 100000}) {
    std::string value;
    for (int i = 0; i < n; ++i) value += (i ? " and Name" : "Name") + std::to_string(i) + ", F.";
    const Clock::time_point start = Clock::now();
    jovbib::AuthorList list;
    list.readFrom(value);
    const double t = seconds(start);
    std::printf("%7d names     %.3f s, %.2f us per name\n", n, t, 1e6 * t / n);
  }
  for (const int n : {100000, 1000000}) {
    std::string value;
    for (int i = 0; i < n; ++i) value += i ? " and" : "and";
    const Clock::time_point start = Clock::now();
    jovbib::AuthorList list;
    list.readFrom(value);
    const double t = seconds(start);
    std::printf("%7d \"and\"s   %.3f s, %.2f us per word, %zu names\n", n, t, 1e6 * t / n, list.size());
  }
  return 0;
}
