// Reading whole .bib files: what each command puts into the File, the
// comment text, the warnings, the quote options, the errors with their
// positions, what stays after an error, and inputs that must neither crash
// nor hang the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base.h"
#include "file.h"
#include "scanner_p.h"
#include "temp_bib.h"

namespace {

using jovbib::File;
using jovbib::FileEntry;
using jovbib::ValuePart;
using jovbib::ValuePartType;

// The outcome of one reading: the file, what went to standard output, the error.
struct Reading {
  // Filled in place while reading, so after an error it still holds what was read up to that
  // point.
  File file;
  std::string out;
  // Empty when the reading reached the end of the text.
  std::optional<jovbib::parsing_error> error;
  // Name of the temporary file. It differs between inputs, so expected warnings and messages are
  // built from it.
  std::string path;
};

// Writes the text to a temporary file, reads it into a fresh File and returns the result together
// with the captured output. Only parsing_error is turned into a result; another exception leaves
// this function and fails the calling test.
Reading readText(const std::string& text, int option = File::StrictQuote) {
  TempBib bib(text);
  Reading r;
  r.path = bib.path();
  // googletest allows one capture of standard output at a time, so the capture is ended below on
  // the error path as well, before the next readText call can start its own.
  testing::internal::CaptureStdout();
  try {
    r.file.readFromFile(bib.path(), option);
  } catch (const jovbib::parsing_error& e) {
    r.error = e;
  }
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// Flattens a value into pairs of type and text, which googletest can compare and print as a whole.
// It is a template because both the parts of a field and the stored value of a macro go through
// it.
template <class Parts>
std::vector<std::pair<ValuePartType, std::string>> parts(const Parts& v) {
  std::vector<std::pair<ValuePartType, std::string>> out;
  for (const ValuePart& p : v) out.emplace_back(p.type(), p.content());
  return out;
}

// The result of the lookup is used unchecked, so the name must be one of the fields in the test's
// input.
std::vector<std::pair<ValuePartType, std::string>> fieldParts(const FileEntry& e, const std::string& name) {
  return parts(e.field(name)->valueParts());
}

}  // namespace

TEST(Reading, EntryWithBracedValue) {
  const Reading r = readText("% refs\n@article{key,\n  title = {A {B} c}}\n");
  ASSERT_FALSE(r.error) << r.error->what();
  ASSERT_EQ(r.file.entries().size(), 1u);
  const FileEntry& e = r.file.entries()[0];
  EXPECT_EQ(e.type(), "article");
  EXPECT_EQ(e.key(), "key");
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.comment(), "% refs\n");
  EXPECT_EQ(e.field("title")->line(), 3);
  EXPECT_EQ(fieldParts(e, "title"),
            (std::vector<std::pair<ValuePartType, std::string>>{{jovbib::Braced, "A {B} c"}}));
  // The line end after the closing brace has no entry after it to belong to, so it becomes the
  // comment of the file.
  EXPECT_EQ(r.file.comment(), "\n");
  EXPECT_EQ(r.out, "");
}

TEST(Reading, BothDelimitersAndTheKeyForms) {
  struct Case {
    const char* text;
    const char* key;
    const char* title;
  };
  // Between braces a key may consist of several tokens, which are joined without their blanks:
  // "Knuth 1984" gives "Knuth1984", and "a b\n c " gives "abc". A comma after the last field is
  // accepted, and a parenthesis inside a braced value does not close an entry opened with one.
  const Case cases[] = {
      {"@article(key, title = {A (b)})", "key", "A (b)"},   {"@Article{key, title = {x},}", "key", "x"},
      {"@book{Knuth 1984, title = {x}}", "Knuth1984", "x"}, {"@book{2000a, title = {x}}", "2000a", "x"},
      {"@book{ a b\n c , title = {x}}", "abc", "x"},        {"@book(2000, title = \"q\")", "2000", "q"},
  };
  for (const Case& c : cases) {
    const Reading r = readText(c.text);
    ASSERT_FALSE(r.error) << c.text << ": " << r.error->what();
    ASSERT_EQ(r.file.entries().size(), 1u) << c.text;
    EXPECT_EQ(r.file.entries()[0].key(), c.key) << c.text;
    EXPECT_EQ(r.file.entries()[0].field("title").value(), c.title) << c.text;
  }
}

