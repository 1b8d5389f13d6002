// The character half of the layer under the three grammars (the token half
// is tokenlayer_p.h): the file's bytes in memory as the runtime's input
// buffer, and the character scanner every lexer derives from, which reads
// that buffer directly and takes runs of plain characters in one loop. Token
// types, texts, lines and columns stay exactly the runtime's.
//
// Fast paths and the references they must agree with: on a MemoryInputBuffer
// the scanner reads bytes in place (consume, takeRun, skipBlanks,
// singleCharToken, the last two for the command lexer of a reading); on any
// other input it goes character by character through the runtime's buffer,
// as the generated rules would. ReadingPaths.FastAndReferenceReadAlike and
// ReadingPaths.FixturesReadAlike hold the two together (a whole reading each
// way, positions of errors included), and GeneratedTables.RunsAgreeWithTheSets
// holds the run tables to the rules' character sets.
//
// Columns: the runtime counts them in int, which a line of more than 2 GiB
// overflows. On a MemoryInputBuffer the column follows from the position
// instead (the next byte's index less that of column 0 of its line, 64 bits),
// so plain bytes cost nothing to count and only tabs and line ends move that
// origin; the runtime's int column is not kept there, and getColumn gives the
// low 32 bits. Tokens carry their column in full, and errorColumn gives the
// full column of the runtime's errors (LongLines.* test them past 2^31 and 2^32).
#ifndef JOVBIBTEX_SCANNER_P_H
#define JOVBIBTEX_SCANNER_P_H

#include <antlr/CharScanner.hpp>
#include <antlr/InputBuffer.hpp>
#include <antlr/LexerSharedInputState.hpp>
#include <antlr/MismatchedCharException.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tokenlayer_p.h"

namespace antlr {
class RecognitionException;
class TokenStreamException;
}  // namespace antlr

namespace jovbib {

/// An input buffer over bytes in memory: no queue, no copying, marks are
/// offsets. The bytes are either given whole, or read from a file in chunks
/// as the lexers reach them, keeping only a window from the oldest open mark
/// on, so that a reading never holds the whole file at once.
class MemoryInputBuffer final : public antlr::InputBuffer {
 public:
  /// Takes over the bytes `data`.
  explicit MemoryInputBuffer(std::string data);
  /// Reads the open file `fd` (taken over and closed) named `fileName` in chunks.
  MemoryInputBuffer(int fd, std::string fileName);
  ~MemoryInputBuffer() override;
  MemoryInputBuffer(const MemoryInputBuffer&) = delete;
  MemoryInputBuffer& operator=(const MemoryInputBuffer&) = delete;

  /// Bytes read from the file at a time.
  static constexpr std::size_t chunkSize = std::size_t(1) << 16;

  int LA(unsigned int i) override { return peek(i); }
  void consume() override { ++pos_; }
  void fill(unsigned int) override {}
  int getChar() override;
  unsigned int mark() override;
  void rewind(unsigned int mark) override;
  unsigned int entries() const override;
  void reset() override;
  /// Drops the mark `mark` and every later one without moving the input.
  void release(unsigned int mark);

  /// The byte `i` places ahead (from 1), or EOF; not virtual.
  int peek(unsigned int i) {
    const std::size_t p = pos_ + i - 1;
    return p < size_ ? static_cast<unsigned char>(bytes_[p]) : peekAhead(i);
  }
  void step() { ++pos_; }

  /// The column of the next byte, from 1.
  std::uint64_t column() const { return pos_ - origin_; }
  /// Makes `c` the column of the next byte.
  void setColumn(std::uint64_t c) { origin_ = pos_ - c; }
  /// Steps over a tab at the column `c`, to the next of the tab stops `tabSize` apart.
  void stepOverTab(std::uint64_t c, int tabSize) {
    ++pos_;
    setColumn(tabStop(c, tabSize));
  }
  /// The column after a tab at the column `c`.
  static std::uint64_t tabStop(std::uint64_t c, int tabSize) {
    const std::uint64_t t = static_cast<std::uint64_t>(tabSize);
    return ((c - 1) / t + 1) * t + 1;
  }
  /// Where column 0 of the line of the next byte is, as an index into bytes()
  /// (modulo 2^64: below the window, it wraps), for the lexers' loops.
  std::size_t origin() const { return origin_; }
  void setOrigin(std::size_t o) { origin_ = o; }

