// The BibTeX import: parameters and metadata, the walk over the entries of a
// .bib file, the author step (names, identities, the institute annotation,
// co-author or publication edges) and the finishing steps (removal of empty
// institute properties, layout).
#include "ImportBibTeX.h"

#include <qnd/Color.h>
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>
#include <qnd/StringCollection.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Coauthorship.h"
#include "ImportBibTeXHelp.h"
#include "KeyTable.h"
#include "author.h"
#include "base.h"
#include "entry.h"
#include "file.h"

namespace {

const char* const kModes = "Authors;Authors & Publications;Publications";
const char* const kLinks = "One per publication;One per pair";
const char* const kIdentities = "Initials and last name;Full name";
const char* const kLayoutAlgorithm = "FM^3 (OGDF)";
const char* const kAuthorTexture = ":/bibtex/author.png";
constexpr std::string_view kAnnotation = "VoGEN: ";
constexpr int kAuthorShape = 4;
constexpr int kAuthorLabelPosition = 2;
constexpr std::uint32_t kNobody = UINT32_MAX;  // a member position no name has
constexpr std::size_t kProgressStep = 512;     // entries between two progress reports

// The decimal integer at the start of `s`, read as the C library's atoi reads
// it (white space, a sign, digits up to the first non-digit), but saturating at
// the int range instead of overflowing; 0 when there are no digits.
int readLeadingInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-v);
  return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

// The month macros of BibTeX's standard styles, which a file may define anew.
constexpr std::string_view kMonths[12][2] = {
    {"jan", "January"},   {"feb", "February"}, {"mar", "March"},    {"apr", "April"},
    {"may", "May"},       {"jun", "June"},     {"jul", "July"},     {"aug", "August"},
    {"sep", "September"}, {"oct", "October"},  {"nov", "November"}, {"dec", "December"},
};

// Fields that hold addresses rather than text: LaTeX typesets them verbatim, so
// ~ and -- in them are characters of the address.
bool isVerbatimField(std::string_view name) {
  return name == "url" || name == "doi" || name == "eprint" || name == "file" || name == "pdf";
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The number (1 to 12) of a month value: a month's name, its three-letter
// abbreviation with or without a full stop, or its number; 0 for anything else.
int monthNumber(std::string_view value) {
  value = trimmed(value);
  if (!value.empty() && value.back() == '.') value.remove_suffix(1);
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    const int n = value.size() <= 2 ? readLeadingInt(value) : 0;
    return n >= 1 && n <= 12 ? n : 0;
  }
  for (int m = 0; m < 12; ++m) {
    std::string name(kMonths[m][1]);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (equalsFolded(value, name) || equalsFolded(value, kMonths[m][0])) return m + 1;
  }
  return 0;
}

bool isDigits(std::string_view s, std::size_t at, std::size_t n) {
  if (s.size() < at + n) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The year of a biblatex date in ISO form: 2019, 2019-05, 2019-05-17, or a
// range of them such as 2019/2020 (its first year); 0 when it is none of these.
int yearOfIsoDate(std::string_view date) {
  date = trimmed(date);
  if (!isDigits(date, 0, 4)) return 0;
  std::size_t end = 4;
  if (end < date.size() && date[end] == '-') {
    if (!isDigits(date, end + 1, 2)) return 0;
    end += 3;
    if (end < date.size() && date[end] == '-') {
      if (!isDigits(date, end + 1, 2)) return 0;
      end += 3;
    }
  }
  if (end != date.size() && date[end] != '/') return 0;
  return readLeadingInt(date.substr(0, 4));
}

// Separators of the tokens of an annotation: spaces and line ends (a carriage
// return too, so that files with CR LF line ends read the same), and tabs.
bool isAnnotationSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The tokens of an annotation text, one at a time.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  /// The next token; false when none is left.
  bool next(std::string_view& token) {
    while (pos_ < text_.size() && isAnnotationSpace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !isAnnotationSpace(text_[pos_])) ++pos_;
    token = text_.substr(start, pos_ - start);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A 1-based member position of an annotation token as a 0-based list position;
// positions below 1 wrap around to numbers no list reaches.
std::uint32_t memberPosition(std::string_view token) {
  return static_cast<std::uint32_t>(static_cast<long long>(readLeadingInt(token)) - 1);
}

// Folds the UTF-8 accented small letters of an author key to their ASCII letter,
// so that a name written with and without its accents is one person.
void foldKeyAccents(std::string& key) {
  std::size_t w = 0;
  const std::size_t n = key.size();
  for (std::size_t r = 0; r < n;) {
    if (r + 1 < n && static_cast<unsigned char>(key[r]) == 0xC3) {
      const unsigned char c = static_cast<unsigned char>(key[r + 1]);
      char folded = 0;
      if (c >= 0xA0 && c <= 0xA5)
        folded = 'a';
      else if (c >= 0xA8 && c <= 0xAB)
        folded = 'e';
      else if (c >= 0xAC && c <= 0xAF)
        folded = 'i';
      else if ((c >= 0xB2 && c <= 0xB6) || c == 0xB8)
        folded = 'o';
      else if (c >= 0xB9 && c <= 0xBC)
        folded = 'u';
      else if (c == 0xBD || c == 0xBF)
        folded = 'y';
      if (folded != 0) {
        key[w++] = folded;
        r += 2;
        continue;
      }
    }
    key[w++] = key[r++];
  }
  key.resize(w);
}

// The value of `field` when it is one piece of text that is no macro: then the value
// is that text as it stands, and reading it cannot fail. Null for any other value.
const std::string* plainText(const jovbib::Field& field) {
  const jovbib::ValueParts& parts = field.valueParts();
  if (parts.size() == 1 && parts[0].type() != jovbib::String &&
      parts[0].content().size() <= jovbib::kMaxValueLength)
    return &parts[0].content();
  return nullptr;
}

// Whether the field `name` of `fields` is missing or plain text (see plainText).
bool isPlainValue(const jovbib::FieldMap& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() || plainText(it->second) != nullptr;
}

// The text of a field's value, as the entry's field handle gives it. The usual
// value, one piece that is no macro, is taken as it stands, without looking the
// field up again by name; any other value goes through the entry, which
// resolves macros and bounds the length.
std::string fieldText(const jovbib::FileEntry& entry, const std::string& name, const jovbib::Field& field) {
  const jovbib::ValueParts& parts = field.valueParts();
  if (parts.size() == 1 && parts[0].type() != jovbib::String &&
      parts[0].content().size() <= jovbib::kMaxValueLength)
    return parts[0].content();
  return entry.field(name).value();
}

// Whether forceUtf8String would leave `text` as it is: no byte past ASCII, no
// TeX command or group, and, read as LaTeX, none of the characters that start a
// ligature, a quote, a tie or math. Most values are plain: checking them is far
// cheaper than converting them.
bool isPlainText(std::string_view text, TexText mode) {
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c == '\\' || c == '{' || c == '}') return false;
    if (mode == TexText::LaTeX && (c == '-' || c == '~' || c == '`' || c == '\'' || c == '$')) return false;
  }
  return true;
}

// Converts `text` in place unless it is plain already.
void convertText(std::string& text, TexText mode) {
  if (!isPlainText(text, mode)) forceUtf8String(text, mode);
}

// The institute annotation of an entry's comment: "VoGEN: " and the 1-based
// positions of its members, then a second "VoGEN: " and their team names. The
// member text runs to the comment's end, so it holds the second line too.
struct Annotation {
  bool hasMembers = false;
  bool hasTeams = false;
  std::string_view memberText;
  std::vector<std::string_view> teams;
};

Annotation readAnnotation(std::string_view comment) {
  Annotation a;
  if (std::size_t p = comment.find(kAnnotation); p != std::string_view::npos) {
    a.hasMembers = true;
    a.memberText = comment.substr(p + kAnnotation.size());
    if (std::size_t q = comment.find(kAnnotation, p + kAnnotation.size()); q != std::string_view::npos) {
      a.hasTeams = true;
      Tokens t(comment.substr(q + kAnnotation.size()));
      for (std::string_view token; t.next(token);) a.teams.push_back(token);
    }
  }
  return a;
}

// The layout an import runs: its own, or the one a host names under
// "layout::algorithm" ("none": no layout), given "layout::parameters" (a DataSet).
struct LayoutChoice {
  std::string algorithm = kLayoutAlgorithm;
  qnd::DataSet parameters;

  static LayoutChoice from(const qnd::DataSet* dataSet) {
    LayoutChoice choice;
    if (dataSet == nullptr) return choice;
    dataSet->get("layout::algorithm", choice.algorithm);
    dataSet->get("layout::parameters", choice.parameters);
    return choice;
  }
  bool none() const { return algorithm == "none"; }
};

// One import: the graph's properties, the working maps and the node lists,
// all dropped when the import ends.
class BibTeXImport {
 public:
  /// `asBibTeX`: read months, LaTeX text, biblatex fields and names as BibTeX
  /// and LaTeX do, instead of exactly as written.
  BibTeXImport(qnd::Graph* graph, qnd::PluginProgress* progress, unsigned mode, bool asBibTeX)
      : graph_(graph),
        progress_(progress),
        createAuthNodes_(mode != 2),
        createPubliNodes_(mode != 0),
        publicationsOnly_(mode == 2),
        asBibTeX_(asBibTeX),
        text_(asBibTeX ? TexText::LaTeX : TexText::Accents) {}
  ~BibTeXImport() {
    if (linkValues_.joinable()) linkValues_.join();
    if (releasing_.joinable()) releasing_.join();
  }
  BibTeXImport(const BibTeXImport&) = delete;
  BibTeXImport& operator=(const BibTeXImport&) = delete;

