// The streamed reading against the reading that keeps every entry: the same
// entries with the same values (macros defined after an entry included), the
// same macros, comments, warnings and errors, in the exact and the tolerant
// reading; what it holds back, what it cannot, and a sink that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base.h"
#include "file.h"
#include "parallelreading_p.h"
#include "reading_dump.h"
#include "stream_dump.h"
#include "temp_bib.h"

namespace {

namespace fs = std::filesystem;
using jovbib::File;
using streamdump::entryText;
using streamdump::outcome;

std::string wholeReading(const std::string& path, int option) {
  File file;
  std::string ending = "complete";
  testing::internal::CaptureStdout();
  try {
    file.readFromFile(path, option);
  } catch (const jovbib::parsing_error& e) {
    ending = readingdump::endingOf(e);
  }
  const std::string warnings = testing::internal::GetCapturedStdout();
  std::string handed;
  for (const jovbib::FileEntry& e : file.entries()) handed += "kept " + entryText(e);
  file.clearEntries();
  return outcome(handed, file, warnings, ending);
}

// The same through a sink: an entry's values are read as it is handed over.
std::string streamedReading(const std::string& path, int option, std::vector<std::string>* late = nullptr,
                            std::size_t mostHeld = File::kMostHeld) {
  File file;
  std::string ending = "complete", handed;
  testing::internal::CaptureStdout();
  try {
    file.readFromFile(
        path, option, [&](jovbib::FileEntry& e) { handed += "kept " + entryText(e); }, mostHeld);
  } catch (const jovbib::parsing_error& e) {
    ending = readingdump::endingOf(e);
  }
  const std::string warnings = testing::internal::GetCapturedStdout();
  if (late != nullptr) *late = file.lateMacros();
  return outcome(handed, file, warnings, ending);
}

struct StreamCase {
  const char* name;
  std::string text;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streamed : public testing::TestWithParam<StreamCase> {};

// Makes the readings cut every file into pieces of `pieceSize` bytes on
// `threads` threads while it lives.
class CutShortFiles {
 public:
  CutShortFiles(std::size_t pieceSize, unsigned threads) : before_(jovbib::detail::readingInPieces()) {
    jovbib::detail::readingInPieces().smallestFile = 0;
    jovbib::detail::readingInPieces().pieceSize = pieceSize;
    jovbib::detail::readingInPieces().threads = threads;
  }
  ~CutShortFiles() { jovbib::detail::readingInPieces() = before_; }

