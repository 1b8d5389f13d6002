// Fuzz target: a whole .bib file through File::readFromFile, then every value of
// what was read (macros resolve, preamble, comments), whether the reading ended
// normally or with a parsing_error: nothing read before an error may be broken.
#include <cstddef>
#include <cstdint>
#include <string>

#include "file.h"
#include "base.h"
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
      fuzzing::check(!h.isMissing() && h.name() == folded, "a field is found by the name it was written with");
      bytes += h.value().size();
      for (const jovbib::ValuePart& p : field.valueParts()) bytes += p.content().size();
    }
    for (jovbib::ConstFieldHandle h = e.firstField(); h; ++h) bytes += h->valueParts().size();
  }
  return bytes;
}

void readOnce(const std::string& path, int option) {
  jovbib::File f;
  try {
    f.readFromFile(path, option);
  } catch (const jovbib::parsing_error& e) {
    if (!e.isInline()) {
      fuzzing::check(e.fileName() == path, "a positioned error names the file read");
      fuzzing::check(e.line() >= 1 && e.column() >= 1, "a positioned error has a line and a column from 1");
    } else {
      fuzzing::check(e.line() == 0 && e.column() == 0 && e.fileName().empty(), "an inline error has no position");
    }
  }
  walk(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silenceStdout();
  static fuzzing::ScratchFile scratch("readfile");
  const std::string& path = scratch.write(data, size);
  // Strict quotes, as the import reads, then the tolerant reading, which goes on
  // past escaped quotes and so reaches more of the input.
  readOnce(path, jovbib::File::StrictQuote);
  readOnce(path, jovbib::File::WarnQuote);
  return 0;
}
