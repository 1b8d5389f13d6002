// Splitting of author lists: the value is read as TeX words with every comma cut
// out as a word of its own, cut into names at the words "and", and each name's
// words are sorted into first, von, last and jr by the case of their first letter.
#include "author.h"

#include <cstddef>
#include <memory>

#include "base.h"
#include "value.h"

namespace jovbib {

namespace {

// The case of a word, as its first letter that shows one decides it.
enum Case { Lower = 0, Upper = 1, Undetermined = 2 };

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Groups count for nothing; a command counts by the first ASCII letter of its name
// (so \AA is upper case and \' decides nothing); digits and punctuation decide nothing.
Case caseOf(const Word& word) {
  for (const auto& letter : word.letters()) {
    if (letter->isPseudo()) continue;
    if (letter->isToken()) {
      const TokenLetter* t = letter->asToken();
      if (t == nullptr) continue;
      for (const char c : t->token()) {
        if (isAsciiLetter(c)) return (c >= 'a' && c <= 'z') ? Lower : Upper;
      }
      continue;
    }
    const SingleLetter* single = letter->asSingle();
    if (single != nullptr && single->isSingle()) {
      const char c = single->character();
      return (c >= 'a' && c <= 'z') ? Lower : Upper;
    }
  }
  return Undetermined;
}

std::string join(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last,
                 const char* sep) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it != first) out += sep;
    out += *it;
  }
  return out;
}

bool isComma(const Word& w) { return w.hasContent(","); }

// Sorts the words [b, e) of one name into an Author and appends it to `list`.
class NameBuilder {
public:
  NameBuilder(const Text::Words& words, std::size_t b, std::size_t e) : words_(words), b_(b), e_(e) {}

  void appendTo(AuthorList& list) {
    std::vector<std::size_t> commas;
    for (std::size_t i = b_; i < e_; ++i) {
      if (isComma(*words_[i])) {
        if (commas.size() == 2) throw parsing_error("more than 2 comas in name");
        commas.push_back(i);
      }
    }
    // A name of commas alone has nothing to say about anyone.
    if (e_ - b_ == commas.size()) return;
    if (commas.empty()) {
      splitFirstVonLast();
    } else {
      splitVonLast(b_, commas.front());
      if (commas.size() == 2) {
        for (std::size_t i = commas[0] + 1; i < commas[1]; ++i) author_.pushJr(raw(i));
      }
      for (std::size_t i = commas.back() + 1; i < e_; ++i) author_.pushFirst(raw(i));
    }
    list.push_back(std::move(author_));
  }

private:
  std::string raw(std::size_t i) const { return words_[i]->content(Raw); }
  bool lower(std::size_t i) const { return caseOf(*words_[i]) == Lower; }

  // "First von Last": first names up to the first lower-case word, which opens the
  // von part; the von part ends at the last lower-case word before the final word.
  void splitFirstVonLast() {
    const std::size_t lastWord = e_ - 1;
    std::size_t v = b_;
    while (v < lastWord && !lower(v)) ++v;
    for (std::size_t i = b_; i < v; ++i) author_.pushFirst(raw(i));
    splitVonLast(v, e_);
  }

  // "von Last" in [b, e): the von part runs to the last lower-case word before the
  // final word; everything after it is the last name. An empty range gives neither.
  void splitVonLast(std::size_t b, std::size_t e) {
    if (b == e) return;
    std::size_t lastStart = b;  // first word of the last name
    for (std::size_t i = e - 1; i > b; --i) {
      if (lower(i - 1)) {
        lastStart = i;
        break;
      }
    }
    for (std::size_t i = b; i < lastStart; ++i) author_.pushVon(raw(i));
    for (std::size_t i = lastStart; i < e; ++i) author_.pushLast(raw(i));
  }

  const Text::Words& words_;
  std::size_t b_;
  std::size_t e_;
  Author author_;
};

}  // namespace

std::string Author::firstJoin(const char* sep) const { return join(first_.begin(), first_.end(), sep); }
std::string Author::vonJoin(const char* sep) const { return join(von_.begin(), von_.end(), sep); }
std::string Author::jrJoin(const char* sep) const { return join(jr_.begin(), jr_.end(), sep); }
std::string Author::lastJoin(const char* sep) const { return join(last_.begin(), last_.end(), sep); }

void AuthorList::readFrom(const char* nameList) { readFrom(std::string(nameList == nullptr ? "" : nameList)); }

void AuthorList::readFrom(const std::string& nameList) {
  clear();
  Text text;
  text.readFrom(nameList, ",");
  const Text::Words& words = text.words();
  const std::size_t n = words.size();
  std::size_t first = 0;  // first word of the name being gathered
  for (std::size_t i = 0; i < n; ++i) {
    const bool atEnd = i + 1 == n;
    if (!atEnd && !words[i]->hasContent("and")) continue;
    // A final "and" stays in the name; any other ends the name before it.
    const std::size_t end = atEnd ? n : i;
    if (end > first) {
      NameBuilder(words, first, end).appendTo(*this);
      first = i + 1;
    }
  }
}

}  // namespace jovbib