TEST(Reading, ValueParts) {
  // One value with each of the four part types, so that the order of the parts and the type given
  // to each are checked together. The macro y has no definition, which yields the single warning
  // expected at the end.
  const Reading r = readText("@misc{k, note = \"x\" # y # {z} # 12, year = 2004, t = \"\"}");
  ASSERT_FALSE(r.error) << r.error->what();
  const FileEntry& e = r.file.entries()[0];
  EXPECT_EQ(
      fieldParts(e, "note"),
      (std::vector<std::pair<ValuePartType, std::string>>{
          {jovbib::Quoted, "x"}, {jovbib::String, "y"}, {jovbib::Braced, "z"}, {jovbib::Number, "12"}}));
  // A value of one part still comes back as a list, and the empty quoted string is one part with
  // empty text, not a value without parts.
  EXPECT_EQ(fieldParts(e, "year"),
            (std::vector<std::pair<ValuePartType, std::string>>{{jovbib::Number, "2004"}}));
  EXPECT_EQ(fieldParts(e, "t"), (std::vector<std::pair<ValuePartType, std::string>>{{jovbib::Quoted, ""}}));
  EXPECT_EQ(r.out, "Warning--string name \"y\" is undefined-- in " + r.path + ", line 1\n");
}

TEST(Reading, RepeatedFieldKeepsTheFirst) {
  const Reading r = readText("@misc{k1,\n title = {a},\n Title = {b}}");
  ASSERT_FALSE(r.error) << r.error->what();
  const FileEntry& e = r.file.entries()[0];
  EXPECT_EQ(e.fields().size(), 1u);
  EXPECT_EQ(e.field("title").value(), "a");
  EXPECT_EQ(e.field("TITLE")->name(), "title");
  EXPECT_EQ(r.out, "Warning--multiple field Title in k1 -> extra ignored-- in " + r.path + ", line 3\n");
}

TEST(Reading, StringMacros) {
  const Reading r = readText(
      "@string{acm = {ACM Press}}\n"
      "@STRING(ieee = \"IEEE\")\n"
      "@string{both = \"ACM\" # { Press}}\n"
      "@book{b, publisher = acm, org = ieee, x = both, y = later}\n"
      "@string{later = {defined after use}}\n");
  ASSERT_FALSE(r.error) << r.error->what();
  EXPECT_EQ(r.file.strings().size(), 4u);
  // A macro keeps its parts apart, with their delimiters recorded; they are joined only when a
  // value is asked for, as "ACM" and " Press" are for field x below.
  EXPECT_EQ(parts(r.file.strings().at("both")), (std::vector<std::pair<ValuePartType, std::string>>{
                                                    {jovbib::Quoted, "ACM"}, {jovbib::Braced, " Press"}}));
  const FileEntry& e = r.file.entries()[0];
  EXPECT_EQ(e.field("publisher").value(), "ACM Press");
  EXPECT_EQ(e.field("org").value(), "IEEE");
  EXPECT_EQ(e.field("x").value(), "ACM Press");
  EXPECT_EQ(e.field("y").value(), "defined after use");
  // Only the macro not yet defined at its use is reported, at its line.
  EXPECT_EQ(r.out, "Warning--string name \"later\" is undefined-- in " + r.path + ", line 4\n");
}

TEST(Reading, PreambleComponents) {
  const Reading r = readText("@preamble{\"a\" # \"b\"}\n@PREAMBLE(\"c\" # x)\n");
  ASSERT_FALSE(r.error) << r.error->what();
  // Each command gives one component holding its own list of parts. The joined text runs through
  // both: "a", "b", "c" and then x, an undefined macro that stands for its own name.
  ASSERT_EQ(r.file.preambleComponents().size(), 2u);
  EXPECT_EQ(r.file.preambleComponents()[0].size(), 2u);
  EXPECT_EQ(r.file.preamble(), "abcx");
}

