// Every .bib file of the corpus of real bibliographies, read as the import
// reads it. A file either reads whole, or fails with a position at which the
// file really holds what the error names; entries read before the error stay.
// A few files are checked against counts and keys found by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base.h"
#include "corpus_folders.h"
#include "file.h"

namespace fs = std::filesystem;

namespace {

const fs::path corpus = QUENDA_CORPUS;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte offset of line `line`, column `column` (both from 1; lines end at line
// feeds, a tab moves to the next stop of 8), or npos when there is none.
std::size_t offsetOf(const std::string& text, unsigned line, unsigned column) {
  std::size_t p = 0;
  for (unsigned l = 1; l < line; ++l) {
    p = text.find('\n', p);
    if (p == std::string::npos) return p;
    ++p;
  }
  unsigned c = 1;
  while (c < column && p < text.size() && text[p] != '\n') {
    c = text[p] == '\t' ? ((c - 1) / 8 + 1) * 8 + 1 : c + 1;
    ++p;
  }
  return c == column ? p : std::string::npos;
}

// The byte a lexical message names: 'x', 0xHH or EOF (-1); -2 when unreadable.
int namedByte(const std::string& s) {
  if (s == "EOF" || s == "'EOF'") return -1;
  std::smatch m;
  if (std::regex_match(s, m, std::regex("'?0x([0-9A-Fa-f]{2})'?"))) return std::stoi(m[1], nullptr, 16);
  if (std::regex_match(s, m, std::regex("''?(.)'?'"))) return static_cast<unsigned char>(m.str(1)[0]);
  return -2;
}

// Checks that the error names what the file holds at the error's position.
// Returns the kind of rejection, for the summary.
std::string checkError(const std::string& text, const std::string& path, const jovbib::parsing_error& e) {
  std::string message = e.what();
  unsigned line = e.line(), column = e.column();
  if (e.isInline()) {
    // Lexical errors: "<file>:<line>:<column>: <description>".
    const std::string prefix = path + ":";
    EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
    std::smatch m;
    const std::string rest = message.substr(std::min(prefix.size(), message.size()));
    if (!std::regex_search(rest, m, std::regex("^([0-9]+):([0-9]+): (.*)$"))) {
      ADD_FAILURE() << "no position in " << message;
      return "?";
    }
    line = static_cast<unsigned>(std::stoul(m[1]));
    column = static_cast<unsigned>(std::stoul(m[2]));
    message = m[3];
  } else {
    EXPECT_EQ(e.fileName(), path);
  }
  const std::size_t at = offsetOf(text, line, column);
  const int actual = at == std::string::npos ? -3
                     : at < text.size()      ? static_cast<unsigned char>(text[at])
                                             : -1;
  std::smatch m;
  if (std::regex_match(message, m, std::regex("unexpected char: (.*)"))) {
    EXPECT_EQ(actual, namedByte(m[1])) << path << ":" << line << ":" << column << " " << message;
    return "unexpected character " + std::string(m[1]);
  }
  if (std::regex_match(message, m, std::regex("expecting (.*), found (.*)"))) {
    if (e.isInline()) {
      EXPECT_EQ(actual, namedByte(m[2])) << path << ":" << line << ":" << column << " " << message;
      return "character missing, found " + std::string(m[2]);
    }
    return "expecting " + std::string(m[1]);
  }
  if (std::regex_match(message, m, std::regex("unexpected token: (.*)"))) {
    // The token's text, behind its '@', '"' or '{' for a type or a value.
    const std::string token = m[1].str().substr(0, 20);
    const bool found = at != std::string::npos && (text.compare(at, token.size(), token) == 0 ||
                                                   text.compare(at + 1, token.size(), token) == 0);
    EXPECT_TRUE(found) << path << ":" << line << ":" << column << " " << message;
    return "unexpected token";
  }
  if (message == "unexpected end of file") {
    EXPECT_EQ(actual, -1) << path << ":" << line << ":" << column;
    return message;
  }
  if (message.rfind("BibTeX compliance does not allow escaped double quotes", 0) == 0) {
    EXPECT_TRUE(at != std::string::npos && at >= 2 && text[at - 1] == '"' && text[at - 2] == '\\')
        << path << ":" << line << ":" << column;
    return "escaped double quote";
  }
  ADD_FAILURE() << "unknown error " << message;
  return message;
}

class Corpus : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Corpus, EveryFileReadsWholeOrFailsWhereItSays) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus / GetParam()))
    if (e.is_regular_file() && e.path().extension() == ".bib") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::ofstream null;  // a stream that is never opened swallows the warnings
  int whole = 0;
  std::map<std::string, int> rejections;
  for (const fs::path& p : files) {
    const std::string path = p.string();
    jovbib::File file;
    std::streambuf* saved = std::cout.rdbuf(null.rdbuf());
    std::optional<jovbib::parsing_error> error;
    try {
      file.readFromFile(path, jovbib::File::StrictQuote);
    } catch (const jovbib::parsing_error& e) {
      error = e;
    }
    std::cout.rdbuf(saved);
    const std::string text = slurp(p);
    unsigned lastLine = 0;
    for (const jovbib::FileEntry& e : file.entries()) {
      EXPECT_FALSE(e.type().empty()) << path;
      EXPECT_GE(static_cast<unsigned>(e.line()), lastLine) << path << " " << e.key();
      lastLine = static_cast<unsigned>(e.line());
    }
    if (!error) {
      ++whole;
      continue;
    }
    ++rejections[checkError(text, path, *error)];
    if (!error->isInline()) {
      EXPECT_LE(lastLine, error->line()) << path;
    }
  }
  std::ostringstream summary;
  summary << GetParam() << ": " << whole << " of " << files.size() << " read whole";
  for (const auto& [kind, n] : rejections) summary << "; " << n << " x " << kind;
  std::cout << summary.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(corpusFolders(corpus)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Counts and keys checked by hand (grep) once.
TEST(CorpusByHand, CountsAndKeys) {
  struct Case {
    const char* file;
    std::size_t entries;
    const char* firstKey;
    const char* lastKey;
  };
  const Case cases[] = {
      {"ContextLab+CDL-bibliography/cdl.bib", 6315, "Rame72", "NetwLab25"},
      {"b-vitamins+bibliography/conferences/neurips/2020.bib", 1898, "alayrac2020selfsupervised",
       "qiu2020trainbyreconnect"},
      {"b-vitamins+bibliography/journals/prl/2011.bib", 3455, "shimshoni2011quantum", "hackl2011hackl"},
  };
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const Case& c : cases) {
    jovbib::File file;
    std::ofstream null;
    std::streambuf* saved = std::cout.rdbuf(null.rdbuf());
    EXPECT_NO_THROW(file.readFromFile((corpus / c.file).string(), 0)) << c.file;
    std::cout.rdbuf(saved);
    ASSERT_EQ(file.entries().size(), c.entries) << c.file;
    EXPECT_EQ(file.entries().front().key(), c.firstKey);
    EXPECT_EQ(file.entries().back().key(), c.lastKey);
  }
}

