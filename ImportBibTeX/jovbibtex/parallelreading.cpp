// Reading a large .bib file in pieces on several threads. The file is cut at
// '@'s that open a line. Each piece is read from its cut on, through its own
// input in chunks as if the file began there, and stops at the first cut its
// file level reaches, so a piece whose command runs over the next cut simply
// goes on. The join walks the pieces in file order from the start, each as
// soon as it is read. A piece counts only when it starts where the one before
// it stopped, which is always at file level. Its first entry takes the
// comment text left over from before, its warnings about undefined macros
// stay only when no earlier piece defined the name, and its lines move by the
// lines before it (on every thread, once the join is done). A piece that
// ended in an error is read again from its start in sequence, straight into
// the file, with the state the join has reached: the error it meets is the
// one a reading from the start meets, and what it leaves is what that
// reading leaves. A streamed reading hands each piece's entries over as the
// join takes them, and reads only a few pieces ahead of the join.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <antlr/ANTLRException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "commandlexer_p.h"
#include "entrystream_p.h"
#include "file.h"
#include "parallelreading_p.h"
#include "parsedbibfile.h"
#include "scanner_p.h"

namespace jovbib::detail {

namespace {

// The file-level lexer of a piece: the end of input comes at the first cut
// (offsets in the piece's input, ascending) that the file level reaches.
// Between two tokens of the file level nothing of a command is open, and a
// comment stops at every '@', so a cut that the file level passes over is
// always a token's start.
class PieceLexer final : public bibfilelexer {
 public:
  PieceLexer(MemoryInputBuffer& input, const std::vector<std::size_t>* cuts)
      : bibfilelexer(input), input_(input), cuts_(cuts) {}

  antlr::RefToken nextToken() override {
    if (cuts_ != nullptr) {
      const std::size_t at = input_.offset();
      while (next_ < cuts_->size() && (*cuts_)[next_] < at) ++next_;
      if (next_ < cuts_->size() && (*cuts_)[next_] == at) {
        stop_ = at;
        stopLine_ = getLine();
        resetText();
        return makeToken(antlr::Token::EOF_TYPE);
      }
    }
    return bibfilelexer::nextToken();
  }

  /// Where the reading stopped at a cut, or npos when it went on to the end.
  std::size_t stop() const { return stop_; }
  /// The line at that cut.
  int stopLine() const { return stopLine_; }

 private:
  MemoryInputBuffer& input_;
  const std::vector<std::size_t>* cuts_;  // null: no cut stops the reading
  std::size_t next_ = 0;                  // the first cut not passed yet
  std::size_t stop_ = std::string::npos;
  int stopLine_ = 0;
};

// The sum of two lines or counts of lines as the runtime keeps lines: int,
// wrapping past 2^31 (read as 32 bits unsigned, right up to 2^32), without
// signed overflow.
int addLines(int a, int b) {
  return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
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

struct Warning {
  std::string text;
  unsigned int line;  // in the piece
};

// The context of a piece: warnings are kept for the join instead of printed.
class PieceContext final : public ParsedBibFile {
 public:
  using ParsedBibFile::ParsedBibFile;
  void issueWarning(const std::string& v, const std::string&, unsigned int l) override {
    warnings.push_back(Warning{v, l});
  }
  std::vector<Warning> warnings;
};

// True for a warning about an undefined macro, whose name goes to `name`.
bool undefinedMacro(const std::string& warning, std::string& name) {
  static const std::string before = "string name \"", after = "\" is undefined";
  if (warning.size() < before.size() + after.size() || warning.compare(0, before.size(), before) != 0 ||
      warning.compare(warning.size() - after.size(), after.size(), after) != 0)
    return false;
  name = warning.substr(before.size(), warning.size() - before.size() - after.size());
  return true;
}

// One reading over `input` from its start, as File::readFromFile sets it up,
// with the file level stopping at `cuts` (null: none). Recognition errors leave
// as the runtime's exceptions.
void readStretch(MemoryInputBuffer& input, ParsedBibFile& context, const std::string& fileName, int firstLine,
                 const std::vector<std::size_t>* cuts, std::size_t& stop, int& stopLine) {
  antlr::TokenStreamSelector& selector = *context.selector();
  PieceLexer fileLexer(input, cuts);
  fileLexer.setLine(firstLine);
  parseWith(fileLexer, context, selector, fileName);
  stop = fileLexer.stop();
  stopLine = fileLexer.stopLine();
}

// The file `fileName` as input from byte `at` on, read in chunks as the
// lexers reach them, as a reading from the start reads it.
std::unique_ptr<MemoryInputBuffer> inputFrom(const std::string& fileName, std::size_t at) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw parsing_error("cannot open file " + fileName + ": " + std::strerror(errno));
  auto input = std::make_unique<MemoryInputBuffer>(fd, fileName);
  if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at))
    throw parsing_error("cannot read file " + fileName + ": " + std::strerror(errno));
  if (at == 0) input->setColumn(firstColumn);  // the other cuts open a line
  return input;
}

