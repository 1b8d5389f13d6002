// The memory input buffer and the fast character scanner of the lexers.
// Everything here reproduces what the runtime's CharScanner and InputBuffer do
// character by character, without the circular queue, the libc case folding
// and the virtual calls per character, and keeps columns in 64 bits.
#include <unistd.h>

#include <algorithm>
#include <antlr/MismatchedTokenException.hpp>
#include <antlr/NoViableAltException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamRecognitionException.hpp>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base.h"
#include "scanner_p.h"

namespace jovbib {

std::uint64_t detail::firstColumn = 1;

MemoryInputBuffer::MemoryInputBuffer(std::string data) : window_(std::move(data)) { showWindow(); }

MemoryInputBuffer::MemoryInputBuffer(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {
  showWindow();
}

MemoryInputBuffer::~MemoryInputBuffer() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemoryInputBuffer::more(std::size_t p) {
  while (p >= size_) {
    if (fd_ < 0) return false;
    // Bytes before the read position and before every open mark are spent.
    // They go before each read, so that the window stays about one chunk
    // long: what is left after them is the few bytes still ahead of the
    // lexer and behind its marks.
    std::size_t keep = pos_;
    for (std::size_t m : marks_) keep = std::min(keep, m - base_);
    if (keep > 0) {
      window_.erase(0, keep);
      base_ += keep;
      pos_ -= keep;
      origin_ -= keep;
      p -= keep;
    }
    const std::size_t used = window_.size();
    if (window_.capacity() < used + chunkSize) window_.reserve(used + chunkSize);
    window_.resize(used + chunkSize);
    ssize_t n;
    do {
      n = ::read(fd_, &window_[used], chunkSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int error = errno;
      window_.resize(used);
      showWindow();
      throw parsing_error("cannot read file " + fileName_ + ": " + std::strerror(error));
    }
    window_.resize(used + static_cast<std::size_t>(n));
    showWindow();
    if (n == 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  return true;
}

int MemoryInputBuffer::peekAhead(unsigned int i) {
  if (!more(pos_ + i - 1)) return EOF;
  return static_cast<unsigned char>(bytes_[pos_ + i - 1]);  // the window may have moved
}

int MemoryInputBuffer::getChar() { return peek(1); }

unsigned int MemoryInputBuffer::mark() {
  ++nMarkers;
  marks_.push_back(base_ + pos_);
  return static_cast<unsigned int>(marks_.size() - 1);
}

void MemoryInputBuffer::rewind(unsigned int mark) {
  if (mark < marks_.size()) {
    pos_ = marks_[mark] - base_;
    marks_.resize(mark);
  }
  if (nMarkers > 0) --nMarkers;
}

void MemoryInputBuffer::release(unsigned int mark) {
  if (mark < marks_.size()) marks_.resize(mark);
  if (nMarkers > 0) --nMarkers;
}

unsigned int MemoryInputBuffer::entries() const {
  return pos_ < size_ ? static_cast<unsigned int>(size_ - pos_) : 0;
}

void MemoryInputBuffer::reset() {
  InputBuffer::reset();
  pos_ = 0;
  setColumn(1);
  marks_.clear();
}

namespace {

// A run table: bytes 3 to 255 except those in `stops` are plain, a tab
// moves to the next tab stop, bytes in `newlines` count a line.
RunTable makeRun(const std::string& stops, const std::string& newlines) {
  RunTable t{};
  for (int c = 0; c < 256; ++c) t.cls[c] = c >= 3 ? RunClass::Plain : RunClass::Stop;
  t.cls[static_cast<unsigned char>('\t')] = RunClass::Tab;
  for (char c : newlines) t.cls[static_cast<unsigned char>(c)] = RunClass::Newline;
  for (char c : stops) t.cls[static_cast<unsigned char>(c)] = RunClass::Stop;
  return t;
}

}  // namespace

// Each table takes in one loop what its rule would take by repeated
// alternatives: plain characters of the rule's set, and the line breaks the
// rule counts itself. Everything else goes back to the rule.
const RunTable FastScanner::runComment = makeRun("@", "\n");
const RunTable FastScanner::runQuoted = makeRun("\"\\{}", "\n\r");
const RunTable FastScanner::runGroupInQuotes = makeRun("\\{}", "\n\r");
const RunTable FastScanner::runBraced = makeRun("{}", "\n");

namespace {
RunTable makeOnly(const std::string& plain, const std::string& newlines) {
  RunTable t{};
  for (char c : plain) t.cls[static_cast<unsigned char>(c)] = c == '\t' ? RunClass::Tab : RunClass::Plain;
  for (char c : newlines) t.cls[static_cast<unsigned char>(c)] = RunClass::Newline;
  return t;
}
}  // namespace

const RunTable FastScanner::runName =
    makeOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'+-./:_", "");
const RunTable FastScanner::runBlank = makeOnly(" \t", "\n");
const RunTable FastScanner::runLetters = makeOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "");

antlr::RefToken FastScanner::makeToken(int t) {
  const int line = state_->tokenStartLine;
  const std::uint64_t column = tokenColumn_;
  // Tokens of another factory, which a caller may set, are made fresh each
  // time, with the runtime's column only.
  const bool pooling = tokenFactory == &TextToken::factory;
  if (pooling) {
    antlr::RefToken again = pool_.reuse(t, line, column);
    if (again) return again;
  }
  antlr::RefToken made = tokenFactory();
  made->setType(t);
  if (pooling)
    static_cast<TextToken*>(made.get())->setFullColumn(column);
  else
    made->setColumn(static_cast<int>(static_cast<std::uint32_t>(column)));
  made->setLine(line);
  if (pooling) pool_.keep(made);
  return made;
}

FastScanner::FastScanner(antlr::InputBuffer& cb, bool caseSensitive)
    : antlr::CharScanner(cb, caseSensitive),
      state_(inputState.get()),
      memory_(dynamic_cast<MemoryInputBuffer*>(&state_->getInput())) {
  setTokenObjectFactory(&TextToken::factory);
}

FastScanner::FastScanner(antlr::InputBuffer* cb, bool caseSensitive)
    : antlr::CharScanner(cb, caseSensitive),
      state_(inputState.get()),
      memory_(dynamic_cast<MemoryInputBuffer*>(&state_->getInput())) {
  setTokenObjectFactory(&TextToken::factory);
}

FastScanner::FastScanner(const antlr::LexerSharedInputState& state, bool caseSensitive)
    : antlr::CharScanner(state, caseSensitive),
      state_(inputState.get()),
      memory_(dynamic_cast<MemoryInputBuffer*>(&state_->getInput())) {
  setTokenObjectFactory(&TextToken::factory);
}

void FastScanner::setInputState(antlr::LexerSharedInputState state) {
  antlr::CharScanner::setInputState(state);
  state_ = inputState.get();
  memory_ = dynamic_cast<MemoryInputBuffer*>(&state_->getInput());
}

int FastScanner::toLower(int c) const { return caseFold(c); }

void FastScanner::setColumn(int c) {
  if (memory_)
    memory_->setColumn(static_cast<std::uint32_t>(c));
  else
    state_->column = c;
}

void FastScanner::tab() {
  const std::uint64_t next = MemoryInputBuffer::tabStop(fullColumn(), tabsize);
  if (memory_)
    memory_->setColumn(next);
  else
    state_->column = static_cast<int>(static_cast<std::uint32_t>(next));
}

void FastScanner::append(char c) {
  if (saveConsumedInput) text.push_back(c);
}

void FastScanner::consumeFromBuffer() {
  antlr::InputBuffer& in = state_->getInput();
  if (state_->guessing == 0) {
    const int c = in.LA(1);
    append(static_cast<char>(c));
    if (c == '\t')
      tab();
    else
      state_->column = static_cast<int>(static_cast<unsigned int>(state_->column) + 1u);
  }
  in.consume();
}

void FastScanner::takeRun(const RunTable& table, std::size_t limit) {
  if (!memory_ || state_->guessing != 0) {
    for (;;) {
      if (state_->guessing == 0 && text.size() >= limit) return;
      const int c = LA(1);
      if (c == EOF_CHAR || table.cls[c & 0xff] == RunClass::Stop) return;
      consume();
      if (table.cls[c & 0xff] == RunClass::Newline) newline();
    }
  }
  // Plain bytes take one column each, which their position gives: only tabs
  // and line ends move the origin of the columns.
  unsigned int line = static_cast<unsigned int>(state_->line);
  for (;;) {
    const char* const data = memory_->bytes();
    const std::size_t begin = memory_->position();
    std::size_t end = memory_->size();
    if (saveConsumedInput && limit != std::string::npos)
      end = text.size() >= limit ? begin : std::min(end, begin + (limit - text.size()));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t origin = memory_->origin();
    std::size_t p = begin;
    while (p < end) {
      while (p < end && table.cls[bytes[p]] == RunClass::Plain) ++p;
      if (p == end) break;
      const RunClass k = table.cls[bytes[p]];
      if (k == RunClass::Tab) {
        origin = p + 1 - MemoryInputBuffer::tabStop(p - origin, tabsize);
      } else if (k == RunClass::Newline) {
        ++line;
        origin = p;  // column 1 at p + 1
      } else {
        break;
      }
      ++p;
    }
    memory_->setOrigin(origin);
    if (saveConsumedInput) text.append(data + begin, p - begin);
    memory_->advance(p - begin);
    if (p < end) break;                                    // a character ends the run
    if (saveConsumedInput && text.size() >= limit) break;  // the token is full
    if (!memory_->more(memory_->position())) break;        // the input ends
  }
  state_->line = static_cast<int>(line);
}

void FastScanner::passBlanks() {
  // takeRun(runBlank) between CR LF pairs would do the same, but builds token
  // text no one reads and checks a limit no one sets: this runs before nearly
  // every token, and that way a reading costs some 8 % more.
  // As in takeRun, only tabs and line ends move the origin of the columns.
  unsigned int line = static_cast<unsigned int>(state_->line);
  for (;;) {
    const char* const data = memory_->bytes();
    const std::size_t begin = memory_->position();
    const std::size_t end = memory_->size();
    std::size_t origin = memory_->origin();
    std::size_t p = begin;
    bool crAtEnd = false;  // a CR ends the window: its next byte is still to be read
    for (; p < end; ++p) {
      const char c = data[p];
      if (c == ' ') {
        continue;
      } else if (c == '\t') {
        origin = p + 1 - MemoryInputBuffer::tabStop(p - origin, tabsize);
      } else if (c == '\n') {
        ++line;
        origin = p;
      } else if (c == '\r') {
        if (p + 1 == end) {
          crAtEnd = true;
          break;
        }
        if (data[p + 1] != '\n') break;
        ++p;
        ++line;
        origin = p;
      } else {
        break;
      }
    }
    memory_->setOrigin(origin);
    memory_->advance(p - begin);
    if (p < end && !crAtEnd) break;  // a byte that is no blank
    // The window is spent, or ends on a CR: read on, unless the input ends.
    if (!memory_->more(memory_->position() + (crAtEnd ? 1 : 0))) break;
  }
  state_->line = static_cast<int>(line);
}

antlr::RefToken FastScanner::singleCharToken(int type) {
  // As resetText, consume and the rule's setText would do it, for a character
  // that is neither a tab nor a line end, on input in memory.
  resetText();
  const char c = static_cast<char>(memory_->peek(1));
  memory_->step();
  antlr::RefToken token = makeToken(type);
  if (tokenFactory == &TextToken::factory)
    static_cast<TextToken*>(token.get())->setChar(c);
  else
    token->setText(std::string(1, c));
  return token;
}

bool FastScanner::lookingAt(const char* word) {
  for (unsigned int i = 0; word[i] != '\0'; ++i)
    if (LA(i + 1) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

void FastScanner::enterGroup() {
  if (++depth_ > maxGroupDepth)
    throw parsing_error(
        getFilename(), "braces nested more than " + std::to_string(maxGroupDepth) + " levels deep in a value",
        static_cast<std::uint32_t>(getLine()), fullColumn());
}

InputPosition FastScanner::markPosition() { return InputPosition{mark(), state_->line, fullColumn()}; }

void FastScanner::rewindPosition(const InputPosition& p) {
  rewind(p.mark);
  state_->line = p.line;
  if (memory_)
    memory_->setColumn(p.column);
  else
    state_->column = static_cast<int>(static_cast<std::uint32_t>(p.column));
}

void FastScanner::releasePosition(const InputPosition& p) {
  if (memory_)
    memory_->release(p.mark);
  else
    commit();
}

namespace {

// The column of a lexer's error whose runtime column is `column`: the
// input's, when its low 32 bits are those.
std::uint64_t lexerColumn(int column, const MemoryInputBuffer* input) {
  const std::uint32_t low = static_cast<std::uint32_t>(column);
  if (input != nullptr && static_cast<std::uint32_t>(input->column()) == low) return input->column();
  return low;
}

}  // namespace

std::uint64_t errorColumn(const antlr::RecognitionException& e, const MemoryInputBuffer* input) {
  // The parsers' errors name the token they could not take; a lexer's
  // (the tolerant reading's lexer raises its own) name none.
  const antlr::Token* token = nullptr;
  if (const auto* m = dynamic_cast<const antlr::MismatchedTokenException*>(&e))
    token = m->token.get();
  else if (const auto* n = dynamic_cast<const antlr::NoViableAltException*>(&e))
    token = n->token.get();
  if (token != nullptr) return TextToken::fullColumnOf(*token);
  return lexerColumn(e.getColumn(), input);
}

std::uint64_t errorColumn(const antlr::TokenStreamException& e, const MemoryInputBuffer* input) {
  if (const auto* r = dynamic_cast<const antlr::TokenStreamRecognitionException*>(&e))
    return lexerColumn(r->getColumn(), input);
  return 0;
}

std::string errorText(const antlr::TokenStreamException& e, const MemoryInputBuffer* input) {
  const auto* r = dynamic_cast<const antlr::TokenStreamRecognitionException*>(&e);
  if (r == nullptr) return e.toString();
  const std::uint64_t column = lexerColumn(r->getColumn(), input);
  // Up to 2^31 - 1 the runtime's text is right; past it, its int column is
  // negative (or, at -1, left out): the same text with the column in full.
  if (column <= 0x7fffffffu) return e.toString();
  std::string where = r->getFilename().empty() ? std::string("line ") : r->getFilename() + ":";
  where += std::to_string(static_cast<std::uint32_t>(r->getLine())) + ":" + std::to_string(column) + ": ";
  return where + r->getMessage();
}

}  // namespace jovbib
