// Splitting of author lists: the value is read as TeX words with every comma cut
// out as a word of its own, cut into names at the words "and", and each name's
// words are sorted into first, von, last and jr by the case of their first letter.
#include "author.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>

#include "author_p.h"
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

// The case of a word of plain bytes, each of them a character letter.
Case caseOf(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (isAsciiLetter(p[i])) return (p[i] >= 'a' && p[i] <= 'z') ? Lower : Upper;
  }
  return Undetermined;
}

std::string join(std::vector<std::string>::const_iterator first,
                 std::vector<std::string>::const_iterator last, const char* sep) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it != first) out += sep;
    out += *it;
  }
  return out;
}

// One word of the value as the name splitting sees it: its Raw rendering and its case.
struct NameWord {
  const char* raw;
  std::size_t size;
  Case wordCase;

  bool is(const char* s, std::size_t n) const {
    return size == n && std::char_traits<char>::compare(raw, s, n) == 0;
  }
  bool isComma() const { return size == 1 && raw[0] == ','; }
  bool isAnd() const { return is("and", 3); }
};

using NameWords = std::vector<NameWord>;

// The words of a value with their renderings; renderings that are not bytes of
// the value itself (words read by the value parser, words with groups) are kept
// in `store`, whose strings never move.
struct WordList {
  NameWords words;
  std::deque<std::string> store;

  // Adds the words of a text read by the value parser.
  void addText(const Text& text) {
    for (const auto& w : text.words()) {
      store.push_back(w->content(Raw));
      const std::string& raw = store.back();
      words.push_back(NameWord{raw.data(), raw.size(), caseOf(*w)});
    }
  }

  // Adds a word of plain bytes [p, e): every comma in it is a word of its own.
  void addPlain(const char* p, const char* e) {
    const char* b = p;
    for (; p != e; ++p) {
      if (*p != ',') continue;
      if (b != p) words.push_back(NameWord{b, static_cast<std::size_t>(p - b), caseOf(b, p - b)});
      words.push_back(NameWord{p, 1, Undetermined});
      b = p + 1;
    }
    if (b != e) words.push_back(NameWord{b, static_cast<std::size_t>(e - b), caseOf(b, e - b)});
  }
};

// ---- the words of a value: the reference reading and its fast paths ----------
// readThroughParser is the reference: the value parser over the whole value.
// scanWords takes words of plain bytes itself and hands each word with braces
// or backslashes to TexWordReader, and to the parser alone when that gives up;
// AuthorList::readFrom falls back to the reference when scanWords does. The
// tests AuthorShortcut.TrickyValues, AuthorShortcut.RandomValues and
// AuthorShortcutCorpus.SplitsAsTheParserDoes hold them together.

