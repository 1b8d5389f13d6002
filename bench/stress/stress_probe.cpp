// Stress probe of the BibTeX library: reads one generated input the way the
// import does and prints what came of it, so that bench/stress/run can measure
// time and peak memory from outside (/usr/bin/time -v).
//   stress_probe read FILE    File::readFromFile, then every field value
//   stress_probe names FILE   AuthorList::readFrom on the file's whole text
//   stress_probe text FILE    Text::readFrom on the file's whole text
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "author.h"
#include "base.h"
#include "file.h"
#include "value.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the file and every value in it; returns a one-line summary.
std::string readFile(const char* path) {
  jovbib::File f;
  std::string outcome = "read";
  try {
    f.readFromFile(path, jovbib::File::StrictQuote);
  } catch (const jovbib::parsing_error& e) {
    outcome = std::string("parsing_error: ") + e.what();
  }
  std::size_t fields = 0, bytes = 0, refused = 0;
  for (const jovbib::FileEntry& e : f.entries()) {
    for (const auto& field : e.fields()) {
      try {
        bytes += e.field(field.first).value().size();
      } catch (const jovbib::parsing_error&) {
        ++refused;  // longer than the bound once macros are resolved
      }
      ++fields;
    }
  }
  return outcome + "; " + std::to_string(f.entries().size()) + " entries, " + std::to_string(fields) +
         " fields, " + std::to_string(bytes) + " value bytes, " + std::to_string(refused) + " values refused";
}

std::string readNames(const char* path) {
  const std::string value = slurp(path);
  jovbib::AuthorList names;
  try {
    names.readFrom(value);
  } catch (const jovbib::parsing_error& e) {
    return std::string("parsing_error: ") + e.what() + "; " + std::to_string(names.size()) + " names";
  }
  return "read; " + std::to_string(names.size()) + " names";
}

std::string readText(const char* path) {
  const std::string value = slurp(path);
  jovbib::Text t;
  try {
    t.readFrom(value);
  } catch (const jovbib::parsing_error& e) {
    return std::string("parsing_error: ") + e.what() + "; " + std::to_string(t.nbWords()) + " words";
  }
  return "read; " + std::to_string(t.nbWords()) + " words";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: stress_probe read|names|text FILE\n";
    return 2;
  }
  std::cout.setstate(std::ios::failbit);  // the reading's warnings are not what is measured
  const auto start = std::chrono::steady_clock::now();
  std::string summary;
  if (std::strcmp(argv[1], "read") == 0) {
    summary = readFile(argv[2]);
  } else if (std::strcmp(argv[1], "names") == 0) {
    summary = readNames(argv[2]);
  } else if (std::strcmp(argv[1], "text") == 0) {
    summary = readText(argv[2]);
  } else {
    std::cerr << "stress_probe: unknown probe " << argv[1] << "\n";
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The summary is cut short: an error message may quote a long input.
  if (summary.size() > 300) summary = summary.substr(0, 300) + "...";
  std::cerr << summary << "; " << seconds << " s inside\n";
  return 0;
}