// A piece as read on its own.
struct Piece {
  std::size_t begin = 0;  // offset of its cut in the file
  File file;
  std::vector<Warning> warnings;
  bool clean = false;                   // read without an error
  std::size_t end = std::string::npos;  // offset where it stopped; npos: the end of the file
  int lines = 0;                        // lines from its start to where it stopped
  bool done = false;                    // read; guarded by Pieces::mutex
  std::vector<FileEntry*> taken;        // its entries, once the join took them
  int shift = 0;                        // lines before the piece
};

// The pieces of a reading, read by workers while the join takes them in order.
struct Pieces {
  std::deque<Piece> list;
  std::mutex mutex;
  std::condition_variable ready;  // a piece is done
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};  // the join needs no more pieces
  // Pieces read at most ahead of the one the join waits for (guarded by mutex).
  std::size_t ahead = std::string::npos;
  std::size_t joining = 0;
  std::condition_variable room;  // the join moved on, or stopped

  // Waits until piece `i` may be read; false when the join needs no more.
  bool mayRead(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    room.wait(lock, [&] { return stop || ahead == std::string::npos || i < joining + ahead; });
    return !stop;
  }
  void stopReading() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    room.notify_all();
  }

  // Waits until piece `k` is read.
  Piece& waitFor(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex);
    if (joining != k) {
      joining = k;
      room.notify_all();
    }
    ready.wait(lock, [&] { return list[k].done; });
    return list[k];
  }
  void markDone(Piece& p) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      p.done = true;
    }
    ready.notify_all();
  }
};

void readPiece(const std::vector<std::size_t>& cuts, Piece& piece, const std::string& fileName, int option) {
  try {
    // The cuts after this piece's own, as offsets in its input.
    std::vector<std::size_t> ahead;
    for (std::size_t c : cuts)
      if (c > piece.begin) ahead.push_back(c - piece.begin);
    const std::unique_ptr<MemoryInputBuffer> input = inputFrom(fileName, piece.begin);
    antlr::TokenStreamSelector selector;
    PieceContext context(&piece.file, &selector, complianceOf(option));
    std::size_t stop = 0;
    int stopLine = 0;
    readStretch(*input, context, fileName, 1, &ahead, stop, stopLine);
    piece.warnings = std::move(context.warnings);
    if (stop != std::string::npos) {
      piece.end = piece.begin + stop;
      piece.lines = addLines(stopLine, -1);
    }
    piece.clean = true;
  } catch (...) {
    piece.clean = false;  // read again in sequence, if the join comes to it
  }
}

// The cuts: offset 0, then for every `pieceSize` bytes the first '@' after
// them that opens a line, found by reading the file `fd` (of `size` bytes)
// there; empty when it cannot be read.
std::vector<std::size_t> cutsOf(int fd, std::size_t size, std::size_t pieceSize) {
  std::vector<std::size_t> cuts{0};
  std::vector<char> block(4096);
  for (std::size_t from = pieceSize; from < size;) {
    // The byte before `from` too: a line break there opens a line at `from`.
    std::size_t at = from - 1;
    std::size_t found = std::string::npos;
    while (found == std::string::npos && at < size) {
      const ssize_t n = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      const std::size_t got = static_cast<std::size_t>(n);
      for (std::size_t i = 0; i + 1 < got; ++i)
        if (block[i] == '\n' && block[i + 1] == '@') {
          found = at + i + 1;
          break;
        }
      if (got < 2 || at + got >= size) break;
      at += got - 1;  // the last byte again, as the line break before the next block
    }
    if (found == std::string::npos) break;
    cuts.push_back(found);
    from = found + pieceSize;
  }
  return cuts;
}

