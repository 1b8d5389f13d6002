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

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ImportBibTeXHelp.h"
#include "author.h"
#include "base.h"
#include "entry.h"
#include "file.h"

namespace {

const char* const kModes = "Authors;Authors & Publications;Publications";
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

  /// Fetches the properties of the mode, in their fixed order; false with a
  /// message when one of the names already holds a property of another type.
  bool fetchProperties(std::string& error);
  /// Builds the nodes and edges of every distinct entry of `file`; false when
  /// the user cancelled. A parse error of a name list leaves through here.
  bool addEntries(const jovbib::File& file);
  /// Deletes the publication nodes that no entry took.
  void dropSurplusPublications();
  /// Removes the institute properties no node uses and lays the graph out.
  bool finish(std::string& layoutError, const LayoutChoice& layoutChoice);

 private:
  template <class P>
  bool fetch(P*& property, const char* name, std::string& error);
  void addFields(const jovbib::FileEntry& entry, const std::string& key, int year, qnd::node publi);
  void storeField(qnd::node publi, const std::string& key, const std::string& pName, std::string& value,
                  bool asInteger);
  void addAuthors(const jovbib::FileEntry& entry, const std::string& key, int year, qnd::node publi);
  int yearOf(const jovbib::FileEntry& entry) const;
  std::string displayName(const jovbib::Author& author) const;
  std::string identityKey(const jovbib::Author& author, bool member) const;
  bool isPerson(const jovbib::Author& author, const std::string& display) const;
  void removeIfUnused(const char* name, const qnd::PropertyInterface* property);

  // A property made for one field name; its type is fixed by the first entry
  // that has the field, and becomes text when a later value is not a number.
  struct FieldProperty {
    qnd::PropertyInterface* property = nullptr;
    qnd::IntegerProperty* integer = nullptr;  // while the property holds integers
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

  std::vector<qnd::node> publis_;                          // one per entry read, in order
  std::size_t nbDistinct_ = 0;                             // entries taken; they own publis_[0..)
  std::unordered_set<std::string> publisMap_;              // the keys seen
  std::unordered_map<std::string, qnd::node> authorsMap_;  // author key -> author node
  std::unordered_map<std::string, FieldProperty> fieldProperties_;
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
  return true;
}

bool BibTeXImport::addEntries(const jovbib::File& file) {
  const auto& entries = file.entries();
  if (createPubliNodes_) graph_->createNodes(static_cast<unsigned int>(entries.size()), publis_);
  std::size_t seen = 0;
  for (const jovbib::FileEntry& entry : entries) {
    if (progress_ != nullptr && seen++ % kProgressStep == 0 &&
        progress_->progress(static_cast<int>(seen), static_cast<int>(entries.size())) == qnd::QND_CANCEL)
      return false;
    const qnd::node publi = createPubliNodes_ ? publis_[nbDistinct_] : qnd::node();
    const std::string& key = entry.key();
    // The first entry of a key wins; later ones are left out whole.
    if (!publisMap_.insert(key).second) continue;
    // Counted before its fields: a parse error inside them leaves what it made.
    ++nbDistinct_;
    const int year = yearOf(entry);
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
  return true;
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
    std::string value = entry.field(pName).value();
    if (asBibTeX_ && pName == "month") {
      // A month BibTeX's styles know becomes its number; any other month stays text.
      if (const int m = monthNumber(value); m != 0) {
        std::string number = std::to_string(m);
        storeField(publi, key, pName, number, true);
        continue;
      }
    }
    if (!isNumber) forceUtf8String(value, isVerbatimField(pName) ? TexText::Accents : text_);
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
    } else if (asInteger) {
      fp.property = fp.integer = graph_->getProperty<qnd::IntegerProperty>(pName);
    } else {
      fp.property = graph_->getProperty<qnd::StringProperty>(pName);
    }
  }
  if (fp.integer != nullptr) {
    if (asInteger && fp.integer->setNodeStringValue(publi, value)) {
      fp.integerNodes.push_back(publi);
      return;
    }
    // A text, or a number too large for an integer: the field holds text from now on.
    turnIntoText(pName, fp);
    if (asInteger) forceUtf8String(value, text_);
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
  fp.property = text;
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
    return forceUtf8String(display);
  }
  // A name without first names, or without a last name, has no space at its ends.
  const std::string last = author.lastJoin(" ");
  if (!display.empty() && !last.empty()) display += ' ';
  display += last;
  forceUtf8String(display, text_);
  return std::string(trimmed(display));
}

