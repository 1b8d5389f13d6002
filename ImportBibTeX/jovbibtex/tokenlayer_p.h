// The token layer under the three grammars (file, command and value level):
// the one case fold their lexers use, their token class and the one pool that
// makes spent tokens again, and the one lookahead queue their parsers read.
// Only this layer reaches inside the runtime's token handles (TokenPool::holdersOf).
//
// Fast paths and the references they must agree with, and the tests that
// hold them together:
//  - TokenQueue against the runtime's TokenBuffer (a FastParser without a
//    queue): TokenLayer.QueueAndRuntimeBufferReadAlike, for the file and
//    command levels ReadingPaths.FastAndReferenceReadAlike, for the value
//    level ValueParser.BufferedAndDirectLookaheadAgree;
//  - TokenPool against a fresh token per makeToken: ValueLexer.HeldTokensStayTheirOwn
//    (more tokens held than the pool keeps) and ReadingPaths.FastAndReferenceReadAlike;
//  - caseFold against the runtime's tolower in the classic locale:
//    TokenLayer.CaseFoldIsTheClassicLocalesTolower.
#ifndef JOVBIBTEX_TOKENLAYER_P_H
#define JOVBIBTEX_TOKENLAYER_P_H

#include <antlr/CommonToken.hpp>
#include <antlr/LLkParser.hpp>
#include <antlr/MismatchedTokenException.hpp>
#include <antlr/TokenRefCount.hpp>
#include <antlr/TokenStream.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jovbib {

/// Lower-case folding of the classic locale: A to Z only.
struct FoldTable {
  int to[256];
  constexpr FoldTable() : to() {
    for (int c = 0; c < 256; ++c) to[c] = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  }
};
inline constexpr FoldTable kFold{};

/// The character `c` folded as the lexers of case-insensitive grammars see it;
/// EOF and anything else outside the bytes stays as it is.
inline int caseFold(int c) { return static_cast<unsigned int>(c) < 256 ? kFold.to[c] : c; }

/// The token of the lexers: a common token whose text can be moved out and
/// whose column is kept in full (the runtime's getColumn has its low 32 bits).
class TextToken final : public antlr::CommonToken {
 public:
  /// The runtime's token factory for this class.
  static antlr::RefToken factory();
  /// The text of `t`, moved out when `t` is a TextToken (it is left empty).
  static std::string takeText(const antlr::RefToken& t);

  // The parser's token buffer keeps up to a few thousand spent tokens and
  // frees them together; a free list per thread takes them back and hands
  // them out again, so that tokens cost no trip through malloc.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  /// Takes the text over from `s`, which must be a temporary (every caller
  /// passes one: the generated rules hand over text.substr(...)); `s` is left
  /// with the token's former text.
  void setText(const std::string& s) override;

  /// Makes the one character `c` the text.
  void setChar(char c) {
    text.clear();
    text.push_back(c);
  }

  /// Makes the token as the factory makes it: type `type` at `line`, `column`, no text.
  void reuse(int type, int line, std::uint64_t column) {
    // A long text would stay in the pool with the token; a short one keeps its room.
    if (text.capacity() > 256)
      std::string().swap(text);
    else
      text.clear();
    setType(type);
    this->line = line;
    setFullColumn(column);
  }

  /// The column, in full.
  std::uint64_t fullColumn() const {
    return std::uint64_t(columnHigh_) << 32 | static_cast<std::uint32_t>(col);
  }
  void setFullColumn(std::uint64_t c) {
    col = static_cast<int>(static_cast<std::uint32_t>(c));
    columnHigh_ = static_cast<std::uint32_t>(c >> 32);
  }
  /// The column of `t` in full: a TextToken's, else the runtime's read as unsigned.
  static std::uint64_t fullColumnOf(const antlr::Token& t);

 private:
  std::uint32_t columnHigh_ = 0;  // the column's high 32 bits
};

/// The tokens a lexer has handed out, for making again: a token that nobody
/// but the pool holds any more is made anew in place, rather than a new one
/// allocated with its reference counter. Only TextTokens are kept.
class TokenPool {
 public:
  /// A kept token that no one else holds, made again as type `type` at
  /// `line`, `column` with no text; null when every kept token is held.
  antlr::RefToken reuse(int type, int line, std::uint64_t column) {
    for (std::size_t tries = 0; tries < kept_.size(); ++tries) {
      if (next_ >= kept_.size()) next_ = 0;
      Kept& k = kept_[next_++];
      if (k.holders->count == 1) {
        static_cast<TextToken*>(k.token.get())->reuse(type, line, column);
        return k.token;
      }
    }
    return antlr::RefToken();
  }
  /// Keeps the fresh TextToken `t` for later, while there is room.
  void keep(const antlr::RefToken& t) {
    if (kept_.size() < capacity) kept_.push_back(Kept{t, holdersOf(t)});
  }

  /// Tokens kept at most: a handful are in use at a time (lookahead, the
  /// tokens a rule holds, an opening brace per open group).
  static constexpr std::size_t capacity = 32;

 private:
  struct Kept {
    antlr::RefToken token;
    // The runtime's count of the token's holders, the pool's own handle
    // among them; it lives as long as that handle, so as long as the pool.
    const antlr::TokenRef* holders;
  };