// Joins the pieces into `file`, as the reading from the start would fill it.
void join(Pieces& pieces, File& file, const std::string& fileName, int option) {
  ParsedBibFile printer(&file, nullptr, complianceOf(option));  // prints the warnings
  std::string carried;                                          // comment text since the last entry
  int line = 1;                                                 // line at the start of the next piece
  std::size_t at = 0;                                           // offset where the next piece must start
  std::size_t k = 0;
  while (at != std::string::npos) {
    while (k < pieces.list.size() && pieces.list[k].begin < at) ++k;
    // The pieces start at every cut, and a piece stops at a cut or at the end.
    Piece& piece = pieces.waitFor(k);
    if (!piece.clean) {
      // From here on in sequence: the first error of the file is ahead.
      pieces.stopReading();
      const std::unique_ptr<MemoryInputBuffer> input = inputFrom(fileName, at);
      antlr::TokenStreamSelector selector;
      ParsedBibFile context(&file, &selector, complianceOf(option));
      context.addToCurrentComment(carried);
      std::size_t stop = 0;
      int stopLine = 0;
      try {
        readStretch(*input, context, fileName, line, nullptr, stop, stopLine);
      } catch (const antlr::RecognitionException& e) {
        // Here, while the input still shows where a lexer failed.
        throw parsing_error(fileName, e.getMessage(), static_cast<std::uint32_t>(e.getLine()),
                            errorColumn(e, input.get()));
      } catch (const antlr::TokenStreamException& e) {
        throw parsing_error(errorText(e, input.get()));
      }
      return;
    }
    const int shift = addLines(line, -1);
    std::string name;
    for (const Warning& w : piece.warnings) {
      if (undefinedMacro(w.text, name) && file.strings().count(name) != 0) continue;
      printer.issueWarning(w.text, fileName, w.line + static_cast<unsigned int>(shift));
    }
    // The piece's macros first: a streamed entry of the piece then reads them
    // as the whole reading would (a later piece that changes one is noticed).
    for (const auto& [macro, parts] : piece.file.strings())
      file.defineString(macro, parts.begin(), parts.end());
    // The piece is spent after the join: its entries are taken over. Their
    // lines move afterwards, on every thread (finish), since that touches
    // every field, and the fields were made on other processors; entries
    // handed over at once move here.
    EntryStream* const stream = EntryStream::of(file);
    bool first = true;
    piece.shift = shift;
    if (stream == nullptr) piece.taken.reserve(piece.file.entries().size());
    for (const FileEntry& e : piece.file.entries()) {
      FileEntry* taken = file.addEntry(std::move(const_cast<FileEntry&>(e)));
      if (first && !carried.empty()) taken->setComment(carried + taken->comment());
      first = false;
      if (stream == nullptr) {
        piece.taken.push_back(taken);
        continue;
      }
      taken->shiftLines(shift);
      stream->endOffset = piece.end == std::string::npos ? piece.begin : piece.end;
      file.entryComplete();
    }
    if (first)
      carried += piece.file.comment();
    else
      carried = piece.file.comment();
    for (const std::vector<ValuePart>& component : piece.file.preambleComponents()) {
      bool newline = true;
      for (const ValuePart& p : component) {
        file.addToPreamble(p, newline);
        newline = false;
      }
    }
    line = addLines(line, piece.lines);
    at = piece.end;
    if (stream != nullptr) piece.file = File();  // spent: its memory goes now
  }
  file.setComment(carried);
}

// What the join leaves to do on `threads` threads: the lines of the entries
// taken, and freeing what is left of the pieces.
void finish(Pieces& pieces, unsigned threads) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < pieces.list.size();) {
      Piece& piece = pieces.list[i];
      for (FileEntry* e : piece.taken) e->shiftLines(piece.shift);
      piece.taken = std::vector<FileEntry*>();
      piece.file = File();
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();
}

}  // namespace

PieceReading& readingInPieces() {
  static PieceReading how;
  return how;
}

bool readInPieces(File& file, const std::string& fileName, int option, const PieceReading& how) {
  if ((option & ~3) != 0) return false;  // nothing but a quote treatment
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) < std::max<std::size_t>(how.smallestFile, 1)) {
    ::close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  const std::vector<std::size_t> cuts = cutsOf(fd, size, std::max<std::size_t>(how.pieceSize, 1));
  ::close(fd);
  if (cuts.empty()) return false;
  unsigned threads = how.threads;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);

  Pieces pieces;
  // A streamed reading keeps only a few pieces besides the one joined.
  if (EntryStream::of(file) != nullptr) pieces.ahead = 2 * std::size_t(threads);
  pieces.list.resize(cuts.size());
  for (std::size_t i = 0; i < cuts.size(); ++i) pieces.list[i].begin = cuts[i];
  std::vector<std::thread> readers;
  // The join takes each piece as soon as it is read, while the others are.
  struct JoinReaders {
    Pieces& pieces;
    std::vector<std::thread>& readers;
    void operator()() {
      pieces.stopReading();
      for (std::thread& r : readers) r.join();
      readers.clear();
    }
    ~JoinReaders() { (*this)(); }
  } joinReaders{pieces, readers};
  try {
    for (unsigned t = 0; t < std::min<std::size_t>(threads, cuts.size()); ++t) {
      readers.emplace_back([&] {
        for (std::size_t i; !pieces.stop && (i = pieces.next++) < pieces.list.size();) {
          if (!pieces.mayRead(i)) break;
          readPiece(cuts, pieces.list[i], fileName, option);
          pieces.markDone(pieces.list[i]);
        }
      });
    }
  } catch (const std::system_error&) {
    return false;  // no threads to be had: nothing is joined yet, the reading in one piece does it
  }
  std::exception_ptr failure;
  try {
    join(pieces, file, fileName, option);
  } catch (...) {
    failure = std::current_exception();  // after the entries taken have their lines
  }
  joinReaders();
  finish(pieces, threads);
  if (!failure) return true;
  try {
    std::rethrow_exception(failure);
  } catch (const antlr::RecognitionException& e) {
    throw parsing_error(fileName, e.getMessage(), static_cast<std::uint32_t>(e.getLine()),
                        errorColumn(e, nullptr));
  } catch (const antlr::TokenStreamException& e) {
    throw parsing_error(e.toString());
  } catch (const parsing_error&) {
    throw;
  } catch (const SinkStopped&) {
    throw;  // the sink's own failure, which the streamed reading lets out
  } catch (...) {
    throw parsing_error("Unknown exception in readFromFile");
  }
  return true;
}

}  // namespace jovbib::detail