// Reads the whole value with the value parser, as Text::readFrom reads it.
void readThroughParser(const std::string& value, WordList& out) {
  Text text;
  text.readFrom(value, ",");
  out.addText(text);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one top-level word with braces or backslashes, [b, e), as the value lexer
// and parser read it: a backslash and a run of ASCII letters and digits, or one
// other byte but white space and braces, is a command; a lone backslash is a
// character; a group's content is a text of its own, rendered with its words
// joined by one space and every comma a word of its own. The word's commas cut
// it into several words. The scan has checked the braces, the carriage returns
// and the unreadable bytes; read() gives up, leaving `out` as it was, on a group
// of white space only and on deep nesting, which the parser reports.
class TexWordReader {
 public:
  TexWordReader(const char* b, const char* e, WordList& out) : p_(b), e_(e), out_(out) {}

  bool read() {
    const std::size_t before = out_.words.size();
    const char* pieceStart = p_;
    while (p_ != e_) {
      if (*p_ == ',') {
        flush(pieceStart, p_);
        out_.words.push_back(NameWord{p_, 1, Undetermined});
        pieceStart = ++p_;
        continue;
      }
      if (!letter(piece_, &pieceCase_)) {
        out_.words.resize(before);
        return false;
      }
    }
    flush(pieceStart, p_);
    return true;
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Hands on the piece of the word [b, e) read so far, if it has letters: as the
  // bytes themselves unless a group made its rendering differ.
  void flush(const char* b, const char* e) {
    if (b != e) {
      if (!hasGroup_) {
        out_.words.push_back(NameWord{b, static_cast<std::size_t>(e - b), pieceCase_});
      } else {
        out_.store.push_back(std::move(piece_));
        const std::string& raw = out_.store.back();
        out_.words.push_back(NameWord{raw.data(), raw.size(), pieceCase_});
      }
    }
    piece_.clear();
    pieceCase_ = Undetermined;
    hasGroup_ = false;
  }

  // Reads the letter at p_ (neither white space nor a closing brace), appends its
  // rendering to `out` and, when `wordCase` is given and still undetermined, lets
  // the letter decide it.
  bool letter(std::string& out, Case* wordCase) {
    const char c = *p_;
    if (c == '{') {
      hasGroup_ = true;
      return group(out);
    }
    const char* const start = p_++;
    if (c == '\\' && p_ != e_ && !blank(*p_) && *p_ != '{' && *p_ != '}') {
      if (isAsciiLetter(*p_) || isAsciiDigit(*p_)) {
        while (p_ != e_ && (isAsciiLetter(*p_) || isAsciiDigit(*p_))) ++p_;
      } else {
        ++p_;
      }
      if (wordCase != nullptr && *wordCase == Undetermined) {
        for (const char* q = start + 1; q != p_; ++q) {
          if (isAsciiLetter(*q)) {
            *wordCase = (*q >= 'a' && *q <= 'z') ? Lower : Upper;
            break;
          }
        }
      }
    } else if (wordCase != nullptr && *wordCase == Undetermined && isAsciiLetter(c)) {
      *wordCase = (c >= 'a' && c <= 'z') ? Lower : Upper;
    }
    out.append(start, p_);
    return true;
  }

  // Reads the group at p_ and appends its rendering to `out`: its words, the
  // commas cut out of them included, joined by one space.
  bool group(std::string& out) {
    if (++depth_ > maxDepth) return false;
    ++p_;  // the opening brace
    out.push_back('{');
    bool blanks = false, words = false;
    for (;;) {
      if (p_ == e_) return false;
      const char c = *p_;
      if (blank(c)) {
        blanks = true;
        ++p_;
        continue;
      }
      if (c == '}') break;
      if (words) out.push_back(' ');
      words = true;
      if (c == ',') {
        out.push_back(',');
        ++p_;
        continue;
      }
      // the letters up to white space, a comma or the closing brace
      while (p_ != e_ && !blank(*p_) && *p_ != '}' && *p_ != ',') {
        if (!letter(out, nullptr)) return false;
      }
    }
    if (blanks && !words) return false;  // a group of white space only does not read
    ++p_;                                // the closing brace
    out.push_back('}');
    --depth_;
    return true;
  }

  // Far below the parser's own limit, which it reports with its position.
  static constexpr std::size_t maxDepth = 256;

  const char* p_;
  const char* const e_;
  WordList& out_;
  std::string piece_;  // rendering of the piece being read, when it has a group
  Case pieceCase_ = Undetermined;
  bool hasGroup_ = false;
  std::size_t depth_ = 0;
};

// Cuts the value into the words the value parser would make of it, without the
// parser for the words of plain bytes (no backslash, no brace), which are by far
// the most common: such a word is a run of character letters, so its rendering
// is its bytes and its commas are words of their own. A word with a backslash or
// a brace is read by TexWordReader, or, when that gives up, alone by the value
// parser; either gives the same words as the parser does inside the value, since
// no token and no group reaches beyond the white space around a top-level word.
// Returns false, with `out` unusable, when the value
// does not read, or may not: then only the parser over the whole value gives the
// exact error, with its position in the value.
bool scanWords(const std::string& value, WordList& out) {
  // What a byte is to the scan: a letter, white space, or one that needs a look.
  enum : unsigned char { Plain = 0, Blank = 1, Special = 2 };
  static const struct Classes {
    unsigned char of[256];
    Classes() : of() {
      for (const unsigned char c : {' ', '\t', '\n'}) of[c] = Blank;
      for (const unsigned char c : {'\0', '\1', '\2', '\r', '{', '}', '\\'}) of[c] = Special;
    }
  } classes;
  const unsigned char* const cls = classes.of;
  const char* const s = value.data();
  const std::size_t n = value.size();
  // Room for the words of a usual list at once; a huge value grows the list as it goes.
  out.words.reserve(std::min<std::size_t>(n / 2 + 4, std::size_t(1) << 16));
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (cls[c] == Blank) {
      ++i;
      continue;
    }
    if (c == '\r') {
      if (i + 1 < n && s[i + 1] == '\n') {
        i += 2;
        continue;
      }
      return false;  // a carriage return without a line feed: the lexer's error
    }
    // A top-level word: up to white space outside every group.
    const std::size_t begin = i;
    while (i < n && cls[static_cast<unsigned char>(s[i])] == Plain) ++i;
    if (i == n || cls[static_cast<unsigned char>(s[i])] == Blank) {
      out.addPlain(s + begin, s + i);
      continue;
    }
    std::size_t depth = 0;
    for (; i < n; ++i) {
      const unsigned char d = static_cast<unsigned char>(s[i]);
      if (cls[d] == Plain) continue;
      if (cls[d] == Blank) {
        if (depth == 0) break;
      } else if (d == '\r') {
        if (i + 1 == n || s[i + 1] != '\n') return false;
        if (depth == 0) break;
      } else if (d == '{') {
        ++depth;
      } else if (d == '}') {
        if (depth == 0) return false;  // a group closed that was never opened
        --depth;
      } else if (d != '\\') {
        return false;  // bytes the lexer cannot read
      }
    }
    if (depth != 0) return false;  // a group never closed
    if (TexWordReader(s + begin, s + i, out).read()) continue;
    try {
      readThroughParser(value.substr(begin, i - begin), out);
    } catch (const parsing_error&) {
      return false;
    }
  }
  // A value of white space only does not read.
  return n == 0 || !out.words.empty();
}

// Sorts the words [b, e) of one name into an Author and appends it to `list`.
class NameBuilder {
 public:
  NameBuilder(const NameWords& words, std::size_t b, std::size_t e) : words_(words), b_(b), e_(e) {}

  void appendTo(AuthorList& list, NameFormat format) {
    if (format == NameFormat::Extended && appendExtendedTo(list)) return;
    std::size_t commas[2];
    std::size_t nbCommas = 0;
    for (std::size_t i = b_; i < e_; ++i) {
      if (words_[i].isComma()) {
        if (nbCommas == 2) throw parsing_error("more than 2 comas in name");
        commas[nbCommas++] = i;
      }
    }
    // A name of commas alone has nothing to say about anyone.
    if (e_ - b_ == nbCommas) return;
    std::vector<std::string> first, von, jr, last;
    if (nbCommas == 0) {
      // "First von Last": first names up to the first lower-case word, which opens
      // the von part; the von part ends at the last lower-case word before the final word.
      const std::size_t lastWord = e_ - 1;
      std::size_t v = b_;
      while (v < lastWord && !lower(v)) ++v;
      take(first, b_, v);
      splitVonLast(v, e_, von, last);
    } else {
      splitVonLast(b_, commas[0], von, last);
      if (nbCommas == 2) take(jr, commas[0] + 1, commas[1]);
      take(first, commas[nbCommas - 1] + 1, e_);
    }
    list.emplace_back(std::move(first), std::move(von), std::move(jr), std::move(last));
  }

 private:
  bool lower(std::size_t i) const { return words_[i].wordCase == Lower; }

  // The key of a word that starts an item of biblatex's extended name format,
  // "key=value" (letters and hyphens before the equals sign); empty if none.
  std::string_view itemKey(std::size_t i) const {
    const std::string_view w(words_[i].raw, words_[i].size);
    std::size_t k = 0;
    while (k < w.size() && (isAsciiLetter(w[k]) || w[k] == '-')) ++k;
    return k > 0 && k < w.size() && w[k] == '=' ? w.substr(0, k) : std::string_view();
  }

  // biblatex's extended name format, "family=Smith, given=John, prefix=van":
  // items cut by commas, each "key=value". Appends the name it spells and
  // returns true, or returns false when the name is not written that way.
  bool appendExtendedTo(AuthorList& list) const {
    std::vector<std::string> parts[4];  // given, prefix, suffix, family
    bool named = false;
    for (std::size_t i = b_; i < e_;) {
      std::size_t end = i;
      while (end < e_ && !words_[end].isComma()) ++end;
      if (end > i) {
        const std::string_view key = itemKey(i);
        if (key.empty()) return false;
        std::vector<std::string>* part = nullptr;
        if (key == "given")
          part = &parts[0];
        else if (key == "prefix")
          part = &parts[1];
        else if (key == "suffix")
          part = &parts[2];
        else if (key == "family")
          part = &parts[3];
        if (part != nullptr) {
          // Other keys (useprefix, given-i and their kin) say how to print the name.
          named = true;
          const std::string_view first(words_[i].raw + key.size() + 1, words_[i].size - key.size() - 1);
          if (!first.empty()) part->emplace_back(first);
          take(*part, i + 1, end);
        }
      }
      i = end + 1;
    }
    // Keys without values spell no name: BibTeX's rules read the words instead.
    if (!named || (parts[0].empty() && parts[1].empty() && parts[2].empty() && parts[3].empty()))
      return false;
    list.emplace_back(std::move(parts[0]), std::move(parts[1]), std::move(parts[2]), std::move(parts[3]));
    return true;
  }

  // The Raw renderings of the words [b, e), appended to `part`.
  void take(std::vector<std::string>& part, std::size_t b, std::size_t e) const {
    if (b >= e) return;
    part.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) part.emplace_back(words_[i].raw, words_[i].size);
  }

  // "von Last" in [b, e): the von part runs to the last lower-case word before the
  // final word; everything after it is the last name. An empty range gives neither.
  void splitVonLast(std::size_t b, std::size_t e, std::vector<std::string>& von,
                    std::vector<std::string>& last) const {
    if (b == e) return;
    std::size_t lastStart = b;  // first word of the last name
    for (std::size_t i = e - 1; i > b; --i) {
      if (lower(i - 1)) {
        lastStart = i;
        break;
      }
    }
    take(von, b, lastStart);
    take(last, lastStart, e);
  }

  const NameWords& words_;
  std::size_t b_;
  std::size_t e_;
};

