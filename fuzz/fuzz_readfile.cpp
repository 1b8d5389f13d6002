// Fuzz target: a whole .bib file through File::readFromFile, then every value of
// what was read (macros resolve, preamble, comments), whether the reading ended
// normally or with a parsing_error: nothing read before an error may be broken,
// and a second reading into the same file leaves the first one's entries alone.
// Then the tolerant reading, which records its errors and reads on; and both
// streamed, which must hand over what they keep, with the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base.h"
#include "file.h"
#include "fuzz_support.h"

namespace {

// Reads everything a caller can reach in `f`, checking what must hold of it.
std::size_t walk(const jovbib::File& f) {
  std::size_t bytes = f.preamble().size() + f.comment().size();
  for (const auto& [name, parts] : f.strings()) {
    bytes += f.stringText(name, true).size() + parts.size();
  }
  for (const jovbib::FileEntry& e : f.entries()) {
    fuzzing::check(e.file() == &f, "an entry is bound to the file that holds it");
    bytes += e.type().size() + e.key().size() + e.comment().size() + e.sortKey().size();
    bytes += e.longestFieldName().size();
    for (const auto& [folded, field] : e.fields()) {
      for (char c : folded) fuzzing::check(c < 'A' || c > 'Z', "fields are filed under folded names");
      jovbib::ConstFieldHandle h = e.field(field.name());
      fuzzing::check(!h.isMissing() && h.name() == folded,
                     "a field is found by the name it was written with");
      try {
        bytes += h.value().size();
      } catch (const jovbib::parsing_error& e) {
        // Only a value that macros make longer than the bound may refuse to be read.
        fuzzing::check(e.isInline(), "a value too long to read gives an inline error");
      }
      for (const jovbib::ValuePart& p : field.valueParts()) bytes += p.content().size();
    }
    for (jovbib::ConstFieldHandle h = e.firstField(); h; ++h) bytes += h->valueParts().size();
  }
  return bytes;
}

void readInto(jovbib::File& f, const std::string& path, int option) {
  try {
    f.readFromFile(path, option);
  } catch (const jovbib::parsing_error& e) {
    if (!e.isInline()) {
      fuzzing::check(e.fileName() == path, "a positioned error names the file read");
      fuzzing::check(e.line() >= 1 && e.column() >= 1, "a positioned error has a line and a column from 1");
    } else {
      fuzzing::check(e.line() == 0 && e.column() == 0 && e.fileName().empty(),
                     "an inline error has no position");
    }
  }
}

// Everything an entry holds as read, macro names unresolved (a later reading may
// redefine a macro, which changes resolved values by design).
std::string snapshot(const jovbib::Entry& e) {
  std::string s = e.type() + '\0' + e.key() + '\0' + e.comment() + '\0' + std::to_string(e.line());
  for (const auto& [folded, field] : e.fields()) {
    s += '\0' + folded + '\0' + field.name() + '\0' + std::to_string(field.line());
    for (const jovbib::ValuePart& p : field.valueParts()) s += '\1' + std::to_string(p.type()) + p.content();
  }
  return s;
}

// An entry's values, resolved now.
std::string values(const jovbib::FileEntry& e) {
  std::string s;
  for (const auto& [folded, field] : e.fields()) {
    try {
      s += e.field(folded).value() + '\0';
    } catch (const jovbib::parsing_error&) {
      s += '\1';
    }
  }
  return s;
}

std::string endingOf(const jovbib::parsing_error& e) {
  return std::string(e.what()) + '\0' + std::to_string(e.line()) + '\0' + std::to_string(e.column());
}

// The reading `option` of `path` whole and streamed: the entries handed over,
// then those the streamed file kept, are the whole reading's, and so are the
// error, the recorded errors and, unless a macro came late, the values.
void compareStreamed(const std::string& path, int option) {
  jovbib::File whole, streamed;
  std::string wholeEnding, streamedEnding;
  try {
    whole.readFromFile(path, option);
  } catch (const jovbib::parsing_error& e) {
    wholeEnding = endingOf(e);
  }
  std::vector<std::pair<std::string, std::string>> handed;  // snapshot and values
  auto take = [&](const jovbib::FileEntry& e) { handed.emplace_back(snapshot(e), values(e)); };
  try {
    streamed.readFromFile(path, option, take);
  } catch (const jovbib::parsing_error& e) {
    streamedEnding = endingOf(e);
  }
  for (const jovbib::FileEntry& e : streamed.entries()) take(e);
  fuzzing::check(streamedEnding == wholeEnding, "the streamed reading ends as the whole one");
  fuzzing::check(handed.size() == whole.entries().size(), "the streamed reading hands over every entry");
  const bool late = !streamed.lateMacros().empty();
  for (std::size_t i = 0; i < handed.size() && i < whole.entries().size(); ++i) {
    fuzzing::check(handed[i].first == snapshot(whole.entries()[i]),
                   "a streamed entry is the whole reading's");
    fuzzing::check(late || handed[i].second == values(whole.entries()[i]),
                   "a streamed entry reads as the whole reading's");
  }
  fuzzing::check(streamed.readingErrors().size() == whole.readingErrors().size() &&
                     streamed.skippedEntries() == whole.skippedEntries(),
                 "the streamed reading records the same errors");
  for (std::size_t i = 0; i < whole.readingErrors().size() && i < streamed.readingErrors().size(); ++i)
    fuzzing::check(endingOf(streamed.readingErrors()[i]) == endingOf(whole.readingErrors()[i]),
                   "the streamed reading records the same errors");
  fuzzing::check(streamed.strings() == whole.strings() && streamed.comment() == whole.comment() &&
                     streamed.preamble() == whole.preamble(),
                 "the streamed reading keeps the same macros, comment and preamble");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silenceStdout();
  static fuzzing::ScratchFile scratch("readfile");
  const std::string& path = scratch.write(data, size);
  // Strict quotes, as the import reads; then the tolerant reading, which goes on
  // past escaped quotes, into the same file: a reading adds to what is there and
  // must leave every entry read before it as it was.
  jovbib::File f;
  readInto(f, path, jovbib::File::StrictQuote);
  walk(f);
  std::vector<std::string> before;
  for (const jovbib::FileEntry& e : f.entries()) before.push_back(snapshot(e));
  readInto(f, path, jovbib::File::WarnQuote);
  fuzzing::check(f.entries().size() >= before.size(), "a second reading keeps the entries of the first");
  for (std::size_t i = 0; i < before.size(); ++i) {
    fuzzing::check(snapshot(f.entries()[i]) == before[i],
                   "a second reading leaves earlier entries unchanged");
  }
  walk(f);

  // The tolerant reading, its quote option picked by the input's last byte:
  // nothing positioned may leave it, and its errors come in file order, each
  // with a place in the file read.
  const int quote = size > 0 ? data[size - 1] & 3 : 0;
  jovbib::File t;
  try {
    t.readFromFile(path, jovbib::File::Tolerant | quote);
  } catch (const jovbib::parsing_error& e) {
    fuzzing::check(e.isInline(), "a tolerant reading raises only what it cannot get past");
  }
  std::uint64_t line = 0, column = 0;
  for (const jovbib::parsing_error& e : t.readingErrors()) {
    fuzzing::check(!e.isInline() && e.fileName() == path, "a recorded error names the file read");
    fuzzing::check(e.line() >= 1 && e.column() >= 1, "a recorded error has a line and a column from 1");
    fuzzing::check(e.line() > line || (e.line() == line && e.column() > column),
                   "recorded errors come in file order");
    line = e.line();
    column = e.column();
  }
  fuzzing::check(t.skippedEntries() <= t.readingErrors().size(), "an entry is skipped only for an error");
  walk(t);

  compareStreamed(path, jovbib::File::StrictQuote);
  compareStreamed(path, jovbib::File::Tolerant | quote);
  return 0;
}
