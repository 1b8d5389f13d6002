// Reading a whole .bib file into a File: the file is read in large chunks,
// the file-level and command-level lexers share that one input, a token
// stream selector switches between them, and every failure leaves as a
// jovbib::parsing_error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <antlr/ANTLRException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "file.h"
#include "parallelreading_p.h"
#include "parsedbibfile.h"
#include "scanner_p.h"

namespace jovbib {

namespace {

[[noreturn]] void failOpen(const std::string& fileName, int error) {
  throw parsing_error("cannot open file " + fileName + ": " + std::strerror(error));
}

// The input of a reading: the file `fileName`, read in chunks as the lexers
// reach them. A file that cannot be opened, or is a directory, is an error.
std::unique_ptr<MemoryInputBuffer> openInput(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failOpen(fileName, errno);
  auto input = std::make_unique<MemoryInputBuffer>(fd, fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0) failOpen(fileName, errno);
  if (S_ISDIR(st.st_mode)) failOpen(fileName, EISDIR);
  return input;
}

// The command lexer, passing over the blanks before each token itself: its
// WS rule would take them and deliver nothing, at the cost of one round of
// the token loop for every run of blanks, and every command has a few. The
// tokens of one character that have no action of their own (EQUAL, COMA,
// POUND, LPARENTHESIS: half the tokens of a bibliography) are made here as
// their rules make them, without the rest of the token loop.
class CommandLexer final : public bibcommandlexer {
 public:
  using bibcommandlexer::bibcommandlexer;
  antlr::RefToken nextToken() override {
    skipBlanks();
    switch (nextByte()) {
      case '=':
        return singleCharToken(EQUAL);
      case ',':
        return singleCharToken(COMA);
      case '#':
        return singleCharToken(POUND);
      case '(':
        return singleCharToken(LPARENTHESIS);
      default:
        return bibcommandlexer::nextToken();
    }
  }
};

Compliance complianceOf(int o) {
  switch (o & 3) {
    case File::StrictQuote:
      return Strict;
    case File::WarnQuote:
      return Warning;
    default:
      return Accept;
  }
}

}  // namespace

void File::readFromFile(const std::string& fileName, int o) {
  if (detail::readInPieces(*this, fileName, o)) return;  // a long file, on several threads
  try {
    antlr::TokenStreamSelector selector;
    ParsedBibFile context(this, &selector, complianceOf(o));
    const std::unique_ptr<MemoryInputBuffer> input = openInput(fileName);

    bibfilelexer fileLexer(*input);
    fileLexer.setFilename(fileName);
    CommandLexer commandLexer(fileLexer.getInputState());
    selector.addInputStream(&fileLexer, "file");
    selector.addInputStream(&commandLexer, "cmnd");
    selector.select("file");

    TokenQueue tokens(selector);
    context.setTokens(&tokens);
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
