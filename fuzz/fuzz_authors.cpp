// Fuzz target: AuthorList::readFrom on an author or editor value; every name of
// the list, and of a list left half-built by an error, is read back in full, and
// the list must equal what the plain rules of name splitting make of the words
// that Text::readFrom cuts (the reader takes shortcuts; this is the reference).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "author.h"
#include "base.h"
#include "fuzz_support.h"
#include "value.h"

namespace {

enum Case { Lower, Upper, Undetermined };

Case caseOf(const jovbib::Word& w) {
  for (std::uint32_t i = 0; i < w.nbLetters(); ++i) {
    const jovbib::Letter& l = w[i];
    if (l.isPseudo()) continue;
    if (const jovbib::TokenLetter* t = l.asToken()) {
      for (char c : t->token()) {
        if (c >= 'a' && c <= 'z') return Lower;
        if (c >= 'A' && c <= 'Z') return Upper;
      }
      continue;
    }
    if (l.isSingle()) {
      const char c = l.asSingle()->character();
      return c >= 'a' && c <= 'z' ? Lower : Upper;
    }
  }
  return Undetermined;
}

struct Reference {
  std::vector<jovbib::Author> names;
  bool failed = false;     // the list ended with a parsing_error
  bool undefined = false;  // a name whose first group is empty: no rule says what it gives
};

// One name from the words [a, b] of t, as the rules of "First von Last",
// "von Last, First" and "von Last, Jr, First" split it.
void buildName(const jovbib::Text& t, std::size_t a, std::size_t b, Reference& r) {
  std::vector<std::vector<std::string>> groups(1);
  for (std::size_t i = a; i <= b; ++i) {
    const std::string w = t[static_cast<std::uint32_t>(i)].content(jovbib::Raw);
    if (w == ",") {
      groups.emplace_back();
    } else {
      groups.back().push_back(w);
    }
  }
  auto lower = [&](std::size_t group, std::size_t k) {
    // The word's case, found again among the text's words by position.
    std::size_t seen = 0, g = 0;
    for (std::size_t i = a; i <= b; ++i) {
      const jovbib::Word& w = t[static_cast<std::uint32_t>(i)];
      if (w.content(jovbib::Raw) == ",") {
        ++g;
        seen = 0;
        continue;
      }
      if (g == group && seen == k) return caseOf(w) == Lower;
      ++seen;
    }
    return false;
  };
  if (groups.size() > 3) {
    r.failed = true;
    return;
  }
  jovbib::Author name;
  const std::vector<std::string>& g0 = groups[0];
  const std::size_t m = g0.size();
  if (m == 0) {
    r.undefined = true;
    return;
  }
  if (groups.size() == 1) {
    if (m == 1) {
      name.pushLast(g0[0]);
    } else {
      std::size_t v = 0;
      while (v < m - 1 && !lower(0, v)) name.pushFirst(g0[v++]);
      if (v < m - 1) {
        std::size_t last = v;
        for (std::size_t k = v; k < m - 1; ++k) {
          if (lower(0, k)) last = k;
        }
        for (std::size_t k = v; k <= last; ++k) name.pushVon(g0[k]);
        for (std::size_t k = last + 1; k < m; ++k) name.pushLast(g0[k]);
      } else {
        name.pushLast(g0[m - 1]);
      }
    }
  } else {
    if (m == 1) {
      name.pushLast(g0[0]);
    } else {
      std::size_t vonEnd = 0;  // one past the last von word
      for (std::size_t k = 0; k < m - 1; ++k) {
        if (lower(0, k)) vonEnd = k + 1;
      }
      for (std::size_t k = 0; k < vonEnd; ++k) name.pushVon(g0[k]);
      for (std::size_t k = vonEnd; k < m; ++k) name.pushLast(g0[k]);
    }
    if (groups.size() == 3) {
      for (const std::string& w : groups[1]) name.pushJr(w);
    }
    for (const std::string& w : groups.back()) name.pushFirst(w);
  }
  r.names.push_back(name);
}

Reference reference(const std::string& value) {
  Reference r;
  jovbib::Text t;
  try {
    t.readFrom(value, ",");
  } catch (const jovbib::parsing_error&) {
    r.failed = true;
    return r;
  }
  const std::size_t n = t.nbWords();
  std::size_t first = 0;
  for (std::size_t i = 0; i < n && !r.failed && !r.undefined; ++i) {
    const bool isAnd = t[static_cast<std::uint32_t>(i)].content(jovbib::Raw) == "and";
    if (!isAnd && i != n - 1) continue;
    const bool spanEmpty = i == n - 1 ? false : i == first;
    if (i == n - 1) {
      buildName(t, first, n - 1, r);
    } else if (!spanEmpty) {
      buildName(t, first, i - 1, r);
      first = i + 1;
    }
  }
  return r;
}

bool sameName(const jovbib::Author& x, const jovbib::Author& y) {
  return x.first() == y.first() && x.von() == y.von() && x.jr() == y.jr() && x.last() == y.last();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silenceStdout();
  const std::string value(reinterpret_cast<const char*>(data), size);
  jovbib::AuthorList authors;
  bool failed = false;
  try {
    authors.readFrom(value);
  } catch (const jovbib::parsing_error& e) {
    fuzzing::check(e.isInline(), "an error in a name list has no file position");
    failed = true;
  }
  std::size_t bytes = 0;
  for (const jovbib::Author& a : authors) {
    fuzzing::check(!a.first().empty() || !a.von().empty() || !a.jr().empty() || !a.last().empty(),
                   "every name has at least one word");
    for (const auto* part : {&a.first(), &a.von(), &a.jr(), &a.last()}) {
      for (const std::string& w : *part) {
        fuzzing::check(!w.empty(), "no word of a name is empty");
        bytes += w.size();
      }
    }
    bytes += a.firstJoin(" ").size() + a.vonJoin(" ").size() + a.jrJoin(", ").size() + a.lastJoin(" ").size();
  }
  (void)bytes;

  const Reference ref = reference(value);
  if (!ref.undefined) {
    fuzzing::check(failed == ref.failed, "a name list fails exactly when the rules say it does");
    fuzzing::check(authors.size() == ref.names.size(), "a name list has as many names as the rules give");
    for (std::size_t i = 0; i < authors.size() && i < ref.names.size(); ++i) {
      fuzzing::check(sameName(authors[i], ref.names[i]), "every name splits as the rules split it");
    }
  }

  // biblatex's extended format gives names of words too, and the same errors.
  jovbib::AuthorList extended;
  try {
    extended.readFrom(value, jovbib::NameFormat::Extended);
  } catch (const jovbib::parsing_error& e) {
    fuzzing::check(e.isInline(), "an error in a name list has no file position");
  }
  for (const jovbib::Author& a : extended) {
    fuzzing::check(!a.first().empty() || !a.von().empty() || !a.jr().empty() || !a.last().empty(),
                   "every extended name has at least one word");
    for (const auto* part : {&a.first(), &a.von(), &a.jr(), &a.last()})
      for (const std::string& w : *part) fuzzing::check(!w.empty(), "no word of an extended name is empty");
  }

  // Reading again replaces the list, here through the form that stops at a NUL.
  jovbib::AuthorList copy = authors;
  fuzzing::check(copy.size() == authors.size(), "a copied list has every name");
  try {
    copy.readFrom(value.c_str());
  } catch (const jovbib::parsing_error&) {
  }
  return 0;
}
