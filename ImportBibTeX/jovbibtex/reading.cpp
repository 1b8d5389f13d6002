// Reading a whole .bib file into a File: the file is read in large chunks,
// the file-level and command-level lexers share that one input, a token
// stream selector switches between them. The exact reading ends at the first
// failure, which leaves as a jovbib::parsing_error; the tolerant one records
// syntax errors and goes on at the next '@', as BibTeX does. Either may hand
// its entries over as they complete instead of keeping them (a streamed reading).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <antlr/ANTLRException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamRecognitionException.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibcommandparser.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "commandlexer_p.h"
#include "entrystream_p.h"
#include "file.h"
#include "parallelreading_p.h"
#include "parsedbibfile.h"
#include "scanner_p.h"
#include "tolerantlexing_p.h"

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
  input->setColumn(detail::firstColumn);
  struct stat st {};
  if (::fstat(fd, &st) != 0) failOpen(fileName, errno);
  if (S_ISDIR(st.st_mode)) failOpen(fileName, EISDIR);
  return input;
}

// A line of the runtime, which keeps them as int: past 2^31 they wrap to
// negative values, which read as unsigned 32-bit numbers are still right up
// to 2^32. (Columns come in full from errorColumn.)
std::uint64_t position(int p) { return static_cast<std::uint32_t>(p); }

// The tokens that start a command: an '@' the command lexer took as such.
bool startsCommand(int type) {
  return type == bibcommandparser::TYPE || type == bibcommandparser::STRINGDEF ||
         type == bibcommandparser::PREAMBLE;
}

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
  readingErrors_.clear();
  skippedEntries_ = 0;
  if ((o & Tolerant) != 0) {
    readTolerantly(fileName, o);
    return;
  }
  // A long file, on several threads.
  if (detail::readInPieces(*this, fileName, o, detail::readingInPieces())) return;
  std::unique_ptr<MemoryInputBuffer> input;  // out here, for the column of an error
  try {
    antlr::TokenStreamSelector selector;
    ParsedBibFile context(this, &selector, complianceOf(o));
    input = openInput(fileName);
    const detail::StreamInput seen(stream_, *input);

    bibfilelexer fileLexer(*input);
    detail::parseWith(fileLexer, context, selector, fileName);
  } catch (const antlr::RecognitionException& e) {
    throw parsing_error(fileName, e.getMessage(), static_cast<std::uint32_t>(e.getLine()),
                        errorColumn(e, input.get()));
  } catch (const antlr::TokenStreamException& e) {
    throw parsing_error(errorText(e, input.get()));
  } catch (const parsing_error&) {
    throw;
  } catch (const detail::SinkStopped&) {
    throw;  // the sink's own failure, which the streamed reading lets out
  } catch (...) {
    throw parsing_error("Unknown exception in readFromFile");
  }
}

