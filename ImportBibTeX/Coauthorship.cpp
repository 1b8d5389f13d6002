// The helpers of the import's co-authorship choices: the year range, the name count
// behind the pair budget, the alias list, the full-name identity and the weighted
// links gathered per pair.
#include "Coauthorship.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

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

namespace {

// A length or count, seven bits to a byte, so that the encoding of a name is unambiguous
// whatever bytes its words hold and short for the usual ones.
void appendCount(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out += static_cast<char>(n);
}

void appendWords(std::string& out, const std::vector<std::string>& words) {
  appendCount(out, words.size());
  for (const std::string& w : words) {
    appendCount(out, w.size());
    out += w;
  }
}

}  // namespace

std::pair<std::uint32_t, bool> NameSpellings::intern(const jovbib::Author& author) {
  // What the import reads of a name: its first and last words, and whether it has von or
  // junior words (a name with them is never "others").
  scratch_.clear();
  appendWords(scratch_, author.first());
  appendWords(scratch_, author.last());
  scratch_ += author.von().empty() && author.jr().empty() ? '\0' : '\1';
  const auto number = static_cast<std::uint32_t>(spellings_.size());
  const auto [value, isNew] = numbers_.tryEmplace(scratch_, number);
  if (isNew) spellings_.emplace_back();
  return {value, isNew};
}

void NameSpellings::keepList(const void* entry, const std::vector<std::uint32_t>& list) {
  lists_.emplace(entry, std::make_pair(static_cast<std::uint32_t>(mentions_.size()),
                                       static_cast<std::uint32_t>(list.size())));
  mentions_.insert(mentions_.end(), list.begin(), list.end());
}

bool NameSpellings::listOf(const void* entry, const std::uint32_t*& first, std::size_t& size) const {
  const auto it = lists_.find(entry);
  if (it == lists_.end()) return false;
  first = mentions_.data() + it->second.first;
  size = it->second.second;
  return true;
}

namespace {

// The first slot to try for `pair`: its bits mixed, so that the low ones used differ.
std::size_t spread(std::uint64_t pair, std::size_t mask) {
  std::uint64_t h = pair * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h) & mask;
}

}  // namespace

std::uint32_t& PairLinks::slotOf(std::uint64_t pair) {
  // Kept at most half full, so that a search stops after a slot or two.
  if (2 * (links_.size() + 1) > slots_.size()) {
    const std::size_t capacity = std::max<std::size_t>(1024, 2 * slots_.size());
    std::vector<std::uint64_t> pairs(capacity);
    std::vector<std::uint32_t> slots(capacity, kEnd);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i] == kEnd) continue;
      std::size_t j = spread(pairs_[i], capacity - 1);
      while (slots[j] != kEnd) j = (j + 1) & (capacity - 1);
      pairs[j] = pairs_[i];
      slots[j] = slots_[i];
    }
    pairs_.swap(pairs);
    slots_.swap(slots);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t j = spread(pair, mask);
  while (slots_[j] != kEnd && pairs_[j] != pair) j = (j + 1) & mask;
  pairs_[j] = pair;
  return slots_[j];
}

void PairLinks::add(qnd::node a, qnd::node b, std::uint32_t publication, int year, double share) {
  const std::uint64_t low = std::min(a.id, b.id), high = std::max(a.id, b.id);
  std::uint32_t& slot = slotOf(low << 32 | high);
  if (mentions_.size() >= kEnd) throw std::length_error("more co-author mentions than one import can count");
  const auto mention = static_cast<std::uint32_t>(mentions_.size());
  if (slot == kEnd) {
    slot = static_cast<std::uint32_t>(links_.size());
    Link link;
    link.source = a;
    link.target = b;
    link.firstYear = link.lastYear = year;
    link.firstMention = link.lastMention = mention;
    links_.push_back(link);
    mentions_.push_back({publication, kEnd});
  }
  Link& link = links_[slot];
  ++link.weight;
  link.fractional += share;
  link.firstYear = std::min(link.firstYear, year);
  link.lastYear = std::max(link.lastYear, year);
  // A pair named twice in one publication (an author listed twice) lists it once.
  if (mentions_[link.lastMention].publication != publication) {
    mentions_[link.lastMention].next = mention;
    link.lastMention = mention;
    mentions_.push_back({publication, kEnd});
  }
}

std::vector<std::string> PairLinks::keysOf(const Link& link) const {
  std::vector<std::string> keys;
  keysOf(link, keys);
  return keys;
}

void PairLinks::keysOf(const Link& link, std::vector<std::string>& keys) const {
  std::size_t n = 0;
  for (std::uint32_t m = link.firstMention; m != kEnd; m = mentions_[m].next, ++n) {
    if (n == keys.size())
      keys.push_back(keys_[mentions_[m].publication]);
    else
      keys[n] = keys_[mentions_[m].publication];  // in the room of the last list's key
  }
  keys.resize(n);
}

}  // namespace bibteximport
