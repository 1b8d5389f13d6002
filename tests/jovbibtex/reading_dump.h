// What a reading of a .bib file leaves, as one text, for comparing two
// readings of the same file: by the tests and by the check of the reading in
// pieces over the corpus.
#ifndef JOVBIBTEX_TESTS_READING_DUMP_H
#define JOVBIBTEX_TESTS_READING_DUMP_H

#include <sstream>
#include <string>

#include "base.h"
#include "file.h"

namespace readingdump {

// Everything a reading leaves: entries with their fields, macros, preamble,
// comments, the warnings as printed, in order, and how it ended.
inline std::string describe(const jovbib::File& file, const std::string& warnings,
                            const std::string& ending) {
  std::ostringstream o;
  auto parts = [&o](const auto& list) {
    for (const jovbib::ValuePart& p : list) o << " [" << p.type() << "|" << p.content() << "]";
  };
  for (const jovbib::FileEntry& e : file.entries()) {
    o << "@" << e.type() << " " << e.key() << " line " << e.line() << " comment[" << e.comment() << "]\n";
    for (const auto& [folded, field] : e.fields()) {
      o << "  " << folded << "/" << field.name() << " line " << field.line() << ":";
      parts(field.valueParts());
      o << "\n";
    }
  }
  for (const auto& [name, value] : file.strings()) {
    o << "string " << name << ":";
    parts(value);
    o << "\n";
  }
  for (const auto& piece : file.preambleComponents()) {
    o << "preamble:";
    parts(piece);
    o << "\n";
  }
  o << "comment[" << file.comment() << "]\nwarnings[" << warnings << "]\nend[" << ending << "]\n";
  return o.str();
}

// How a reading ended in error: where, and why.
inline std::string endingOf(const jovbib::parsing_error& e) {
  return e.fileName() + ":" + std::to_string(e.line()) + ":" + std::to_string(e.column()) + " " + e.what();
}

// Where two descriptions part, with a few lines of each from there on: a
// diff of two whole bibliographies would take longer than the reading.
inline std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return "first difference at byte " + std::to_string(at) + ":\n<<<\n" + a.substr(line, 300) + "\n===\n" +
         b.substr(line, 300) + "\n>>>";
}

}  // namespace readingdump

#endif