// The identity of a person: the initials of the first names (the first one only
// for a member) and the last names, accents folded. Read as BibTeX does, the
// initials and names are taken from their converted text, so that braces which
// only protect case or accents written as commands make no second person.
std::string BibTeXImport::identityKey(const jovbib::Author& author, bool member) const {
  std::string key;
  std::size_t k = 0;
  for (const std::string& firstName : author.first()) {
    if (k > 0 && !member) key += ' ';
    if (!member || k == 0) {
      if (!asBibTeX_) {
        key += firstName.empty() ? '\0' : firstName[0];
      } else {
        std::string text = firstName;
        forceUtf8String(text, text_);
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
    key += forceUtf8String(last, text_);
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

void BibTeXImport::addAuthors(const jovbib::FileEntry& entry, const std::string& key, int year,
                              qnd::node publi) {
  // The institute annotation: "VoGEN: " and the 1-based positions of its
  // members, then a second "VoGEN: " and their team names.
  const std::string_view comment = entry.comment();
  std::string_view memberText, teamText;
  bool hasMembers = false, hasTeams = false;
  if (std::size_t p = comment.find(kAnnotation); p != std::string_view::npos) {
    hasMembers = true;
    memberText = comment.substr(p + kAnnotation.size());
    if (std::size_t q = comment.find(kAnnotation, p + kAnnotation.size()); q != std::string_view::npos) {
      hasTeams = true;
      teamText = comment.substr(q + kAnnotation.size());
    }
  }
  std::vector<std::string_view> teams;
  if (hasTeams) {
    Tokens t(teamText);
    for (std::string_view token; t.next(token);) teams.push_back(token);
  }
  Tokens memberTokens(memberText);
  std::uint32_t vogenIndex = kNobody;
  std::string_view token;
  if (hasMembers && memberTokens.next(token)) vogenIndex = memberPosition(token);
  std::size_t teamIndex = 0;

  jovbib::AuthorList authors;
  const jovbib::NameFormat nameFormat = asBibTeX_ ? jovbib::NameFormat::Extended : jovbib::NameFormat::BibTeX;
  if (publicationsOnly_ || asBibTeX_) {
    // Only the publication's own lists depend on the names here (or the file
    // is read as BibTeX does): a list that does not split costs that entry's
    // authors, not the rest of the import.
    try {
      authors.readFrom(entry.field("author").value(), nameFormat);
    } catch (const jovbib::parsing_error& e) {
      qnd::warning() << "Warning: the authors of the publication '" << key << "' are not read: " << e.what()
                     << "\n";
      return;
    }
  } else {
    authors.readFrom(entry.field("author").value(), nameFormat);
  }

  std::vector<std::string> authPropValue;  // display names, in list order
  std::vector<int> indices;                // members' list positions
  std::vector<qnd::node> authorNodes;      // one per accepted name
  std::uint32_t j = 0;
  for (const jovbib::Author& author : authors) {
    const bool member = hasMembers && j == vogenIndex;
    if (member) {
      indices.push_back(static_cast<int>(vogenIndex));
      vogenIndex = memberTokens.next(token) ? memberPosition(token) : kNobody;
    }
    ++j;

    const std::string display = displayName(author);
    authPropValue.push_back(display);
    if (!isPerson(author, display) || !createAuthNodes_) continue;

    std::string authorKey = identityKey(author, member);
    auto [it, isNew] = authorsMap_.try_emplace(std::move(authorKey));
    if (isNew) {
      it->second = graph_->createNode();
      const qnd::node n = it->second;
      name_->setNodeValue(n, display);
      if (hasTeams && member && teamIndex < teams.size())
        vogenTeam_->setNodeValue(n, std::string(teams[teamIndex++]));
      viewLabel_->setNodeValue(n, display);
      viewLabelPosition_->setNodeValue(n, kAuthorLabelPosition);
      viewTexture_->setNodeValue(n, kAuthorTexture);
      nbPublications_->setNodeValue(n, 1);
    } else {
      nbPublications_->setNodeValue(it->second, nbPublications_->getNodeValue(it->second) + 1);
    }
    if (member) {
      fromVoGEN_->setNodeValue(it->second, true);
      viewColor_->setNodeValue(it->second, qnd::Color::Aquamarine);
    }
    authorNodes.push_back(it->second);
  }

  if (createPubliNodes_) {
    if (!authPropValue.empty()) authors_->setNodeValue(publi, authPropValue);
    if (!indices.empty()) {
      std::vector<int> positions;
      for (int index : indices) positions.push_back(index + 1);
      vogenAuthors_->setNodeValue(publi, positions);
      std::vector<std::string> memberTeams;
      for (std::size_t m = 0; m < indices.size() && m < teams.size(); ++m) memberTeams.emplace_back(teams[m]);
      if (!memberTeams.empty()) vogenTeams_->setNodeValue(publi, memberTeams);
    }
  }
  if (!createAuthNodes_) return;

  if (authorNodes.empty()) {
    qnd::warning() << "Warning: found the publication '" << key << "' without author\n";
    return;
  }
  const std::string& type = entry.type();
  auto link = [&](qnd::node source, qnd::node target) {
    const qnd::edge e = graph_->createEdge(source, target);
    key_->setEdgeValue(e, key);
    type_->setEdgeValue(e, type);
    year_->setEdgeValue(e, year);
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
void readAsBibTeX(jovbib::File& file, const std::string& filename, qnd::DataSet* dataSet) {
  file.readFromFile(filename, jovbib::File::Tolerant | jovbib::File::StrictQuote);
  for (const jovbib::parsing_error& e : file.readingErrors())
    qnd::warning() << e.fileName() << ":" << e.line() << ":" << e.column() << ": " << e.what() << "\n";
  if (dataSet == nullptr) return;
  dataSet->set(ImportBibTeX::kEntriesRead, static_cast<unsigned int>(file.entries().size()));
  dataSet->set(ImportBibTeX::kReadingErrors, static_cast<unsigned int>(file.readingErrors().size()));
  dataSet->set(ImportBibTeX::kEntriesSkipped, static_cast<unsigned int>(file.skippedEntries()));
}

}  // namespace

ImportBibTeX::ImportBibTeX(const qnd::PluginContext* context) : qnd::ImportModule(context) {
  addInParameter<std::string>("file::filename", bibteximport::filenameHelp, "", true, "");
  addInParameter<qnd::StringCollection>("Nodes to import", bibteximport::nodesToImportHelp, kModes, true, "");
  addInParameter<bool>(kReadAsBibTeX, bibteximport::readAsBibTeXHelp, "false", true, "");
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
  if (!import.fetchProperties(error)) {
    reportError(error);
    return false;
  }
  bool cancelled = false;
  try {
    jovbib::File file;
    if (asBibTeX) {
      // As BibTeX's standard styles do; the file's own @string of a month wins.
      for (const auto& [name, text] : kMonths) {
        const jovbib::ValuePart part(jovbib::Braced, std::string(text));
        file.defineString(std::string(name), &part, &part + 1);
      }
    }
    if (pluginProgress != nullptr) pluginProgress->setComment("Reading " + filename);
    if (asBibTeX)
      readAsBibTeX(file, filename, dataSet);
    else
      file.readFromFile(filename, jovbib::File::StrictQuote);
    if (pluginProgress != nullptr) pluginProgress->setComment("Building the graph");
    cancelled = !import.addEntries(file);
  } catch (const jovbib::parsing_error& e) {
    std::ostringstream text;
    text << "BibTeX file parsing error at char " << e.column() << " of line " << e.line() << ": " << e.what()
         << "\n";
    qnd::error() << text.str();
    reportError(text.str());
  }
  // Publication nodes made ahead for entries left out (repeated keys, or the
  // entries after a parse error) go.
  import.dropSurplusPublications();
  if (cancelled) {
    reportError("The import was cancelled.");
    return false;
  }
  std::string layoutError;
  if (pluginProgress != nullptr && toImport != 2) pluginProgress->setComment("Laying out the graph");
  const bool ok = import.finish(layoutError, LayoutChoice::from(dataSet));
  // A failed layout keeps the graph; its reason is shown unless the layout
  // already left its own on the progress object.
  if (!ok && !layoutError.empty() && (pluginProgress == nullptr || pluginProgress->getError().empty()))
    reportError(layoutError);
  return ok;
}
