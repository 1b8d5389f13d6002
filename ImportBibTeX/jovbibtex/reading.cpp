// Reading a whole .bib file into a File: the file is read into memory once,
// the file-level and command-level lexers share that one input, a token
// stream selector switches between them, and every failure leaves as a
// jovbib::parsing_error.
#include <antlr/ANTLRException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamSelector.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "file.h"
#include "parsedbibfile.h"
#include "scanner_p.h"

namespace jovbib {

namespace {

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void failOpen(const std::string& fileName, int error) {
  throw parsing_error("cannot open file " + fileName + ": " + std::strerror(error));
}

// The bytes of the file `fileName`, read once.
std::string readBytes(const std::string& fileName) {
  Descriptor d{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) failOpen(fileName, errno);
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) failOpen(fileName, errno);
  if (S_ISDIR(st.st_mode)) failOpen(fileName, EISDIR);

  std::string bytes;
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::size_t chunk = 1 << 16;
  for (;;) {
    if (bytes.capacity() - bytes.size() < chunk) bytes.reserve(bytes.size() + std::max(bytes.size(), chunk));
    const std::size_t used = bytes.size();
    bytes.resize(bytes.capacity());
    const ssize_t n = ::read(d.fd, &bytes[used], bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) {
        bytes.resize(used);
        continue;
      }
      const int error = errno;
      throw parsing_error("cannot read file " + fileName + ": " + std::strerror(error));
    }
    bytes.resize(used + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return bytes;
}

Compliance complianceOf(int o) {
  switch (o & 3) {
    case File::StrictQuote: return Strict;
    case File::WarnQuote: return Warning;
    default: return Accept;
  }
}

}  // namespace

void File::readFromFile(const std::string& fileName, int o) {
  try {
    antlr::TokenStreamSelector selector;
    ParsedBibFile context(this, &selector, complianceOf(o));
    MemoryInputBuffer input(readBytes(fileName));

    bibfilelexer fileLexer(input);
    fileLexer.setFilename(fileName);
    bibcommandlexer commandLexer(fileLexer.getInputState());
    selector.addInputStream(&fileLexer, "file");
    selector.addInputStream(&commandLexer, "cmnd");
    selector.select("file");

    bibfileparser parser(selector);
    parser.setFilename(fileName);
    fileLexer.setParsedBibFile(&context);
    commandLexer.setParsedBibFile(&context);
    parser.setParsedBibFile(&context);
    parser.parse();
  } catch (const antlr::RecognitionException& e) {
    throw parsing_error(fileName, e.getMessage(), static_cast<std::uint32_t>(e.getLine()),
                        static_cast<std::uint32_t>(e.getColumn()));
  } catch (const antlr::TokenStreamException& e) {
    throw parsing_error(e.toString());
  } catch (const parsing_error&) {
    throw;
  } catch (...) {
    throw parsing_error("Unknown exception in readFromFile");
  }
}

}  // namespace jovbib
