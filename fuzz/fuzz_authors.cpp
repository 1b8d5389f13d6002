// Fuzz target: AuthorList::readFrom on an author or editor value; every name of
// the list, and of a list left half-built by an error, is read back in full.
#include <cstddef>
#include <cstdint>
#include <string>

#include "author.h"
#include "base.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silenceStdout();
  const std::string value(reinterpret_cast<const char*>(data), size);
  jovbib::AuthorList authors;
  try {
    authors.readFrom(value);
  } catch (const jovbib::parsing_error& e) {
    fuzzing::check(e.isInline(), "an error in a name list has no file position");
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
  jovbib::AuthorList copy = authors;
  fuzzing::check(copy.size() == authors.size(), "a copied list has every name");
  // Reading again replaces the list, here through the form that stops at a NUL.
  try {
    copy.readFrom(value.c_str());
  } catch (const jovbib::parsing_error&) {
  }
  (void)bytes;
  return 0;
}
