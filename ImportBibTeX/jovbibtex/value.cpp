// Texts, words and letters: rendering, comparison, deep copies, translation through
// a dictionary, the accent dictionary, and Text::readFrom with the parts of the value
// parser that build the words (groups, the split word).
#include "value.h"

#include <antlr/CommonToken.hpp>
#include <antlr/InputBuffer.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamRecognitionException.hpp>
#include <cstdio>
#include <stdexcept>

#include "base.h"
#include "valuelexer.hpp"
#include "valueparser.hpp"

namespace jovbib {

namespace {

// The file name that the value lexer and parser put in front of their errors.
const char* const readFromName = "jovbib::Text::readFrom";

// Declared ahead because letters and texts render each other in turn: a group is a letter that
// holds a text.
void appendText(std::string& out, const Text& t, unsigned options);

// Appends the rendering of a letter to `out`; the three kinds are rendered here
// directly so that nested groups build one string rather than one per level.
void appendLetter(std::string& out, const Letter& l, unsigned options) {
  if (const SingleLetter* s = l.asSingle()) {
    out.push_back(s->character());
  } else if (const TokenLetter* t = l.asToken()) {
    // Only the command itself goes. Its argument is the next letter of the word, so the command '
    // followed by e renders as \'e with Raw and as e with CommandStripped.
    if ((options & CommandStripped) == 0) {
      out.push_back('\\');
      out += t->token();
    }
  } else if (const PseudoLetter* p = l.asPseudo()) {
    if ((options & BracesStripped) == 0) out.push_back('{');
    // The options travel down with the nested text, so stripping applies at every depth.
    appendText(out, p->text(), options);
    if ((options & BracesStripped) == 0) out.push_back('}');
  } else {
    // A kind of letter that answers null to all three questions renders itself. Its content must
    // not call appendLetter, or the two would call each other without end.
    out += l.content(options);
  }
}

void appendWord(std::string& out, const Word& w, unsigned options) {
  for (const auto& l : w.letters()) appendLetter(out, *l, options);
}

void appendText(std::string& out, const Text& t, unsigned options) {
  bool firstWord = true;
  for (const auto& w : t.words()) {
    // The space goes before each word but the first, even when a word is empty or renders to
    // nothing: a, an empty word and b give a, two spaces, b.
    if (!firstWord) out.push_back(' ');
    firstWord = false;
    appendWord(out, *w, options);
  }
}

// Compares a rendering with a string as it is produced, and stops at the first
// difference: asking whether a large group renders as "," costs one byte.
class Matcher {
 public:
  // Keeps a reference, so the string must outlive the matcher.
  explicit Matcher(const std::string& s) : s_(s) {}
  bool failed() const { return failed_; }
  // Reaching the end of s_ is part of the answer: a rendering ab against abc never fails in put,
  // but stops with pos_ at 2 of 3.
  bool complete() const { return !failed_ && pos_ == s_.size(); }
  void put(char c) {
    if (failed_) return;
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
    } else {
      failed_ = true;
    }
  }
  void put(const std::string& x) {
    if (failed_) return;
    // pos_ never passes s_.size(), so compare cannot throw for its position. It cuts the range at
    // the end of s_, so with ab at position 1 the piece bc is compared with b alone and fails.
    if (s_.compare(pos_, x.size(), x) == 0) {
      pos_ += x.size();
    } else {
      failed_ = true;
    }
  }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// These three functions walk exactly as appendLetter, appendWord and appendText do. A change to
// one set must be made in the other, or hasContent and content will disagree.
void matchText(Matcher& m, const Text& t, unsigned options);

void matchLetter(Matcher& m, const Letter& l, unsigned options) {
  if (const SingleLetter* s = l.asSingle()) {
    m.put(s->character());
  } else if (const TokenLetter* t = l.asToken()) {
    if ((options & CommandStripped) == 0) {
      m.put('\\');
      m.put(t->token());
    }
  } else if (const PseudoLetter* p = l.asPseudo()) {
    if ((options & BracesStripped) == 0) m.put('{');
    matchText(m, p->text(), options);
    if ((options & BracesStripped) == 0) m.put('}');
  } else {
    m.put(l.content(options));
  }
}

void matchWord(Matcher& m, const Word& w, unsigned options) {
  for (const auto& l : w.letters()) {
    // Once a byte differs nothing can mend it, so the remaining letters are not visited.
    if (m.failed()) return;
    matchLetter(m, *l, options);
  }
}

void matchText(Matcher& m, const Text& t, unsigned options) {
  bool firstWord = true;
  for (const auto& w : t.words()) {
    if (m.failed()) return;
    if (!firstWord) m.put(' ');
    firstWord = false;
    matchWord(m, *w, options);
  }
}

// The value read in place: lookahead is an index into the string, with no queue.
class ValueInput : public antlr::InputBuffer {
 public:
  // Only the address and size are kept. The string must stay alive and unchanged for as long as
  // the lexer reads from this object.
  explicit ValueInput(const std::string& s) : data_(s.data()), size_(s.size()) {}
  void reset() override {
    InputBuffer::reset();
    pos_ = 0;
  }
  void consume() override { ++pos_; }
  // Nothing has to be queued, because all the bytes are already in memory.
  void fill(unsigned int) override {}
  // The cast keeps bytes from 0x80 up positive; without it 0xFF could come out as -1, the usual
  // value of EOF.
  int getChar() override { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_++]) : EOF; }
  int LA(unsigned int i) override {
    // Lookahead counts from 1, so LA(1) is the byte at pos_ itself. Asking beyond the end gives
    // EOF each time.
    const std::size_t at = pos_ + i - 1;
    return at < size_ ? static_cast<unsigned char>(data_[at]) : EOF;
  }
  unsigned int mark() override {
    ++nMarkers;
    // The position serves as the marker, and rewind only has to put it back.
    return static_cast<unsigned int>(pos_);
  }
  void rewind(unsigned int m) override {
    --nMarkers;
    pos_ = m;
  }
  unsigned int entries() const override { return static_cast<unsigned int>(size_ - pos_); }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::unique_ptr<Letter> cloneLetter(const Letter& l) { return std::unique_ptr<Letter>(l.clone()); }

void translateText(const Text& from, const Dictionary& dict, Text& to);

// The replacement of the command `cmd` applied to the argument `arg`, or null.
const std::string* lookUp(const Dictionary& dict, const Letter& cmd, const Letter& arg) {
  // With the braces stripped, \'e and \'{e} both look for the pair of ' and e, so one entry serves
  // both spellings.
  const std::string argument = arg.content(BracesStripped);
  if (const TokenLetter* t = cmd.asToken()) {
    const auto it = dict.find({t->token(), argument});
    return it == dict.end() ? nullptr : &it->second;
  }
  // The map cannot be searched by key for a command that gives no TokenLetter, so each entry's
  // name is put to isTheToken instead.
  for (const auto& [key, value] : dict) {
    if (cmd.isTheToken(key.first) && key.second == argument) return &value;
  }
  return nullptr;
}

// One word through the dictionary: a command and the letter after it become the
// replacement, a command without an entry is dropped, groups are translated inside,
// and the last letter is kept as it is unless a command used it up.
void translateWord(const Word& from, const Dictionary& dict, Word& to) {
  const std::uint32_t n = from.nbLetters();
  if (n == 0) return;
  // A lone letter has nothing after it to act as an argument, so it is copied whole, whether a
  // character, a command or a group.
  if (n == 1) {
    to.add(cloneLetter(from[0]).release());
    return;
  }
  bool skip = false;
  // Each pass settles the letter at i - 1, with the one at i as its possible argument. For the
  // letters ' e t ' e, the first pass adds the replacement, the second skips e, the third copies
  // t, and the fourth adds the replacement again and leaves skip set.
  for (std::uint32_t i = 1; i < n; ++i) {
    if (skip) {
      skip = false;
      continue;
    }
    const Letter& prev = from[i - 1];
    if (prev.isToken()) {
      // When the lookup finds nothing, only the command is lost: skip stays false, and the next
      // pass treats the argument as a letter of its own.
      if (const std::string* value = lookUp(dict, prev, from[i])) {
        for (const char c : *value) to.add(new SingleLetter(c));
        skip = true;
      }
    } else if (const PseudoLetter* group = prev.asPseudo()) {
      auto copy = std::make_unique<PseudoLetter>();
      translateText(group->text(), dict, copy->text());
      to.add(copy.release());
    } else {
      // Letters, and also digits and punctuation inside a word: kept as they are.
      to.add(cloneLetter(prev).release());
    }
  }
  // The loop never settles the last letter. If skip is still set, that letter was the argument of
  // the final command and is already part of its replacement.
  if (!skip) to.add(cloneLetter(from[n - 1]).release());
}

void translateText(const Text& from, const Dictionary& dict, Text& to) {
  for (const auto& w : from.words()) {
    // The word is owned here until add takes it over, so an exception during translation does not
    // leak it.
    auto word = std::make_unique<Word>();
    translateWord(*w, dict, *word);
    to.add(word.release());
  }
}

}  // namespace

