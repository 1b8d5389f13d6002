// A field value as TeX text: a Text is a sequence of words, a word a sequence of
// letters, and a letter is one character, one TeX command or one braced group that
// holds a nested text. Texts render back to strings, copy deeply, and translate
// through a dictionary of command/argument pairs such as the accent dictionary.
#ifndef JOVBIBTEX_VALUE_H
#define JOVBIBTEX_VALUE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class valueparser;

namespace jovbib {

/// Rendering options of `content`, tested bit by bit (3 strips both).
enum ContentOptions : unsigned {
  Raw = 0,              ///< everything is rendered
  BracesStripped = 1,   ///< the braces around a group are left out, its content stays
  CommandStripped = 2,  ///< commands are left out, the letters after them stay
};

class SingleLetter;
class PseudoLetter;
class TokenLetter;
class Text;

/// Maps (command name, argument rendered with BracesStripped) to a replacement string.
using Dictionary = std::map<std::pair<std::string, std::string>, std::string>;

/// One letter of a word: a character, a command or a braced group.
class Letter {
 public:
  virtual ~Letter() = default;
  /// A new, independent copy, owned by the caller.
  virtual Letter* clone() const = 0;
  /// The rendering under `options` (a combination of `ContentOptions`).
  virtual std::string content(unsigned options = Raw) const = 0;
  /// True for a character letter holding an ASCII letter.
  virtual bool isSingle() const { return false; }
  /// True for a braced group.
  virtual bool isPseudo() const { return false; }
  /// True for a command.
  virtual bool isToken() const { return false; }
  /// The letter as a character letter, or null.
  virtual const SingleLetter* asSingle() const { return nullptr; }
  /// The letter as a braced group, or null.
  virtual const PseudoLetter* asPseudo() const { return nullptr; }
  /// The letter as a command, or null.
  virtual const TokenLetter* asToken() const { return nullptr; }
  /// True for a character letter holding exactly `c`.
  virtual bool isTheSingle(char c) const;
  /// True for a command named exactly `s` (no backslash, case-sensitive).
  virtual bool isTheToken(const std::string& s) const;

  /// True when `content(options)` equals `s` byte for byte.
  bool hasContent(const std::string& s, unsigned options = Raw) const;

 protected:
  Letter() = default;
  Letter(const Letter&) = default;
  Letter& operator=(const Letter&) = default;
};

/// One byte of the value, exactly as written.
class SingleLetter : public Letter {
 public:
  /// The letter of the byte `c`.
  explicit SingleLetter(char c) : c_(c) {}
  SingleLetter* clone() const override;
  std::string content(unsigned options = Raw) const override;
  bool isSingle() const override;
  const SingleLetter* asSingle() const override { return this; }
  bool isTheSingle(char c) const override { return c == c_; }
  /// The byte.
  char character() const { return c_; }

 private:
  char c_;  // the byte as written, 0x80 to 0xFF included
};

/// A braced group; it owns its nested text, which is never null.
class PseudoLetter : public Letter {
 public:
  /// A group with an empty nested text.
  PseudoLetter();
  /// A group holding a deep copy of `p`'s nested text.
  PseudoLetter(const PseudoLetter& p);
  PseudoLetter& operator=(const PseudoLetter& p);
  ~PseudoLetter() override;
  PseudoLetter* clone() const override;
  std::string content(unsigned options = Raw) const override;
  bool isPseudo() const override { return true; }
  const PseudoLetter* asPseudo() const override { return this; }
  /// Read access to the nested text.
  virtual const Text& text() const;
  /// Write access to the nested text, for whoever fills the group.
  Text& text();

 private:
  std::unique_ptr<Text> text_;  // the group's content
};

/// A TeX command: its name without the backslash, in the case in which it was written.
class TokenLetter : public Letter {
 public:
  /// The command named `token`.
  explicit TokenLetter(std::string token) : token_(std::move(token)) {}
  TokenLetter* clone() const override;
  std::string content(unsigned options = Raw) const override;
  bool isToken() const override { return true; }
  const TokenLetter* asToken() const override { return this; }
  bool isTheToken(const std::string& s) const override { return s == token_; }
  /// The command's name.
  const std::string& token() const { return token_; }

 private:
  std::string token_;  // name without backslash
};

/// A run of letters between white space; it owns its letters.
class Word {
 public:
  /// The owned letters, in order.
  using Letters = std::vector<std::unique_ptr<Letter>>;

  /// An empty word.
  Word() = default;
  /// A deep copy of every letter of `w`.
  Word(const Word& w);
  /// Replaces the letters by deep copies of `w`'s; harmless on itself.
  Word& operator=(const Word& w);
  ~Word();
  /// A new deep copy, owned by the caller.
  Word* clone() const;

  /// The letters' renderings run together.
  std::string content(unsigned options = Raw) const;
  /// True when `content(options)` equals `s` byte for byte.
  bool hasContent(const std::string& s, unsigned options = Raw) const;

  /// The number of letters.
  std::uint32_t nbLetters() const { return static_cast<std::uint32_t>(letters_.size()); }
  /// The letter at `i`, which must be below `nbLetters()` (not checked).
  const Letter& operator[](std::uint32_t i) const { return *letters_[i]; }
  /// All letters, in order.
  const Letters& letters() const { return letters_; }
  /// Appends `l` (not null) and takes ownership of it; returns `l`.
  Letter* add(Letter* l);
  /// Deletes all letters.
  void clear();
  /// True when at least one letter is a braced group.
  bool hasPseudoLetters() const;

 private:
  friend class ::valueparser;  // moves letters when it cuts out the split word
  Letters letters_;            // owned, in order
};

/// A sequence of words: the parsed form of a field value; it owns its words.
class Text {
 public:
  /// The owned words, in order.
  using Words = std::vector<std::unique_ptr<Word>>;

  /// An empty text.
  Text() = default;
  /// A deep copy of every word of `t`.
  Text(const Text& t);
  /// Replaces the words by deep copies of `t`'s; harmless on itself.
  Text& operator=(const Text& t);
  ~Text();
  /// A new deep copy, owned by the caller.
  Text* clone() const;

  /// Replaces the content with the parse of `t`; when `split` is not empty, its one
  /// word is cut out of every word of `t` wherever its letters occur. Throws
  /// `jovbib::parsing_error` for a value that cannot be read and
  /// `std::invalid_argument` for a split that is not one valid word.
  void readFrom(const std::string& t, const std::string& split = "");

  /// The words' renderings joined by one space.
  std::string content(unsigned options = Raw) const;
  /// True when `content(options)` equals `s` byte for byte.
  bool hasContent(const std::string& s, unsigned options = Raw) const;

  /// The number of words.
  std::uint32_t nbWords() const { return static_cast<std::uint32_t>(words_.size()); }
  /// The word at `i`, which must be below `nbWords()` (not checked).
  const Word& operator[](std::uint32_t i) const { return *words_[i]; }
  /// All words, in order.
  const Words& words() const { return words_; }
  /// Appends `w` and takes ownership of it, or a new empty word when `w` is null;
  /// returns the appended word.
  Word* add(Word* w);
  /// Deletes all words.
  void clear();
  /// Rewrites every word through `dict`: a command and the letter after it become
  /// the dictionary's replacement, commands without an entry are dropped.
  void translate(const Dictionary& dict);

 private:
  Words words_;  // owned, in order
};

/// The TeX accent commands of ISO 8859-1 letters, with those letters as single bytes.
const Dictionary& isoaccents();

}  // namespace jovbib

#endif
