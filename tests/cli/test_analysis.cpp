// quenda import's co-authorship options, run as a user runs them: filters before the
// layout, communities and measures, the report, several files, the pair budget, and the
// usage errors of their values; and one run with all of them on a real bibliography.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Support.h"

namespace {

using namespace quenda::testing;
using nlohmann::json;
using ::testing::HasSubstr;

// The tests run quenda import as a child process on small bibliographies written to a temporary
// folder, then check the exit status, the messages on standard error and the files left behind.
// Most share a fixture that writes kGroups and parses the JSON output, so their expected numbers
// can be counted by hand from those seven entries. Statuses tell outcomes apart: 0 for success, 1
// for a refused or failed run, 2 for a bad option value, 3 for a graph written despite read
// errors. The skip is a macro because GTEST_SKIP returns from the function it stands in, which has
// to be the test body.
#define REQUIRE_BIBTEX() \
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built"

// Two groups of three who write together, one paper that joins them, and a pair apart.
const char* const kGroups =
    "@article{a1, author = {Ann Lee and Bob Ray and Cy Dunn}, year = 2001}\n"
    "@article{a2, author = {Ann Lee and Bob Ray and Cy Dunn}, year = 2002}\n"
    "@article{a3, author = {Ann Lee and Bob Ray}, year = 2003}\n"
    "@article{b1, author = {Dee Fox and Eve Kim and Fay Orr}, year = 2001}\n"
    "@article{b2, author = {Dee Fox and Eve Kim and Fay Orr}, year = 2002}\n"
    "@article{j1, author = {Cy Dunn and Dee Fox}, year = 2004}\n"
    "@article{z1, author = {Gus Hall and Hal Ito}, year = 2010}\n";

// Collects names as a set, so the order of the nodes does not matter and equal names count once. A
// node without a name is passed over, since reading a missing key of a const json object is not
// allowed.
std::set<std::string> namesIn(const json& graph) {
  std::set<std::string> names;
  for (const json& n : graph["nodes"])
    if (n.contains("name")) names.insert(n["name"].get<std::string>());
  return names;
}

// googletest builds a new fixture for each test, so every test starts with an empty folder holding
// only groups.bib, and a check that out.json is absent cannot be upset by another test.
class Analysis : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir / "groups.bib", kGroups); }
  // The given options come after the input and the first -o, so a test can add further outputs to
  // the same run. The status is left to the caller to check.
  Result import(std::vector<std::string> options, const std::string& out = "out.json") {
    std::vector<std::string> args{"import", dir / "groups.bib", "-o", dir / out};
    args.insert(args.end(), options.begin(), options.end());
    return runQuenda(args);
  }
  // Reads the output afresh on each call and throws if it is missing or not JSON, so the status of
  // the import should be asserted first.
  json graph(const std::string& out = "out.json") { return json::parse(readFile(dir / out)); }
  TempDir dir;
};