void File::readTolerantly(const std::string& fileName, int o) {
  foldedMacroNames_ = true;
  try {
    antlr::TokenStreamSelector selector;
    ParsedBibFile context(this, &selector, complianceOf(o));
    context.setTolerant(true);
    const std::unique_ptr<MemoryInputBuffer> input = openInput(fileName);
    const detail::StreamInput seen(stream_, *input);

    bibfilelexer fileLexer(*input);
    fileLexer.setFilename(fileName);
    TolerantCommandLexer commandLexer(fileLexer.getInputState());
    selector.addInputStream(&fileLexer, "file");
    selector.addInputStream(&commandLexer, "cmnd");
    selector.select("file");

    auto tokens = std::make_unique<TokenQueue>(selector);
    context.setTokens(tokens.get());
    bibfileparser parser(selector);
    parser.setFilename(fileName);
    fileLexer.setParsedBibFile(&context);
    commandLexer.setParsedBibFile(&context);
    parser.setParsedBibFile(&context);

    bool resume = false;  // the next token starts a command: read it there
    for (;;) {
      bool lexical = true;  // the error is the lexer's: no token ends it
      try {
        if (resume) {
          resume = false;
          parser.readCommand();
        }
        parser.parse();
        break;
      } catch (const antlr::RecognitionException& e) {
        readingErrors_.emplace_back(fileName, e.getMessage(), position(e.getLine()),
                                    errorColumn(e, input.get()));
        lexical = false;
      } catch (const antlr::TokenStreamRecognitionException& e) {
        readingErrors_.emplace_back(fileName, e.getMessage(), position(e.getLine()),
                                    errorColumn(e, input.get()));
      } catch (const parsing_error& e) {
        if (e.isInline()) throw;  // the file cannot be read on
        readingErrors_.push_back(e);
      }
      if (context.takeAbandoned() == ParsedBibFile::Abandoned::Nothing) ++skippedEntries_;

      // A parser error leaves the token it could not take as the first one
      // held. When that token is an '@' of the command lexer, BibTeX's skip
      // to the next '@' ends right there: the command it starts is read
      // (unless BibTeX took that '@' into a name).
      const bool arrobasTaken = context.takeNameTookArrobas();
      if (!lexical && !arrobasTaken) {
        try {
          resume = startsCommand(tokens->LA(1));
        } catch (const antlr::ANTLRException&) {
          resume = false;  // no token was held after all: the skip below goes on
        }
        if (resume) continue;
      }
      // Otherwise the tokens held are dropped, the file level is current
      // again, and the input goes on at the next '@'.
      tokens = std::make_unique<TokenQueue>(selector);
      context.setTokens(tokens.get());
      parser.setParsedBibFile(&context);
      if (selector.getCurrentStream() == &commandLexer) selector.pop();
      commandLexer.setBraceStartsValue(false);
      commandLexer.forget();
      fileLexer.getInputState()->guessing = 0;
      fileLexer.skipToCommand();
    }
  } catch (const antlr::TokenStreamException& e) {
    throw parsing_error(e.toString());
  } catch (const parsing_error&) {
    throw;
  } catch (const detail::SinkStopped&) {
    throw;  // the sink's own failure, which the streamed reading lets out
  } catch (...) {
    throw parsing_error("Unknown exception in readFromFile");
  }
}

void File::readFromFile(const std::string& fileName, int o, const EntrySink& sink, std::size_t mostHeld) {
  detail::EntryStream stream(*this, sink, mostHeld);
  lateMacros_.clear();
  stream_ = &stream;
  try {
    readFromFile(fileName, o);
    stream.finish();
  } catch (const detail::SinkStopped&) {
    stream_ = nullptr;
    stream.keepPending();
    std::rethrow_exception(stream.failure);
  } catch (...) {
    stream_ = nullptr;
    stream.keepPending();
    throw;
  }
  stream_ = nullptr;
}

std::uint64_t File::bytesRead() const {
  if (stream_ == nullptr) return 0;
  return stream_->input != nullptr ? stream_->input->offset() : stream_->endOffset;
}

namespace detail {

StreamInput::StreamInput(EntryStream* stream, const MemoryInputBuffer& input) : stream_(stream) {
  if (stream_ != nullptr) stream_->input = &input;
}

StreamInput::~StreamInput() {
  if (stream_ == nullptr) return;
  stream_->endOffset = stream_->input->offset();
  stream_->input = nullptr;
}

}  // namespace detail

}  // namespace jovbib

// Out of the generated lexer's own unit, so that what it inlines stays as it was.
void bibfilelexer::skipToCommand() {
  for (;;) {
    resetText();
    takeRun(runComment, maxCommentToken);
    const int c = LA(1);
    if (c == EOF_CHAR || c == '@') break;
    // A byte the comment rule does not take (below 3), or a full token text.
    consume();
    if (c == '\n') newline();
  }
  resetText();
}

void bibfileparser::readCommand() {
  bibcommandparser command(getInputState());
  command.setParsedBibFile(pbf_);
  if (!pbf_->tolerant()) {
    command.parse();
    return;
  }
  try {
    command.parseTolerant();
  } catch (...) {
    pbf_->noteAbandoned(command.abandonEntry() ? ParsedBibFile::Abandoned::Entry
                                               : ParsedBibFile::Abandoned::Nothing);
    throw;
  }
}
