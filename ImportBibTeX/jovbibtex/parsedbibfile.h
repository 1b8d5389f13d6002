// The context of one reading of a .bib file, shared by the file-level and the
// command-level lexers and parsers: the bibliography being filled, the token
// stream selector that switches between the two levels, the quote treatment,
// the warning sink, the comment text waiting for the next entry and, for a
// tolerant reading, what the last command it gave up on left behind.
#ifndef JOVBIBTEX_PARSEDBIBFILE_H
#define JOVBIBTEX_PARSEDBIBFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace antlr {
class TokenStreamSelector;
}

namespace jovbib {
class File;
class TokenQueue;
}  // namespace jovbib

/// How an escaped double quote inside a double-quoted value is treated.
enum Compliance {
  Strict = 0,   ///< a parse error
  Warning = 1,  ///< accepted with a warning
  Accept = 4    ///< accepted silently (any other value behaves the same)
};

/// The shared context of one reading; owns only its comment text.
class ParsedBibFile {
 public:
  /// Binds the context to `file` and the selector `s`, with quote treatment `quote`.
  ParsedBibFile(jovbib::File* file, antlr::TokenStreamSelector* s, Compliance quote);
  virtual ~ParsedBibFile();

  /// The bibliography being filled.
  jovbib::File* file() const { return file_; }
  /// The selector between the streams "file" and "cmnd".
  antlr::TokenStreamSelector* selector() const { return selector_; }
  /// The token buffer the parsers of the reading share, or null for the runtime's.
  jovbib::TokenQueue* tokens() const { return tokens_; }
  /// Makes the parsers given this context read `q` (not owned).
  void setTokens(jovbib::TokenQueue* q) { tokens_ = q; }
  /// The current quote treatment.
  Compliance quoteCompliance() const { return quoteCompliance_; }
  /// Replaces the quote treatment.
  void setQuoteCompliance(Compliance c) { quoteCompliance_ = c; }

  /// True when the reading reads as BibTeX does: keys up to a comma, white
  /// space or the closing delimiter, @string names in any letter case, and a
  /// syntax error recorded and skipped rather than the end of the reading.
  bool tolerant() const { return tolerant_; }
  void setTolerant(bool t) { tolerant_ = t; }
  /// What the command that a tolerant reading gave up on left in the file.
  enum class Abandoned {
    NoCommand,  ///< the error was in text between commands
    Entry,      ///< an entry, with the fields stored before the error
    Nothing,    ///< nothing: the entry or definition is lost
  };
  /// Records what the failed command left, until takeAbandoned().
  void noteAbandoned(Abandoned a) { abandoned_ = a; }
  /// What the last failed command left (NoCommand when none failed since).
  Abandoned takeAbandoned() {
    const Abandoned a = abandoned_;
    abandoned_ = Abandoned::NoCommand;
    return a;
  }
  /// Records that the command failed on an '@' it took as part of a name,
  /// so that the reading does not go on with the command it seemed to start.
  void noteNameTookArrobas() { nameTookArrobas_ = true; }
  /// True once after noteNameTookArrobas().
  bool takeNameTookArrobas() {
    const bool b = nameTookArrobas_;
    nameTookArrobas_ = false;
    return b;
  }

  /// The comment text gathered since it was last cleared.
  const std::string& currentComment() const { return comment_; }
  /// Appends `c` to the comment text, nothing between.
  void addToCurrentComment(const std::string& c) { comment_ += c; }
  /// Empties the comment text.
  void clearCurrentComment() { comment_.clear(); }
  /// Hands the comment text over to the caller and leaves it empty.
  std::string takeCurrentComment();

  /// How many fields the next entry is likely to have: as many as the one
  /// before (0 before the first).
  std::size_t fieldsHint() const { return fieldsHint_; }
  /// Records that an entry came with `n` fields.
  void noteFieldCount(std::size_t n) { fieldsHint_ = n; }

  /// Judges an escaped double quote in a quoted value at line `l`, column `c` of
  /// file `f` by the quote compliance: an error, a warning, or nothing.
  void escapedQuote(const std::string& f, int l, std::uint64_t c);

  /// Writes "Warning--v-- in f, line l" on standard output and flushes it.
  virtual void issueWarning(const std::string& v, const std::string& f, unsigned int l);

 private:
  jovbib::File* file_;                    // not owned
  antlr::TokenStreamSelector* selector_;  // not owned
  Compliance quoteCompliance_;
  jovbib::TokenQueue* tokens_ = nullptr;  // not owned
  std::string comment_;                   // waiting for the next entry
  std::size_t fieldsHint_ = 0;            // see fieldsHint()
  bool tolerant_ = false;                 // see tolerant()
  Abandoned abandoned_ = Abandoned::NoCommand;
  bool nameTookArrobas_ = false;
};

#endif
