// Name splitting reads words of plain bytes without the value parser: every
// author and editor value of the corpus, tricky values and random values must
// split exactly as they do with the whole value read by the parser, errors and
// the names kept before an error included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "author.h"
#include "author_p.h"
#include "base.h"
#include "corpus_folders.h"
#include "file.h"

namespace fs = std::filesystem;

namespace {

const fs::path corpus = QUENDA_CORPUS;

std::string show(const jovbib::AuthorList& list) {
  std::string out;
  for (const jovbib::Author& a : list) {
    for (const auto* part : {&a.first(), &a.von(), &a.last(), &a.jr()}) {
      out += '[';
      for (const std::string& w : *part) out += "<" + w + ">";
      out += ']';
    }
    out += '\n';
  }
  return out;
}

// What a splitting gives: the names, and the error with its position, if any.
std::string outcome(const std::string& value, bool shortcut) {
  jovbib::AuthorList list;
  std::string error;
  try {
    if (shortcut) {
      list.readFrom(value);
    } else {
      jovbib::detail::readAuthorsThroughParser(list, value);
    }
  } catch (const jovbib::parsing_error& e) {
    error = std::string("error: ") + e.what() + " @" + std::to_string(e.line()) + ":" +
            std::to_string(e.column()) + (e.isInline() ? " inline" : "");
  }
  return show(list) + error;
}

// Splits `value` both ways; true when they agree.
testing::AssertionResult splitsAlike(const std::string& value) {
  const std::string fast = outcome(value, true);
  const std::string reference = outcome(value, false);
  if (fast == reference) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "value [" << value << "]\nshortcut:\n"
                                     << fast << "\nparser:\n"
                                     << reference;
}

TEST(AuthorShortcut, TrickyValues) {
  const std::string deep = std::string(600, '{') + "a" + std::string(600, '}');
  const char* const values[] = {
      "",
      " ",
      "\t\n",
      "\r\n",
      "\r",
      "a\r",
      "a\rb",
      "a\r\nb",
      "{a\r\nb}",
      "{a\rb}",
      "and",
      "and and",
      " and ",
      ",",
      ",,",
      "a,",
      ",a",
      "a,,b",
      "Doe, John",
      "Doe,John,Jr,III",
      "a, b, c, d and e",
      "\\",
      "a\\",
      "\\ a",
      "a \\",
      "\\{a}",
      "{",
      "}",
      "a}",
      "{a",
      "a {b",
      "a} b",
      "{ }",
      "{}",
      "{} {}",
      "a {} b",
      "{ a }",
      "{a,b},c",
      "{Doe, Jr.} and Roe",
      "Smith and {and} and Jones",
      "\\'Emile Zola",
      "{\\'E}mile Zola",
      "\\AA{}ngstr\\\"om",
      "Jean de La Fontaine",
      "van der Vaart, A.",
      "X.~Y. Zed",
      "\xE9mile Zola",
      "\xC9mile zola and d\xE9 la Mar",
      "a\x01",
      "\x02",
      "a {\x01}",
      "a\vb \fc",
      "Smith,, and Jones",
      "and , and",
      "Doe\tJohn\nand Roe",
      "a\\, b",
      "a\\,b",
      "a{,}b",
      "x{y}, z",
      "Name and \\",
      "1999 de Research",
      "{IBM} Corp",
      "{a,,b}",
      "{,a}",
      "{a,}",
      "{ , }",
      "{a ,b}",
      "x{ a  b }y,z",
      "\\,a",
      "{\\,}",
      "\\\\,",
      "{{}}",
      "{ {} }",
      "{a\r\n,b}",
      "{ a\t}\\'e, {\\\"o}",
      "M\\\"{u}ller, J. and G\\'{e}rard",
      "{\\AA}ngstr{\\\"o}m, A.",
      "\\v{C}ech and \\c{C}elik, {\\.I}.",
      "{{a,b} ,c}",
      "\\{",
      "a\\}",
      "{\\}}",
      "{a}\\",
  };
  for (const char* v : values) EXPECT_TRUE(splitsAlike(v));
  EXPECT_TRUE(splitsAlike(deep));
  EXPECT_TRUE(splitsAlike("A and " + deep));
  EXPECT_TRUE(splitsAlike(std::string("a\0b", 3)));
}

// Values put together from pieces that matter to the lexer, the parser and the
// name splitting, many times over with a fixed seed.
TEST(AuthorShortcut, RandomValues) {
  const std::vector<std::string> pieces = {
      "a",      "Bc",     "de",  "and", "AND",  ",",     " ",   "  ",   "\t",      "\n",
      "\r\n",   "\r",     "{",   "}",   "{}",   "\\",    "\\'", "\\aa", "\\AA",    "\\\\",
      "~",      "-",      "1",   ".",   "\xE9", "\x01",  "\\{", "{,}",  "{a,b}",   "{ a , }",
      "\\'{e}", "{\\'e}", "{ }", "\\,", "\\1x", "{{x}}", "{ ,", "\\\"", "\\\"{o}",
  };
  // Balanced pieces: braces only in whole groups, no lone carriage return, no unreadable byte.
  auto balanced = [](const std::string& p) {
    return p != "{" && p != "}" && p != "{ ," && p.find_first_of("\r\x01") == std::string::npos;
  };
  std::mt19937 random(20241221);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  // A third of the values of plain pieces, which take the shortcut for every word; a
  // third of balanced ones, whose words with braces and commands mostly read; a third
  // of anything, which mostly do not read.
  std::uniform_int_distribution<int> kind(0, 2);
  int failures = 0, read = 0;
  const int rounds = 60000;
  for (int round = 0; round < rounds && failures < 10; ++round) {
    const int k = kind(random);
    std::string value;
    for (int n = length(random); n > 0; --n) {
      const std::string& p = pieces[pick(random)];
      if (k == 0 && p.find_first_of("{}\\\r\x01") != std::string::npos) continue;
      if (k == 1 && !balanced(p)) continue;
      value += p;
    }
    if (!splitsAlike(value)) {
      ADD_FAILURE() << splitsAlike(value).message();
      ++failures;
    }
    read += outcome(value, false).find("error: jovbib::Text::readFrom") == std::string::npos;
  }
  EXPECT_GT(read, rounds / 2);  // enough of them read for the comparison to mean something
}

class AuthorShortcutCorpus : public testing::TestWithParam<std::string> {};

// Every author and editor value of every file of the folder, as the import reads it.
TEST_P(AuthorShortcutCorpus, SplitsAsTheParserDoes) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus / GetParam()))
    if (e.is_regular_file() && e.path().extension() == ".bib") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::ofstream null;  // a stream that is never opened swallows the files' warnings
  std::size_t fields = 0;
  for (const fs::path& p : files) {
    jovbib::File file;
    std::streambuf* saved = std::cout.rdbuf(null.rdbuf());
    try {
      file.readFromFile(p.string(), jovbib::File::StrictQuote);
    } catch (const jovbib::parsing_error&) {
      // the entries read before the error are values all the same
    }
    std::cout.rdbuf(saved);
    for (const jovbib::FileEntry& entry : file.entries()) {
      for (const char* name : {"author", "editor"}) {
        const jovbib::ConstFieldHandle f = entry.field(name);
        if (f.isMissing()) continue;
        ++fields;
        EXPECT_TRUE(splitsAlike(f.value())) << p.string() << " " << entry.key();
      }
    }
  }
  std::cout << GetParam() << ": " << fields << " author and editor values\n";
}

INSTANTIATE_TEST_SUITE_P(Files, AuthorShortcutCorpus, testing::ValuesIn(corpusFolders(corpus)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AuthorShortcutCorpus);

}  // namespace