TEST(Reading, CommentText) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> entryComments;
    std::string fileComment;
  };
  // Comment text collects until the next entry, which takes it; what remains at the end goes to
  // the file. @string and @preamble are cut out without ending the collection, and the blanks on
  // both sides of them stay: "c1 ", " c2 " and " c3 " join to "c1  c2  c3 ".
  const Case cases[] = {
      {"empty file", "", {}, ""},
      {"text only", "just text\n", {}, "just text\n"},
      {"between entries", "a\n@m{x, t=1}\n\n@m{y, t=2}\nend", {"a\n", "\n\n"}, "\nend"},
      {"before @string and @preamble",
       "c1 @string{s={v}} c2 @preamble{\"p\"} c3 @m{x, t=1}",
       {"c1  c2  c3 "},
       ""},
      {"@comment is comment text", "@Comment{x} @COMMENTARY\n@m{x, t=1}", {"@Comment{x} @COMMENTARY\n"}, ""},
      {"stray brace after an entry", "@m{x, t=1}}\n@m{y, t=2}", {"", "}\n"}, ""},
      {"carriage returns stay", "a\r\n@m{x, t=1}\r\n", {"a\r\n"}, "\r\n"},
  };
  for (const Case& c : cases) {
    const Reading r = readText(c.text);
    ASSERT_FALSE(r.error) << c.what << ": " << r.error->what();
    // Comparing whole lists also checks the number of entries, so a stray or lost entry shows up
    // here.
    std::vector<std::string> comments;
    for (const FileEntry& e : r.file.entries()) comments.push_back(e.comment());
    EXPECT_EQ(comments, c.entryComments) << c.what;
    EXPECT_EQ(r.file.comment(), c.fileComment) << c.what;
  }
}

TEST(Reading, AtSignInFreeTextStartsACommand) {
  // "someone@example" starts the command @example, which cannot go on with '.'.
  const Reading r = readText("mail me at someone@example.org\n@m{x, t=1}");
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->isInline());
  // The '@' is character 19 of the line, "example" fills columns 20 to 26, and the dot stands at
  // column 27.
  EXPECT_EQ(std::string(r.error->what()), r.path + ":1:27: unexpected char: '.'");
}

TEST(Reading, QuoteOptions) {
  const std::string text = "@m{k,\n t = \"a \\\"b\\\" c\"}";
  //                                       column 10 is after the first quote
  for (int o : {0, 8}) {
    const Reading r = readText(text, o);
    ASSERT_TRUE(r.error) << o;
    EXPECT_FALSE(r.error->isInline());
    EXPECT_EQ(r.error->fileName(), r.path);
    EXPECT_EQ(r.error->line(), 2u);
    EXPECT_EQ(r.error->column(), 11u);
    // The compared prefix is 41 characters long, its final blank included.
    EXPECT_EQ(std::string(r.error->what()).substr(0, 41), "BibTeX compliance does not allow escaped ");
    EXPECT_EQ(r.file.entries().size(), 1u);  // the entry was added before its value failed
  }
  for (int o : {1, 9}) {
    const Reading r = readText(text, o);
    ASSERT_FALSE(r.error);
    const std::string w =
        "Warning--Strict BibTeX would not accept escaped double quotes in double quoted field "
        "values-- in " +
        r.path + ", line 2\n";
    // The value holds two escaped quotes, and each gives its own warning with the same text and
    // line.
    EXPECT_EQ(r.out, w + w);
    // The backslashes remain part of the value; accepting the quotes does not unescape them.
    EXPECT_EQ(r.file.entries()[0].field("t").value(), "a \\\"b\\\" c");
  }
  for (int o : {2, 3, 10, 11}) {
    const Reading r = readText(text, o);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.out, "");
  }
}

namespace {

struct ErrorCase {
  const char* what;
  std::string text;
  unsigned line;    // 0: an inline error
  unsigned column;  // for an inline error, the position named in the message
  // The whole text for a positioned error. For an inline one, the part after the file name and its
  // colon, since the name of the temporary file is known only when the test runs.
  std::string message;
  std::size_t entries;  // entries in the file after the error
};

// Lets googletest print a failing parameter by its description instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const ErrorCase& c) { return o << c.what; }

class ReadingErrors : public testing::TestWithParam<ErrorCase> {};

}  // namespace