 private:
  jovbib::detail::PieceReading before_;
};

TEST_P(Streamed, ReadsAsTheWholeReading) {
  TempBib bib(GetParam().text);
  for (const int option : {int(File::StrictQuote), int(File::WarnQuote), int(File::Tolerant)}) {
    std::vector<std::string> late;
    const std::string whole = wholeReading(bib.path(), option);
    EXPECT_EQ(streamedReading(bib.path(), option, &late), whole) << "option " << option;
    EXPECT_TRUE(late.empty()) << "option " << option;
    // In pieces (the exact reading only): every '@' that opens a line a cut,
    // and longer pieces, on one thread and on several.
    for (const std::size_t pieceSize : {std::size_t(1), std::size_t(40)}) {
      for (const unsigned threads : {1u, 4u}) {
        const CutShortFiles cut(pieceSize, threads);
        EXPECT_EQ(streamedReading(bib.path(), option, &late), whole)
            << "option " << option << ", pieces of " << pieceSize << ", " << threads << " threads";
        EXPECT_TRUE(late.empty());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Streamed,
    testing::Values(
        StreamCase{
            "CommentsMacrosAndPreamble",
            "lead\n@string{j = {J}}\n@misc{a, x = j # 1, T = {t}, t = 2}\nbetween\n@preamble{\"p\" # j}\n"
            "@comment{c}\n@misc{b, y = \"q\"}\ntail\n"},
        // a and b wait for m, and c, which needs nothing, waits behind them.
        StreamCase{
            "MacroDefinedAfterTheEntries",
            "@misc{a, x = m}\n@misc{b, y = {B} # m}\n@misc{c, z = 3}\n@string{m = {M}}\n@misc{d, w = m}\n"},
        StreamCase{"MacroNeverDefined", "@misc{a, x = nowhere}\n@misc{b, y = 2}\n@string{n = {N}}\n"},
        // The exact reading matches names as written, the tolerant one in any case.
        StreamCase{
            "MacroNamesInOtherCase",
            "@string{Jan = {January}}\n@misc{a, m = jan # JAN}\n@misc{b, m = dec}\n@string{DEC = {D}}\n"},
        StreamCase{"SameTextDefinedAgain", "@string{s = {S}}\n@misc{a, x = s}\n@string{s = {S}}\n"},
        StreamCase{"DuplicateKeys", "@misc{k, x = 1}\n@misc{k, x = 2}\n@misc{K, x = 3}\n"},
        StreamCase{"ErrorAmongTheFields", "@misc{a, x = 1}\n@misc{b, y = m, z 2}\n@misc{c, w = 3}\n"},
        StreamCase{"ErrorWhileAnEntryIsHeld",
                   "@misc{a, x = m}\n@misc{b, y = 2}\n@misc{c y = 3}\n@string{m = {M}}\n@misc{d, w = 4}\n"},
        StreamCase{"StrictQuote", "@misc{a, x = 1}\n@misc{b, q = \"x\\\"y\"}\n@misc{c, z = 3}\n"},
        StreamCase{"LexicalError", "@misc{a, x = 1}\n@misc{b, y = {2}\x01}\n@misc{c, z = 3}"}));

// A macro defined anew after an entry that names it went over: that entry
// read the first text, and the reading says which macro it was.
TEST(StreamedReading, ReportsWhatChangedAfterTheHandOver) {
  TempBib bib(
      "@string{s = {one}}\n@misc{a, x = s}\n@string{s = {two}}\n@misc{b, x = s}\n@string{s = {three}}\n");
  std::vector<std::string> values;
  File file;
  testing::internal::CaptureStdout();
  file.readFromFile(bib.path(), 0, [&](jovbib::FileEntry& e) { values.push_back(e.field("x").value()); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(file.lateMacros(), std::vector<std::string>{"s"});
  EXPECT_TRUE(file.entries().empty());
  EXPECT_EQ(file.stringText("s"), "three");
}

// Past the most it may hold, the oldest entry goes as it stands: its macro,
// defined later, is then late, and holds nothing back meanwhile.
TEST(StreamedReading, HoldsBackOnlySoMany) {
  TempBib bib("@misc{a, x = m}\n@misc{b, x = m}\n@misc{c, y = 3}\n@string{m = {M}}\n");
  std::vector<std::string> late;
  const std::string streamed = streamedReading(bib.path(), 0, &late, 1);
  EXPECT_EQ(late, std::vector<std::string>{"m"});
  EXPECT_NE(streamed.find("kept @misc a line 1 comment[]\n  x line 1: [3|m] = \n"), std::string::npos)
      << streamed;
  EXPECT_NE(streamed.find("kept @misc b line 2 comment[\n]\n  x line 2: [3|m] = \n"), std::string::npos)
      << streamed;

  // Held without a limit, both read the macro.
  EXPECT_EQ(streamedReading(bib.path(), 0, &late, 10), wholeReading(bib.path(), 0));
  EXPECT_TRUE(late.empty());
}

// The sink's own exception ends the reading and leaves as it was thrown; the
// entries not handed over stay in the file.
TEST(StreamedReading, SinkExceptionLeavesUnchanged) {
  TempBib bib("@misc{a, x = 1}\n@misc{b, x = m}\n@misc{c, x = 3}\n@string{m = {M}}\n");
  for (const int option : {int(File::StrictQuote), int(File::Tolerant)}) {
    File file;
    std::vector<std::string> keys;
    testing::internal::CaptureStdout();
    EXPECT_THROW(file.readFromFile(bib.path(), option,
                                   [&](jovbib::FileEntry& e) {
                                     keys.push_back(e.key());
                                     if (e.key() == "b") throw std::logic_error("stop");
                                   }),
                 std::logic_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(file.entries().size(), 1u);
    EXPECT_EQ(file.entries().front().key(), "c");
  }
}

// The sink fails while the other threads read pieces ahead of the join, some
// of them waiting for room: the readers stop, the exception leaves as thrown,
// and nothing is handed over after it.
TEST(StreamedReading, SinkExceptionStopsTheReadersOfPieces) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "@misc{k" + std::to_string(i) + ", x = {" + std::to_string(i) + "}}\n";
  TempBib bib(text);
  for (const unsigned threads : {2u, 4u}) {
    const CutShortFiles cut(1, threads);
    for (const int stopAt : {0, 3, 150}) {
      File file;
      int handed = 0;
      testing::internal::CaptureStdout();
      EXPECT_THROW(file.readFromFile(bib.path(), File::StrictQuote,
                                     [&](jovbib::FileEntry&) {
                                       if (handed++ == stopAt) throw std::logic_error("stop");
                                     }),
                   std::logic_error)
          << threads << " threads, stopped at " << stopAt;
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(handed, stopAt + 1) << threads << " threads, stopped at " << stopAt;
    }
  }
}

// A sample of the real files in both readings; scripts/check-stream reads
// every corpus file so.
TEST(StreamedReading, CorpusSample) {
  const fs::path corpus(QUENDA_CORPUS);
  const std::vector<std::string> sample = {"NIME-conference+NIME-bibliography/paper_proceedings/nime2023.bib",
                                           "b-vitamins+bibliography/journals/prx/2011.bib"};
  for (const std::string& name : sample) {
    const fs::path path = corpus / name;
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus at " << corpus;
    for (const int option : {int(File::StrictQuote), int(File::Tolerant)}) {
      const std::string streamed = streamedReading(path.string(), option),
                        whole = wholeReading(path.string(), option);
      EXPECT_TRUE(streamed == whole) << name << ": " << readingdump::firstDifference(streamed, whole);
    }
  }
}

}  // namespace
