// The memory input buffer and the fast character scanner of the lexers.
// Everything here reproduces what the runtime's CharScanner and InputBuffer do
// character by character, without the circular queue, the libc case folding
// and the virtual calls per character.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base.h"
#include "scanner_p.h"

namespace jovbib {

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
  const int column = state_->tokenStartColumn;
  // Tokens of another factory, which a caller may set, are made fresh each time.
  const bool pooling = tokenFactory == &TextToken::factory;
  if (pooling) {
    antlr::RefToken again = pool_.reuse(t, line, column);
    if (again) return again;
  }
  antlr::RefToken made = tokenFactory();
  made->setType(t);
  made->setColumn(column);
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
      ++state_->column;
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
  int line = state_->line;
  int column = state_->column;
  for (;;) {
    const char* const data = memory_->bytes();
    const std::size_t begin = memory_->position();
    std::size_t end = memory_->size();
    if (saveConsumedInput && limit != std::string::npos)
      end = text.size() >= limit ? begin : std::min(end, begin + (limit - text.size()));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t p = begin;
    while (p < end) {
      // Plain bytes first, one column each, counted once the stretch ends.
      const std::size_t plain = p;
      while (p < end && table.cls[bytes[p]] == RunClass::Plain) ++p;
      column += static_cast<int>(p - plain);
      if (p == end) break;
      const RunClass k = table.cls[bytes[p]];
      if (k == RunClass::Tab) {
        column = ((column - 1) / tabsize + 1) * tabsize + 1;
      } else if (k == RunClass::Newline) {
        ++line;
        column = 1;
      } else {
        break;
      }
      ++p;
    }
    if (saveConsumedInput) text.append(data + begin, p - begin);
    memory_->advance(p - begin);
    if (p < end) break;                                    // a character ends the run
    if (saveConsumedInput && text.size() >= limit) break;  // the token is full
    if (!memory_->more(memory_->position())) break;        // the input ends
  }
  state_->line = line;
  state_->column = column;
}

void FastScanner::passBlanks() {
  // takeRun(runBlank) between CR LF pairs would do the same, but builds token
  // text no one reads and checks a limit no one sets: this runs before nearly
  // every token, and that way a reading costs some 8 % more.
  int line = state_->line;
  int column = state_->column;
  for (;;) {
    const char* const data = memory_->bytes();
    const std::size_t begin = memory_->position();
    const std::size_t end = memory_->size();
    std::size_t p = begin;
    bool crAtEnd = false;  // a CR ends the window: its next byte is still to be read
    for (; p < end; ++p) {
      const char c = data[p];
      if (c == ' ') {
        ++column;
      } else if (c == '\t') {
        column = ((column - 1) / tabsize + 1) * tabsize + 1;
      } else if (c == '\n') {
        ++line;
        column = 1;
      } else if (c == '\r') {
        if (p + 1 == end) {
          crAtEnd = true;
          break;
        }
        if (data[p + 1] != '\n') break;
        ++p;
        ++line;
        column = 1;
      } else {
        break;
      }
    }
    memory_->advance(p - begin);
    if (p < end && !crAtEnd) break;  // a byte that is no blank
    // The window is spent, or ends on a CR: read on, unless the input ends.
    if (!memory_->more(memory_->position() + (crAtEnd ? 1 : 0))) break;
  }
  state_->line = line;
  state_->column = column;
}

antlr::RefToken FastScanner::singleCharToken(int type) {
  // As resetText, consume and the rule's setText would do it, for a character
  // that is neither a tab nor a line end, on input in memory.
  resetText();
  const char c = static_cast<char>(memory_->peek(1));
  memory_->step();
  ++state_->column;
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
        static_cast<std::uint32_t>(getLine()), static_cast<std::uint32_t>(getColumn()));
}

InputPosition FastScanner::markPosition() { return InputPosition{mark(), state_->line, state_->column}; }

void FastScanner::rewindPosition(const InputPosition& p) {
  rewind(p.mark);
  state_->line = p.line;
  state_->column = p.column;
}

void FastScanner::releasePosition(const InputPosition& p) {
  if (memory_)
    memory_->release(p.mark);
  else
    commit();
}

}  // namespace jovbib
