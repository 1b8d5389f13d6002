// The authors of one file built as the reading hands the entries over, against
// the import that reads the whole file first: the same graph, messages, counts
// and result, in both readings, with macros that come late, errors of the
// reading and of the names, and the pair budget; then a sample of the corpus.
#include <gtest/gtest.h>
#include <qnd/StringCollection.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "import_fixture.h"

namespace importtest {
namespace {

struct Options {
  int mode = 0;  // of "Nodes to import"
  bool asBibTeX = false;
  int maxPairs = 0;
  bool perPair = false;
  int maxAuthors = 0;
};

class StreamedImport : public ImportFixture {
 protected:
  // Everything an import of `path` leaves, read whole or streamed.
  std::string importOf(const std::string& path, const Options& o, bool whole) {
    graph_ = std::make_unique<qnd::Graph>();
    warnings_.str("");
    errors_.str("");
    layoutProbe() = LayoutProbe();
    qnd::DataSet ds;
    ds.set("file::filename", path);
    ds.set(ImportBibTeX::kReadAsBibTeX, o.asBibTeX);
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    modes.current = static_cast<unsigned int>(o.mode);
    ds.set("Nodes to import", modes);
    if (o.maxPairs != 0) ds.set("Maximum co-author pairs", o.maxPairs);
    if (o.maxAuthors != 0) ds.set("Maximum authors per publication", o.maxAuthors);
    if (o.perPair) {
      qnd::StringCollection links("One per publication;One per pair");
      links.setCurrent(1);
      ds.set("Co-author links", links);
    }
    if (whole) ds.set(ImportBibTeX::kReadWhole, true);
    testing::internal::CaptureStdout();
    const bool ok = run(ds);
    const std::string printed = testing::internal::GetCapturedStdout();

    std::string t = std::string(ok ? "imported" : "failed") + "\nerror[" + errorMessage_ + "]\nerrors[" +
                    errors_.str() + "]\nwarnings[" + warnings_.str() + "]\nprinted[" + printed +
                    "]\nlayouts " + std::to_string(layoutProbe().calls) + "\n";
    for (const char* count :
         {ImportBibTeX::kEntriesRead, ImportBibTeX::kReadingErrors, ImportBibTeX::kEntriesSkipped}) {
      unsigned int n = 0;
      t += std::string(count) + " " + (ds.get(count, n) ? std::to_string(n) : "-") + "\n";
    }
    for (const char* count : {"Publications read", "Repeated keys", "Left out by the maximum"}) {
      int n = -1;
      ds.get(count, n);
      t += std::string(count) + " " + std::to_string(n) + "\n";
    }
    // Elements by their place in the graph: a whole reading after a streamed one
    // that was given up starts at later ids.
    std::unordered_map<unsigned, std::size_t> place;
    for (qnd::node n : graph_->nodes()) place.emplace(n.id, place.size());
    const std::vector<std::string> properties = graph_->getProperties();
    for (const std::string& p : properties) t += "property " + p + "\n";
    for (qnd::node n : graph_->nodes()) {
      t += "node " + std::to_string(place[n.id]) + ":";
      for (const std::string& p : properties) t += " " + graph_->getProperty(p)->getNodeStringValue(n);
      t += "\n";
    }
    for (qnd::edge e : graph_->edges()) {
      const auto& [s, d] = graph_->ends(e);
      t += "edge " + std::to_string(place[s.id]) + "-" + std::to_string(place[d.id]) + ":";
      for (const std::string& p : properties) t += " " + graph_->getProperty(p)->getEdgeStringValue(e);
      t += "\n";
    }
    return t;
  }
};

struct StreamedCase {
  const char* name;
  std::string text;
  Options options;
};
void PrintTo(const StreamedCase& c, std::ostream* os) { *os << c.name; }

class StreamedCases : public StreamedImport, public testing::WithParamInterface<StreamedCase> {};

TEST_P(StreamedCases, BuildAsTheWholeReading) {
  const std::string path = write(GetParam().text);
  for (const int mode : {0, 2}) {
    for (const bool asBibTeX : {false, true}) {
      Options o = GetParam().options;
      o.mode = mode;
      o.asBibTeX = asBibTeX;
      EXPECT_EQ(importOf(path, o, false), importOf(path, o, true))
          << "mode " << mode << (asBibTeX ? ", as BibTeX" : ", exact");
    }
  }
}

const char* const kPapers =
    "VoGEN: 1\nVoGEN: TeamA\n@article{k1, author = {Ann Alpha and Bob Beta}, year = 2001}\n"
    "@article{k1, author = {Dup Licate}}\n@proceedings{p, editor = {Ed Itor}}\n"
    "@article{k2, author = {Bob Beta and Cid Gamma and Ann Alpha}, year = {2003}, month = jan}\n"
    "@article{k3, author = {Sol Alone}, year = {1999}}\n";

// Three entries of three authors, tied for the largest, and one of two.
const char* const kTies =
    "@article{t1, author = {A a and B b and C c}}\n@article{t2, author = {D d and E e}}\n"
    "@article{t3, author = {G g and H h and I i}}\n@article{t4, author = {J j and K k and L l}}\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamedCases,
    testing::Values(
        StreamedCase{"Papers", kPapers, {}},
        // Held until the macros come, so that the names and the year are read.
        StreamedCase{
            "MacrosDefinedAfter",
            "@article{a, author = names # { and Cid Gamma}, year = y}\n@article{b, author = {Dan D}}\n"
            "@string{names = {Ann Alpha and Bob Beta}}\n@string{y = 1999}\n",
            {}},
        // Changed after the entry was built: the whole file is read after all.
        StreamedCase{
            "MacroDefinedAgain",
            "@string{names = {Ann Alpha}}\n@article{a, author = names}\n@string{names = {Bob Beta}}\n"
            "@article{b, author = {Cid Gamma and Bob Beta}}\n",
            {}},
        StreamedCase{"SyntaxError",
                     "@article{a, author = {Ann Alpha}}\n@misc{none, author = {}}\n"
                     "@article{b, author = {Bob Beta} title = {x}}\n@article{c, author = {Cid Gamma}}\n",
                     {}},
        StreamedCase{
            "NameListError",
            "@article{k1, author = {Ann Alpha}}\n@article{k2, author = {Bob Beta and Smith, Jr, John, III}}\n"
            "@article{k3, author = {Cid Gamma}}\n",
            {}},
        StreamedCase{
            "NameListErrorThenSyntaxError",
            "@article{k1, author = {Ann Alpha}}\n@article{k2, author = {Bob Beta and Smith, Jr, John, III}}\n"
            "@article{k3 author = {Cid Gamma}}\n",
            {}},
        StreamedCase{"OverTheBudget", kTies, {0, false, 5}},
        StreamedCase{"OverTheBudgetThenSyntaxError",
                     std::string(kTies) + "@article{t5 author = {M m}}\n",
                     {0, false, 5}},
        StreamedCase{"WithinTheBudget", kTies, {0, false, 11, false, 2}},
        StreamedCase{"OverTheBudgetPerPair", kTies, {0, false, 4, true}},
        StreamedCase{"PerPairWithinTheBudget", kPapers, {0, false, 10, true}},
        // Fields of both kinds in one property, and a field set from a macro.
        StreamedCase{"FieldsOfPublications",
                     "@string{v = {Vol}}\n@misc{a, pages = 12, volume = v, title = {T\\'e}}\n"
                     "@misc{b, pages = {1--2}, url = {http://x/~y}}\n@misc{c, pages = 3}\n",
                     {}}));

// Real files, read exactly and as BibTeX does.
TEST_F(StreamedImport, CorpusSample) {
  const std::filesystem::path corpus(QUENDA_CORPUS);
  for (const char* name : {"NIME-conference+NIME-bibliography/paper_proceedings/nime2023.bib",
                           "b-vitamins+bibliography/journals/prx/2011.bib"}) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << corpus;
    for (const int mode : {0, 2}) {
      for (const bool asBibTeX : {false, true}) {
        Options o;
        o.mode = mode;
        o.asBibTeX = asBibTeX;
        const std::string streamed = importOf(path.string(), o, false),
                          whole = importOf(path.string(), o, true);
        EXPECT_TRUE(streamed == whole) << name << ", mode " << mode << (asBibTeX ? ", as BibTeX" : ", exact");
      }
    }
  }
}

}  // namespace
}  // namespace importtest