  /// The bytes at hand (the window), size() of them, read position() on.
  const char* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::size_t position() const { return pos_; }
  /// The offset of the next byte from the start of the input.
  std::size_t offset() const { return base_ + pos_; }
  void advance(std::size_t n) { pos_ += n; }
  /// Reads on until the window holds index `p` or the file ends; false at its end.
  /// May move the window: indices stay valid, bytes() may not.
  bool more(std::size_t p);

 private:
  int peekAhead(unsigned int i);  // peek past the window: reads on
  void showWindow() {             // makes bytes_ and size_ the window's
    bytes_ = window_.data();
    size_ = window_.size();
  }

  std::string window_;                       // the bytes given, or those of the file at hand
  const char* bytes_ = nullptr;              // window_'s bytes, for the lexers' loops
  std::size_t size_ = 0;                     // bytes at bytes_
  std::size_t base_ = 0;                     // offset in the file of bytes_[0]
  std::size_t pos_ = 0;                      // next byte to read, from bytes_
  std::size_t origin_ = std::size_t(0) - 1;  // where column 0 of the line is, from bytes_ (see origin)
  std::vector<std::size_t> marks_;           // open marks as file offsets, innermost last
  int fd_ = -1;                              // the file still being read, or -1
  std::string fileName_;                     // for read errors
};

/// What a byte does inside a run of plain characters.
enum class RunClass : unsigned char {
  Stop,     ///< ends the run
  Plain,    ///< one column
  Tab,      ///< to the next tab stop
  Newline,  ///< next line, column 1
};

/// A table of 256 classes, one per byte value.
struct RunTable {
  RunClass cls[256];
};

/// A saved input position: the buffer's mark with the line and column at it.
struct InputPosition {
  unsigned int mark;     // the input buffer's mark
  int line;              // line at the mark
  std::uint64_t column;  // column at the mark
};

/// The character scanner of the lexers (the superclass of the three generated lexers).
class FastScanner : public antlr::CharScanner {
 public:
  FastScanner(antlr::InputBuffer& cb, bool caseSensitive);
  FastScanner(antlr::InputBuffer* cb, bool caseSensitive);
  FastScanner(const antlr::LexerSharedInputState& state, bool caseSensitive);

  // Final and inline: the generated lexers call these directly.
  int LA(unsigned int i) final {
    const int c = memory_ ? memory_->peek(i) : state_->getInput().LA(i);
    return caseSensitive ? c : caseFold(c);
  }
  void consume() final {
    if (!memory_) {
      consumeFromBuffer();
      return;
    }
    // The column follows the position: only a tab moves it further.
    if (state_->guessing == 0) {
      const int c = memory_->peek(1);
      if (saveConsumedInput) text.push_back(static_cast<char>(c));
      if (c == '\t') {
        memory_->stepOverTab(memory_->column(), tabsize);
        return;
      }
    }
    memory_->step();
  }
  using antlr::CharScanner::match;
  void match(int c) final {
    const int la = LA(1);
    if (la != c) throw antlr::MismatchedCharException(la, c, false, this);
    consume();
  }
  int toLower(int c) const override;
  void append(char c) override;
  void resetText() final {
    // A huge token (a value of many megabytes) leaves no huge buffer behind.
    if (text.capacity() > (std::size_t(1) << 22))
      std::string().swap(text);
    else
      text.clear();
    tokenColumn_ = fullColumn();
    state_->tokenStartLine = state_->line;
  }
  antlr::RefToken makeToken(int t) final;
  void setInputState(antlr::LexerSharedInputState state) override;

  /// The current column, in full.
  std::uint64_t fullColumn() const {
    return memory_ ? memory_->column() : static_cast<std::uint32_t>(state_->column);
  }
  /// The runtime's column: the low 32 bits of fullColumn().
  int getColumn() const final { return static_cast<int>(static_cast<std::uint32_t>(fullColumn())); }
  void setColumn(int c) final;
  void newline() final {
    // Counted without signed overflow: past 2^31 lines the runtime's int
    // line wraps, and read as 32 bits unsigned it is still right.
    state_->line = static_cast<int>(static_cast<unsigned int>(state_->line) + 1u);
    if (memory_)
      memory_->setColumn(1);
    else
      state_->column = 1;
  }
  void tab() final;

