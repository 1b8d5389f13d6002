// The helpers of the import's co-authorship choices: the year range, the name count
// behind the pair budget, the alias list, the full-name identity and the weighted
// links gathered per pair.
#include "Coauthorship.h"

#include <algorithm>
#include <fstream>

namespace bibteximport {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole decimal number of at most nine digits (a year), into `value`.
bool readYear(std::string_view text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The bytes of a first name that are letters of it: braces, full stops, hyphens and
// tildes are not; a UTF-8 sequence counts once.
std::size_t letterCount(const std::string& name) {
  std::size_t n = 0;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '{' || c == '}' || c == '.' || c == '-' || c == '~' || (b & 0xC0) == 0x80) continue;
    ++n;
  }
  return n;
}

}  // namespace

bool parseYears(const std::string& text, YearRange& range) {
  const std::string_view t = trimmed(text);
  range = YearRange();
  if (t.empty()) return true;
  const std::size_t dash = t.find('-');
  int first = 0, last = 0;
  if (dash == std::string_view::npos) {
    if (!readYear(t, first)) return false;
    last = first;
  } else if (!readYear(trimmed(t.substr(0, dash)), first) || !readYear(trimmed(t.substr(dash + 1)), last)) {
    return false;
  }
  if (first > last) return false;
  range.all = false;
  range.first = first;
  range.last = last;
  return true;
}

std::size_t countNames(std::string_view list) {
  std::size_t names = 0;
  bool inName = false;  // a word of the current name was seen
  int depth = 0;
  std::size_t i = 0;
  while (i < list.size()) {
    const char c = list[i];
    if (depth == 0 && (isBlank(c) || c == ',')) {
      ++i;
      continue;
    }
    // One word: up to white space or a comma outside braces.
    const std::size_t start = i;
    for (; i < list.size(); ++i) {
      const char d = list[i];
      if (d == '{') ++depth;
      if (d == '}' && depth > 0) --depth;
      if (depth == 0 && (isBlank(d) || d == ',') && i > start) break;
    }
    const bool isAnd = i - start == 3 && list.compare(start, 3, "and") == 0;
    if (isAnd && inName && i < list.size()) {
      inName = false;  // a separator; a final "and" stays in its name
      continue;
    }
    if (!inName) ++names;
    inName = true;
  }
  return names;
}

bool Aliases::load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the alias list " + path;
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      error = path + ", line " + std::to_string(number) + ": an alias is written variant<TAB>canonical";
      return false;
    }
    Line entry{std::string(trimmed(std::string_view(line).substr(0, tab))),
               std::string(trimmed(std::string_view(line).substr(tab + 1))), number, false};
    if (entry.variant.empty() || entry.canonical.empty()) {
      error = path + ", line " + std::to_string(number) + ": an alias needs a variant and a canonical name";
      return false;
    }
    // The first line of a variant counts, as the first entry of a key does.
    if (byVariant_.emplace(entry.variant, lines_.size()).second) lines_.push_back(std::move(entry));
  }
  return true;
}

const std::string* Aliases::find(const std::string& variant) {
  const auto it = byVariant_.find(variant);
  if (it == byVariant_.end()) return nullptr;
  Line& line = lines_[it->second];
  line.used = true;
  return &line.canonical;
}

std::vector<std::string> Aliases::unused() const {
  std::vector<std::string> out;
  for (const Line& line : lines_)
    if (!line.used) out.push_back("line " + std::to_string(line.number) + ": " + line.variant);
  return out;
}

bool isAbbreviated(const jovbib::Author& author) {
  if (author.first().empty()) return false;
  for (const std::string& name : author.first())
    if (letterCount(name) > 1 && (name.empty() || name.back() != '.')) return false;
  return true;
}

std::string fullNameKey(const jovbib::Author& author) {
  std::string key = author.firstJoin(" ");
  key += ' ';
  key += author.lastJoin(" ");
  return key;
}

void FullNameIndex::add(const std::string& initials, const std::string& full) {
  const auto [it, isNew] = only_.try_emplace(initials, full);
  if (!isNew && it->second != full) it->second.clear();
}

std::string FullNameIndex::resolve(const std::string& initials) const {
  const auto it = only_.find(initials);
  return it == only_.end() ? std::string() : it->second;
}

void PairLinks::add(qnd::node a, qnd::node b, std::uint32_t publication, int year, double share) {
  const std::uint64_t low = std::min(a.id, b.id), high = std::max(a.id, b.id);
  const auto [it, isNew] = index_.try_emplace(low << 32 | high, static_cast<std::uint32_t>(links_.size()));
  if (isNew) {
    Link link;
    link.source = a;
    link.target = b;
    link.firstYear = link.lastYear = year;
    links_.push_back(std::move(link));
  }
  Link& link = links_[it->second];
  ++link.weight;
  link.fractional += share;
  link.firstYear = std::min(link.firstYear, year);
  link.lastYear = std::max(link.lastYear, year);
  // A pair named twice in one publication (an author listed twice) lists it once.
  if (link.publications.empty() || link.publications.back() != publication)
    link.publications.push_back(publication);
}

std::vector<std::string> PairLinks::keysOf(const Link& link) const {
  std::vector<std::string> keys;
  keys.reserve(link.publications.size());
  for (std::uint32_t p : link.publications) keys.push_back(keys_[p]);
  return keys;
}

}  // namespace bibteximport