// ---- Letter -------------------------------------------------------------------

bool Letter::isTheSingle(char) const { return false; }

bool Letter::isTheToken(const std::string&) const { return false; }

bool Letter::hasContent(const std::string& s, unsigned options) const {
  Matcher m(s);
  matchLetter(m, *this, options);
  return m.complete();
}

SingleLetter* SingleLetter::clone() const { return new SingleLetter(c_); }

std::string SingleLetter::content(unsigned) const { return std::string(1, c_); }

// Plain ranges rather than isalpha keep the answer free of the locale and defined for negative
// chars. Digits, punctuation and bytes from 0x80 up give false, although asSingle still returns
// them.
bool SingleLetter::isSingle() const { return (c_ >= 'A' && c_ <= 'Z') || (c_ >= 'a' && c_ <= 'z'); }

TokenLetter* TokenLetter::clone() const { return new TokenLetter(token_); }

std::string TokenLetter::content(unsigned options) const {
  std::string out;
  // This does not loop back: appendLetter recognises the command through asToken and writes it
  // without calling content.
  appendLetter(out, *this, options);
  return out;
}

PseudoLetter::PseudoLetter() : text_(std::make_unique<Text>()) {}

PseudoLetter::PseudoLetter(const PseudoLetter& p) : Letter(p), text_(std::make_unique<Text>(*p.text_)) {}