  /// Fetches the properties of the mode, in their fixed order; false with a
  /// message when one of the names already holds a property of another type.
  bool fetchProperties(std::string& error);
  /// Builds the nodes and edges of every distinct entry of `file`; false when
  /// the user cancelled. A parse error of a name list leaves through here.
  bool addEntries(const jovbib::File& file);
  /// Deletes the publication nodes that no entry took.
  void dropSurplusPublications();

  /// What came of building the graph while the reading handed the entries over.
  struct StreamOutcome {
    enum Kind {
      Built,          ///< the graph is built (a name list may have stopped it: nameError)
      Cancelled,      ///< the user stopped the reading and the building
      Refused,        ///< the pair budget refuses the file (message); nothing is built
      PairsExceeded,  ///< "One per pair" outgrew the budget (message); what was built stays
      ReadingFailed,  ///< the reading failed (readingError); nothing is built
      ReadAgain,      ///< a macro came too late for an entry built: nothing is built
    } kind = Built;
    std::string message;
    std::optional<jovbib::parsing_error> readingError, nameError;
  };
  /// True when the import of `files` files can build from a streamed reading: one
  /// file, and the publications alone, or the authors alone with identities that
  /// need no first pass over the names. The bibliography then never stands whole
  /// in memory.
  bool canStream(std::size_t files) const {
    return files == 1 && (publicationsOnly_ || (createAuthNodes_ && !createPubliNodes_ &&
                                                options_.identity != bibteximport::Identity::FullName));
  }
  /// Reads `name` (as BibTeX does with `asBibTeX`) and builds each entry as the
  /// reading hands it over, with the messages, counts and budget of a reading
  /// of the whole file followed by addEntries.
  StreamOutcome streamFile(const std::string& name, bool asBibTeX, qnd::DataSet* dataSet);
  /// Removes the institute properties no node uses and lays the graph out.
  bool finish(std::string& layoutError, const LayoutChoice& layoutChoice);

  /// The co-authorship choices; set before fetchProperties.
  void setOptions(bibteximport::CoauthorOptions options) { options_ = std::move(options); }
  /// Reads the alias list of the options; false with the reason when it does not read.
  bool loadAliases(std::string& error) {
    return options_.aliasesFile.empty() || aliases_.load(options_.aliasesFile, error);
  }
  /// Whether the import learns every full name before any node is made ("Full name"
  /// with author nodes), so that a name given by initials can join the one full name it
  /// fits.
  bool learnsFullNames() const {
    return options_.identity == bibteximport::Identity::FullName && createAuthNodes_;
  }
  /// Learns the full names of `file`, the files before it learnt already; `seen` holds
  /// the keys of their entries. Touches nothing the reading of another file does.
  void indexFullNames(const jovbib::File& file, bibteximport::KeyTable& seen);
  /// False, with a message naming the largest entries, when the co-author pairs of
  /// `files` exceed the budget of the options.
  bool withinPairBudget(const std::vector<const jovbib::File*>& files, std::string& error) const;
  /// The co-author links of the entries counted against the budget, and the three largest.
  struct PairTally {
    long long total = 0;
    std::vector<std::pair<long long, std::string>> largest;  // (pairs, "key (N authors)")
    void add(const std::string& key, std::size_t names, bool perAuthor);
    /// The refusal of a bibliography whose links exceed `budget`.
    std::string refusal(long long budget) const;
  };
  /// The names of `entry` that count against the budget; 0 when it counts none.
  std::size_t budgetNames(const jovbib::FileEntry& entry) const;
  /// The edges of "One per pair", the spellings of merged nodes and the warnings of
  /// unused aliases: what can only be written once every entry is read. The values of the
  /// edges are given, and the memory of the spellings given back, on threads of their own
  /// until settle().
  void finishAuthors();
  /// Waits for the threads of finishAuthors; throws what giving the values threw. Until
  /// then the import makes and deletes no node or edge and writes no edge property of
  /// "One per pair".
  void settle();
  /// What the import left out and counted, for its caller.
  void reportCounts(qnd::DataSet& dataSet) const;
  /// Gives back the memory of what only the building needed (the keys seen, the
  /// authors' index, the split lists, what finishAuthors left of the spellings), so that
  /// the layout does not run beside it.
  void releaseBuildingState();

 private:
  template <class P>
  bool fetch(P*& property, const char* name, std::string& error);
  /// Builds the nodes and edges of one entry, unless its key came before.
  void addEntry(const jovbib::FileEntry& entry);
  /// Deletes every node the import made and forgets them.
  void dropBuilt();
  void addFields(const jovbib::FileEntry& entry, const std::string& key, int year, qnd::node publi);
  void storeField(qnd::node publi, const std::string& key, const std::string& pName, std::string& value,
                  bool asInteger);
  // The author step of one entry: the annotation, the names, their nodes, the
  // publication's lists and the edges, each in a step of its own below.
  void addAuthors(const jovbib::FileEntry& entry, const std::string& key, int year, qnd::node publi);
  int yearOf(const jovbib::FileEntry& entry) const;
  std::string displayName(const jovbib::Author& author) const;
  std::string initialsKey(const jovbib::Author& author, bool member) const;
  // The steps of a mention below are kept inlined in the author step, as they were before
  // the full-name building called them too: they run once per mention of every import.
  [[gnu::always_inline]] inline bool isPerson(const jovbib::Author& author, const std::string& display) const;
  /// Splits the entry's author list into `authors`; false, with a warning, when
  /// a list of a publications-only import does not split (other modes let the
  /// parse error leave).
  bool readAuthorList(const jovbib::FileEntry& entry, const std::string& key, jovbib::AuthorList& authors);
  /// The entry's author list (its field `author`) split into names, as the import reads names.
  void splitNames(const jovbib::FileEntry& entry, const jovbib::Field& author,
                  jovbib::AuthorList& authors) const;
  /// The node of the person `authorKey` names: made and labelled the first time,
  /// counted one publication more every later time, marked when a member.
  [[gnu::always_inline]] inline qnd::node authorNode(std::string authorKey, const std::string& display,
                                                     bool member, const Annotation& annotation,
                                                     std::size_t& teamIndex);
  /// An author node named again: one publication more, marked when a member.
  [[gnu::always_inline]] inline qnd::node countAgain(qnd::node n, bool member);
  /// Marks the author node `n` as a member of the annotated group.
  void markMember(qnd::node n);
  /// The publication's "authors", "VoGEN authors" and "VoGEN teams".
  void setPublicationLists(qnd::node publi, const std::vector<std::string>& displayNames,
                           const std::vector<int>& indices, const Annotation& annotation);
  /// The edges of one publication: to its authors when publications are
  /// nodes, else between each pair of its authors (a loop for a single one).
  [[gnu::always_inline]] inline void linkAuthors(const jovbib::FileEntry& entry, const std::string& key,
                                                 int year, qnd::node publi,
                                                 const std::vector<qnd::node>& authorNodes);
  void removeIfUnused(const char* name, const qnd::PropertyInterface* property);
  void labelLinks(const std::vector<qnd::edge>& links, const std::string& key, const std::string& type,
                  int year);
  /// Fetches the edge properties of "One per pair".
  bool fetchPairProperties(std::string& error);
  /// The identity key of a person under the import's "Author identity".
  std::string identityKey(const jovbib::Author& author, bool member) const;
  /// The canonical name of `author` in the alias list, or `author` itself.
  const jovbib::Author& aliased(const jovbib::Author& author, const std::string& display);
  /// The author step of an entry whose names were read for the full-name index: the
  /// same as addAuthors, each spelling worked out once for all its mentions.
  void addSpelledAuthors(const jovbib::FileEntry& entry, const std::string& key, int year, qnd::node publi,
                         const Annotation& annotation, const std::uint32_t* spellings, std::size_t count);
  /// Looks up the alias of a spelling and makes its keys, the first time it is met.
  void resolveSpelling(bibteximport::NameSpellings::Spelling& spelling, const jovbib::Author& author);
  /// The node of a spelling: made by authorNode the first time, counted again later.
  qnd::node spellingNode(bibteximport::NameSpellings::Spelling& spelling, bool member,
                         const Annotation& annotation, std::size_t& teamIndex);
  /// The number of `display` among displays_, given the first time it is met.
  std::uint32_t displayNumber(const std::string& display);
  /// The weight, years and keys of the edges of "One per pair", made in the order of
  /// pairLinks_.links().
  void setLinkValues(const std::vector<qnd::edge>& edges);
  /// Edges of one publication under "One per pair".
  void linkPairs(const std::string& key, int year, qnd::node publi,
                 const std::vector<qnd::node>& authorNodes);

  // A property made for one field name; its type is fixed by the first entry
  // that has the field, and becomes text when a later value is not a number.
  struct FieldProperty {
    qnd::PropertyInterface* property = nullptr;
    qnd::IntegerProperty* integer = nullptr;  // while the property holds integers
    qnd::StringProperty* text = nullptr;      // while it holds text: set without conversion
    std::vector<qnd::node> integerNodes;      // the nodes given an integer so far
    bool warned = false;                      // a value of another type was reported
  };
  void turnIntoText(const std::string& pName, FieldProperty& fp);

  qnd::Graph* graph_;
  qnd::PluginProgress* progress_;
  const bool createAuthNodes_;
  const bool createPubliNodes_;
  const bool publicationsOnly_;
  const bool asBibTeX_;
  const TexText text_;  // how much of TeX the text of fields and names is read with

