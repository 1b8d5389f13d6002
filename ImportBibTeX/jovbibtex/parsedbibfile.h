// The context of one reading of a .bib file, shared by the file-level and the
// command-level lexers and parsers: the bibliography being filled, the token
// stream selector that switches between the two levels, the quote treatment,
// the warning sink and the comment text waiting for the next entry.
#ifndef JOVBIBTEX_PARSEDBIBFILE_H
#define JOVBIBTEX_PARSEDBIBFILE_H

#include <cstddef>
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
  void escapedQuote(const std::string& f, int l, int c);

  /// Writes "Warning--v-- in f, line l" on standard output and flushes it.
  virtual void issueWarning(const std::string& v, const std::string& f, unsigned int l);

 private:
  jovbib::File* file_;                    // not owned
  antlr::TokenStreamSelector* selector_;  // not owned
  Compliance quoteCompliance_;
  jovbib::TokenQueue* tokens_ = nullptr;  // not owned
  std::string comment_;                   // waiting for the next entry
  std::size_t fieldsHint_ = 0;            // see fieldsHint()
};

#endif
