// Helpers shared by the fuzz targets and their replay in the test suite: a sink
// that swallows the library's warnings on standard output, a per-process scratch
// file for the readers that take a path, and a check that aborts with a message.
#ifndef QUENDA_FUZZ_SUPPORT_H
#define QUENDA_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>

namespace fuzzing {

/// A stream buffer that accepts every byte and keeps none.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

/// A stream that discards everything written to it, in a good state throughout.
/// It is never destroyed: std::cout, which ends up using its buffer, is flushed
/// after every static object of the program is gone.
inline std::ostream& nullStream() {
  static std::ostream* stream = new std::ostream(new NullBuffer);
  return *stream;
}

/// Sends std::cout to the null stream: the library reports warnings there, and a
/// fuzzer produces millions of them. Everything is still formatted and written.
inline void silenceStdout() {
  static bool done = false;
  if (!done) {
    std::cout.rdbuf(nullStream().rdbuf());
    done = true;
  }
}

/// A scratch file of this process, removed at exit; the readers that take a
/// path read the input from there.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& tag) {
    std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    path_ = (dir / ("quenda-" + tag + "-" + std::to_string(::getpid()) + ".bib")).string();
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Replaces the file's content with the `size` bytes at `data`; returns its path.
  const std::string& write(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
      std::perror(path_.c_str());
      std::abort();
    }
    return path_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Aborts with `what` when `ok` is false: a broken property is a finding.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::fflush(stderr);
    std::abort();
  }
}

}  // namespace fuzzing

#endif