  qnd::StringProperty* key_ = nullptr;
  qnd::StringProperty* type_ = nullptr;
  qnd::IntegerProperty* year_ = nullptr;
  qnd::BooleanProperty* fromVoGEN_ = nullptr;
  qnd::IntegerVectorProperty* vogenAuthors_ = nullptr;
  qnd::StringVectorProperty* vogenTeams_ = nullptr;
  qnd::StringVectorProperty* authors_ = nullptr;
  qnd::StringProperty* name_ = nullptr;
  qnd::StringProperty* vogenTeam_ = nullptr;
  qnd::IntegerProperty* nbPublications_ = nullptr;
  qnd::StringProperty* viewLabel_ = nullptr;
  qnd::IntegerProperty* viewLabelPosition_ = nullptr;
  qnd::ColorProperty* viewColor_ = nullptr;
  qnd::StringProperty* viewTexture_ = nullptr;
  qnd::IntegerProperty* viewShape_ = nullptr;

  std::vector<qnd::node> publis_;      // made ahead, one per entry read, in order
  std::size_t nbDistinct_ = 0;         // entries taken; they own publis_[0..)
  bibteximport::KeyTable publisMap_;   // the keys seen
  bibteximport::KeyTable authorsMap_;  // author key -> author node id
  std::unordered_map<std::string, FieldProperty> fieldProperties_;
  std::vector<qnd::edge> links_;  // the edges of the entry being built, kept for its capacity

  bibteximport::CoauthorOptions options_;
  bibteximport::Aliases aliases_;
  std::unordered_map<std::string, jovbib::Author> canonicalAuthors_;  // canonical name -> its parts
  bibteximport::FullNameIndex fullNames_;
  bibteximport::NameSpellings nameSpellings_;  // the names read for fullNames_, by spelling
  bibteximport::PairLinks pairLinks_;
  std::unordered_map<unsigned, std::map<std::string, int>> spellings_;  // node id -> spelling -> count
  // Under "Record spellings", the displays of the names, numbered, and each mention that
  // addAuthors made: (node id, number of its display).
  bibteximport::KeyTable displayNumbers_;
  std::vector<std::string> displays_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displayMentions_;
  std::map<int, int> publicationsPerYear_;
  std::size_t repeatedKeys_ = 0;
  std::size_t overMaximum_ = 0;  // publications whose authors were left out
  std::size_t outsideYears_ = 0;
  qnd::IntegerProperty* weight_ = nullptr;
  qnd::DoubleProperty* weightFractional_ = nullptr;
  qnd::IntegerProperty* firstYear_ = nullptr;
  qnd::IntegerProperty* lastYear_ = nullptr;
  qnd::StringVectorProperty* keys_ = nullptr;
  qnd::IntegerProperty* position_ = nullptr;
  std::thread linkValues_;  // setLinkValues, while the import finishes
  std::thread releasing_;   // gives back the memory of the spellings meanwhile
  std::exception_ptr linkFailure_;
};

// Thrown when the pairs of "One per pair" outgrow the budget while they are gathered.
struct PairBudgetExceeded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class P>
bool BibTeXImport::fetch(P*& property, const char* name, std::string& error) {
  property = graph_->getProperty<P>(name);
  if (property == nullptr) {
    error = std::string("The graph already has a property \"") + name + "\" of another type.";
    return false;
  }
  return true;
}

bool BibTeXImport::fetchProperties(std::string& error) {
  if (!fetch(key_, "key", error) || !fetch(type_, "type", error) || !fetch(year_, "year", error))
    return false;
  if (createAuthNodes_ && !fetch(fromVoGEN_, "from VoGEN", error)) return false;
  if (createPubliNodes_ && (!fetch(vogenAuthors_, "VoGEN authors", error) ||
                            !fetch(vogenTeams_, "VoGEN teams", error) || !fetch(authors_, "authors", error)))
    return false;
  if (createAuthNodes_ && (!fetch(name_, "name", error) || !fetch(vogenTeam_, "VoGEN team", error) ||
                           !fetch(nbPublications_, "nbPublications", error)))
    return false;
  if (!fetch(viewLabel_, "viewLabel", error) || !fetch(viewLabelPosition_, "viewLabelPosition", error) ||
      !fetch(viewColor_, "viewColor", error) || !fetch(viewTexture_, "viewTexture", error) ||
      !fetch(viewShape_, "viewShape", error))
    return false;
  // Set before any node exists, so that every node of the import has it.
  viewShape_->setAllNodeValue(kAuthorShape, nullptr);
  return fetchPairProperties(error);
}

bool BibTeXImport::addEntries(const jovbib::File& file) {
  const auto& entries = file.entries();
  if (createPubliNodes_) graph_->createNodes(static_cast<unsigned int>(entries.size()), publis_);
  publisMap_.reserve(entries.size());
  std::size_t seen = 0;
  for (const jovbib::FileEntry& entry : entries) {
    if (progress_ != nullptr && seen++ % kProgressStep == 0 &&
        progress_->progress(static_cast<int>(seen), static_cast<int>(entries.size())) == qnd::QND_CANCEL)
      return false;
    addEntry(entry);
  }
  return true;
}

void BibTeXImport::addEntry(const jovbib::FileEntry& entry) {
  const std::string& key = entry.key();
  // The first entry of a key wins; later ones are left out whole.
  if (!publisMap_.tryEmplace(key, 0).second) {
    ++repeatedKeys_;
    return;
  }
  const int year = yearOf(entry);
  if (!options_.years.contains(year)) {
    ++outsideYears_;
    return;
  }
  // Made here when the entries come one by one; else made ahead for all of them.
  if (createPubliNodes_ && publis_.size() == nbDistinct_) publis_.push_back(graph_->createNode());
  const qnd::node publi = createPubliNodes_ ? publis_[nbDistinct_] : qnd::node();
  // Counted before its fields: a parse error inside them leaves what it made.
  ++nbDistinct_;
  ++publicationsPerYear_[year];
  if (createPubliNodes_) {
    std::string type = entry.type();
    for (char& c : type)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key_->setNodeValue(publi, key);
    type_->setNodeValue(publi, type);
    year_->setNodeValue(publi, year);
    viewLabel_->setNodeValue(publi, key);
    viewColor_->setNodeValue(publi, qnd::Color::Beige);
  }
  addFields(entry, key, year, publi);
}

void BibTeXImport::addFields(const jovbib::FileEntry& entry, const std::string& key, int year,
                             qnd::node publi) {
  for (const auto& [pName, field] : entry.fields()) {
    if (pName == "year") continue;
    if (pName == "author") {
      addAuthors(entry, key, year, publi);
      continue;
    }
    if (!createPubliNodes_) continue;
    const auto& parts = field.valueParts();
    const bool isNumber = !parts.empty() && parts.front().type() == jovbib::Number;
    std::string value = fieldText(entry, pName, field);
    if (asBibTeX_ && pName == "month") {
      // A month BibTeX's styles know becomes its number; any other month stays text.
      if (const int m = monthNumber(value); m != 0) {
        std::string number = std::to_string(m);
        storeField(publi, key, pName, number, true);
        continue;
      }
    }
    if (!isNumber) convertText(value, isVerbatimField(pName) ? TexText::Accents : text_);
    storeField(publi, key, pName, value, isNumber && pName != "volume" && pName != "number");
  }
}

void BibTeXImport::storeField(qnd::node publi, const std::string& key, const std::string& pName,
                              std::string& value, bool asInteger) {
  FieldProperty& fp = fieldProperties_[pName];
  if (fp.property == nullptr) {
    if (qnd::PropertyInterface* existing = graph_->getProperty(pName)) {
      fp.property = existing;
      fp.integer = dynamic_cast<qnd::IntegerProperty*>(existing);
      fp.text = dynamic_cast<qnd::StringProperty*>(existing);
    } else if (asInteger) {
      fp.property = fp.integer = graph_->getProperty<qnd::IntegerProperty>(pName);
    } else {
      fp.property = fp.text = graph_->getProperty<qnd::StringProperty>(pName);
    }
  }
  if (fp.text != nullptr) {
    // A text property takes any value as it is: no copy through its text form.
    fp.text->setNodeValue(publi, value);
    return;
  }
  if (fp.integer != nullptr) {
    if (asInteger && fp.integer->setNodeStringValue(publi, value)) {
      fp.integerNodes.push_back(publi);
      return;
    }
    // A text, or a number too large for an integer: the field holds text from now on.
    turnIntoText(pName, fp);
    if (asInteger) convertText(value, text_);
  }
  if (!fp.property->setNodeStringValue(publi, value) && !fp.warned) {
    fp.warned = true;
    qnd::warning() << "Warning: the field '" << pName << "' of the publication '" << key
                   << "' is not stored: the graph's property '" << pName << "' holds values of type "
                   << fp.property->typeName() << "\n";
  }
}

void BibTeXImport::turnIntoText(const std::string& pName, FieldProperty& fp) {
  std::vector<bool> marked(graph_->maxNodeId(), false);
  for (qnd::node n : fp.integerNodes) marked[n.id] = true;
  std::vector<std::pair<qnd::node, std::string>> values;
  for (qnd::node n : graph_->nodes())
    if (marked[n.id] || fp.integer->hasNonDefaultValue(n))
      values.emplace_back(n, fp.integer->getNodeStringValue(n));
  graph_->deleteLocalProperty(pName);
  qnd::StringProperty* text = graph_->getProperty<qnd::StringProperty>(pName);
  for (const auto& [n, v] : values) text->setNodeValue(n, v);
  fp.property = fp.text = text;
  fp.integer = nullptr;
  fp.integerNodes.clear();
  fp.integerNodes.shrink_to_fit();
}

int BibTeXImport::yearOf(const jovbib::FileEntry& entry) const {
  // biblatex writes the date where BibTeX has a year.
  if (asBibTeX_ && !entry.hasField("year") && entry.hasField("date"))
    return yearOfIsoDate(entry.field("date").value());
  return readLeadingInt(entry.field("year").value());
}