// Spelling out the default values must give the same bytes as leaving the options out, which pins
// the defaults to publication links, identity by initials and a pair budget of 0. It also means
// that the output may not depend on the name of the file it is written to.
TEST_F(Analysis, DefaultsKeepTheImportsOwnGraph) {
  REQUIRE_BIBTEX();
  ASSERT_EQ(import({}, "plain.json").status, 0);
  const Result r =
      import({"--links", "publication", "--identity", "initials", "--max-pairs", "0"}, "named.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "plain.json"), readFile(dir / "named.json"));
}

TEST_F(Analysis, FiltersActBeforeTheLayoutAndAreReported) {
  REQUIRE_BIBTEX();
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> kept;
    std::string summary;
  };
  // Ann, Bob, Cy and Dee have three papers each, Eve and Fay two, Gus and Hal one, so a minimum of
  // 3 removes four. For --top 2 the four tie on papers, but Cy and Dee have three co-authors
  // against two for Ann and Bob. The years 2003-2010 keep a3, j1 and z1 and leave out the other
  // four entries, and with them Eve and Fay.
  const std::vector<Case> cases{
      {{"--min-publications", "3"}, {"Ann Lee", "Bob Ray", "Cy Dunn", "Dee Fox"}, "removed 4 authors"},
      {{"--top", "2"}, {"Cy Dunn", "Dee Fox"}, "--top 2 removed 6 authors"},
      {{"--largest-component"},
       {"Ann Lee", "Bob Ray", "Cy Dunn", "Dee Fox", "Eve Kim", "Fay Orr"},
       "--largest-component removed 2 authors"},
      {{"--years", "2003-2010", "--min-publications", "1"},
       {"Ann Lee", "Bob Ray", "Cy Dunn", "Dee Fox", "Gus Hall", "Hal Ito"},
       "4 publications outside the years left out"},
  };
  // Each case overwrites the out.json of the one before, so the status is asserted before the
  // graph is read; otherwise a failed run would be judged by an old file.
  for (const Case& c : cases) {
    const Result r = import(c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(namesIn(graph()), c.kept) << c.options[0];
    EXPECT_THAT(r.err, HasSubstr(c.summary)) << c.options[0];
    // Laid out after the filter: every node kept has a position.
    const json g = graph();
    for (const json& n : g["nodes"]) EXPECT_TRUE(n.contains("viewLayout")) << c.options[0];
  }
}

TEST_F(Analysis, CommunitiesColourAndSizeAuthorsAndMeasuresAreStored) {
  REQUIRE_BIBTEX();
  const Result r = import({"--links", "pair", "--communities", "--measures", "--largest-component"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, json> byName;
  // The parsed graph needs a name of its own: before C++23, a loop over graph()["nodes"] would
  // refer into a temporary already destroyed.
  const json g = graph();
  for (const json& n : g["nodes"]) byName[n["name"].get<std::string>()] = n;
  // Eight authors less the separate pair, Gus and Hal. This has to hold before the lookups below,
  // as operator[] on the map would add an empty entry for a missing name.
  ASSERT_EQ(byName.size(), 6u);
  // The two groups are two communities, each in a colour of its own.
  EXPECT_EQ(byName["Ann Lee"]["community"], byName["Bob Ray"]["community"]);
  EXPECT_EQ(byName["Dee Fox"]["community"], byName["Fay Orr"]["community"]);
  EXPECT_NE(byName["Ann Lee"]["community"], byName["Fay Orr"]["community"]);
  EXPECT_NE(byName["Ann Lee"]["viewColor"], byName["Fay Orr"]["viewColor"]);
  // Three papers make a larger glyph than two.
  EXPECT_GT(byName["Ann Lee"]["viewSize"][0].get<double>(), byName["Eve Kim"]["viewSize"][0].get<double>());
  // Cy's co-authors are Ann, Bob and Dee; the papers are a1, a2 and j1. Repeated papers with one
  // person raise the weight of the link, not the degree.
  EXPECT_EQ(byName["Cy Dunn"]["degree"], 3);
  EXPECT_EQ(byName["Cy Dunn"]["publications"], 3);
  // Cy Dunn and Dee Fox hold the bridge between the groups.
  // Formats leave a 0 out.
  EXPECT_GT(byName["Cy Dunn"].value("betweenness", 0.0), byName["Ann Lee"].value("betweenness", 0.0));
  // The communities are numbered 1 and 2, and the sum 1 + 2 = 3 holds whichever group gets which
  // number.
  EXPECT_EQ(byName["Ann Lee"]["community"].get<int>() + byName["Fay Orr"]["community"].get<int>(), 3);
  EXPECT_THAT(r.err, HasSubstr("2 communities"));
}

// A graph without links has a community per node, and one without nodes none.
TEST_F(Analysis, CommunitiesOfAGraphWithoutLinksAreItsNodes) {
  REQUIRE_BIBTEX();
  writeFile(dir / "alone.bib", "@article{p1, title = {One}}\n@article{p2, title = {Two}}\n");
  const Result authors = runQuenda({"import", dir / "alone.bib", "-o", dir / "none.json", "--communities"});
  ASSERT_EQ(authors.status, 0) << authors.err;
  EXPECT_TRUE(graph("none.json")["nodes"].empty());
  const Result publications = runQuenda({"import", dir / "alone.bib", "-o", dir / "out.json", "--communities",
                                         "-p", "Nodes to import=Publications"});
  ASSERT_EQ(publications.status, 0) << publications.err;
  std::set<int> communities;
  const json g = graph();
  for (const json& n : g["nodes"]) communities.insert(n["community"].get<int>());
  EXPECT_EQ(communities, (std::set<int>{1, 2}));
  EXPECT_THAT(publications.err, HasSubstr("2 communities"));
}

TEST_F(Analysis, WeightsAreEachFormatsOwn) {
  REQUIRE_BIBTEX();
  // Together with the fixture's own out.json, this one run writes three formats.
  const Result r = import({"--links", "pair", "-o", dir / "out.gexf", "-o", dir / "out.graphml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Ann Lee and Bob Ray wrote three papers together.
  EXPECT_THAT(readFile(dir / "out.gexf"), HasSubstr("source=\"0\" target=\"1\" weight=\"3\""));
  EXPECT_THAT(readFile(dir / "out.graphml"), HasSubstr("attr.name=\"weight\""));
  const json links = graph()["links"];
  ASSERT_FALSE(links.empty());
  // Relies on the link of the first two authors, Ann and Bob, coming first; its weight counts a1,
  // a2 and a3.
  EXPECT_EQ(links[0]["weight"], 3);
}

TEST_F(Analysis, ReportListsMergedSpellingsFiguresAndWhatWasLeftOut) {
  REQUIRE_BIBTEX();
  // The second a1 repeats a key of groups.bib, so only the first counts and Someone Else never
  // becomes an author. In m1, A. Lee joins Ann Lee by initials, while Annie Lee needs the alias.
  writeFile(
      dir / "more.bib",
      "@article{a1, author = {Someone Else}}\n@article{m1, author = {A. Lee and Annie Lee and Bob Ray}, "
      "year = 2001}\n");
  writeFile(dir / "aliases.txt", "# variants\nAnnie Lee\tAnn Lee\nNo One\tAnn Lee\n");
  const Result r =
      runQuenda({"import", dir / "groups.bib", dir / "more.bib", "-o", dir / "out.json", "--aliases",
                 dir / "aliases.txt", "--report", dir / "report.md", "--min-publications", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("line 3: No One, matches no author"));
  EXPECT_THAT(r.err, HasSubstr("1 repeated key left out"));
  const std::string report = readFile(dir / "report.md");
  EXPECT_THAT(report, HasSubstr("| Ann Lee | Ann Lee (3); A. Lee (1); Annie Lee (1) |"));
  EXPECT_THAT(report, HasSubstr("| entries of a key already read (the first one counts) | 1 |"));
  // Gus and Hal, with one paper each.
  EXPECT_THAT(report, HasSubstr("| authors removed by --min-publications 2 | 2 |"));
  // The sum of the spelling counts above: 3 + 1 + 1 = 5.
  EXPECT_THAT(report, HasSubstr("| 1 | Ann Lee | 5 |"));  // the most prolific
  // These are a1, b1 and m1; the repeated a1 is not counted.
  EXPECT_THAT(report, HasSubstr("| 2001 | 3 |"));         // publications per year
  // The spellings are the report's, not the graph's.
  EXPECT_THAT(readFile(dir / "out.json"), ::testing::Not(HasSubstr("spellings")));

  // The ending of the report's name selects HTML. This run reads groups.bib alone, whose two
  // components are the six joined authors and the pair apart.
  ASSERT_EQ(import({"--report", dir / "report.html"}).status, 0);
  const std::string html = readFile(dir / "report.html");
  EXPECT_THAT(html, ::testing::StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(html, HasSubstr("<td>components</td><td>2</td>"));
}

TEST_F(Analysis, PairBudgetRefusesWithTheLargestEntriesAndWritesNothing) {
  REQUIRE_BIBTEX();
  std::string big = "@article{crowd, author = {";
  // The names P Q0 to P Q39 differ in their last part, so that they stay 40 authors and give 40 *
  // 39 / 2 = 780 pairs.
  for (int i = 0; i < 40; ++i) big += (i ? " and " : "") + std::string("P Q") + std::to_string(i);
  writeFile(dir / "crowd.bib", big + "}}\n");
  const Result r = runQuenda({"import", dir / "crowd.bib", "-o", dir / "out.json", "--max-pairs", "500"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("would give 780 co-author links, more than the budget of 500"));
  EXPECT_THAT(r.err, HasSubstr("crowd (40 authors)"));
  EXPECT_THAT(r.err, HasSubstr("--max-authors"));
  EXPECT_FALSE(exists(dir / "out.json"));
  // The same budget now suffices, because the entry of 40 authors is left out before its pairs
  // count.
  const Result capped = runQuenda(
      {"import", dir / "crowd.bib", "-o", dir / "out.json", "--max-pairs", "500", "--max-authors", "25"});
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_THAT(capped.err, HasSubstr("1 publication over the maximum of authors left out"));
}

TEST_F(Analysis, SeveralFilesMakeOneGraphAndNameTheFileOfEachError) {
  REQUIRE_BIBTEX();
  writeFile(dir / "broken.bib", "@article{x, author = {A and B}, title = {open\n");
  writeFile(dir / "more.bib", "@article{m1, author = {Ann Lee and Ivy Jo}}\n");
  // Read as BibTeX does, each file's errors name it, and the counts add up over the files.
  const Result r =
      runQuenda({"import", dir / "groups.bib", dir / "broken.bib", dir / "more.bib", "-o", dir / "out.json"});
  // Status 3 still comes with a graph: the 7 + 1 + 1 = 9 entries include the broken one, whose
  // authors were read before the error.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr(dir / "broken.bib" + ":2:1: "));
  EXPECT_THAT(r.err, HasSubstr("9 entries read, 1 error"));
  EXPECT_THAT(r.err, HasSubstr("(3 files)"));
  // The eight of groups.bib, A and B of the entry read in part, and Ivy Jo.
  EXPECT_EQ(namesIn(graph()).size(), 11u);
  // Read exactly, the file that does not read is named, and nothing is written.
  const Result strict =
      runQuenda({"import", dir / "groups.bib", dir / "broken.bib", "-o", dir / "strict.json", "--strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_THAT(strict.err, HasSubstr("quenda: " + (dir / "broken.bib") + ": BibTeX file parsing error"));
  EXPECT_FALSE(exists(dir / "strict.json"));
}

TEST_F(Analysis, BadValuesAreUsageErrors) {
  REQUIRE_BIBTEX();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--links", "many"}, "\"many\" is not a choice of --links; the choices: \"publication\", \"pair\""},
      {{"--identity", "dna"}, "\"dna\" is not a choice of --identity"},
      {{"--years", "2010-2001"}, "--years takes FIRST-LAST or one year"},
      {{"--max-authors", "-1"}, "--max-authors takes a count"},
  };
  // All cases share one folder, so a file written by any of them would fail the later ones too.
  for (const auto& [options, message] : cases) {
    const Result r = import(options);
    EXPECT_EQ(r.status, 2) << options[0];
    EXPECT_THAT(r.err, HasSubstr(message));
    EXPECT_FALSE(exists(dir / "out.json"));
  }
}

// Communities and measures come from a module opened on first use: without it they fail
// with its name and write nothing, while an import that needs neither does not miss it.
TEST_F(Analysis, AMissingAnalysisModuleFailsOnlyTheRunsThatNeedIt) {
  REQUIRE_BIBTEX();
  // The path lies in the test's own folder, where no such file is made, so loading is sure to
  // fail.
  const std::string missing = "QUENDA_ANALYSIS_MODULE=" + (dir / "none.so");
  for (const char* option : {"--communities", "--measures"}) {
    const Result r = runQuenda({"import", dir / "groups.bib", "-o", dir / "out.json", option}, {missing});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_THAT(r.err, HasSubstr("cannot load the analysis module '" + (dir / "none.so") + "'")) << option;
    EXPECT_FALSE(exists(dir / "out.json")) << option;
  }
  // This run comes last because it creates the out.json whose absence the loop checks.
  const Result plain = runQuenda({"import", dir / "groups.bib", "-o", dir / "out.json"}, {missing});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(exists(dir / "out.json"));
}

TEST(AnalysisCorpus, EveryOptionOnAConferenceYear) {
  REQUIRE_BIBTEX();
  const std::string bib = QUENDA_CORPUS "/b-vitamins+bibliography/conferences/neurips/2020.bib";
  // The corpus is optional, so its absence skips the test instead of failing it.
  if (!exists(bib)) GTEST_SKIP() << "the corpus is not there";
  TempDir dir;
  const Result r = runQuenda({"import", bib, "-o", dir / "out.json", "--identity", "full", "--links", "pair",
                              "--communities", "--measures", "--report", dir / "report.md", "--years", "2020",
                              "--min-publications", "2", "--largest-component", "--max-authors", "25"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json graph = json::parse(readFile(dir / "out.json"));
  // Stops the loops below from passing on an empty or tiny graph.
  ASSERT_GT(graph["nodes"].size(), 100u);
  for (const json& n : graph["nodes"]) {
    EXPECT_GE(n["nbPublications"].get<int>(), 2);
    EXPECT_TRUE(n.contains("community"));
  }
  for (const json& e : graph["links"]) EXPECT_GE(e["weight"].get<int>(), 1);
  const std::string report = readFile(dir / "report.md");
  EXPECT_THAT(report, HasSubstr("## Merged spellings"));
  // Only one component can remain after --largest-component.
  EXPECT_THAT(report, HasSubstr("| components | 1 |"));
}

// Two years of a conference make a graph whose betweenness is estimated, and whose largest
// component the layout draws on all its threads: the estimate shares the cores with it,
// and finds the same figures as without a layout.
TEST(AnalysisCorpus, BetweennessBesideTheLayoutIsTheSameAsWithout) {
  REQUIRE_BIBTEX();
  const std::string years = QUENDA_CORPUS "/b-vitamins+bibliography/conferences/neurips/";
  if (!exists(years + "2019.bib")) GTEST_SKIP() << "the corpus is not there";
  TempDir dir;
  std::map<std::string, double> found[2];
  for (int laidOut = 0; laidOut < 2; ++laidOut) {
    std::vector<std::string> args{"import", years + "2019.bib", years + "2020.bib",
                                  "-o",     dir / "out.json",   "--measures"};
    if (laidOut == 0) args.insert(args.end(), {"--layout", "none"});
    const Result r = runQuenda(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json graph = json::parse(readFile(dir / "out.json"));
    ASSERT_GT(graph["nodes"].size(), 5000u);
    for (const json& n : graph["nodes"]) found[laidOut][n["id"].dump()] = n.value("betweenness", 0.0);
  }
  EXPECT_EQ(found[0], found[1]);
}

}  // namespace