// Cuts the words into names at the words "and" and appends the names to `list`.
void buildNames(const NameWords& words, AuthorList& list, NameFormat format = NameFormat::BibTeX) {
  const std::size_t n = words.size();
  std::size_t separators = 0;
  for (const NameWord& w : words) separators += w.isAnd();
  list.reserve(separators + 1);
  std::size_t first = 0;  // first word of the name being gathered
  for (std::size_t i = 0; i < n; ++i) {
    const bool atEnd = i + 1 == n;
    if (!atEnd && !words[i].isAnd()) continue;
    // A final "and" stays in the name; any other ends the name before it.
    const std::size_t end = atEnd ? n : i;
    if (end > first) {
      NameBuilder(words, first, end).appendTo(list, format);
      first = i + 1;
    }
  }
}

}  // namespace

std::string Author::firstJoin(const char* sep) const { return join(first_.begin(), first_.end(), sep); }
std::string Author::vonJoin(const char* sep) const { return join(von_.begin(), von_.end(), sep); }
std::string Author::jrJoin(const char* sep) const { return join(jr_.begin(), jr_.end(), sep); }
std::string Author::lastJoin(const char* sep) const { return join(last_.begin(), last_.end(), sep); }

void AuthorList::readFrom(const char* nameList) {
  readFrom(std::string(nameList == nullptr ? "" : nameList));
}

void AuthorList::readFrom(const std::string& nameList) { readFrom(nameList, NameFormat::BibTeX); }

void AuthorList::readFrom(const std::string& nameList, NameFormat format) {
  clear();
  WordList words;
  if (!scanWords(nameList, words)) {
    words = WordList();
    readThroughParser(nameList, words);
  }
  buildNames(words.words, *this, format);
}

namespace detail {

void readAuthorsThroughParser(AuthorList& list, const std::string& nameList) {
  list.clear();
  WordList words;
  readThroughParser(nameList, words);
  buildNames(words.words, list);
}

}  // namespace detail

}  // namespace jovbib