PseudoLetter& PseudoLetter::operator=(const PseudoLetter& p) {
  // The nested text is assigned in place, so references obtained from text() stay good.
  if (this != &p) *text_ = *p.text_;
  return *this;
}

// Defined here because deleting the nested Text needs its full type, which value.h declares only
// after this class.
PseudoLetter::~PseudoLetter() = default;

PseudoLetter* PseudoLetter::clone() const { return new PseudoLetter(*this); }

std::string PseudoLetter::content(unsigned options) const {
  std::string out;
  appendLetter(out, *this, options);
  return out;
}

const Text& PseudoLetter::text() const { return *text_; }

Text& PseudoLetter::text() { return *text_; }

// ---- Word ---------------------------------------------------------------------

Word::Word(const Word& w) {
  letters_.reserve(w.letters_.size());
  for (const auto& l : w.letters_) letters_.push_back(cloneLetter(*l));
}

Word& Word::operator=(const Word& w) {
  if (this != &w) {
    // The copy is finished before anything changes, so a failed allocation leaves the word as it
    // was. It also lets w lie inside one of this word's own groups, since the old letters die only
    // after the swap.
    Word copy(w);
    letters_.swap(copy.letters_);
  }
  return *this;
}

Word::~Word() = default;

Word* Word::clone() const { return std::make_unique<Word>(*this).release(); }

std::string Word::content(unsigned options) const {
  std::string out;
  appendWord(out, *this, options);
  return out;
}

bool Word::hasContent(const std::string& s, unsigned options) const {
  Matcher m(s);
  matchWord(m, *this, options);
  return m.complete();
}

Letter* Word::add(Letter* l) {
  // Ownership is taken before the vector may have to grow, so the letter is freed if that throws.
  std::unique_ptr<Letter> owned(l);
  // Room for a name's worth of letters at once, rather than growing by doubling from one.
  if (letters_.capacity() == 0) letters_.reserve(8);
  letters_.push_back(std::move(owned));
  return l;
}

void Word::clear() { letters_.clear(); }

bool Word::hasPseudoLetters() const {
  for (const auto& l : letters_) {
    if (l->isPseudo()) return true;
  }
  return false;
}

// ---- Text ---------------------------------------------------------------------

Text::Text(const Text& t) {
  words_.reserve(t.words_.size());
  for (const auto& w : t.words_) words_.push_back(std::make_unique<Word>(*w));
}

Text& Text::operator=(const Text& t) {
  if (this != &t) {
    // Copy first, then swap, as for Word: t may be a text nested inside this one, and a failure
    // leaves the old words in place.
    Text copy(t);
    words_.swap(copy.words_);
  }
  return *this;
}

Text::~Text() = default;

Text* Text::clone() const { return std::make_unique<Text>(*this).release(); }

std::string Text::content(unsigned options) const {
  std::string out;
  appendText(out, *this, options);
  return out;
}

bool Text::hasContent(const std::string& s, unsigned options) const {
  Matcher m(s);
  matchText(m, *this, options);
  return m.complete();
}

Word* Text::add(Word* w) {
  std::unique_ptr<Word> owned(w);
  if (!owned) owned = std::make_unique<Word>();
  // Taken before the move, which leaves owned null. The pointer stays good when the vector grows,
  // because only the owning pointers move.
  Word* added = owned.get();
  words_.push_back(std::move(owned));
  return added;
}