std::string BibTeXImport::displayName(const jovbib::Author& author) const {
  std::string display = author.firstJoin(" ");
  if (!asBibTeX_) {
    display += ' ';
    display += author.lastJoin(" ");
    convertText(display, TexText::Accents);
    return display;
  }
  // A name without first names, or without a last name, has no space at its ends.
  const std::string last = author.lastJoin(" ");
  if (!display.empty() && !last.empty()) display += ' ';
  display += last;
  convertText(display, text_);
  return std::string(trimmed(display));
}

// The identity of a person: the initials of the first names (the first one only
// for a member) and the last names, accents folded. Read as BibTeX does, the
// initials and names are taken from their converted text, so that braces which
// only protect case or accents written as commands make no second person.
std::string BibTeXImport::initialsKey(const jovbib::Author& author, bool member) const {
  std::string key;
  std::size_t k = 0;
  for (const std::string& firstName : author.first()) {
    if (k > 0 && !member) key += ' ';
    if (!member || k == 0) {
      if (!asBibTeX_) {
        key += firstName.empty() ? '\0' : firstName[0];
      } else {
        std::string text = firstName;
        convertText(text, text_);
        const std::string_view t = trimmed(text);
        // The whole first character, which may be several bytes of UTF-8.
        std::size_t n = t.empty() ? 0 : 1;
        while (n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) ++n;
        if (n == 0)
          key += '\0';
        else
          key.append(t.substr(0, n));
      }
      key += '.';
    }
    ++k;
  }
  key += ' ';
  if (!asBibTeX_) {
    key += author.lastJoin(" ");
  } else {
    std::string last = author.lastJoin(" ");
    convertText(last, text_);
    key += last;
  }
  foldKeyAccents(key);
  return key;
}

// Whether a name of the list is a person: not "et al.", and, read as BibTeX
// does, not "others", which is how BibTeX spells et al.
bool BibTeXImport::isPerson(const jovbib::Author& author, const std::string& display) const {
  if (display == "al. et") return false;
  return !(asBibTeX_ && author.first().empty() && author.von().empty() && author.jr().empty() &&
           author.last().size() == 1 && author.last()[0] == "others");
}

void BibTeXImport::splitNames(const jovbib::FileEntry& entry, const jovbib::Field& author,
                              jovbib::AuthorList& authors) const {
  const jovbib::NameFormat nameFormat = asBibTeX_ ? jovbib::NameFormat::Extended : jovbib::NameFormat::BibTeX;
  // The usual list, one piece of text, is read where it stands.
  if (const std::string* text = plainText(author))
    authors.readFrom(*text, nameFormat);
  else
    authors.readFrom(entry.field("author").value(), nameFormat);
}

bool BibTeXImport::readAuthorList(const jovbib::FileEntry& entry, const std::string& key,
                                  jovbib::AuthorList& authors) {
  const jovbib::NameFormat nameFormat = asBibTeX_ ? jovbib::NameFormat::Extended : jovbib::NameFormat::BibTeX;
  if (!publicationsOnly_ && !asBibTeX_) {
    authors.readFrom(entry.field("author").value(), nameFormat);
    return true;
  }
  // Only the publication's own lists depend on the names here (or the file is
  // read as BibTeX does): a list that does not split costs that entry's
  // authors, not the rest of the import.
  try {
    authors.readFrom(entry.field("author").value(), nameFormat);
  } catch (const jovbib::parsing_error& e) {
    qnd::warning() << "Warning: the authors of the publication '" << key << "' are not read: " << e.what()
                   << "\n";
    return false;
  }
  return true;
}

qnd::node BibTeXImport::authorNode(std::string authorKey, const std::string& display, bool member,
                                   const Annotation& annotation, std::size_t& teamIndex) {
  auto [id, isNew] = authorsMap_.tryEmplace(authorKey, 0);
  const qnd::node n = isNew ? graph_->createNode() : qnd::node(id);
  if (isNew) {
    id = n.id;
    name_->setNodeValue(n, display);
    if (annotation.hasTeams && member && teamIndex < annotation.teams.size())
      vogenTeam_->setNodeValue(n, std::string(annotation.teams[teamIndex++]));
    viewLabel_->setNodeValue(n, display);
    viewLabelPosition_->setNodeValue(n, kAuthorLabelPosition);
    viewTexture_->setNodeValue(n, kAuthorTexture);
    nbPublications_->setNodeValue(n, 1);
    if (member) markMember(n);
    return n;
  }
  return countAgain(n, member);
}

qnd::node BibTeXImport::countAgain(qnd::node n, bool member) {
  nbPublications_->setNodeValue(n, nbPublications_->getNodeValue(n) + 1);
  if (member) markMember(n);
  return n;
}

void BibTeXImport::markMember(qnd::node n) {
  fromVoGEN_->setNodeValue(n, true);
  viewColor_->setNodeValue(n, qnd::Color::Aquamarine);
}

void BibTeXImport::setPublicationLists(qnd::node publi, const std::vector<std::string>& displayNames,
                                       const std::vector<int>& indices, const Annotation& annotation) {
  if (!displayNames.empty()) authors_->setNodeValue(publi, displayNames);
  if (indices.empty()) return;
  std::vector<int> positions;
  for (int index : indices) positions.push_back(index + 1);
  vogenAuthors_->setNodeValue(publi, positions);
  std::vector<std::string> memberTeams;
  for (std::size_t m = 0; m < indices.size() && m < annotation.teams.size(); ++m)
    memberTeams.emplace_back(annotation.teams[m]);
  if (!memberTeams.empty()) vogenTeams_->setNodeValue(publi, memberTeams);
}

void BibTeXImport::linkAuthors(const jovbib::FileEntry& entry, const std::string& key, int year,
                               qnd::node publi, const std::vector<qnd::node>& authorNodes) {
  if (authorNodes.empty()) {
    qnd::warning() << "Warning: found the publication '" << key << "' without author\n";
    return;
  }
  std::vector<qnd::edge>& links = links_;
  links.clear();
  auto link = [&](qnd::node source, qnd::node target) {
    links.push_back(graph_->createEdge(source, target));
  };
  if (createPubliNodes_) {
    // Both kinds of node: each publication points at each of its authors.
    for (qnd::node a : authorNodes) link(publi, a);
  } else if (authorNodes.size() == 1) {
    link(authorNodes[0], authorNodes[0]);
  } else {
    for (std::size_t a = 0; a < authorNodes.size(); ++a)
      for (std::size_t b = a + 1; b < authorNodes.size(); ++b) link(authorNodes[a], authorNodes[b]);
  }
  labelLinks(links, key, entry.type(), year);
}

// All the edges of one publication carry its key, type and year: each value is
// looked up in its property's pool once for the lot, not once per edge (a
// publication of a hundred authors has thousands of co-author edges).
void BibTeXImport::labelLinks(const std::vector<qnd::edge>& links, const std::string& key,
                              const std::string& type, int year) {
  key_->setEdgeValues(links, key);
  type_->setEdgeValues(links, type);
  year_->setEdgeValues(links, year);
}

void BibTeXImport::addAuthors(const jovbib::FileEntry& entry, const std::string& key, int year,
                              qnd::node publi) {
  const Annotation annotation = readAnnotation(entry.comment());
  Tokens memberTokens(annotation.memberText);
  std::uint32_t vogenIndex = kNobody;
  std::string_view token;
  if (annotation.hasMembers && memberTokens.next(token)) vogenIndex = memberPosition(token);
  std::size_t teamIndex = 0;

  // Read already when the full names were learnt: the spellings are taken, not split twice.
  const std::uint32_t* spellings = nullptr;
  std::size_t count = 0;
  if (nameSpellings_.listOf(&entry, spellings, count)) {
    addSpelledAuthors(entry, key, year, publi, annotation, spellings, count);
    return;
  }
  jovbib::AuthorList authors;
  if (!readAuthorList(entry, key, authors)) return;
  // Too many authors: the publication stays, its authors make no node and no link.
  const bool leftOut = options_.maxAuthors > 0 && authors.size() > options_.maxAuthors;
  if (leftOut) ++overMaximum_;

  std::vector<std::string> displayNames;  // in list order
  std::vector<int> indices;               // members' list positions
  std::vector<qnd::node> authorNodes;     // one per accepted name
  std::uint32_t j = 0;
  for (const jovbib::Author& author : authors) {
    const bool member = annotation.hasMembers && j == vogenIndex;
    if (member) {
      indices.push_back(static_cast<int>(vogenIndex));
      vogenIndex = memberTokens.next(token) ? memberPosition(token) : kNobody;
    }
    ++j;
    const std::string display = displayName(author);
    displayNames.push_back(display);
    if (!isPerson(author, display) || !createAuthNodes_ || leftOut) continue;
    const jovbib::Author& person = aliases_.empty() ? author : aliased(author, display);
    std::string canonicalName;  // made only for an aliased name: the others show their own
    const std::string& shown = &person == &author ? display : (canonicalName = displayName(person));
    authorNodes.push_back(authorNode(identityKey(person, member), shown, member, annotation, teamIndex));
    if (options_.recordSpellings)
      displayMentions_.emplace_back(authorNodes.back().id, displayNumber(display));
  }

  if (createPubliNodes_) setPublicationLists(publi, displayNames, indices, annotation);
  if (!createAuthNodes_ || leftOut) return;
  if (options_.links == bibteximport::Links::PerPair && !authorNodes.empty())
    linkPairs(key, year, publi, authorNodes);
  else
    linkAuthors(entry, key, year, publi, authorNodes);
}

