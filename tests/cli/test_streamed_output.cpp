// quenda's outputs when the graph of one file is built as the reading goes,
// against a reading of the whole file first (which a second, empty, file asks
// for): the written graphs are the same bytes, of the authors and of the
// publications, read exactly and as BibTeX does.
#include <gtest/gtest.h>

#include "Support.h"

namespace {

using namespace quenda::testing;

class StreamedOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamedOutput, SameBytesAsTheWholeReading) {
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built";
  TempDir dir;
  writeFile(dir / "empty.bib", "");
  const std::string input = std::string(QUENDA_CORPUS "/") + GetParam();
  for (const bool strict : {false, true}) {
    for (const char* mode : {"Authors", "Publications"}) {
      std::vector<std::string> streamed = {"import",          input, "--layout",    "none", "-o",
                                           dir / "s.graphml", "-o",  dir / "s.json"};
      std::vector<std::string> whole = {"import",          input, dir / "empty.bib", "--layout", "none", "-o",
                                        dir / "w.graphml", "-o",  dir / "w.json"};
      for (auto* args : {&streamed, &whole}) {
        args->insert(args->end(), {"-p", std::string("Nodes to import=") + mode});
        if (strict) args->push_back("--strict");
      }
      const Result s = runQuenda(streamed), w = runQuenda(whole);
      ASSERT_EQ(s.status, 0) << s.err;
      ASSERT_EQ(w.status, 0) << w.err;
      for (const char* format : {"graphml", "json"}) {
        const std::string a = readFile(dir / (std::string("s.") + format)),
                          b = readFile(dir / (std::string("w.") + format));
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << GetParam() << " " << mode << " " << format << (strict ? " --strict" : "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, StreamedOutput,
                         ::testing::Values("NIME-conference+NIME-bibliography/paper_proceedings/nime2023.bib",
                                           "b-vitamins+bibliography/journals/prx/2011.bib"));

}  // namespace
