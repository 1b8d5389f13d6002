// The layer under the grammars against the runtime it stands in for: a reading
// with every shortcut (bytes in memory, the command lexer's own blanks and
// one-character tokens, the lookahead queue) against the same grammars on the
// runtime's character buffer, generated token rules and token buffer; the
// queue's markers against the runtime's; and the case fold against tolower.
#include <gtest/gtest.h>
#include <unistd.h>

#include <antlr/ANTLRException.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenBuffer.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <cctype>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "file.h"
#include "parsedbibfile.h"
#include "reading_dump.h"
#include "scanner_p.h"
#include "temp_bib.h"

namespace {

namespace fs = std::filesystem;
using readingdump::describe;
using readingdump::endingOf;

// The library's own reading of the file `path`.
std::string readFast(const std::string& path, int option) {
  jovbib::File file;
  std::string ending = "complete";
  testing::internal::CaptureStdout();
  try {
    file.readFromFile(path, option);
  } catch (const jovbib::parsing_error& e) {
    ending = endingOf(e);
  }
  const std::string warnings = testing::internal::GetCapturedStdout();
  return describe(file, warnings, ending);
}

Compliance complianceOf(int option) {
  switch (option & 3) {
    case jovbib::File::StrictQuote:
      return Strict;
    case jovbib::File::WarnQuote:
      return Warning;
    default:
      return Accept;
  }
}

// The same grammars with none of the shortcuts: the runtime's character buffer
// over a stream, the generated command lexer alone, the runtime's token buffer.
std::string readReference(const std::string& path, int option) {
  jovbib::File file;
  antlr::TokenStreamSelector selector;
  ParsedBibFile context(&file, &selector, complianceOf(option));
  std::ifstream in(path, std::ios::binary);
  std::string ending = "complete";
  testing::internal::CaptureStdout();
  try {
    bibfilelexer fileLexer(in);
    fileLexer.setFilename(path);
    bibcommandlexer commandLexer(fileLexer.getInputState());
    selector.addInputStream(&fileLexer, "file");
    selector.addInputStream(&commandLexer, "cmnd");
    selector.select("file");
    bibfileparser parser(selector);
    parser.setFilename(path);
    fileLexer.setParsedBibFile(&context);
    commandLexer.setParsedBibFile(&context);
    parser.setParsedBibFile(&context);  // no token queue in the context
    parser.parse();
  } catch (const antlr::RecognitionException& e) {
    ending = endingOf(jovbib::parsing_error(path, e.getMessage(), static_cast<std::uint32_t>(e.getLine()),
                                            static_cast<std::uint32_t>(e.getColumn())));
  } catch (const antlr::TokenStreamException& e) {
    ending = endingOf(jovbib::parsing_error(e.toString()));
  } catch (const jovbib::parsing_error& e) {
    ending = endingOf(e);
  }
  const std::string warnings = testing::internal::GetCapturedStdout();
  return describe(file, warnings, ending);
}

}  // namespace

// Inputs that take every shortcut and its way back to the rules: blanks of
// every kind before tokens, tabs in runs, CR LF and lone CR, one-character
// tokens, long comments and values, keywords in any case, errors at each level.
TEST(ReadingPaths, FastAndReferenceReadAlike) {
  const std::string longValue(3 * jovbib::MemoryInputBuffer::chunkSize + 17, 'x');
  const std::vector<std::string> inputs = {
      "",
      "free text\n@Article{k1, title = {A {B} c}, year = 2001 , author=\"X and {Y, Z}\"}\n",
      "@string{j = \"J. \\\"Q\\\"\"} @string(k = {K} # j)\n@preamble{\"p\" # j}\t@misc(m,note=j # k # 12,)\n",
      "@comment{not read} @COMMENT text\r\n@book{b,\r\n\ttitle\t=\t{T\r\n2},\r\n}\r\n",
      "% tabs\tin\tcomments\n@misc{t,\tx = {\ta\t{b\tc}\t}, y = \"q\t{\"}\" }\n",
      "@misc{r, title = {" + longValue + "}}\n" + std::string(70000, '%') + "\n@misc{s, a = 1}",
      "@misc{dup, title = {a}, Title = {b}, TITLE = c}\n",
      "@misc{k, a = {1}} @misc{k2 b = 2}",    // a missing comma
      "@misc{k, a = {1\n",                    // a value never closed
      "@misc{k, a = \"x\\\"y\"}",             // an escaped quote, judged by the option
      "@misc{k, a = {x}}\r @misc{j, b = 1}",  // a lone CR between commands
      "@misc{k, a = \x01}",                   // a byte no rule reads
      "@misc{k1 k2 3, a = 1}\n@string{x = 1 # y}",
      // errors whose columns count the tabs and blanks of the runs before them
      "%\tc\t\t@misc{k,\ta = {x\ty\t{\tz}} # \"q\tr\" b}",
      "@misc{k,\t \ta\t=\t1\t,\tb = 2\t\t3}",
      "@misc{k,\n\t a = {x\n\ty}\r\n\t\t= 2}",
  };
  for (const int option : {int(jovbib::File::StrictQuote), int(jovbib::File::WarnQuote), 0}) {
    for (const std::string& text : inputs) {
      TempBib bib(text);
      EXPECT_EQ(readFast(bib.path(), option), readReference(bib.path(), option))
          << "option " << option << ", input: " << text.substr(0, 120);
    }
  }
}

