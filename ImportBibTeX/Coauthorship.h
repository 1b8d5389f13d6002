// The co-authorship choices of the BibTeX import: how links are made, how people are
// told apart, which publications count, and the helpers behind them (name counts for
// the pair budget, the alias list, the full-name index, one weighted link per pair).
#ifndef IMPORTBIBTEX_COAUTHORSHIP_H
#define IMPORTBIBTEX_COAUTHORSHIP_H

#include <qnd/Elements.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KeyTable.h"
#include "author.h"

namespace bibteximport {

/// "Co-author links": one edge for every joint publication, or one weighted edge per pair.
enum class Links { PerPublication, PerPair };

/// "Author identity": who counts as the same person.
enum class Identity { Initials, FullName };

/// The publication years an import keeps; all of them when `all`.
struct YearRange {
  bool all = true;
  int first = 0;
  int last = 0;
  bool contains(int year) const { return all || (year >= first && year <= last); }
};

/// Reads "A-B", "A" or "" (every year) into `range`; false when the text is none of them.
bool parseYears(const std::string& text, YearRange& range);

/// What the import is asked for beyond its mode.
struct CoauthorOptions {
  Links links = Links::PerPublication;
  Identity identity = Identity::Initials;
  unsigned maxAuthors = 0;       // 0: no limit
  long long maxPairs = 0;        // co-author pairs the graph may hold; 0: no limit
  YearRange years;               // the publications kept
  std::string aliasesFile;       // variant<TAB>canonical lines; empty: none
  bool recordSpellings = false;  // "spellings" and "spelling counts" on merged nodes
};

/// The number of names of a BibTeX name list, as its splitting counts them: the words
/// "and" (any case) outside braces separate names. 0 for a blank list.
std::size_t countNames(std::string_view list);

/// Co-author pairs of a publication with `names` names: a loop for one, every pair otherwise.
inline long long pairsOf(std::size_t names) {
  const auto n = static_cast<long long>(names);
  return n == 1 ? 1 : n * (n - 1) / 2;
}

/// A list of name variants mapped to one canonical name (a VOSviewer-style thesaurus).
class Aliases {
 public:
  /// Reads `path`: one "variant<TAB>canonical" per line, '#' starts a comment line, blank
  /// lines are skipped. False with the reason in `error` when the file cannot be read or a
  /// line has no tab.
  bool load(const std::string& path, std::string& error);
  bool empty() const { return byVariant_.empty(); }
  /// The canonical name of the display name `variant`; null when it is none.
  const std::string* find(const std::string& variant);
  /// "line N: variant" for each line whose variant matched no author.
  std::vector<std::string> unused() const;

 private:
  struct Line {
    std::string variant;
    std::string canonical;
    int number = 0;
    bool used = false;
  };
  std::vector<Line> lines_;
  std::unordered_map<std::string, std::size_t> byVariant_;
};

/// True when every first name of `author` is an initial ("J.", "J", "J.-P."), and it has one.
bool isAbbreviated(const jovbib::Author& author);

/// The key of a person under "Full name": the first names whole and the last names.
std::string fullNameKey(const jovbib::Author& author);

/// Full names grouped by the initials key they fit, so that a name given by its initials
/// alone can join the one full name it stands for.
class FullNameIndex {
 public:
  void add(const std::string& initials, const std::string& full);
  /// The one full key that fits `initials`; empty when none or several do.
  std::string resolve(const std::string& initials) const;

 private:
  std::unordered_map<std::string, std::string> only_;  // initials -> the full key, "" when several
};

/// The distinct spellings of the names of a bibliography and the lists of its entries as
/// spellings: the work on a name (its display, alias and identity keys, its node) is done
/// once per spelling instead of once per mention, since a conference series names most
/// authors on many publications.
class NameSpellings {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;  // no node yet
  struct Spelling {
    std::string display;         // the name as the list writes it, shown
    std::string shown;           // the node's name: the canonical name's when aliased
    std::string initials;        // the initials key of the person; empty without first names
    std::string full;            // the full-name key of the person; empty when abbreviated
    bool isPerson = false;       // not "et al." nor "others"
    bool resolved = false;       // alias looked up and keys made
    bool abbreviated = false;    // the person's first names are initials only
    bool indexed = false;        // offered to the full-name index
    std::uint32_t node = kNone;  // the node made for it
    int mentions = 0;            // times written, when they are counted
  };
  /// The number of the spelling of `author` (its first and last names and whether it
  /// has von or junior words), and whether it is new.
  std::pair<std::uint32_t, bool> intern(const jovbib::Author& author);
  Spelling& operator[](std::uint32_t s) { return spellings_[s]; }
  const std::vector<Spelling>& all() const { return spellings_; }
  /// Keeps the spellings of the list of the entry `entry`, in list order.
  void keepList(const void* entry, const std::vector<std::uint32_t>& list);
  /// The spellings kept for `entry`, as [first, first + size); false when none were.
  bool listOf(const void* entry, const std::uint32_t*& first, std::size_t& size) const;

 private:
  KeyTable numbers_;  // the encoded parts -> the spelling's number
  std::vector<Spelling> spellings_;
  std::string scratch_;                  // the encoding of the name being interned
  std::vector<std::uint32_t> mentions_;  // the lists, end to end
  std::unordered_map<const void*, std::pair<std::uint32_t, std::uint32_t>> lists_;  // entry -> (start, size)
};

/// One weighted link per pair of nodes, gathered over the whole import and made into
/// edges at its end.
class PairLinks {
 public:
  struct Link {
    qnd::node source, target;  // as first met
    int weight = 0;
    double fractional = 0;
    int firstYear = 0;
    int lastYear = 0;
    std::uint32_t firstMention = 0;  // the link's first mention in mentions_
    std::uint32_t lastMention = 0;   // and its last
  };
  /// The number of the publication `key`, for add(); one number per call, in order.
  std::uint32_t publication(const std::string& key) {
    keys_.push_back(key);
    return static_cast<std::uint32_t>(keys_.size() - 1);
  }
  /// Counts the joint publication number `publication` of `a` and `b`, adding `share` to
  /// its fractional weight.
  void add(qnd::node a, qnd::node b, std::uint32_t publication, int year, double share);
  std::size_t size() const { return links_.size(); }
  const std::vector<Link>& links() const { return links_; }
  /// The keys of a link's publications, in the order met.
  std::vector<std::string> keysOf(const Link& link) const;
  /// The same into `keys`, whose strings are reused: the import writes millions of lists.
  void keysOf(const Link& link, std::vector<std::string>& keys) const;

 private:
  static constexpr std::uint32_t kEnd = UINT32_MAX;  // no further mention
  // A publication of a link, chained to the link's next one: the publications of every
  // link in one array instead of an array per link (a graph has millions of links).
  struct Mention {
    std::uint32_t publication;
    std::uint32_t next;
  };
  std::uint32_t& slotOf(std::uint64_t pair);
  // The links by their pair of node ids (the smaller one in the high half), open
  // addressing: a pair's slot holds its link's number, kEnd when empty.
  std::vector<std::uint64_t> pairs_;
  std::vector<std::uint32_t> slots_;
  std::vector<Link> links_;
  std::vector<Mention> mentions_;
  std::vector<std::string> keys_;
};

}  // namespace bibteximport

#endif