TEST_P(ReadingErrors, PositionAndMessage) {
  const ErrorCase& c = GetParam();
  const Reading r = readText(c.text);
  ASSERT_TRUE(r.error) << "no error";
  if (c.line != 0) {
    EXPECT_FALSE(r.error->isInline());
    EXPECT_EQ(r.error->fileName(), r.path);
    EXPECT_EQ(r.error->line(), c.line);
    EXPECT_EQ(r.error->column(), c.column);
    EXPECT_EQ(std::string(r.error->what()), c.message);
  } else {
    EXPECT_TRUE(r.error->isInline());
    EXPECT_EQ(r.error->line(), 0u);
    EXPECT_EQ(std::string(r.error->what()), r.path + ":" + c.message);
  }
  EXPECT_EQ(r.file.entries().size(), c.entries);
}

// In these cases an entry counts once its key and the comma after it are read: "@article{key}"
// leaves none, "@article{key,}" leaves one. Tab columns, traced for "\t \t t = {x} x": the first
// tab leads to column 9, the blank to 10, the second tab to 17, the blank to 18, where t stands;
// the last x is then at 26. The input with byte 0 is built with an explicit length, because a
// string made from the bare literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadingErrors,
    testing::Values(
        ErrorCase{"no field", "@article{key}", 1, 13, "unexpected token: }", 0},
        //                                 ^ column 13
        ErrorCase{"no field after the comma", "@article{key,}", 1, 14, "expecting NAME, found '}'", 1},
        ErrorCase{"field without =", "@a{k1, t = {x}}\n@b{k2,\n  title {x},\n}", 3, 9,
                  "expecting EQUAL, found 'x'", 2},
        //           the braced value is one token: it starts at column 9 of line 3
        // Blanks between tokens count tabs to the next stop of 8 and CR LF as one line end.
        ErrorCase{"after tabs and spaces", "@m{a,\n\t \t t = {x} x}", 2, 26, "unexpected token: x", 1},
        ErrorCase{"after CR LF line ends", "@m{a,\r\n\r\n  t = {x} x}", 3, 11, "unexpected token: x", 1},
        ErrorCase{"after tabs around every token", "@m{a,\t\tt\t=\t{x}\t,\t}\n@m{b,\t\n\tt = 1 2}", 3, 15,
                  "unexpected token: 2", 2},
        ErrorCase{"two key tokens in parentheses", "@book(Knuth 1984, t = {x})", 1, 13,
                  "expecting COMA, found '1984'", 0},
        ErrorCase{"brace key with a bad token", "@book{Knuth = 1984, t = {x}}", 1, 13,
                  "unexpected token: =", 0},
        ErrorCase{"opened with a brace, closed with a parenthesis", "@book{k, t = {x})", 1, 17,
                  "expecting RBRACE, found ')'", 1},
        ErrorCase{"end of input inside an entry", "@book{k, t = {x}", 1, 17, "unexpected end of file", 1},
        ErrorCase{"end of input inside a field", "@book{k, t = ", 1, 14, "unexpected end of file", 1},
        ErrorCase{"value after #", "@book{k, t = {x} # }", 1, 20, "unexpected token: }", 1},
        ErrorCase{"unknown command form", "@string x", 1, 9, "unexpected token: x", 0},
        ErrorCase{"byte 0 between entries", std::string("@m{a, t=1}\n\0\n@m{b, t=2}", 24), 0, 0,
                  "2:1: unexpected char: 0x00", 1},
        ErrorCase{"byte 2 in a value", "@m{a, t={x\x02}}", 0, 0, "1:11: expecting ''}'', found '0x02'", 1},
        ErrorCase{"entry without a type", "@{SMM, t=1}", 0, 0, "1:2: unexpected char: '{'", 0},
        ErrorCase{"key starting with a digit and going on with a hyphen", "@article{1991-Abraha-JIB,\n t=1}",
                  0, 0, "1:14: unexpected char: '-'", 0},
        ErrorCase{"commented field", "@m{a,\n% t = 1,\n t=2}", 0, 0, "2:1: unexpected char: '%'", 1},
        ErrorCase{"CR without LF between tokens", "@m{a,\r t=2}", 0, 0, "1:7: expecting '0x0A', found '' ''",
                  1},
        ErrorCase{"quoted value with an unbalanced brace", "@m{a, t = \"x}\"}", 0, 0,
                  "1:13: expecting ''\"'', found ''}''", 1},
        ErrorCase{"quoted value left open", "@m{a, t = \"x{\"}", 0, 0, "1:16: expecting ''\"'', found 'EOF'",
                  1},
        ErrorCase{"lone @ at the end", "text @", 0, 0, "1:7: unexpected char: EOF", 0}));