TEST(ReadingPaths, FixturesReadAlike) {
  int files = 0;
  for (const char* folder : {"valid", "invalid"}) {
    for (const auto& e : fs::directory_iterator(fs::path(QUENDA_TEST_DATA) / folder)) {
      if (e.path().extension() != ".bib") continue;
      ++files;
      EXPECT_EQ(readFast(e.path().string(), 0), readReference(e.path().string(), 0)) << e.path();
    }
  }
  EXPECT_GT(files, 0);
}

namespace {

// A stream of NAME tokens numbered from 1, then the end.
class Numbers : public antlr::TokenStream {
 public:
  explicit Numbers(int n) : n_(n) {}
  antlr::RefToken nextToken() override {
    antlr::RefToken t = jovbib::TextToken::factory();
    t->setType(i_ < n_ ? 4 + (i_ % 7) : antlr::Token::EOF_TYPE);
    t->setText(std::to_string(++i_));
    return t;
  }

 private:
  int n_;
  int i_ = 0;
};

}  // namespace

// The queue does what the runtime's buffer does under every sequence of
// lookahead, consumption, markers and rewinds, held marks included, and past
// the room it starts with.
TEST(TokenLayer, QueueAndRuntimeBufferReadAlike) {
  const std::vector<std::string> scripts = {
      "L1 L2 C L1 C C L2 L1",
      "M L1 C C L3 R0 L1 C L2",
      "M C M C C L2 R1 L1 R0 L1 L2 C",
      "C C C M C C C C C C C C C L1 R0 L1 L9 C L1",
      "M L12 C C C C C C C C C C L1 R0 L12",
  };
  for (const std::string& script : scripts) {
    Numbers a(40), b(40);
    antlr::TokenStreamSelector selector;
    selector.addInputStream(&a, "a");
    selector.select("a");
    jovbib::TokenQueue queue(selector);
    antlr::TokenBuffer buffer(b);
    std::vector<unsigned int> qMarks, bMarks;
    std::istringstream ops(script);
    for (std::string op; ops >> op;) {
      const unsigned int n = op.size() > 1 ? static_cast<unsigned int>(std::stoul(op.substr(1))) : 0;
      switch (op[0]) {
        case 'L':
          ASSERT_EQ(queue.LA(n), buffer.LA(n)) << script << " at " << op;
          ASSERT_EQ(queue.LT(n)->getText(), buffer.LT(n)->getText()) << script << " at " << op;
          break;
        case 'C':
          queue.consume();
          buffer.consume();
          break;
        case 'M':
          qMarks.push_back(queue.mark());
          bMarks.push_back(buffer.mark());
          break;
        case 'R':
          queue.rewind(qMarks[n]);
          buffer.rewind(bMarks[n]);
          qMarks.resize(n);
          bMarks.resize(n);
          break;
      }
    }
  }
}

// The value parser reads a queue over the lexer as it reads the runtime's buffer.
TEST(TokenLayer, QueueOverOneStream) {
  Numbers a(3);
  jovbib::TokenQueue queue;
  queue.readFrom(a);
  EXPECT_EQ(queue.LT(2)->getText(), "2");
  queue.consume();
  queue.consume();
  EXPECT_EQ(queue.LT(1)->getText(), "3");
  queue.consume();
  EXPECT_EQ(queue.LA(1), antlr::Token::EOF_TYPE);
}

TEST(TokenLayer, CaseFoldIsTheClassicLocalesTolower) {
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  for (int c = 0; c < 256; ++c) EXPECT_EQ(jovbib::caseFold(c), std::tolower(c)) << c;
  EXPECT_EQ(jovbib::caseFold(EOF), EOF);
}