void Text::clear() { words_.clear(); }

void Text::translate(const Dictionary& dict) {
  // The result is built aside and swapped in at the end, so an exception leaves the text
  // untranslated rather than half done.
  Text translated;
  translateText(*this, dict, translated);
  words_.swap(translated.words_);
}

void Text::readFrom(const std::string& t, const std::string& split) {
  clear();
  // An empty value gives a text without words and returns before split is looked at, so an invalid
  // split goes unreported here.
  if (t.empty()) return;
  ValueInput input(t);
  valuelexer lexer(input);
  lexer.setFilename(readFromName);
  valueparser parser(lexer);  // two tokens of lookahead, as the grammar says
  parser.setFilename(readFromName);
  parser.readDirectly(lexer);
  parser.setText(this);
  // Must come after setText, which resets the split word.
  if (!split.empty()) parser.setSplitWord(split);
  try {
    // The parser appends its words to this text as it goes. The general ANTLRException has to be
    // caught last, as it is the base of the other two.
    parser.parse();
  } catch (const antlr::TokenStreamRecognitionException& e) {
    throw parsing_error(e.toString());
  } catch (const antlr::RecognitionException& e) {
    throw parsing_error(e.toString());
  } catch (const antlr::ANTLRException& e) {
    throw parsing_error(std::string(readFromName) + ": " + e.getMessage());
  }
}

// ---- the accent dictionary ------------------------------------------------------

const Dictionary& isoaccents() {
  // Filled by the first call; the language makes concurrent first calls wait.
  static const Dictionary accents = [] {
    struct Entry {
      const char* command;
      char argument;
      // Unsigned, because where char is signed these values above 0x7F would be refused as
      // narrowing in the braces.
      unsigned char latin1;
    };
    static const Entry entries[] = {
        {"`", 'A', 0xC0},  {"`", 'E', 0xC8},  {"`", 'I', 0xCC},  {"`", 'O', 0xD2},  {"`", 'U', 0xD9},
        {"`", 'a', 0xE0},  {"`", 'e', 0xE8},  {"`", 'i', 0xEC},  {"`", 'o', 0xF2},  {"`", 'u', 0xF9},
        {"'", 'A', 0xC1},  {"'", 'E', 0xC9},  {"'", 'I', 0xCD},  {"'", 'O', 0xD3},  {"'", 'U', 0xDA},
        {"'", 'Y', 0xDD},  {"'", 'a', 0xE1},  {"'", 'e', 0xE9},  {"'", 'i', 0xED},  {"'", 'o', 0xF3},
        {"'", 'u', 0xFA},  {"'", 'y', 0xFD},  {"^", 'A', 0xC2},  {"^", 'E', 0xCA},  {"^", 'I', 0xCE},
        {"^", 'O', 0xD4},  {"^", 'U', 0xDB},  {"^", 'a', 0xE2},  {"^", 'e', 0xEA},  {"^", 'i', 0xEE},
        {"^", 'o', 0xF4},  {"^", 'u', 0xFB},  {"~", 'A', 0xC3},  {"~", 'N', 0xD1},  {"~", 'O', 0xD5},
        {"~", 'a', 0xE3},  {"~", 'n', 0xF1},  {"~", 'o', 0xF5},  {"\"", 'A', 0xC4}, {"\"", 'E', 0xCB},
        {"\"", 'I', 0xCF}, {"\"", 'O', 0xD6}, {"\"", 'U', 0xDC}, {"\"", 'a', 0xE4}, {"\"", 'e', 0xEB},
        {"\"", 'i', 0xEF}, {"\"", 'o', 0xF6}, {"\"", 'u', 0xFC}, {"r", 'A', 0xC5},  {"r", 'a', 0xE5},
        {"c", 'C', 0xC7},  {"c", 'c', 0xE7},  {"A", 'A', 0xC5},  {"A", 'E', 0xC6},  {"a", 'a', 0xE5},
        {"a", 'e', 0xE6},  {"s", 's', 0xDF},
    };
    Dictionary d;
    for (const Entry& e : entries) {
      d.emplace(std::make_pair(std::string(e.command), std::string(1, e.argument)),
                std::string(1, static_cast<char>(e.latin1)));
    }
    return d;
  }();
  return accents;
}

}  // namespace jovbib

// ---- the value parser's building steps ------------------------------------------

void valueparser::readDirectly(antlr::TokenStream& source) {
  direct_.readFrom(source);
  useTokens(&direct_);
}

void valueparser::setText(jovbib::Text* t) {
  // This text is the bottom of the stack and receives the words read outside any group.
  textStack_.push_back(t);
  splitWord_ = nullptr;
}