TEST(Reading, WhatWasReadBeforeAnErrorStays) {
  const Reading r = readText(
      "@string{s = {v}}\n@preamble{\"p\"}\nc1\n@m{a, t = s}\nc2\n@m{b, t = {1}, u = {2}, v {3}}\nc3");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->line(), 6u);
  ASSERT_EQ(r.file.entries().size(), 2u);
  EXPECT_EQ(r.file.entries()[0].comment(), "\n\nc1\n");  // after @string, after @preamble
  EXPECT_EQ(r.file.entries()[0].field("t").value(), "v");
  const FileEntry& broken = r.file.entries()[1];
  EXPECT_EQ(broken.key(), "b");
  EXPECT_EQ(broken.fields().size(), 2u);  // t and u were complete
  EXPECT_EQ(broken.comment(), "");        // an entry that failed gets no comment
  EXPECT_EQ(r.file.strings().size(), 1u);
  EXPECT_EQ(r.file.preamble(), "p");
  EXPECT_EQ(r.file.comment(), "");  // the pending comment is lost, the file's left as it was
}

// A second reading into the same File appends to the first. Index 2 is thus the first entry of the
// second pass, and its repeated key neither replaces nor merges with the entry at index 0.
TEST(Reading, ReadingTwiceAddsAgain) {
  TempBib bib("@m{a, t=1}\n@m{b, t=2}\n");
  File file;
  file.readFromFile(bib.path(), 0);
  file.readFromFile(bib.path(), 0);
  ASSERT_EQ(file.entries().size(), 4u);
  EXPECT_EQ(file.entries()[2].key(), "a");
}

// The reason in each message is the system's own text for the failed open. The directory case
// matters because a stream may open a directory on Linux and fail only at the first read.
TEST(Reading, FilesThatCannotBeOpened) {
  File file;
  const std::string missing = testing::TempDir() + "no-such-file.bib";
  try {
    file.readFromFile(missing, 0);
    FAIL() << "no error";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_TRUE(e.isInline());
    EXPECT_EQ(std::string(e.what()), "cannot open file " + missing + ": No such file or directory");
  }
  try {
    file.readFromFile(testing::TempDir(), 0);
    FAIL() << "no error";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open file " + testing::TempDir() + ": Is a directory");
  }
  EXPECT_TRUE(file.entries().empty());
}

