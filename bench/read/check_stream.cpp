// The streamed reading against the reading that keeps every entry, over any
// set of files, in the exact and the tolerant reading (scripts/check-stream).
//   check_stream [--piece BYTES] FILE...
//     compares the entries with their values, macros, preamble, comments,
//     warnings and errors; exits 1 when any file reads differently, or when
//     a macro came too late for an entry already handed over. With --piece,
//     the exact streamed reading cuts every file in pieces of at least BYTES
//     on several threads (the whole one reads in one piece).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "../../tests/jovbibtex/reading_dump.h"
#include "../../tests/jovbibtex/stream_dump.h"
#include "base.h"
#include "file.h"
#include "parallelreading_p.h"

namespace {

// Runs `read`, keeping what it prints on standard output (the reading's warnings).
std::string printedBy(const std::function<void()>& read) {
  std::fflush(stdout);
  std::cout.flush();
  char name[] = "/tmp/check_stream_XXXXXX";
  const int out = ::mkstemp(name);
  const int saved = ::dup(1);
  ::dup2(out, 1);
  read();
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::string printed;
  char buf[1 << 16];
  ::lseek(out, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) printed.append(buf, static_cast<std::size_t>(n));
  ::close(out);
  ::unlink(name);
  return printed;
}

std::string reading(const std::string& path, int option, bool streamed, std::size_t& late) {
  jovbib::File file;
  std::string ending = "complete", handed;
  const std::string warnings = printedBy([&] {
    try {
      if (streamed)
        file.readFromFile(path, option,
                          [&](jovbib::FileEntry& e) { handed += "kept " + streamdump::entryText(e); });
      else
        file.readFromFile(path, option | jovbib::File::Sequential);
    } catch (const jovbib::parsing_error& e) {
      ending = readingdump::endingOf(e);
    }
  });
  late = file.lateMacros().size();
  if (!streamed) {
    for (const jovbib::FileEntry& e : file.entries()) handed += "kept " + streamdump::entryText(e);
    file.clearEntries();
  }
  return streamdump::outcome(handed, file, warnings, ending);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--piece") {
    jovbib::detail::readingInPieces().smallestFile = 0;
    jovbib::detail::readingInPieces().pieceSize = static_cast<std::size_t>(std::atoll(argv[2]));
    first = 3;
  }
  if (argc <= first) {
    std::cerr << "usage: check_stream [--piece BYTES] FILE...\n";
    return 2;
  }
  int different = 0;
  for (int i = first; i < argc; ++i) {
    const std::string f = argv[i];
    for (const int option : {int(jovbib::File::StrictQuote), int(jovbib::File::Tolerant)}) {
      std::size_t late = 0, none = 0;
      const std::string whole = reading(f, option, false, none), streamed = reading(f, option, true, late);
      const bool same = whole == streamed && late == 0;
      different += !same;
      std::printf("%s %s %s\n", same ? "same     " : "DIFFERENT", option == 0 ? "exact   " : "tolerant",
                  f.c_str());
      if (late != 0) std::printf("%zu macros came too late\n", late);
      if (whole != streamed) std::printf("%s\n", readingdump::firstDifference(streamed, whole).c_str());
    }
  }
  std::printf("%d files, %d readings differ\n", argc - first, different);
  return different == 0 ? 0 : 1;
}