void BibTeXImport::addSpelledAuthors(const jovbib::FileEntry& entry, const std::string& key, int year,
                                     qnd::node publi, const Annotation& annotation,
                                     const std::uint32_t* spellings, std::size_t count) {
  Tokens memberTokens(annotation.memberText);
  std::uint32_t vogenIndex = kNobody;
  std::string_view token;
  if (annotation.hasMembers && memberTokens.next(token)) vogenIndex = memberPosition(token);
  std::size_t teamIndex = 0;
  const bool leftOut = options_.maxAuthors > 0 && count > options_.maxAuthors;
  if (leftOut) ++overMaximum_;

  std::vector<std::string> displayNames;  // in list order
  std::vector<int> indices;               // members' list positions
  std::vector<qnd::node> authorNodes;     // one per accepted name
  for (std::uint32_t j = 0; j < count; ++j) {
    const bool member = annotation.hasMembers && j == vogenIndex;
    if (member) {
      indices.push_back(static_cast<int>(vogenIndex));
      vogenIndex = memberTokens.next(token) ? memberPosition(token) : kNobody;
    }
    bibteximport::NameSpellings::Spelling& spelling = nameSpellings_[spellings[j]];
    if (createPubliNodes_) displayNames.push_back(spelling.display);
    if (!spelling.isPerson || leftOut) continue;
    authorNodes.push_back(spellingNode(spelling, member, annotation, teamIndex));
    if (options_.recordSpellings) ++spelling.mentions;
  }

  if (createPubliNodes_) setPublicationLists(publi, displayNames, indices, annotation);
  if (leftOut) return;
  if (options_.links == bibteximport::Links::PerPair && !authorNodes.empty())
    linkPairs(key, year, publi, authorNodes);
  else
    linkAuthors(entry, key, year, publi, authorNodes);
}

void BibTeXImport::resolveSpelling(bibteximport::NameSpellings::Spelling& spelling,
                                   const jovbib::Author& author) {
  if (spelling.resolved) return;
  spelling.resolved = true;
  const jovbib::Author& person = aliases_.empty() ? author : aliased(author, spelling.display);
  spelling.shown = &person == &author ? spelling.display : displayName(person);
  spelling.abbreviated = bibteximport::isAbbreviated(person);
  if (!person.first().empty()) spelling.initials = initialsKey(person, false);
  if (!spelling.abbreviated) {
    spelling.full = bibteximport::fullNameKey(person);
    foldKeyAccents(spelling.full);
  }
}

qnd::node BibTeXImport::spellingNode(bibteximport::NameSpellings::Spelling& spelling, bool member,
                                     const Annotation& annotation, std::size_t& teamIndex) {
  if (spelling.node == bibteximport::NameSpellings::kNone) {
    // The identity of "Full name" (see identityKey), from the keys of the spelling.
    std::string identity = spelling.full;
    if (spelling.abbreviated) {
      identity = fullNames_.resolve(spelling.initials);
      // The leading byte keeps an initials-only person apart from any full name.
      if (identity.empty()) identity = '\x01' + spelling.initials;
    }
    const qnd::node n = authorNode(std::move(identity), spelling.shown, member, annotation, teamIndex);
    spelling.node = n.id;
    return n;
  }
  return countAgain(qnd::node(spelling.node), member);  // what authorNode does for a known key
}

bool BibTeXImport::fetchPairProperties(std::string& error) {
  if (options_.links != bibteximport::Links::PerPair || !createAuthNodes_) return true;
  if (!fetch(weight_, "weight", error)) return false;
  if (createPubliNodes_) return fetch(position_, "position", error);
  return fetch(weightFractional_, "weight fractional", error) && fetch(firstYear_, "first year", error) &&
         fetch(lastYear_, "last year", error) && fetch(keys_, "keys", error);
}

std::string BibTeXImport::identityKey(const jovbib::Author& author, bool member) const {
  if (options_.identity == bibteximport::Identity::Initials) return initialsKey(author, member);
  // "Full name": first names written out are compared whole; a name given by its
  // initials joins the one full name that fits them, else it is a person of its own.
  if (!bibteximport::isAbbreviated(author)) {
    std::string key = bibteximport::fullNameKey(author);
    foldKeyAccents(key);
    return key;
  }
  const std::string initials = initialsKey(author, false);
  std::string full = fullNames_.resolve(initials);
  // The leading byte keeps an initials-only person apart from any full name.
  return full.empty() ? '\x01' + initials : full;
}

const jovbib::Author& BibTeXImport::aliased(const jovbib::Author& author, const std::string& display) {
  const std::string* canonical = aliases_.find(display);
  if (canonical == nullptr) return author;
  auto [it, isNew] = canonicalAuthors_.try_emplace(*canonical);
  if (isNew) {
    jovbib::AuthorList names;
    try {
      names.readFrom(*canonical);
    } catch (const jovbib::parsing_error&) {
    }
    // A canonical name that is not one name stands as its last name, whole.
    if (names.size() == 1)
      it->second = names.front();
    else
      it->second.pushLast(*canonical);
  }
  return it->second;
}

void BibTeXImport::linkPairs(const std::string& key, int year, qnd::node publi,
                             const std::vector<qnd::node>& authorNodes) {
  if (createPubliNodes_) {
    // One edge per author of the publication, weighted by how often the list names
    // them, at the position of their first mention.
    std::vector<std::pair<qnd::node, int>> counts;
    std::vector<int> firstPosition;
    for (std::size_t i = 0; i < authorNodes.size(); ++i) {
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](const auto& c) { return c.first == authorNodes[i]; });
      if (it != counts.end()) {
        ++it->second;
        continue;
      }
      counts.emplace_back(authorNodes[i], 1);
      firstPosition.push_back(static_cast<int>(i) + 1);
    }
    for (std::size_t c = 0; c < counts.size(); ++c) {
      const qnd::edge e = graph_->createEdge(publi, counts[c].first);
      key_->setEdgeValue(e, key);
      year_->setEdgeValue(e, year);
      weight_->setEdgeValue(e, counts[c].second);
      position_->setEdgeValue(e, firstPosition[c]);
    }
    return;
  }
  const std::size_t n = authorNodes.size();
  const std::uint32_t publication = pairLinks_.publication(key);
  // Held after each author's row of pairs, so that one huge author list cannot run
  // far past the budget before it is looked at.
  auto holdBudget = [&] {
    if (options_.maxPairs > 0 && static_cast<long long>(pairLinks_.size()) > options_.maxPairs)
      throw PairBudgetExceeded(
          "The co-author pairs exceed the budget of " + std::to_string(options_.maxPairs) +
          " links (\"Maximum co-author pairs\") while the publication '" + key +
          "' is read. Leave out the publications with many authors with \"Maximum "
          "authors per publication\" (quenda import --max-authors N), or raise the budget.");
  };
  if (n == 1) {
    pairLinks_.add(authorNodes[0], authorNodes[0], publication, year, 1.0);
  } else {
    // Fractional counting: each publication of n authors gives each of its pairs 1/(n-1).
    const double share = 1.0 / static_cast<double>(n - 1);
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = a + 1; b < n; ++b)
        pairLinks_.add(authorNodes[a], authorNodes[b], publication, year, share);
      holdBudget();
    }
  }
  holdBudget();
}

// The full names of an import's files, learnt while the files are read: each file read
// is handed over, and a thread of its own learns its names while the next ones are read.
// The files are learnt one after the other in the order they were handed over, as one
// pass over all of them after the reading would learn them. With one file there is
// nothing to learn beside: finish() learns it.
class FullNameLearning {
 public:
  FullNameLearning(BibTeXImport& import, std::size_t files)
      : import_(import), learns_(import.learnsFullNames()) {
    if (learns_ && files > 1) thread_ = std::thread([this] { learn(); });
  }
  FullNameLearning(const FullNameLearning&) = delete;
  FullNameLearning& operator=(const FullNameLearning&) = delete;
  // An import that stops before its building leaves the files not learnt yet.
  ~FullNameLearning() { stop(true); }

