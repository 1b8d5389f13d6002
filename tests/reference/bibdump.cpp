// bibdump: reads .bib files with the library's tolerant reading and writes,
// per file, one JSON line: the file, its entries (type, key, fields with
// their macro-resolved values, names folded), the reading's errors and
// whether the exact reading stops early on it. The
// partner of the BibTeX reference check (scripts/bibtex-reference).
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base.h"
#include "file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bibdump FILE.bib...\n";
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    nlohmann::json out;
    out["file"] = argv[i];
    jovbib::File file;
    // The reading's warnings go to standard output; they are no part of the dump.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    try {
      file.readFromFile(argv[i], jovbib::File::Tolerant | jovbib::File::StrictQuote);
    } catch (const jovbib::parsing_error& e) {
      out["failure"] = e.what();
      status = 1;
    }
    std::cout.rdbuf(saved);
    nlohmann::json entries = nlohmann::json::array();
    for (const jovbib::FileEntry& e : file.entries()) {
      nlohmann::json fields = nlohmann::json::object();
      for (const auto& [name, field] : e.fields()) fields[name] = e.field(name).value();
      entries.push_back({{"type", e.type()}, {"key", e.key()}, {"fields", std::move(fields)}});
    }
    out["entries"] = std::move(entries);
    nlohmann::json errors = nlohmann::json::array();
    for (const jovbib::parsing_error& e : file.readingErrors())
      errors.push_back({{"line", e.line()}, {"column", e.column()}, {"message", e.what()}});
    out["errors"] = std::move(errors);
    // Whether the exact reading stops early on this file.
    try {
      jovbib::File exact;
      std::cout.rdbuf(nullptr);
      exact.readFromFile(argv[i], jovbib::File::StrictQuote);
      std::cout.rdbuf(saved);
      out["exactStops"] = false;
    } catch (const jovbib::parsing_error&) {
      std::cout.rdbuf(saved);
      out["exactStops"] = true;
    }
    // Bytes that are not UTF-8 are replaced rather than failing the dump.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return status;
}
