// Splits every author and editor field of a bibliography into names and prints the
// names per second, plus the share of reading-and-splitting time that the splitting
// takes. Usage: bench_names [file.bib] (default: the largest file of the corpus).
#include <chrono>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "author.h"
#include "base.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The author and editor values of the file, found by brace matching (a stand-in
// for the reader until the whole file is read by the library).
std::vector<std::string> nameFields(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < s.size(); ++at) {
    const bool name = s.compare(at, 6, "author") == 0 || s.compare(at, 6, "editor") == 0;
    if (!name) continue;
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(s[at - 1])) || s[at - 1] == '_')) continue;
    std::size_t p = at + 6;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size() || s[p] != '=') continue;
    ++p;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size() || (s[p] != '{' && s[p] != '"')) continue;
    const char close = s[p] == '{' ? '}' : '"';
    int depth = 0;
    std::size_t q = p + 1;
    for (; q < s.size(); ++q) {
      if (s[q] == '{') {
        ++depth;
      } else if (s[q] == close && depth == 0) {
        break;
      } else if (s[q] == '}') {
        --depth;
      }
    }
    out.push_back(s.substr(p + 1, q - p - 1));
    at = q;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : std::string(QUENDA_CORPUS) + "/b-vitamins+bibliography/conferences/neurips/2020.bib";

  const Clock::time_point readStart = Clock::now();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bench_names: cannot open %s\n", path.c_str());
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::vector<std::string> fields = nameFields(buffer.str());
  const double readTime = seconds(readStart);

  std::size_t names = 0, failures = 0, bytes = 0;
  const int rounds = 5;
  const Clock::time_point splitStart = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& f : fields) {
      jovbib::AuthorList list;
      try {
        list.readFrom(f);
      } catch (const jovbib::parsing_error&) {
        ++failures;
      }
      names += list.size();
      bytes += f.size();
    }
  }
  const double splitTime = seconds(splitStart) / rounds;
  names /= rounds;
  failures /= rounds;
  bytes /= rounds;

  std::printf("file            %s\n", path.c_str());
  std::printf("fields          %zu (%zu bytes, %zu failed)\n", fields.size(), bytes, failures);
  std::printf("names           %zu\n", names);
  std::printf("reading         %.3f s\n", readTime);
  std::printf("splitting       %.3f s (mean of %d rounds)\n", splitTime, rounds);
  std::printf("names/s         %.0f\n", names / splitTime);
  std::printf("MB/s            %.1f\n", bytes / splitTime / 1e6);
  std::printf("split share     %.1f %% of reading + splitting\n", 100.0 * splitTime / (readTime + splitTime));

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