  /// Hands over `file`, read whole; it must stay as it is until finish().
  void add(const jovbib::File* file) {
    if (!learns_) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(file);
    }
    if (thread_.joinable()) handedOver_.notify_one();
  }
  /// Returns once every file handed over is learnt; throws what the learning threw.
  void finish() {
    if (!learns_) return;
    if (!thread_.joinable()) {
      for (const jovbib::File* file : waiting_) import_.indexFullNames(*file, seen_);
      waiting_.clear();
      return;
    }
    stop(false);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void learn() {
    try {
      for (;;) {
        const jovbib::File* file = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          handedOver_.wait(lock, [this] { return abandoned_ || ended_ || !waiting_.empty(); });
          if (abandoned_ || waiting_.empty()) return;
          file = waiting_.front();
          waiting_.pop_front();
        }
        import_.indexFullNames(*file, seen_);
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  // No more files: the thread learns those still waiting, unless `abandon`, and ends.
  void stop(bool abandon) {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      abandoned_ = abandon;
    }
    handedOver_.notify_one();
    thread_.join();
  }

  BibTeXImport& import_;
  const bool learns_;
  bibteximport::KeyTable seen_;  // the keys of the entries learnt so far
  std::deque<const jovbib::File*> waiting_;
  std::mutex mutex_;
  std::condition_variable handedOver_;
  bool ended_ = false, abandoned_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The table of the keys seen by a pass over `files`, with room for all of their entries.
bibteximport::KeyTable keysToSee(const std::vector<const jovbib::File*>& files) {
  std::size_t entries = 0;
  for (const jovbib::File* file : files) entries += file->entries().size();
  bibteximport::KeyTable seen;
  seen.reserve(entries);
  return seen;
}

void BibTeXImport::indexFullNames(const jovbib::File& file, bibteximport::KeyTable& seen) {
  jovbib::AuthorList authors;
  std::vector<std::uint32_t> list;
  for (const jovbib::FileEntry& entry : file.entries()) {
    if (!seen.tryEmplace(entry.key(), 0).second) continue;
    if (!options_.years.all && !options_.years.contains(yearOf(entry))) continue;
    const auto author = entry.fields().find("author");
    if (author == entry.fields().end()) continue;
    try {
      splitNames(entry, author->second, authors);
    } catch (const jovbib::parsing_error&) {
      continue;  // the entry loop meets it and reports it
    }
    // The names of a publication left out by the maximum are kept for its own lists,
    // but offer nothing to the index, and their aliases are not looked up.
    const bool counted = options_.maxAuthors == 0 || authors.size() <= options_.maxAuthors;
    list.clear();
    for (const jovbib::Author& author : authors) {
      const auto [number, isNew] = nameSpellings_.intern(author);
      list.push_back(number);
      bibteximport::NameSpellings::Spelling& spelling = nameSpellings_[number];
      if (isNew) {
        spelling.display = displayName(author);
        spelling.isPerson = isPerson(author, spelling.display);
      }
      if (!counted || spelling.indexed || spelling.display == "al. et") continue;
      spelling.indexed = true;
      resolveSpelling(spelling, author);
      if (!spelling.abbreviated && !spelling.initials.empty())
        fullNames_.add(spelling.initials, spelling.full);
    }
    nameSpellings_.keepList(&entry, list);
  }
}

std::size_t BibTeXImport::budgetNames(const jovbib::FileEntry& entry) const {
  const jovbib::FieldMap& fields = entry.fields();
  const auto author = fields.find("author");
  if (author == fields.end()) return 0;
  std::size_t names = 0;
  try {
    // With every year kept, the year matters only when reading it fails, which a value
    // of one piece of text never does.
    if ((!options_.years.all || !isPlainValue(fields, "year") || !isPlainValue(fields, "date")) &&
        !options_.years.contains(yearOf(entry)))
      return 0;
    if (const std::string* text = plainText(author->second))
      names = bibteximport::countNames(*text);
    else
      names = bibteximport::countNames(entry.field("author").value());
  } catch (const jovbib::parsing_error&) {
    return 0;  // the entry loop meets it and reports it
  }
  if (options_.maxAuthors > 0 && names > options_.maxAuthors) return 0;
  return names;
}

void BibTeXImport::PairTally::add(const std::string& key, std::size_t names, bool perAuthor) {
  const long long pairs = perAuthor ? static_cast<long long>(names) : bibteximport::pairsOf(names);
  total += pairs;
  // An entry no larger than the third kept would be sorted after it and dropped: its
  // text is not made (the pass sees every entry of the bibliography).
  if (largest.size() == 3 && pairs <= largest.back().first) return;
  largest.emplace_back(pairs, key + " (" + std::to_string(names) + " authors)");
  std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (largest.size() > 3) largest.pop_back();
}

std::string BibTeXImport::PairTally::refusal(long long budget) const {
  std::ostringstream text;
  text << "The bibliography would give " << total << " co-author links, more than the budget of " << budget
       << " (\"Maximum co-author pairs\", quenda import --max-pairs). The largest entries: ";
  for (std::size_t i = 0; i < largest.size(); ++i)
    text << (i == 0 ? "" : ", ") << largest[i].second << ", " << largest[i].first << " links";
  text
      << ". Leave out the publications with many authors with \"Maximum authors per publication\" (quenda "
         "import --max-authors N), or make one link per pair of co-authors with \"Co-author links\" = \"One per "
         "pair\".";
  return text.str();
}

bool BibTeXImport::withinPairBudget(const std::vector<const jovbib::File*>& files, std::string& error) const {
  // "One per pair" makes at most one link of many publications: its budget is held
  // while the pairs are gathered, and the count of the publications' pairs is not made.
  if (options_.maxPairs <= 0 || !createAuthNodes_ || options_.links == bibteximport::Links::PerPair)
    return true;
  // One pass over the name counts of the entries the import will take.
  PairTally tally;
  bibteximport::KeyTable seen = keysToSee(files);
  for (const jovbib::File* file : files) {
    for (const jovbib::FileEntry& entry : file->entries()) {
      if (!seen.tryEmplace(entry.key(), 0).second) continue;
      if (const std::size_t names = budgetNames(entry); names != 0)
        tally.add(entry.key(), names, createPubliNodes_);
    }
  }
  if (tally.total <= options_.maxPairs) return true;
  error = tally.refusal(options_.maxPairs);
  return false;
}

std::uint32_t BibTeXImport::displayNumber(const std::string& display) {
  const std::uint32_t number =
      displayNumbers_.tryEmplace(display, static_cast<std::uint32_t>(displays_.size())).first;
  if (number == displays_.size()) displays_.push_back(display);
  return number;
}

void BibTeXImport::setLinkValues(const std::vector<qnd::edge>& edges) {
  std::vector<std::string> keys;
  const std::vector<bibteximport::PairLinks::Link>& links = pairLinks_.links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const bibteximport::PairLinks::Link& link = links[i];
    const qnd::edge e = edges[i];
    weight_->setEdgeValue(e, link.weight);
    weightFractional_->setEdgeValue(e, link.fractional);
    firstYear_->setEdgeValue(e, link.firstYear);
    lastYear_->setEdgeValue(e, link.lastYear);
    pairLinks_.keysOf(link, keys);
    keys_->setEdgeValue(e, keys);
  }
}

void BibTeXImport::settle() {
  if (releasing_.joinable()) releasing_.join();
  if (!linkValues_.joinable()) return;
  linkValues_.join();
  if (linkFailure_) std::rethrow_exception(linkFailure_);
}

void BibTeXImport::finishAuthors() {
  if (!pairLinks_.links().empty()) {
    std::vector<qnd::edge> edges;
    edges.reserve(pairLinks_.links().size());
    for (const bibteximport::PairLinks::Link& link : pairLinks_.links())
      edges.push_back(graph_->createEdge(link.source, link.target));
    // The values are given while the import goes on with the spellings, gives back the
    // memory of the reading and counts (most of a second for a large bibliography): each
    // property is written by one thread only, and no node or edge changes meanwhile.
    linkValues_ = std::thread([this, edges = std::move(edges)] {
      try {
        setLinkValues(edges);
      } catch (...) {
        linkFailure_ = std::current_exception();
      }
    });
  }
  // The mentions, by display: those of addAuthors one by one, those of the spellings
  // counted. They are added up by node and display for the nodes written in two displays
  // or more; a node of one display has no list of spellings.
  struct Mentions {
    std::uint32_t node, display;
    int count;
  };
  std::vector<Mentions> counted;
  for (const bibteximport::NameSpellings::Spelling& spelling : nameSpellings_.all())
    if (spelling.mentions > 0 && spelling.node != bibteximport::NameSpellings::kNone)
      counted.push_back({spelling.node, displayNumber(spelling.display), spelling.mentions});
  constexpr std::uint32_t kNoDisplay = UINT32_MAX;
  std::vector<std::uint32_t> firstDisplay(graph_->maxNodeId(), kNoDisplay);
  std::vector<char> several(graph_->maxNodeId(), 0);
  auto meet = [&](std::uint32_t node, std::uint32_t display) {
    if (node >= firstDisplay.size()) return;
    if (firstDisplay[node] == kNoDisplay)
      firstDisplay[node] = display;
    else if (firstDisplay[node] != display)
      several[node] = 1;
  };
  for (const auto& [node, display] : displayMentions_) meet(node, display);
  for (const Mentions& m : counted) meet(m.node, m.display);
  for (const auto& [node, display] : displayMentions_)
    if (node < several.size() && several[node]) ++spellings_[node][displays_[display]];
  for (const Mentions& m : counted)
    if (m.node < several.size() && several[m.node]) spellings_[m.node][displays_[m.display]] += m.count;
  if (!displayMentions_.empty() || !counted.empty()) {
    qnd::StringVectorProperty* spellings = graph_->getProperty<qnd::StringVectorProperty>("spellings");
    qnd::IntegerVectorProperty* counts = graph_->getProperty<qnd::IntegerVectorProperty>("spelling counts");
    for (const auto& [id, byName] : spellings_) {
      if (byName.size() < 2 || spellings == nullptr || counts == nullptr) continue;
      std::vector<std::string> names;
      std::vector<int> numbers;
      for (const auto& [name, count] : byName) {
        names.push_back(name);
        numbers.push_back(count);
      }
      spellings->setNodeValue(qnd::node(id), names);
      counts->setNodeValue(qnd::node(id), numbers);
    }
  }
  for (const std::string& line : aliases_.unused())
    qnd::warning() << "Warning: the alias of " << options_.aliasesFile << ", " << line
                   << ", matches no author\n";
  // Nothing reads the spellings any more: the memory of their tens of thousands of names
  // is given back beside the rest of the import's end.
  if (!nameSpellings_.all().empty() || !displays_.empty())
    releasing_ =
        std::thread([spellings = std::move(nameSpellings_), canonical = std::move(canonicalAuthors_),
                     byNode = std::move(spellings_), numbers = std::move(displayNumbers_),
                     displays = std::move(displays_), mentions = std::move(displayMentions_)]() mutable {
          spellings = bibteximport::NameSpellings();
          std::unordered_map<std::string, jovbib::Author>().swap(canonical);
          std::unordered_map<unsigned, std::map<std::string, int>>().swap(byNode);
          numbers.clear();
          std::vector<std::string>().swap(displays);
          std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(mentions);
        });
}

void BibTeXImport::reportCounts(qnd::DataSet& dataSet) const {
  dataSet.set("Publications read", static_cast<int>(nbDistinct_));
  dataSet.set("Repeated keys", static_cast<int>(repeatedKeys_));
  dataSet.set("Left out by the maximum", static_cast<int>(overMaximum_));
  dataSet.set("Left out by the years", static_cast<int>(outsideYears_));
  std::string perYear;
  for (const auto& [year, count] : publicationsPerYear_)
    perYear += std::to_string(year) + " " + std::to_string(count) + "\n";
  dataSet.set("Publications per year", perYear);
}

void BibTeXImport::releaseBuildingState() {
  publisMap_.clear();
  authorsMap_.clear();
  std::unordered_map<std::string, jovbib::Author>().swap(canonicalAuthors_);
  nameSpellings_ = bibteximport::NameSpellings();
  std::unordered_map<unsigned, std::map<std::string, int>>().swap(spellings_);
  displayNumbers_.clear();
  std::vector<std::string>().swap(displays_);
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(displayMentions_);
  std::vector<qnd::node>().swap(publis_);
  std::vector<qnd::edge>().swap(links_);
}

void BibTeXImport::dropSurplusPublications() {
  for (std::size_t p = nbDistinct_; p < publis_.size(); ++p) graph_->deleteNode(publis_[p], false);
  publis_.resize(nbDistinct_);
}

void BibTeXImport::removeIfUnused(const char* name, const qnd::PropertyInterface* property) {
  if (property->numberOfNonDefaultValuatedNodes(nullptr) == 0) graph_->deleteLocalProperty(name);
}

bool BibTeXImport::finish(std::string& layoutError, const LayoutChoice& layoutChoice) {
  if (createPubliNodes_) {
    removeIfUnused("VoGEN teams", vogenTeams_);
    removeIfUnused("VoGEN authors", vogenAuthors_);
  }
  if (publicationsOnly_) return true;
  removeIfUnused("VoGEN team", vogenTeam_);
  removeIfUnused("from VoGEN", fromVoGEN_);
  qnd::LayoutProperty* layout = graph_->getProperty<qnd::LayoutProperty>("viewLayout");
  if (layout == nullptr) {
    layoutError = "The graph already has a property \"viewLayout\" of another type.";
    return false;
  }
  if (layoutChoice.none()) return true;
  qnd::DataSet parameters = layoutChoice.parameters;
  return graph_->applyPropertyAlgorithm(layoutChoice.algorithm, layout, layoutError, progress_,
                                        parameters.empty() ? nullptr : &parameters);
}

// Reads `filename` into `file` as BibTeX does: each recorded error becomes
// a warning "FILE:LINE:COLUMN: MESSAGE", and the counts of the reading go to
// `dataSet` (when there is one) under the names ImportBibTeX declares.
// The warnings and counts of a reading as BibTeX does that gave `entries` entries.
void reportTolerantReading(const jovbib::File& file, std::size_t entries, qnd::DataSet* dataSet,
                           bool addToCounts);

void readAsBibTeX(jovbib::File& file, const std::string& filename, qnd::DataSet* dataSet, bool addToCounts) {
  file.readFromFile(filename, jovbib::File::Tolerant | jovbib::File::StrictQuote);
  reportTolerantReading(file, file.entries().size(), dataSet, addToCounts);
}

void reportTolerantReading(const jovbib::File& file, std::size_t entries, qnd::DataSet* dataSet,
                           bool addToCounts) {
  for (const jovbib::parsing_error& e : file.readingErrors())
    qnd::warning() << e.fileName() << ":" << e.line() << ":" << e.column() << ": " << e.what() << "\n";
  if (dataSet == nullptr) return;
  // A further file adds its counts to those of the files before it.
  auto count = [&](const char* name, std::size_t n) {
    unsigned int before = 0;
    if (addToCounts) dataSet->get(name, before);
    dataSet->set(name, before + static_cast<unsigned int>(n));
  };
  count(ImportBibTeX::kEntriesRead, entries);
  count(ImportBibTeX::kReadingErrors, file.readingErrors().size());
  count(ImportBibTeX::kEntriesSkipped, file.skippedEntries());
}

// As BibTeX's standard styles do; the file's own @string of a month wins.
void defineMonths(jovbib::File& file) {
  for (const auto& [month, text] : kMonths) {
    const jovbib::ValuePart part(jovbib::Braced, std::string(text));
    file.defineString(std::string(month), &part, &part + 1);
  }
}

// Thrown by the sink of a streamed reading when the user cancels.
struct Cancelled {};

// The macros that the fields the graph reads name: every field with publication
// nodes, else the author list, the year and the date. A later definition of one of
// them would have changed what was built. A reading as BibTeX does matches macro
// names in any case (`folded`).
void noteMacrosRead(const jovbib::FileEntry& entry, bool allFields, bool folded,
                    std::unordered_set<std::string>& names) {
  for (const auto& [name, field] : entry.fields()) {
    for (const jovbib::ValuePart& p : field.valueParts()) {
      if (p.type() != jovbib::String) continue;  // the usual piece: no name to compare
      if (!allFields && name != "author" && name != "year" && name != "date") break;
      names.insert(folded ? jovbib::foldName(p.content()) : p.content());
    }
  }
}

// Sets the host's warning stream to a text while it lives, and back after.
class HeldWarnings {
 public:
  HeldWarnings() : before_(qnd::warning()) { qnd::setWarningOutput(held_); }
  ~HeldWarnings() { release(); }
  HeldWarnings(const HeldWarnings&) = delete;
  HeldWarnings& operator=(const HeldWarnings&) = delete;
  /// The host's stream again; what was held stays held.
  void release() { qnd::setWarningOutput(before_); }
  /// Writes what was held to the host's stream.
  void flush() {
    before_ << held_.str();
    held_.str(std::string());
  }
  void drop() { held_.str(std::string()); }

 private:
  std::ostream& before_;
  std::ostringstream held_;
};

// Standard output, where the library writes a reading's warnings, dropped while
// it lives when `quiet`: for reading again a file whose warnings were shown.
class QuietOutput {
 public:
  explicit QuietOutput(bool quiet) : before_(quiet ? std::cout.rdbuf(&nowhere_) : nullptr) {}
  ~QuietOutput() {
    if (before_ != nullptr) std::cout.rdbuf(before_);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  struct Nowhere : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  Nowhere nowhere_;
  std::streambuf* before_;
};

}  // namespace

void BibTeXImport::dropBuilt() {
  authorsMap_.forEach([this](std::uint32_t id) { graph_->deleteNode(qnd::node(id), false); });
  for (qnd::node n : publis_) graph_->deleteNode(n, false);
  authorsMap_.clear();
  publis_ = {};
  pairLinks_ = bibteximport::PairLinks();
  spellings_ = {};
  displayMentions_.clear();
}

BibTeXImport::StreamOutcome BibTeXImport::streamFile(const std::string& name, bool asBibTeX,
                                                     qnd::DataSet* dataSet) {
  StreamOutcome outcome;
  jovbib::File file;
  if (asBibTeX) defineMonths(file);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  // The budget of one link per publication is known only once every entry is
  // counted: past it, what was built goes, and the counting goes on.
  const bool tallying =
      createAuthNodes_ && options_.maxPairs > 0 && options_.links != bibteximport::Links::PerPair;
  PairTally tally;
  bool building = true;
  std::unordered_set<std::string> macrosRead;
  std::size_t seen = 0;
  // The building's warnings come after the reading's, as they would after a whole reading.
  HeldWarnings warnings;
  auto sink = [&](jovbib::FileEntry& entry) {
    // The progress in KiB of the file: how many entries it holds is not known yet.
    const bool report = seen++ % kProgressStep == 0;
    if (report && progress_ != nullptr &&
        progress_->progress(static_cast<int>(file.bytesRead() >> 10), static_cast<int>(size >> 10)) ==
            qnd::QND_CANCEL)
      throw Cancelled();
    noteMacrosRead(entry, createPubliNodes_, asBibTeX, macrosRead);
    std::uint32_t unused;
    const bool first = !publisMap_.find(entry.key(), unused);
    if (tallying && first) {
      if (const std::size_t names = budgetNames(entry); names != 0)
        tally.add(entry.key(), names, createPubliNodes_);
      if (building && tally.total > options_.maxPairs) {
        building = false;
        dropBuilt();
        warnings.drop();
      }
    }
    if (!building) {
      if (first) publisMap_.tryEmplace(entry.key(), 0);
      return;
    }
    try {
      addEntry(entry);
    } catch (const jovbib::parsing_error& e) {
      // A name list that does not split ends the building, as it ends addEntries.
      outcome.nameError = e;
      building = false;
    } catch (const PairBudgetExceeded& e) {
      outcome.kind = StreamOutcome::PairsExceeded;
      outcome.message = e.what();
      building = false;
    }
  };
  if (progress_ != nullptr) progress_->setComment("Reading " + name);
  try {
    file.readFromFile(
        name, asBibTeX ? jovbib::File::Tolerant | jovbib::File::StrictQuote : jovbib::File::StrictQuote,
        sink);
  } catch (const Cancelled&) {
    outcome.kind = StreamOutcome::Cancelled;
  } catch (const jovbib::parsing_error& e) {
    // As if the file had not been read at all.
    dropBuilt();
    outcome = StreamOutcome();
    outcome.kind = StreamOutcome::ReadingFailed;
    outcome.readingError = e;
    return outcome;
  }
  for (const std::string& late : file.lateMacros()) {
    if (macrosRead.count(late) == 0) continue;
    dropBuilt();
    outcome = StreamOutcome();
    outcome.kind = StreamOutcome::ReadAgain;
    return outcome;
  }
  warnings.release();
  if (asBibTeX) reportTolerantReading(file, seen + file.entries().size(), dataSet, false);
  if (outcome.kind == StreamOutcome::Built && tallying && tally.total > options_.maxPairs) {
    outcome.kind = StreamOutcome::Refused;
    outcome.message = tally.refusal(options_.maxPairs);
    return outcome;
  }
  warnings.flush();
  return outcome;
}

namespace {

// The co-authorship choices of the data set; false with the reason when one does not hold.
bool readOptions(const qnd::DataSet* dataSet, bibteximport::CoauthorOptions& options, std::string& error) {
  if (dataSet == nullptr) return true;
  qnd::StringCollection links(kLinks);
  if (dataSet->get("Co-author links", links) && links.getCurrent() == 1)
    options.links = bibteximport::Links::PerPair;
  qnd::StringCollection identities(kIdentities);
  if (dataSet->get("Author identity", identities) && identities.getCurrent() == 1)
    options.identity = bibteximport::Identity::FullName;
  int number = 0;
  if (dataSet->get("Maximum authors per publication", number)) {
    if (number < 0) {
      error = "\"Maximum authors per publication\" is a count, not " + std::to_string(number) + ".";
      return false;
    }
    options.maxAuthors = static_cast<unsigned>(number);
  }
  if (dataSet->get("Maximum co-author pairs", number)) {
    if (number < 0) {
      error = "\"Maximum co-author pairs\" is a count, not " + std::to_string(number) + ".";
      return false;
    }
    options.maxPairs = number;
  }
  std::string text;
  if (dataSet->get("Years", text) && !bibteximport::parseYears(text, options.years)) {
    error = "\"Years\" takes FIRST-LAST or one year, not \"" + text + "\".";
    return false;
  }
  dataSet->get("Aliases", options.aliasesFile);
  dataSet->get("Record spellings", options.recordSpellings);
  return true;
}

// The files to read: the file name, then each line of "Further files".
std::vector<std::string> filesToRead(const qnd::DataSet* dataSet, const std::string& filename) {
  std::vector<std::string> files{filename};
  std::string further;
  if (dataSet == nullptr || !dataSet->get("Further files", further)) return files;
  std::istringstream lines(further);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

}  // namespace

ImportBibTeX::ImportBibTeX(const qnd::PluginContext* context) : qnd::ImportModule(context) {
  addInParameter<std::string>("file::filename", bibteximport::filenameHelp, "", true, "");
  addInParameter<qnd::StringCollection>("Nodes to import", bibteximport::nodesToImportHelp, kModes, true, "");
  addInParameter<bool>(kReadAsBibTeX, bibteximport::readAsBibTeXHelp, "false", true, "");
  declareCoauthorParameters();
}
void ImportBibTeX::declareCoauthorParameters() {
  addInParameter<qnd::StringCollection>("Co-author links", bibteximport::linksHelp, kLinks, false, "");
  addInParameter<qnd::StringCollection>("Author identity", bibteximport::identityHelp, kIdentities, false,
                                        "");
  addInParameter<int>("Maximum authors per publication", bibteximport::maxAuthorsHelp, "0", false, "");
  addInParameter<int>("Maximum co-author pairs", bibteximport::maxPairsHelp, "0", false, "");
  addInParameter<std::string>("Years", bibteximport::yearsHelp, "", false, "");
  addInParameter<std::string>("Aliases", bibteximport::aliasesHelp, "", false, "");
  addInParameter<std::string>("Further files", bibteximport::furtherFilesHelp, "", false, "");
  addInParameter<bool>("Record spellings", bibteximport::recordSpellingsHelp, "false", false, "");
  addOutParameter<int>("Publications read", bibteximport::countsHelp, "0", false);
  addOutParameter<int>("Repeated keys", bibteximport::countsHelp, "0", false);
  addOutParameter<int>("Left out by the maximum", bibteximport::countsHelp, "0", false);
  addOutParameter<int>("Left out by the years", bibteximport::countsHelp, "0", false);
  addOutParameter<std::string>("Publications per year", bibteximport::countsHelp, "", false);
}

ImportBibTeX::~ImportBibTeX() = default;

std::string ImportBibTeX::author() const { return "Quenda developers"; }

std::string ImportBibTeX::quendaRelease() const { return QND_RELEASE; }

bool ImportBibTeX::importGraph() {
  std::string filename;
  unsigned int toImport = 0;
  bool asBibTeX = false;
  if (dataSet != nullptr) {
    dataSet->get("file::filename", filename);
    dataSet->get(kReadAsBibTeX, asBibTeX);
    qnd::StringCollection modes(kModes);
    if (dataSet->get("Nodes to import", modes)) toImport = modes.getCurrent();
  }
  if (filename.empty()) {
    reportError("Filename is empty.");
    return false;
  }
  if (graph == nullptr) {
    reportError("There is no graph to import into.");
    return false;
  }
  // The reader takes a file it cannot open for an empty one; say so instead.
  std::error_code ec;
  if (std::filesystem::is_directory(filename, ec)) {
    reportError("Cannot read the file " + filename + ": it is a directory.");
    return false;
  }
  if (!std::ifstream(filename)) {
    reportError("Cannot open the file " + filename + ": " + std::strerror(errno) + ".");
    return false;
  }

  BibTeXImport import(graph, pluginProgress, toImport, asBibTeX);
  std::string error;
  bibteximport::CoauthorOptions options;
  if (!readOptions(dataSet, options, error)) {
    reportError(error);
    return false;
  }
  import.setOptions(options);
  if (!import.loadAliases(error) || !import.fetchProperties(error)) {
    reportError(error);
    return false;
  }
  const std::vector<std::string> names = filesToRead(dataSet, filename);
  // With several files, each message says which one it is about.
  auto where = [&](const std::string& name) { return names.size() > 1 ? name + ": " : std::string(); };
  auto parseError = [&](const std::string& name, const jovbib::parsing_error& e) {
    std::ostringstream text;
    text << where(name) << "BibTeX file parsing error at char " << e.column() << " of line " << e.line()
         << ": " << e.what() << "\n";
    qnd::error() << text.str();
    reportError(text.str());
  };
  // What follows the building: the counts, the cancellation, the layout.
  auto conclude = [&](BibTeXImport& built, bool cancelled) {
    if (dataSet != nullptr) built.reportCounts(*dataSet);
    if (cancelled) {
      reportError("The import was cancelled.");
      return false;
    }
    built.releaseBuildingState();
    built.settle();
    std::string layoutError;
    if (pluginProgress != nullptr && toImport != 2) pluginProgress->setComment("Laying out the graph");
    const bool ok = built.finish(layoutError, LayoutChoice::from(dataSet));
    // A failed layout keeps the graph; its reason is shown unless the layout
    // already left its own on the progress object.
    if (!ok && !layoutError.empty() && (pluginProgress == nullptr || pluginProgress->getError().empty()))
      reportError(layoutError);
    return ok;
  };
  // The authors of one file are built as the reading hands the entries over, so
  // that the bibliography never stands whole in memory; the import reads the whole
  // file after all when that reading cannot build what the whole one would.
  bool readWhole = true;     // false: the file did not read, and nothing is built
  bool readQuietly = false;  // the reading's warnings were shown already
  bool wholeAsked = false;
  if (dataSet != nullptr) dataSet->get(kReadWhole, wholeAsked);
  if (import.canStream(names.size()) && !wholeAsked) {
    BibTeXImport streamed(graph, pluginProgress, toImport, asBibTeX);
    streamed.setOptions(options);
    if (!streamed.loadAliases(error) || !streamed.fetchProperties(error)) {
      reportError(error);
      return false;
    }
    const BibTeXImport::StreamOutcome outcome = streamed.streamFile(filename, asBibTeX, dataSet);
    switch (outcome.kind) {
      case BibTeXImport::StreamOutcome::Refused:
      case BibTeXImport::StreamOutcome::PairsExceeded:
        reportError(outcome.message);
        return false;
      case BibTeXImport::StreamOutcome::ReadingFailed:
        parseError(filename, *outcome.readingError);
        readWhole = false;
        break;
      case BibTeXImport::StreamOutcome::ReadAgain:
        readQuietly = true;
        break;
      case BibTeXImport::StreamOutcome::Built:
      case BibTeXImport::StreamOutcome::Cancelled:
        if (outcome.nameError) parseError(filename, *outcome.nameError);
        streamed.finishAuthors();
        return conclude(streamed, outcome.kind == BibTeXImport::StreamOutcome::Cancelled);
    }
  }
  // Every file is read before anything is built: the pair budget and the full names
  // look at all of them.
  std::vector<std::unique_ptr<jovbib::File>> files;
  std::vector<const jovbib::File*> read;
  FullNameLearning learning(import, names.size());  // ends before the files go
  const QuietOutput quiet(readQuietly);
  for (const std::string& name : names) {
    if (!readWhole) break;
    if (name != filename && !std::ifstream(name)) {
      reportError(where(name) + "Cannot open the file " + name + ": " + std::strerror(errno) + ".");
      return false;
    }
    auto file = std::make_unique<jovbib::File>();
    try {
      if (asBibTeX) defineMonths(*file);
      if (pluginProgress != nullptr) pluginProgress->setComment("Reading " + name);
      if (asBibTeX)
        readAsBibTeX(*file, name, dataSet, &name != &names.front());
      else
        file->readFromFile(name, jovbib::File::StrictQuote);
      read.push_back(file.get());
      learning.add(file.get());
    } catch (const jovbib::parsing_error& e) {
      parseError(name, e);
    }
    files.push_back(std::move(file));
  }
  if (!import.withinPairBudget(read, error)) {
    reportError(error);
    return false;
  }
  bool cancelled = false;
  try {
    learning.finish();
    if (pluginProgress != nullptr) pluginProgress->setComment("Building the graph");
    for (std::size_t f = 0; f < files.size() && !cancelled; ++f) {
      if (std::find(read.begin(), read.end(), files[f].get()) == read.end()) continue;
      try {
        cancelled = !import.addEntries(*files[f]);
      } catch (const jovbib::parsing_error& e) {
        parseError(names[f], e);
      }
      // Publication nodes made ahead for entries left out (repeated keys, or the
      // entries after a parse error) go.
      import.dropSurplusPublications();
    }
    import.finishAuthors();
  } catch (const PairBudgetExceeded& e) {
    reportError(e.what());
    return false;
  }
  // The bibliographies are not needed any more: the layout gets their memory.
  files.clear();
  read.clear();
  return conclude(import, cancelled);
}