// Inputs that must end normally or in a parsing_error, never in a crash, a
// hang or an exhausted stack.
TEST(Reading, HostileInputs) {
  // The text before the first brace is 10 characters long, so the nesting starts at column 11. The
  // error comes at column 4012, just after the 4001st open brace: depth is bounded by a limit
  // instead of by the stack. The entry itself is already in the file by then.
  const std::string deepBraces = "@m{a, t = " + std::string(100000, '{') + std::string(100000, '}') + "}";
  const Reading deep = readText(deepBraces);
  ASSERT_TRUE(deep.error);
  EXPECT_FALSE(deep.error->isInline());
  EXPECT_EQ(deep.error->line(), 1u);
  EXPECT_EQ(deep.error->column(), 11u + 4001u);
  EXPECT_EQ(deep.file.entries().size(), 1u);

  // Braces nested inside a quoted value must meet a positioned error too, not only those of a
  // braced value.
  const Reading deepQuoted = readText("@m{a, t = \"" + std::string(100000, '{') + "\"}");
  ASSERT_TRUE(deepQuoted.error);
  EXPECT_FALSE(deepQuoted.error->isInline());

  const Reading fine = readText("@m{a, t = " + std::string(3000, '{') + "x" + std::string(3000, '}') + "}");
  ASSERT_FALSE(fine.error) << fine.error->what();
  // The outermost pair only delimits the value, which leaves 2999 braces on each side of the x:
  // 5999 characters. This also shows that a depth of 3000 still reads.
  EXPECT_EQ(fine.file.entries()[0].field("t").value().size(), 2u * 2999u + 1u);

  // Binary garbage: a fixed pseudo-random sequence of every byte value.
  std::string garbage;
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the shift takes high bits because the low bits of such a
  // generator repeat after short periods.
  unsigned int x = 12345;
  for (int i = 0; i < 1 << 16; ++i) {
    x = x * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(x >> 23));
  }
  const Reading g = readText(garbage);
  EXPECT_TRUE(g.error);
  // Many short commands broken in every way.
  std::string broken;
  // Each piece is first read alone, so the input ends at a different point of a command, and then
  // joined to the others, so a broken command runs into the next. Only "@comment" reads without
  // error, being plain comment text.
  for (const char* piece : {"@", "@m", "@m{", "@m{k", "@m{k,", "@m{k, t", "@m{k, t=", "@m{k, t={",
                            "@m{k, t=\"", "@m{k, t=x #", "@string{", "@preamble(", "@comment"}) {
    const Reading r = readText(std::string(piece));
    if (std::string(piece) == "@comment") {
      EXPECT_FALSE(r.error) << piece;
    } else {
      EXPECT_TRUE(r.error) << piece;
    }
    broken += piece;
  }
  EXPECT_TRUE(readText(broken).error);
}

TEST(Reading, FixtureWithEveryKindOfCommand) {
  // The line numbers and comment texts expected below depend on the exact content of this fixture,
  // its CR LF line ends included. Changing or converting the file means changing them too.
  const std::string path = std::string(QUENDA_TEST_DATA) + "/valid/commands.bib";
  File file;
  testing::internal::CaptureStdout();
  file.readFromFile(path, File::StrictQuote);
  // The fixture must read without a single warning, so a macro used before its definition or a
  // repeated field in it would fail the test here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(file.entries().size(), 2u);
  const FileEntry& knuth = file.entries()[0];
  EXPECT_EQ(knuth.type(), "Book");
  EXPECT_EQ(knuth.key(), "knuth84");
  EXPECT_EQ(knuth.line(), 6);
  EXPECT_EQ(knuth.field("title").value(), "The {\\TeX}book");
  EXPECT_EQ(knuth.field("publisher").value(), "ACM Press, Reading");
  EXPECT_EQ(knuth.field("year")->line(), 10);
  EXPECT_EQ(knuth.comment(),
            "% A small bibliography: comment text, macros, a preamble and both entry forms.\r\n\r\n\r\n"
            "@comment{not an entry}\r\n\r\n");
  const FileEntry& lamport = file.entries()[1];
  EXPECT_EQ(lamport.type(), "inproceedings");
  EXPECT_EQ(lamport.line(), 13);
  EXPECT_EQ(lamport.field("title").value(), "{\\LaTeX}: a document preparation system");
  EXPECT_EQ(lamport.field("year")->line(), 14);
  EXPECT_EQ(lamport.comment(), "\r\n\r\n");
  // The literal stands for two backslashes before each command name: the preamble's text comes
  // back with both.
  EXPECT_EQ(file.preamble(), "\\\\newcommand{\\\\noop}[1]{}");
  EXPECT_EQ(file.stringText("acm"), "ACM Press");
  EXPECT_EQ(file.comment(), "\r\n% end\r\n");
}

