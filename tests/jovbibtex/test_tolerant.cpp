// The tolerant reading: BibTeX's keys, @string names in any case, and the
// recovery after each kind of syntax error, with the positions of the errors
// recorded and the entries kept, and exact positions after a recovery.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base.h"
#include "file.h"

namespace {

using jovbib::File;

// Reads `text` from a temporary .bib file with `option`; standard output is
// captured into `out`.
void readText(File& file, const std::string& text, std::string& out, int option = File::Tolerant) {
  // The process id keeps parallel test runs apart and the counter keeps calls within one process
  // apart, so no two readings share a file.
  static int n = 0;
  const std::string path =
      testing::TempDir() + "tolerant_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".bib";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // it is read. Binary mode keeps "\r\n" and control bytes as given, so the expected positions
  // hold.
  std::ofstream(path, std::ios::binary) << text;
  testing::internal::CaptureStdout();
  // The capture must end on a throw too: googletest allows one stdout capture at a time, and a
  // later CaptureStdout would abort the run.
  try {
    file.readFromFile(path, option);
  } catch (...) {
    out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    throw;
  }
  out = testing::internal::GetCapturedStdout();
  std::remove(path.c_str());
}

// "key:field=value;field=value" for each entry, fields in the entry's order.
std::vector<std::string> summary(const File& file) {
  std::vector<std::string> out;
  for (const jovbib::FileEntry& e : file.entries()) {
    std::string s = e.key() + ":";
    for (const auto& [name, field] : e.fields()) s += name + "=" + e.field(name).value() + ";";
    out.push_back(s);
  }
  return out;
}

struct Position {
  std::uint64_t line, column;
  bool operator==(const Position& o) const { return line == o.line && column == o.column; }
};

std::ostream& operator<<(std::ostream& os, const Position& p) { return os << p.line << ":" << p.column; }

std::vector<Position> positions(const File& file) {
  std::vector<Position> out;
  for (const jovbib::parsing_error& e : file.readingErrors()) out.push_back({e.line(), e.column()});
  return out;
}

TEST(TolerantReading, KeysAsBibTeXTakesThem) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"@misc{2020-smith, title={x}}", "2020-smith"},
      {"@misc{10.1145/3.4, title={x}}", "10.1145/3.4"},
      {"@misc{M\xc3\xbcller2019, title={x}}", "M\xc3\xbcller2019"},
      {"@misc{a@b, title={x}}", "a@b"},
      {"@misc{snake_case:key, title={x}}", "snake_case:key"},
      {"@misc(p(a)r, title={x})", "p(a)r"},
      {"@book(  spaced ,\n title = {x})", "spaced"},
      {"@misc{, title={x}}", ""},
  };
  for (const Case& c : cases) {
    File file;
    std::string out;
    readText(file, c.text, out);
    // front() runs only when the check fails, because googletest streams the message in the
    // failure branch; on an empty list it would be undefined.
    EXPECT_TRUE(file.readingErrors().empty()) << c.text << ": " << file.readingErrors().front().what();
    EXPECT_EQ(summary(file), std::vector<std::string>{std::string(c.key) + ":title=x;"}) << c.text;
  }
}

TEST(TolerantReading, RecoversAtTheNextArrobas) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Position> errors;
    std::vector<std::string> entries;
    std::size_t skipped;
  };
  const Case cases[] = {
      {"a % line inside an entry",
       "@misc{a, title={T},\n% note\n  author={X}}\n@misc{b, title={U}}\n",
       {{2, 1}},
       {"a:title=T;", "b:title=U;"},
       0},
      {"an @ in the text between entries",
       "Mail me at x@y.com\n@misc{c, title={V}}",
       {{1, 15}},
       {"c:title=V;"},
       1},
      {"@{ without a type", "@{nokey, title={x}}\n@misc{d, title={W}}", {{1, 2}}, {"d:title=W;"}, 1},
      {"control bytes inside a braced value are text",
       "@misc{e, abstract={Up-\x02propagation {\x01}}, title={T}}",
       {},
       {"e:abstract=Up-\x02propagation {\x01};title=T;"},
       0},
      {"a control byte between fields",
       "@misc{e, title={T},\x01 year=2000}\n@misc{f, year=1}",
       {{1, 20}},
       {"e:title=T;", "f:year=1;"},
       0},
      {"an unbalanced brace at the end of the file",
       "@misc{g, title={T},\n note={open {x}\n",
       {{3, 1}},
       {"g:title=T;"},
       0},
      {"a missing closing brace before the next entry",
       "@misc{h, title={T}\n\n  @misc{i, title={U}}",
       {{3, 3}},
       {"h:title=T;", "i:title=U;"},
       0},
      {"an @ where a field name goes is part of the name, as BibTeX reads it",
       "@misc{h, title={T},\n@article{lost, title={U}}\n@misc{i, title = @x}\n@misc{j}",
       {{2, 1}, {3, 18}},
       {"h:title=T;", "i:", "j:"},
       0},
      {"a missing comma after the key", "@misc{k title={T}}\n@misc{l,}", {{1, 9}}, {"k:", "l:"}, 0},
      {"a number followed by letters", "@misc{m, year = 2020a, title={T}}", {{1, 21}}, {"m:year=2020;"}, 0},
      {"errors in two entries, positions exact after each",
       "@misc{n, title={T}\t%x\n}\n\t@misc{o, \x02}\r\n@misc{p, note={q}}",
       {{1, 25}, {3, 18}},
       {"n:title=T;", "o:", "p:note=q;"},
       0},
  };
  for (const Case& c : cases) {
    File file;
    std::string out;
    readText(file, c.text, out);
    EXPECT_EQ(positions(file), c.errors) << c.name;
    EXPECT_EQ(summary(file), c.entries) << c.name;
    EXPECT_EQ(file.skippedEntries(), c.skipped) << c.name;
    for (const jovbib::parsing_error& e : file.readingErrors()) {
      // Errors of a file are not inline, unlike those of Text::readFrom. The path differs from
      // call to call, so just its fixed part is sought.
      EXPECT_FALSE(e.isInline()) << c.name;
      EXPECT_NE(e.fileName().find("tolerant_"), std::string::npos) << c.name;
    }
  }
}

