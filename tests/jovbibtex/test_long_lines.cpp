// Positions far along one line: the readings report columns past 2^31 and
// 2^32 in full. The first column of a file is moved there (detail::firstColumn),
// so that a few bytes stand for a line of gigabytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "base.h"
#include "file.h"
#include "parallelreading_p.h"
#include "scanner_p.h"
#include "temp_bib.h"

namespace {

using jovbib::File;

// Readings in its scope start their files at column `first`.
class FirstColumn {
 public:
  explicit FirstColumn(std::uint64_t first) { jovbib::detail::firstColumn = first; }
  ~FirstColumn() { jovbib::detail::firstColumn = 1; }
};

// Twenty bytes of comment and a tab before the command: the tab stop is
// counted from a column past the start's.
const std::string lead = std::string(20, 'x') + "\t";

struct Start {
  std::uint64_t first;  // column of the file's first byte
  std::uint64_t at;     // column of the '@' after `lead`
};
// 2^31 - 10 + 20 is 2^31 + 10, whose next tab stop is 2^31 + 17; likewise past 2^32.
const Start starts[] = {{(std::uint64_t(1) << 31) - 10, (std::uint64_t(1) << 31) + 17},
                        {(std::uint64_t(1) << 32) - 10, (std::uint64_t(1) << 32) + 17}};

struct Case {
  const char* what;
  std::string command;   // after `lead`
  std::uint64_t offset;  // the error's column less the '@'s
  bool lexer;            // a lexer's error, which the exact reading gives inline
  std::string message;
};
const Case cases[] = {
    {"a parser's error, at a token", "@m{k, t 1}", 8, false, "expecting EQUAL, found '1'"},
    {"a lexer's error", "@example.org", 8, true, "unexpected char: '.'"},
};

std::optional<jovbib::parsing_error> readExactly(const std::string& text, int option = File::StrictQuote) {
  TempBib bib(text);
  File file;
  try {
    file.readFromFile(bib.path(), option);
  } catch (const jovbib::parsing_error& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace

TEST(LongLines, ExactReadingErrors) {
  for (const Start& s : starts) {
    const FirstColumn first(s.first);
    for (const Case& c : cases) {
      TempBib bib(lead + c.command);
      File file;
      try {
        file.readFromFile(bib.path(), File::StrictQuote);
        ADD_FAILURE() << c.what << ": read whole";
      } catch (const jovbib::parsing_error& e) {
        const std::uint64_t column = s.at + c.offset;
        if (c.lexer) {
          EXPECT_TRUE(e.isInline()) << c.what;
          EXPECT_EQ(std::string(e.what()), bib.path() + ":1:" + std::to_string(column) + ": " + c.message)
              << c.what;
        } else {
          EXPECT_FALSE(e.isInline()) << c.what;
          EXPECT_EQ(e.line(), 1u) << c.what;
          EXPECT_EQ(e.column(), column) << c.what;
          EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
      }
    }
  }
}

TEST(LongLines, TolerantReadingErrors) {
  for (const Start& s : starts) {
    const FirstColumn first(s.first);
    for (const Case& c : cases) {
      TempBib bib(lead + c.command + "\n@m{k2, t=2}\n");
      File file;
      file.readFromFile(bib.path(), File::Tolerant);
      ASSERT_EQ(file.readingErrors().size(), 1u) << c.what;
      const jovbib::parsing_error& e = file.readingErrors()[0];
      EXPECT_EQ(e.line(), 1u) << c.what;
      EXPECT_EQ(e.column(), s.at + c.offset) << c.what;
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
      EXPECT_EQ(file.entries().size(), c.lexer ? 1u : 2u) << c.what;
    }
  }
}

TEST(LongLines, ReadingInPiecesErrors) {
  // The first piece fails and is read again in sequence, from the file's start.
  jovbib::detail::PieceReading how;
  how.threads = 2;
  how.pieceSize = 1;
  how.smallestFile = 1;
  for (const Start& s : starts) {
    const FirstColumn first(s.first);
    const Case& c = cases[0];
    TempBib bib(lead + c.command + "\n@m{k2, t=2}\n@m{k3, t=3}\n");
    File file;
    try {
      ASSERT_TRUE(jovbib::detail::readInPieces(file, bib.path(), File::StrictQuote, how));
      ADD_FAILURE() << "read whole";
    } catch (const jovbib::parsing_error& e) {
      EXPECT_EQ(e.line(), 1u);
      EXPECT_EQ(e.column(), s.at + c.offset);
    }
  }
}

TEST(LongLines, ErrorsOfTheLibraryItself) {
  // An escaped quote that the strict treatment refuses, and braces nested
  // too deep: errors the lexers raise as the library's own.
  for (const Start& s : starts) {
    const FirstColumn first(s.first);
    const auto quote = readExactly(lead + "@m{k, t = \"a \\\"b\"}");
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->column(), s.at + 15);  // after the escaped quote
    const std::string deep(jovbib::FastScanner::maxGroupDepth + 1, '{');
    const auto nested = readExactly(lead + "@m{k, t = " + deep);
    ASSERT_TRUE(nested);
    EXPECT_FALSE(nested->isInline());
    EXPECT_EQ(nested->column(), s.at + 10 + deep.size());  // after the brace one too many
  }
}