void valueparser::setSplitWord(const std::string& s) {
  splitText_.clear();
  // splitWord_ points into splitText_, so it is cleared along with it. A throw further down then
  // leaves no split word set.
  splitWord_ = nullptr;
  splitRaw_.clear();
  // Any other length gives 0, which fails the test for at least 3 and sends the string through the
  // real parse.
  const unsigned char only = s.size() == 1 ? static_cast<unsigned char>(s[0]) : 0;
  const bool plainByte =
      only >= 3 && only != '\t' && only != '\n' && only != '\r' && only != ' ' && only != '{' && only != '}';
  try {
    if (plainByte) {
      // One byte that the lexer reads as a letter (the comma of name lists): the
      // parse is known, a word of that one letter.
      splitText_.add(nullptr)->add(new jovbib::SingleLetter(s[0]));
    } else {
      // The empty split keeps the inner parse from setting a split word of its own, so this goes
      // one level deep and no further.
      splitText_.readFrom(s, "");
    }
  } catch (const jovbib::parsing_error&) {
    splitText_.clear();
    throw std::invalid_argument(s + " is not a valid Text");
  }
  if (splitText_.nbWords() > 1) {
    splitText_.clear();
    throw std::invalid_argument(s + " is not a single word");
  }
  // If the string parses to no word at all, splitWord_ stays null and endWord cuts nothing.
  if (splitText_.nbWords() == 1) {
    splitWord_ = &splitText_[0];
    // Rendered once here, since endWord compares these strings with the letters of each word it is
    // given.
    for (const auto& l : splitWord_->letters()) splitRaw_.push_back(l->content(jovbib::Raw));
  }
}

valueparser::GroupScope::GroupScope(valueparser& p, jovbib::Text& nested, const antlr::RefToken& brace)
    : p_(p) {
  // The stack holds the outer text and one text per open group. With a limit of 2, the first group
  // finds size 1, the second size 2, and a third finds 3 and is refused. The test precedes the
  // push because a constructor that throws gets no destructor call to undo it.
  if (p_.textStack_.size() > maxGroupDepth) {
    throw antlr::RecognitionException("groups nested deeper than " + std::to_string(maxGroupDepth),
                                      p_.getFilename(), brace->getLine(), brace->getColumn());
  }
  p_.textStack_.push_back(&nested);
}

// Popping in the destructor keeps the stack in step when a parse error unwinds through open
// groups.
valueparser::GroupScope::~GroupScope() { p_.textStack_.pop_back(); }

// Hands the word to the innermost open text, cut at each occurrence of the split word. With a
// comma as split, a,b becomes the three words a and , and b.
void valueparser::endWord(std::unique_ptr<jovbib::Word> w) {
  jovbib::Text& top = *textStack_.back();
  const std::size_t n = splitWord_ == nullptr ? 0 : splitWord_->nbLetters();
  jovbib::Word::Letters& letters = w->letters_;
  const std::size_t m = letters.size();
  std::size_t k = 0;  // first letter of w not yet handed on
  if (n > 0) {
    for (std::size_t i = 0; i + n <= m;) {
      // Whole letters are compared, so the comma in the group {a,b} does not match: that letter
      // renders as {a,b}.
      std::size_t j = 0;
      while (j < n && letters[i + j]->hasContent(splitRaw_[j])) ++j;
      if (j < n) {
        ++i;
        continue;
      }
      // Nothing is added when a match starts the word or follows another directly, so two commas
      // in a row give two words and no empty one between them.
      if (k < i) {
        auto before = std::make_unique<jovbib::Word>();
        // Moved letters leave null pointers behind. That is harmless because matching looks only
        // at i and beyond, and i never falls below k.
        for (std::size_t x = k; x < i; ++x) before->letters_.push_back(std::move(letters[x]));
        top.add(before.release());
      }
      // A copy, because the split word is needed again. The matched letters stay in w and are
      // freed with it.
      top.add(splitWord_->clone());
      // The search resumes behind the match, so matches never overlap: aaa split at aa gives aa
      // and a.
      k = i = i + n;
    }
  }
  // Every match moves k to at least n, so 0 means none was found and the word, even an empty one,
  // goes over whole.
  if (k == 0) {
    top.add(w.release());
    return;
  }
  // False when the word ended in a match, so a comma at the end leaves no empty word after it.
  if (k < m) {
    auto after = std::make_unique<jovbib::Word>();
    for (std::size_t x = k; x < m; ++x) after->letters_.push_back(std::move(letters[x]));
    top.add(after.release());
  }
}