TEST(TolerantReading, WarningsAndEntryLinesAfterARecovery) {
  File file;
  std::string out;
  readText(file, "@misc{a, %\n}\n@misc{b,\n title={x}, Title={y}}\n", out);
  ASSERT_EQ(file.readingErrors().size(), 1u);
  ASSERT_EQ(file.entries().size(), 2u);
  EXPECT_EQ(file.entries()[1].line(), 3);
  EXPECT_EQ(file.entries()[1].field("title")->line(), 4);
  // The path of the file stands between these two pieces and changes from run to run, so they are
  // looked for separately.
  EXPECT_NE(out.find("multiple field Title in b -> extra ignored-- in "), std::string::npos) << out;
  EXPECT_NE(out.find(", line 4\n"), std::string::npos) << out;
}

TEST(TolerantReading, BracesNestedTooDeepAreOneErrorAndTheNextEntryIsRead) {
  const std::string prefix = "@misc{deep, title={T}, note=";
  // The prefix has 28 characters, so the first brace is at column 29 and the expected column 4030
  // holds the 4002nd: 4001 open groups are taken, the next is refused. No brace is closed, so
  // recovery cannot depend on balancing them.
  const std::string deep(5000, '{');
  File file;
  std::string out;
  readText(file, prefix + deep + "x\n@misc{next, title={U}}", out);
  // The group past the limit is the error; the fields before it stay.
  EXPECT_EQ(positions(file), (std::vector<Position>{{1, prefix.size() + 4001 + 1}}));
  EXPECT_EQ(summary(file), (std::vector<std::string>{"deep:title=T;", "next:title=U;"}));
}

TEST(TolerantReading, StringNamesInAnyCase) {
  File file;
  std::string out;
  readText(file, "@string{CRANdoc = \"R manual\"}\n@misc{k, note = crandoc # { and } # CRANDOC}", out);
  EXPECT_TRUE(file.readingErrors().empty());
  ASSERT_EQ(file.entries().size(), 1u);
  EXPECT_EQ(file.entries()[0].field("note").value(), "R manual and R manual");
  EXPECT_EQ(out, "");
}

TEST(TolerantReading, QuoteOptionsStillApply) {
  // The backslash and the escaped quote are at columns 21 and 22. With StrictQuote the entry fails
  // right after them, at 23, and loses its title; with AcceptQuote both characters become part of
  // the value.
  const std::string text = "@misc{a, title = \"x \\\" y\"}\n@misc{b, title={z}}";
  File strict, accepting;
  std::string out;
  readText(strict, text, out, File::Tolerant | File::StrictQuote);
  EXPECT_EQ(positions(strict), (std::vector<Position>{{1, 23}}));
  EXPECT_EQ(summary(strict), (std::vector<std::string>{"a:", "b:title=z;"}));
  readText(accepting, text, out, File::Tolerant | File::AcceptQuote);
  EXPECT_TRUE(accepting.readingErrors().empty());
  EXPECT_EQ(summary(accepting), (std::vector<std::string>{"a:title=x \\\" y;", "b:title=z;"}));
}

TEST(TolerantReading, TheExactReadingStillStops) {
  File file;
  std::string out;
  // The tolerant reading accepts this same key. Here the first error is thrown, and the file
  // object keeps neither entries nor a recorded error.
  EXPECT_THROW(readText(file, "@misc{2020-smith, title={x}}\n@misc{b, title={y}}", out, File::StrictQuote),
               jovbib::parsing_error);
  EXPECT_TRUE(file.entries().empty());
  EXPECT_TRUE(file.readingErrors().empty());
}

TEST(TolerantReading, AFileThatCannotBeOpenedStillRaises) {
  File file;
  // Called without readText, which would create the file first. Tolerance covers syntax errors,
  // not a failure to open.
  EXPECT_THROW(file.readFromFile(testing::TempDir() + "no/such/file.bib", File::Tolerant),
               jovbib::parsing_error);
}

TEST(ParsingError, KeepsPositionsPastFourGiB) {
  // Both numbers exceed 4294967296, so a 32-bit member would wrap them: the column would come back
  // as 329035136.
  const jovbib::parsing_error e("big.bib", "x", 5000000000ull, 4624002432ull);
  EXPECT_EQ(e.line(), 5000000000ull);
  EXPECT_EQ(e.column(), 4624002432ull);
}

}  // namespace
