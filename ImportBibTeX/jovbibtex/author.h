// Person names: an author or editor value is a list of names separated by "and",
// each written "First von Last", "von Last, First" or "von Last, Jr, First"; every
// name is sorted into its first, von, jr and last parts. biblatex's extended
// format ("family=Smith, given=John") is read on request.
#ifndef JOVBIBTEX_AUTHOR_H
#define JOVBIBTEX_AUTHOR_H

#include <string>
#include <utility>
#include <vector>

namespace jovbib {

/// One person name: the words of its four parts, each word as written.
class Author {
 public:
  /// A name with four empty parts.
  Author() = default;
  /// A name of the given parts, taken over.
  Author(std::vector<std::string> first, std::vector<std::string> von, std::vector<std::string> jr,
         std::vector<std::string> last)
      : first_(std::move(first)), von_(std::move(von)), jr_(std::move(jr)), last_(std::move(last)) {}

  /// The first names.
  const std::vector<std::string>& first() const { return first_; }
  /// The von particle words.
  const std::vector<std::string>& von() const { return von_; }
  /// The junior part.
  const std::vector<std::string>& jr() const { return jr_; }
  /// The last names.
  const std::vector<std::string>& last() const { return last_; }

  /// The first names joined by `sep`.
  std::string firstJoin(const char* sep) const;
  /// The von words joined by `sep`.
  std::string vonJoin(const char* sep) const;
  /// The junior part joined by `sep`.
  std::string jrJoin(const char* sep) const;
  /// The last names joined by `sep`.
  std::string lastJoin(const char* sep) const;

  /// Appends a first name.
  void pushFirst(const std::string& s) { first_.push_back(s); }
  /// Appends a von word.
  void pushVon(const std::string& s) { von_.push_back(s); }
  /// Appends a junior word.
  void pushJr(const std::string& s) { jr_.push_back(s); }
  /// Appends a last name.
  void pushLast(const std::string& s) { last_.push_back(s); }

 private:
  std::vector<std::string> first_;  // first names
  std::vector<std::string> von_;    // von particle
  std::vector<std::string> jr_;     // junior part
  std::vector<std::string> last_;   // last names
};

/// How the names of a list may be written.
enum class NameFormat {
  BibTeX,    ///< "First von Last", "von Last, First", "von Last, Jr, First"
  Extended,  ///< also biblatex's "family=Smith, given=John, prefix=van, suffix=Jr"
};

/// The names of an author or editor value, in order.
class AuthorList : public std::vector<Author> {
 public:
  /// Replaces the list with the names of `nameList` (null reads as empty). Throws
  /// `jovbib::parsing_error` for a value that cannot be read and for a name with
  /// more than two commas; the names before that one stay in the list.
  void readFrom(const char* nameList);
  /// As above, for a string that may hold any byte.
  void readFrom(const std::string& nameList);
  /// As above, reading the names written in `format`; a name is read in the
  /// extended format when each of its comma-cut items is "key=value" and one
  /// key is family, given, prefix or suffix.
  void readFrom(const std::string& nameList, NameFormat format);
};

}  // namespace jovbib

#endif