  /// Deepest nesting of braces accepted inside one value.
  static constexpr int maxGroupDepth = 4000;

  // Runs of plain characters, for the hot rules of both lexers.
  static const RunTable runComment;        // comment text of the file level
  static const RunTable runQuoted;         // top level of a quoted value
  static const RunTable runGroupInQuotes;  // brace group inside a quoted value
  static const RunTable runBraced;         // braced value
  static const RunTable runName;           // letters, digits and ' + - . / : _ of a NAME
  static const RunTable runBlank;          // blanks and line feeds between tokens
  static const RunTable runLetters;        // the letters of an entry type

 protected:
  /// Takes the following characters while `table` calls them plain, tab or newline,
  /// exactly as matching them one by one would, until the token text holds `limit` bytes.
  void takeRun(const RunTable& table, std::size_t limit = std::string::npos);

  /// Longest text of one COMMENT token.
  static constexpr std::size_t maxCommentToken = std::size_t(1) << 20;
  /// True while the token text is shorter than maxCommentToken.
  bool roomInToken() const { return text.size() < maxCommentToken; }

  /// Passes over the blanks that come next (space, tab, LF, CR LF), counting
  /// lines and columns as the rules that match them one by one would; stops at
  /// a CR without LF. Only on input in memory and outside a guess.
  void skipBlanks() {
    if (memory_ == nullptr || state_->guessing != 0) return;
    const int c = memory_->peek(1);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') passBlanks();
  }

  /// The next byte of input in memory, outside a guess; -1 otherwise or at its end.
  int nextByte() const { return memory_ != nullptr && state_->guessing == 0 ? memory_->peek(1) : -1; }
  /// The token of type `type` made of the next character alone, as a token
  /// rule that matches one character and does nothing else makes it.
  antlr::RefToken singleCharToken(int type);

  /// True when the next characters, folded to lower case, are `word` (lower case);
  /// nothing is consumed.
  bool lookingAt(const char* word);

  /// Starts counting brace groups for a new value.
  void startGroups() { depth_ = 0; }
  /// Enters one brace group; a value nested deeper than maxGroupDepth is an error.
  void enterGroup();
  /// Leaves one brace group.
  void leaveGroup() { --depth_; }

  /// Marks the input, with its line and column.
  InputPosition markPosition();
  /// Goes back to a marked position, line and column included.
  void rewindPosition(const InputPosition& p);
  /// Keeps the input where it is and forgets the mark.
  void releasePosition(const InputPosition& p);

 private:
  void consumeFromBuffer();  // consume() on an input other than a memory buffer
  void passBlanks();         // skipBlanks() once a blank is next

  antlr::LexerInputState* state_;  // the shared input state, without its reference count
  MemoryInputBuffer* memory_;      // the input when it is a memory buffer, else null
  int depth_ = 0;                  // brace groups open in the current value
  TokenPool pool_;                 // tokens handed out before, for making again
  std::uint64_t tokenColumn_ = 1;  // column of the current token's start
};

/// The column of the runtime's error `e`, met while reading `input` (null:
/// another input), in full: a parser's from the token it names, a lexer's from
/// the input, which stays where the lexer failed.
std::uint64_t errorColumn(const antlr::RecognitionException& e, const MemoryInputBuffer* input);
std::uint64_t errorColumn(const antlr::TokenStreamException& e, const MemoryInputBuffer* input);
/// `e.toString()`, with the column of a lexer's error in full.
std::string errorText(const antlr::TokenStreamException& e, const MemoryInputBuffer* input);

namespace detail {
/// The column that readings give the first byte of a file they read from
/// its start: 1. Tests set it far along the line, to reach the positions of
/// a line of gigabytes with a few bytes; only while nothing reads.
extern std::uint64_t firstColumn;
}  // namespace detail

}  // namespace jovbib

#endif
