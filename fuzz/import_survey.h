// What a fuzzed .bib file would make of an import, found by reading it once with the
// library: whether it reads whole, its distinct keys, and at most how many co-author
// pairs its resolved author lists give. The import targets skip inputs whose pairs
// would have them build edges instead of exploring the code.
#ifndef QUENDA_FUZZ_IMPORT_SURVEY_H
#define QUENDA_FUZZ_IMPORT_SURVEY_H

#include <cstddef>
#include <set>
#include <string>

#include "base.h"
#include "file.h"

namespace fuzzing {

struct Survey {
  bool reads = false;     // the file and all its values read without a parsing_error
  std::size_t keys = 0;   // its distinct entry keys
  std::size_t pairs = 0;  // co-author pairs at most, from the "and"s of the resolved author values
};

inline Survey survey(const std::string& path, int option = jovbib::File::StrictQuote) {
  Survey s;
  jovbib::File f;
  try {
    f.readFromFile(path, option);
    s.reads = true;
  } catch (const jovbib::parsing_error&) {
  }
  std::set<std::string> keys;
  for (const jovbib::FileEntry& e : f.entries()) {
    keys.insert(e.key());
    try {
      for (const auto& field : e.fields()) e.field(field.first).value();
      const std::string authors = e.field("author").value();
      std::size_t ands = 0;
      for (std::size_t p = authors.find("and"); p != std::string::npos; p = authors.find("and", p + 3))
        ++ands;
      s.pairs += ands * (ands + 1) / 2;
    } catch (const jovbib::parsing_error&) {
      s.reads = false;  // a value too long to read ends the import like a parse error
    }
  }
  s.keys = keys.size();
  return s;
}

}  // namespace fuzzing

#endif
