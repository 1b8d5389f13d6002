// The reading in pieces against the reading in one piece: cuts that fall
// inside a command, comment text and macros across pieces, warnings in their
// order, line counts that only the lexer knows, and the first error of the
// file with what was read before it; then a sample of the corpus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base.h"
#include "file.h"
#include "parallelreading_p.h"
#include "reading_dump.h"
#include "temp_bib.h"

namespace {

namespace fs = std::filesystem;

// One reading of `path`, in one piece or in pieces of at least `pieceSize`
// bytes on `threads` threads, as text.
std::string readingOf(const std::string& path, int option, std::size_t pieceSize, unsigned threads) {
  jovbib::File file;
  std::string ending = "complete";
  testing::internal::CaptureStdout();
  try {
    if (pieceSize == 0) {
      file.readFromFile(path, option | jovbib::File::Sequential);
    } else {
      jovbib::detail::PieceReading how;
      how.threads = threads;
      how.pieceSize = pieceSize;
      how.smallestFile = 0;
      if (!jovbib::detail::readInPieces(file, path, option, how)) ending = "not read in pieces";
    }
  } catch (const jovbib::parsing_error& e) {
    ending = readingdump::endingOf(e);
  }
  const std::string warnings = testing::internal::GetCapturedStdout();
  return readingdump::describe(file, warnings, ending);
}

struct PiecesCase {
  const char* name;
  std::string text;
};
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class Pieces : public testing::TestWithParam<PiecesCase> {};

// Every '@' that opens a line is a cut (pieces of one byte), and again with
// longer pieces, on one thread and on several.
TEST_P(Pieces, ReadAsInOnePiece) {
  TempBib bib(GetParam().text);
  for (const int option : {int(jovbib::File::StrictQuote), int(jovbib::File::WarnQuote)}) {
    const std::string whole = readingOf(bib.path(), option, 0, 1);
    for (const std::size_t pieceSize : {std::size_t(1), std::size_t(40)}) {
      for (const unsigned threads : {1u, 4u}) {
        EXPECT_EQ(readingOf(bib.path(), option, pieceSize, threads), whole)
            << "option " << option << ", pieces of " << pieceSize << ", " << threads << " threads";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pieces,
    testing::Values(
        PiecesCase{"EntriesAndCommentBetween",
                   "lead text\n@misc{a, x = 1}\nbetween\n@misc{b, y = 2}\nafter\n@misc{c, z = 3}\ntail\n"},
        PiecesCase{"AtInsideBracedValue",
                   "@misc{a, abstract = {one\n@misc{fake, x = 1}\n@two}}\n@misc{b, y = 2}\n"},
        PiecesCase{"AtInsideQuotedValue",
                   "@misc{a, note = \"q\n@misc{fake, x = {1}}\n\"}\n@misc{b, y = 2}\n"},
        PiecesCase{
            "CommentAcrossPiecesWithoutEntries",
            "@misc{a, x = 1}\nc1\n@comment{c2}\n@string{s = {v}}\nc3\n@preamble{\"p\"}\n@misc{b, y = s}\nend"},
        PiecesCase{
            "MacroDefinedInAnEarlierPiece",
            "@string{jan = \"January\"}\n@misc{a, month = jan # feb}\n@string{feb = {F}}\n@misc{b, month "
            "= feb # mar}\n@string(mar = jan # apr)\n"},
        PiecesCase{"RepeatedFieldsAndEscapedQuotes",
                   "@misc{a, t = 1, T = 2}\n@misc{b, q = \"x\\\"y\"}\n@misc{c, t = {3}, t = 4}\n"},
        PiecesCase{"LinesThatOnlyTheLexerCounts",
                   "@misc{a, q = \"x\r\ny\rz\"}\r\n@misc{b, w = {u\r\nv}}\r\n\r\n@misc{c,\r\n  d = 1}\r\n"},
        PiecesCase{
            "PreambleAndStringsInOrder",
            "@preamble{\"a\" # b}\n@string{b = \"1\"}\n@preamble(\"c\")\n@string{b = \"2\"}\n@misc{k, x = b}\n"},
        PiecesCase{"ErrorInALaterPiece",
                   "@misc{a, x = 1}\nc\n@misc{b, y = 2}\n@misc{c, z = 3\n@misc{d, w = 4}\n@misc{e, v = 5}\n"},
        PiecesCase{
            "ErrorAfterASpuriousCut",
            "@misc{a, abstract = {x\n@misc{fake, x = 1}\n}, ok = 1}\n@misc{b y = 2}\n@misc{c, z = 3}\n"},
        PiecesCase{"StrictQuoteErrorInAPiece",
                   "@misc{a, x = 1}\n@misc{b, q = \"x\\\"y\"}\n@misc{c, z = 3}\n"},
        PiecesCase{"ErrorInTheFirstPiece", "@misc{a x = 1}\n@misc{b, y = 2}\n"},
        PiecesCase{"LexicalErrorAndNoFinalNewline",
                   "@misc{a, x = 1}\n@misc{b, y = {2}\x01}\n@misc{c, z = 3}"},
        PiecesCase{"NoCutAtAll", "no command here at all\n  @misc{a, x = 1}"},
        PiecesCase{"UnclosedAtTheEnd", "@misc{a, x = 1}\n@misc{b, y = {2\n@misc{c, z = 3}\n"}));

// A file read twice into one File adds to it: the second reading's pieces
// see the macros of the first.
TEST(PiecesReading, AddsToWhatTheFileHolds) {
  TempBib first("@string{m = {M}}\n@misc{a, x = 1}\ntrailing\n");
  TempBib second("@misc{b, y = m}\n@misc{c, z = n}\n");
  auto twice = [&](std::size_t pieceSize) {
    jovbib::File file;
    jovbib::detail::PieceReading how;
    how.pieceSize = 1;
    how.smallestFile = 0;
    testing::internal::CaptureStdout();
    file.readFromFile(first.path(), jovbib::File::Sequential);
    if (pieceSize == 0)
      file.readFromFile(second.path(), jovbib::File::Sequential);
    else
      EXPECT_TRUE(jovbib::detail::readInPieces(file, second.path(), 0, how));
    const std::string warnings = testing::internal::GetCapturedStdout();
    return readingdump::describe(file, warnings, "");
  };
  EXPECT_EQ(twice(1), twice(0));
}

TEST(PiecesReading, LeavesToTheWholeReadingWhatItDoesNotDo) {
  TempBib bib("@misc{a, x = 1}\n");
  jovbib::File file;
  jovbib::detail::PieceReading how;
  how.smallestFile = 0;
  EXPECT_FALSE(jovbib::detail::readInPieces(file, bib.path(), 0x10000, how));  // an option it does not know
  EXPECT_FALSE(jovbib::detail::readInPieces(file, bib.path() + ".none", 0, how));
  EXPECT_FALSE(jovbib::detail::readInPieces(file, testing::TempDir(), 0, how));  // a folder
  how.smallestFile = 1 << 20;
  EXPECT_FALSE(jovbib::detail::readInPieces(file, bib.path(), 0, how));  // too short
  EXPECT_TRUE(file.entries().empty());
}

// A sample of the real files, cut into pieces of 4 KB; bench_pieces --check
// compares every corpus file (scripts/check-pieces).
TEST(PiecesReading, CorpusSample) {
  const fs::path corpus(QUENDA_CORPUS);
  const std::vector<std::string> sample = {"NIME-conference+NIME-bibliography/paper_proceedings/nime2023.bib",
                                           "b-vitamins+bibliography/journals/prx/2011.bib"};
  for (const std::string& name : sample) {
    const fs::path path = corpus / name;
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus at " << corpus;
    const std::string pieces = readingOf(path.string(), 0, 4096, 4),
                      whole = readingOf(path.string(), 0, 0, 1);
    EXPECT_TRUE(pieces == whole) << name << ": " << readingdump::firstDifference(pieces, whole);
  }
}

}  // namespace