  // The record in which the runtime counts the holders of `t`'s token. This
  // is the one place that looks inside the runtime's token handles. A handle
  // keeps its record private; TokenRef::getRef is the public way to it, and
  // counts the asker as one holder more, given back at once. Asked once per
  // kept token rather than at every search, since it is a call into the runtime.
  static const antlr::TokenRef* holdersOf(const antlr::RefToken& t) {
    antlr::TokenRef* ref = antlr::TokenRef::getRef(t.get());
    ref->decrement();
    return ref;
  }

  std::vector<Kept> kept_;
  std::size_t next_ = 0;  // where the search for a free token starts
};

/// The lookahead of the parsers: the runtime's TokenBuffer, lookahead,
/// deferred consumption and markers alike, over a ring that lets go of each
/// token as soon as it is consumed, instead of keeping thousands of spent
/// tokens and freeing them in bulk.
class TokenQueue {
 public:
  /// Reads nothing until given a source.
  TokenQueue();
  /// Reads its tokens from the stream `selector` has selected at the time.
  /// (The selector's own nextToken would add a call and a handler for
  /// retries, which the .bib lexers never ask for.)
  explicit TokenQueue(antlr::TokenStreamSelector& selector);
  TokenQueue(const TokenQueue&) = delete;
  TokenQueue& operator=(const TokenQueue&) = delete;

  /// Reads from `stream` from now on, with nothing held.
  void readFrom(antlr::TokenStream& stream);

  /// The type of the lookahead token `i` (from 1).
  int LA(unsigned int i) {
    fill(i);
    return ring_[index(i)].type;
  }
  /// The lookahead token `i` (from 1).
  antlr::RefToken LT(unsigned int i) {
    fill(i);
    return ring_[index(i)].token;
  }
  /// Consumes the first token: under a marker it is kept, for a rewind;
  /// otherwise it leaves at once (with none held, nothing happens, as with
  /// the runtime's buffer).
  void consume() {
    if (markers_ > 0) {
      ++markerOffset_;
    } else if (size_ > 0) {
      ring_[head_].token = antlr::RefToken();
      head_ = (head_ + 1) & (capacity_ - 1);
      --size_;
    }
  }
  /// A marker to rewind to.
  unsigned int mark();
  /// Goes back to the marker `m`.
  void rewind(unsigned int m);

 private:
  struct Slot {
    antlr::RefToken token;
    int type = 0;  // the token's type, asked for once
  };

  void fill(unsigned int amount) {
    while (size_ < amount + markerOffset_)
      push((selector_ != nullptr ? selector_->getCurrentStream() : stream_)->nextToken());
  }
  std::size_t index(unsigned int i) const { return (head_ + markerOffset_ + i - 1) & (capacity_ - 1); }
  void push(const antlr::RefToken& t);
  void clear();

  antlr::TokenStreamSelector* selector_ = nullptr;  // not owned; when set, stream_ is not read
  antlr::TokenStream* stream_ = nullptr;            // not owned
  // The ring, in place while a few tokens are enough (two of lookahead, as
  // every parser here has), so that a short reading allocates nothing for it.
  Slot inPlace_[4];
  std::unique_ptr<Slot[]> grown_;
  Slot* ring_ = inPlace_;
  std::size_t capacity_ = 4;       // power of two
  std::size_t head_ = 0;           // index of the first token held
  std::size_t size_ = 0;           // tokens held
  unsigned int markers_ = 0;       // open markers
  unsigned int markerOffset_ = 0;  // tokens consumed under open markers
};

/// The parser class all three parsers derive from: it reads a TokenQueue
/// once it is given one, else the runtime's token buffer.
class FastParser : public antlr::LLkParser {
 public:
  FastParser(const antlr::ParserSharedInputState& state, int k) : antlr::LLkParser(state, k) {}
  FastParser(antlr::TokenBuffer& tokenBuf, int k) : antlr::LLkParser(tokenBuf, k) {}
  FastParser(antlr::TokenStream& lexer, int k) : antlr::LLkParser(lexer, k) {}

  /// Reads from `q` from now on (null: the runtime's token buffer again).
  void useTokens(TokenQueue* q) { tokens_ = q; }

  int LA(unsigned int i) final { return tokens_ ? tokens_->LA(i) : antlr::LLkParser::LA(i); }
  antlr::RefToken LT(unsigned int i) final { return tokens_ ? tokens_->LT(i) : antlr::LLkParser::LT(i); }
  void consume() final {
    if (tokens_)
      tokens_->consume();
    else
      antlr::LLkParser::consume();
  }
  unsigned int mark() final { return tokens_ ? tokens_->mark() : antlr::LLkParser::mark(); }
  void rewind(unsigned int pos) final {
    if (tokens_)
      tokens_->rewind(pos);
    else
      antlr::LLkParser::rewind(pos);
  }
  // As the runtime's match, without its tracing: one virtual call less per token.
  void match(int t) override {
    if (LA(1) != t)
      throw antlr::MismatchedTokenException(getTokenNames(), getNumTokens(), LT(1), t, false, getFilename());
    consume();
  }

 private:
  TokenQueue* tokens_ = nullptr;  // not owned
};

}  // namespace jovbib

#endif