// Rejections checked by hand: a missing comma between two fields, a key that
// starts with '@', and a key that starts with a digit and goes on with '-'.
TEST(CorpusByHand, Rejections) {
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  struct Case {
    const char* file;
    unsigned line;
    unsigned column;
    std::string message;  // after the file name and position for an inline error
    bool isInline;
  };
  const Case cases[] = {
      {"NIME-conference+NIME-bibliography/paper_proceedings/nime2011.bib", 1070, 3,
       "unexpected token: keywords", false},
      {"jgrey4296+bibliography/main/2025.bib", 12, 10, "unexpected token: diceandpigment", false},
      {"rmlmcfadden+bibliotex/references/cern/Geant4.bib", 0, 0, "2:14: unexpected char: '-'", true},
  };
  for (const Case& c : cases) {
    jovbib::File file;
    std::ofstream null;
    std::streambuf* saved = std::cout.rdbuf(null.rdbuf());
    try {
      file.readFromFile((corpus / c.file).string(), 0);
      ADD_FAILURE() << c.file << " read whole";
    } catch (const jovbib::parsing_error& e) {
      EXPECT_EQ(e.isInline(), c.isInline) << c.file;
      EXPECT_EQ(e.line(), c.line) << c.file;
      EXPECT_EQ(e.column(), c.column) << c.file;
      const std::string prefix = c.isInline ? (corpus / c.file).string() + ":" : "";
      EXPECT_EQ(std::string(e.what()), prefix + c.message) << c.file;
    }
    std::cout.rdbuf(saved);
  }
}
