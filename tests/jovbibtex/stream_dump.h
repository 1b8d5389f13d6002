// What a streamed reading hands over and leaves, as one text, for comparing it
// with the reading that keeps every entry: by the tests and by check_stream
// over the corpus (scripts/check-stream).
#ifndef JOVBIBTEX_TESTS_STREAM_DUMP_H
#define JOVBIBTEX_TESTS_STREAM_DUMP_H

#include <string>

#include "base.h"
#include "file.h"
#include "reading_dump.h"

namespace streamdump {

// An entry with its fields' pieces and their values as read now.
inline std::string entryText(const jovbib::FileEntry& e) {
  std::string t = "@" + e.type() + " " + e.key() + " line " + std::to_string(e.line()) + " comment[" +
                  e.comment() + "]\n";
  for (const auto& [name, field] : e.fields()) {
    t += "  " + name + " line " + std::to_string(field.line()) + ":";
    for (const jovbib::ValuePart& p : field.valueParts())
      t += " [" + std::to_string(p.type()) + "|" + p.content() + "]";
    t += " = " + e.field(name).value() + "\n";
  }
  return t;
}

// What a reading leaves: the entries (those handed over first, in the order
// they came), then the rest of the file, the warnings and errors.
inline std::string outcome(const std::string& handed, const jovbib::File& file, const std::string& warnings,
                           const std::string& ending) {
  std::string t = handed;
  for (const jovbib::FileEntry& e : file.entries()) t += "kept " + entryText(e);
  jovbib::File rest;  // the file's other contents, through the common dump
  for (const auto& [name, parts] : file.strings()) rest.defineString(name, parts.begin(), parts.end());
  for (const auto& component : file.preambleComponents()) {
    bool first = true;
    for (const jovbib::ValuePart& p : component) {
      rest.addToPreamble(p, first);
      first = false;
    }
  }
  rest.setComment(file.comment());
  t += readingdump::describe(rest, warnings, ending);
  for (const jovbib::parsing_error& e : file.readingErrors()) t += "error " + readingdump::endingOf(e) + "\n";
  t += "skipped " + std::to_string(file.skippedEntries()) + "\n";
  return t;
}

}  // namespace streamdump

#endif