TEST(Reading, InvalidFixtures) {
  // One broken fixture and the error expected from it. The number of entries shows how much was
  // kept before the fault.
  struct Case {
    const char* file;
    bool isInline;
    unsigned line, column;  // of a positioned error
    const char* message;    // after "<file>:" for an inline one
    std::size_t entries;
  };
  const Case cases[] = {
      {"missing-equal.bib", false, 3, 9, "expecting EQUAL, found 'Two'", 2},
      {"control-byte.bib", true, 0, 0, "2:1: unexpected char: 0x00", 1},
      {"unclosed-entry.bib", false, 5, 1, "unexpected end of file", 2},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(QUENDA_TEST_DATA) + "/invalid/" + c.file;
    // Declared outside the try block so that the entries left after the error can still be
    // counted.
    File file;
    try {
      file.readFromFile(path, 0);
      // Unlike FAIL, this records the failure without leaving the test, so the remaining fixtures
      // are still read.
      ADD_FAILURE() << c.file << " read whole";
    } catch (const jovbib::parsing_error& e) {
      EXPECT_EQ(e.isInline(), c.isInline) << c.file;
      EXPECT_EQ(e.line(), c.line) << c.file;
      EXPECT_EQ(e.column(), c.column) << c.file;
      // Only an inline message begins with the path, so it is prepended just for those cases.
      EXPECT_EQ(std::string(e.what()), (c.isInline ? path + ":" : std::string()) + c.message) << c.file;
    }
    EXPECT_EQ(file.entries().size(), c.entries) << c.file;
  }
}

TEST(Reading, LongCommentKeepsItsText) {
  // Comment text of several megabytes, lines and tabs included, reaches the
  // file whole, and the position after it is counted through all of it.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line\tof a long comment " + std::to_string(i) + "\n";
  const Reading r = readText(text + "@m{k, t=1}\n@m{k2, t");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->line(), 100002u);
  EXPECT_EQ(r.error->column(), 9u);
  ASSERT_EQ(r.file.entries().size(), 2u);
  EXPECT_EQ(r.file.entries()[0].comment(), text);
  EXPECT_EQ(r.file.entries()[0].line(), 100001);
}

TEST(Reading, TokensAcrossTheChunksOfTheInput) {
  // The file is read in chunks; every construct must read the same wherever
  // a chunk ends inside it.
  const std::size_t chunk = jovbib::MemoryInputBuffer::chunkSize;
  // Places a comment command, a tab inside a value, an escaped quote and a quote within braces
  // where a chunk may end. None of the last two may close the quoted value.
  const std::string tail = "@comment{c}@m{key,\n t = {va\tlue}, u = \"q\\\"x {\"}\"}\n";
  // The lead fills all but k bytes of the first chunk, so the boundary falls after the k-th byte
  // of the tail, and k runs over each position up to its end. The chunk must be at least as long
  // as the tail, or the unsigned subtraction would wrap.
  for (std::size_t k = 1; k <= tail.size(); ++k) {
    const std::string lead(chunk - k, '%');
    // Accepting escaped quotes is needed here, because the strict default would stop at the one in
    // field u.
    const Reading r = readText(lead + tail, File::AcceptQuote);
    ASSERT_FALSE(r.error) << k << ": " << r.error->what();
    ASSERT_EQ(r.file.entries().size(), 1u) << k;
    const FileEntry& e = r.file.entries()[0];
    EXPECT_EQ(e.key(), "key") << k;
    EXPECT_EQ(e.field("t").value(), "va\tlue") << k;
    EXPECT_EQ(e.field("u").value(), "q\\\"x {\"}") << k;
    EXPECT_EQ(e.field("u")->line(), 2) << k;
    // The comment command stays in the text before the entry, so this also proves that no byte was
    // lost or doubled at the boundary.
    EXPECT_EQ(e.comment(), lead + "@comment{c}") << k;
  }
}

TEST(Reading, SeparateFilesOnSeparateThreads) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "@m{k" + std::to_string(i) + ", title = {T " + std::to_string(i) +
            "}, year = " + std::to_string(i) + "}\n";
  TempBib bib(text);
  // Each thread fills its own File and shares only the path of the input, so the test shows
  // whether readings interfere through state outside the File.
  File files[4];
  std::vector<std::thread> readers;
  // Both captures are references, valid because the files and the temporary file outlive the
  // joined threads. An exception leaving a reader would end the whole program, since no thread
  // catches it.
  for (File& f : files) readers.emplace_back([&f, &bib] { f.readFromFile(bib.path(), 0); });
  // The results may be examined only after all readers are joined; before that they could still be
  // changing.
  for (std::thread& t : readers) t.join();
  for (const File& f : files) {
    ASSERT_EQ(f.entries().size(), 2000u);
    EXPECT_EQ(f.entries()[1999].key(), "k1999");
    EXPECT_EQ(f.entries()[1999].field("title").value(), "T 1999");
  }
}
