// The import's co-authorship choices: weighted links per pair, the full-name identity,
// the maximum of authors and the pair budget, years, aliases, several files, and the
// name count the budget stands on.
#include <gmock/gmock.h>
#include <qnd/StringCollection.h>

#include <map>
#include <set>

#include "Coauthorship.h"
#include "import_fixture.h"

namespace importtest {
namespace {

using testing::HasSubstr;

class Coauthorship : public ImportFixture {
 protected:
  // Imports `text` in `mode` with the parameters of `set` added.
  bool importWith(const std::string& text, const std::function<void(qnd::DataSet&)>& set, int mode = 0) {
    graph_ = std::make_unique<qnd::Graph>();
    qnd::DataSet ds;
    ds.set("file::filename", write(text));
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    modes.current = static_cast<unsigned int>(mode);
    ds.set("Nodes to import", modes);
    set(ds);
    const bool ok = run(ds);
    counts_ = ds;
    return ok;
  }
  static void perPair(qnd::DataSet& ds) {
    qnd::StringCollection links("One per publication;One per pair");
    links.setCurrent(1);
    ds.set("Co-author links", links);
  }
  static void fullName(qnd::DataSet& ds) {
    qnd::StringCollection identity("Initials and last name;Full name");
    identity.setCurrent(1);
    ds.set("Author identity", identity);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (qnd::node n : graph_->nodes()) out.insert(property<qnd::StringProperty>("name")->getNodeValue(n));
    return out;
  }
  // The edge between the authors named `a` and `b`; invalid when none.
  qnd::edge edgeBetween(const std::string& a, const std::string& b) const {
    const qnd::node na = nodeWith("name", a), nb = nodeWith("name", b);
    for (qnd::edge e : graph_->edges()) {
      const auto& [s, t] = graph_->ends(e);
      if ((s == na && t == nb) || (s == nb && t == na)) return e;
    }
    return qnd::edge();
  }
  qnd::DataSet counts_;
};

const char* const kThreePapers =
    "@article{p1, author = {Ann Lee and Bob Ray and Cy Dunn}, year = 2001}\n"
    "@article{p2, author = {Ann Lee and Bob Ray}, year = 2005}\n"
    "@article{p3, author = {Bob Ray and Ann Lee}, year = 1999}\n"
    "@article{p4, author = {Cy Dunn}, year = 2003}\n";

TEST_F(Coauthorship, OnePerPairWeighsEachPairOnce) {
  ASSERT_TRUE(importWith(kThreePapers, perPair));
  EXPECT_EQ(graph_->numberOfNodes(), 3u);
  EXPECT_EQ(graph_->numberOfEdges(), 4u);  // Lee-Ray, Lee-Dunn, Ray-Dunn, the loop of Dunn
  const qnd::edge e = edgeBetween("Ann Lee", "Bob Ray");
  ASSERT_TRUE(e.isValid());
  EXPECT_EQ(property<qnd::IntegerProperty>("weight")->getEdgeValue(e), 3);
  EXPECT_EQ(property<qnd::IntegerProperty>("first year")->getEdgeValue(e), 1999);
  EXPECT_EQ(property<qnd::IntegerProperty>("last year")->getEdgeValue(e), 2005);
  EXPECT_EQ(property<qnd::StringVectorProperty>("keys")->getEdgeValue(e),
            (std::vector<std::string>{"p1", "p2", "p3"}));
  // Fractional: p1 of three authors gives 1/2, p2 and p3 of two give 1 each.
  EXPECT_DOUBLE_EQ(property<qnd::DoubleProperty>("weight fractional")->getEdgeValue(e), 2.5);
  const qnd::edge loop = edgeBetween("Cy Dunn", "Cy Dunn");
  ASSERT_TRUE(loop.isValid());
  EXPECT_EQ(property<qnd::IntegerProperty>("weight")->getEdgeValue(loop), 1);
}

TEST_F(Coauthorship, OnePerPairInBothModesWeighsPublicationAuthorEdges) {
  ASSERT_TRUE(
      importWith("@article{p1, author = {Ann Lee and Bob Ray and A. Lee}, year = 2001}\n", perPair, 1));
  // One publication, two people (A. Lee is Ann Lee under initials), two edges.
  EXPECT_EQ(graph_->numberOfNodes(), 3u);
  ASSERT_EQ(graph_->numberOfEdges(), 2u);
  std::map<std::string, std::pair<int, int>> byAuthor;  // name -> (weight, position)
  for (qnd::edge e : graph_->edges())
    byAuthor[property<qnd::StringProperty>("name")->getNodeValue(graph_->target(e))] = {
        property<qnd::IntegerProperty>("weight")->getEdgeValue(e),
        property<qnd::IntegerProperty>("position")->getEdgeValue(e)};
  EXPECT_EQ(byAuthor["Ann Lee"], std::make_pair(2, 1));
  EXPECT_EQ(byAuthor["Bob Ray"], std::make_pair(1, 2));
}

TEST_F(Coauthorship, FullNameTellsApartWhatInitialsMerge) {
  const std::string text =
      "@article{a, author = {Chang Xu and Chao Xu and J. Smith and John Smith}}\n"
      "@article{b, author = {C. Xu and J. Smith and Wei Wu and W. Wu and Cameron Musco and Christopher Musco}}\n";
  ASSERT_TRUE(importText(text));
  EXPECT_EQ(names(), (std::set<std::string>{"Chang Xu", "J. Smith", "Wei Wu", "Cameron Musco"}));
  ASSERT_TRUE(importWith(text, fullName));
  // J. Smith fits John Smith alone and joins him; C. Xu fits two full names and stays
  // a person of its own; W. Wu joins Wei Wu.
  EXPECT_EQ(names(), (std::set<std::string>{"Chang Xu", "Chao Xu", "J. Smith", "C. Xu", "Wei Wu",
                                            "Cameron Musco", "Christopher Musco"}));
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(nodeWith("name", "J. Smith")), 3);
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(nodeWith("name", "Wei Wu")), 2);
}

TEST_F(Coauthorship, MaximumOfAuthorsKeepsThePublicationAndCountsIt) {
  const std::string text =
      "@article{big, author = {A One and B Two and C Three}}\n@article{small, author = {A One and B Two}}\n";
  ASSERT_TRUE(importWith(
      text, [](qnd::DataSet& ds) { ds.set("Maximum authors per publication", 2); }, 1));
  // Both publications stay as nodes; only the small one links its authors.
  EXPECT_TRUE(nodeWith("key", "big").isValid());
  EXPECT_EQ(property<qnd::StringVectorProperty>("authors")->getNodeValue(nodeWith("key", "big")).size(), 3u);
  EXPECT_EQ(graph_->numberOfNodes(), 4u);
  EXPECT_EQ(graph_->numberOfEdges(), 2u);
  int leftOut = -1;
  counts_.get("Left out by the maximum", leftOut);
  EXPECT_EQ(leftOut, 1);
  EXPECT_THAT(warnings_.str(), testing::Not(HasSubstr("without author")));
}

TEST_F(Coauthorship, PairBudgetRefusesBeforeBuildingAndNamesTheLargest) {
  std::string big = "@article{huge, author = {";
  for (int i = 0; i < 30; ++i) big += (i ? " and " : "") + std::string("P Q") + std::to_string(i);
  big += "}}\n@article{small, author = {A B and C D}}\n";
  auto budget = [](qnd::DataSet& ds) { ds.set("Maximum co-author pairs", 100); };
  EXPECT_FALSE(importWith(big, budget));
  EXPECT_EQ(graph_->numberOfNodes(), 0u);
  EXPECT_THAT(errorMessage_, HasSubstr("would give 436 co-author links, more than the budget of 100"));
  EXPECT_THAT(errorMessage_, HasSubstr("huge (30 authors), 435 links"));
  EXPECT_THAT(errorMessage_, HasSubstr("Maximum authors per publication"));
  EXPECT_THAT(errorMessage_, HasSubstr("One per pair"));
  // Within the budget once the maximum leaves the big entry out; publications alone
  // have no pairs to count.
  EXPECT_TRUE(importWith(big, [&](qnd::DataSet& ds) {
    budget(ds);
    ds.set("Maximum authors per publication", 25);
  }));
  EXPECT_EQ(graph_->numberOfEdges(), 1u);
  EXPECT_TRUE(importWith(big, budget, 2));
  // One per pair holds the budget over distinct pairs while it gathers them.
  EXPECT_FALSE(importWith(big, [&](qnd::DataSet& ds) {
    budget(ds);
    perPair(ds);
  }));
  EXPECT_THAT(errorMessage_, HasSubstr("exceed the budget of 100 links"));
}

TEST_F(Coauthorship, YearsKeepThePublicationsOfTheirRange) {
  ASSERT_TRUE(importWith(
      kThreePapers, [](qnd::DataSet& ds) { ds.set("Years", std::string("2000-2004")); }, 2));
  EXPECT_EQ(graph_->numberOfNodes(), 2u);  // p1 and p4
  int outside = 0;
  counts_.get("Left out by the years", outside);
  EXPECT_EQ(outside, 2);
  std::string perYear;
  counts_.get("Publications per year", perYear);
  EXPECT_EQ(perYear, "2001 1\n2003 1\n");
  EXPECT_FALSE(importWith(kThreePapers, [](qnd::DataSet& ds) { ds.set("Years", std::string("2004-2000")); }));
  EXPECT_THAT(errorMessage_, HasSubstr("\"Years\" takes FIRST-LAST"));
}

TEST_F(Coauthorship, AliasesMergeVariantsAndReportUnusedLines) {
  const std::string aliases =
      write("# variants\nA. Lee\tAnn Lee\nAnnie Lee\tAnn Lee\n\nNobody Here\tAnn Lee\n", "aliases.txt");
  const std::string text =
      "@article{p1, author = {Annie Lee and Bob Ray}}\n@article{p2, author = {Ann Lee}}\n";
  ASSERT_TRUE(importWith(text, [&](qnd::DataSet& ds) {
    ds.set("Aliases", aliases);
    ds.set("Record spellings", true);
    fullName(ds);
  }));
  EXPECT_EQ(names(), (std::set<std::string>{"Ann Lee", "Bob Ray"}));
  const qnd::node ann = nodeWith("name", "Ann Lee");
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(ann), 2);
  EXPECT_EQ(property<qnd::StringVectorProperty>("spellings")->getNodeValue(ann),
            (std::vector<std::string>{"Ann Lee", "Annie Lee"}));
  EXPECT_EQ(property<qnd::IntegerVectorProperty>("spelling counts")->getNodeValue(ann),
            (std::vector<int>{1, 1}));
  EXPECT_THAT(warnings_.str(), HasSubstr("line 2: A. Lee, matches no author"));
  EXPECT_THAT(warnings_.str(), HasSubstr("line 5: Nobody Here, matches no author"));

  const std::string broken = write("A. Lee Ann Lee\n", "broken.txt");
  EXPECT_FALSE(importWith(text, [&](qnd::DataSet& ds) { ds.set("Aliases", broken); }));
  EXPECT_THAT(errorMessage_, HasSubstr("broken.txt, line 1: an alias is written variant<TAB>canonical"));
}

// Under "Full name" a name is worked out once per spelling: each mention still counts, and
// an alias met only in a publication over the maximum is still one that matched nobody.
TEST_F(Coauthorship, FullNameCountsEveryMentionOfASpelling) {
  const std::string aliases = write("Big Only\tAnn Lee\nA. Lee\tAnn Lee\n", "aliases.txt");
  const std::string text =
      "@article{p1, author = {A. Lee and Bob Ray and A. Lee}}\n"
      "@article{p2, author = {Ann Lee and Bob Ray}}\n"
      "@article{big, author = {Big Only and Bob Ray and Cy Dunn and Dee Fox}}\n";
  ASSERT_TRUE(importWith(text, [&](qnd::DataSet& ds) {
    ds.set("Aliases", aliases);
    ds.set("Record spellings", true);
    ds.set("Maximum authors per publication", 3);
    fullName(ds);
  }));
  EXPECT_EQ(names(), (std::set<std::string>{"Ann Lee", "Bob Ray"}));
  const qnd::node ann = nodeWith("name", "Ann Lee");
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(ann), 3);
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(nodeWith("name", "Bob Ray")), 2);
  EXPECT_EQ(property<qnd::StringVectorProperty>("spellings")->getNodeValue(ann),
            (std::vector<std::string>{"A. Lee", "Ann Lee"}));
  EXPECT_EQ(property<qnd::IntegerVectorProperty>("spelling counts")->getNodeValue(ann),
            (std::vector<int>{2, 1}));
  EXPECT_THAT(warnings_.str(), HasSubstr("line 1: Big Only, matches no author"));
  EXPECT_THAT(warnings_.str(), testing::Not(HasSubstr("A. Lee, matches no author")));
}

TEST_F(Coauthorship, FurtherFilesJoinOneGraphAndKeepTheFirstKey) {
  const std::string second = write(
      "@article{p1, author = {Someone Else}}\n@article{p9, author = {Ann Lee and Dee Fox}}\n", "second.bib");
  const std::string broken = write("@article{x, author = {A and B}, title = {open\n", "broken.bib");
  ASSERT_TRUE(importWith(kThreePapers,
                         [&](qnd::DataSet& ds) { ds.set("Further files", second + "\n" + broken + "\n"); }));
  // p1 of the second file is left out; Ann Lee of both files is one node.
  EXPECT_FALSE(nodeWith("name", "Someone Else").isValid());
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(nodeWith("name", "Ann Lee")), 4);
  int repeated = 0;
  counts_.get("Repeated keys", repeated);
  EXPECT_EQ(repeated, 1);
  EXPECT_THAT(errors_.str(), HasSubstr(broken + ": BibTeX file parsing error"));
}

// The full names are learnt over every file, in file order, while they are read: a name
// given by initials joins the one full name a later file writes out; the entry of a key
// repeated later, and a file that does not read, offer none.
TEST_F(Coauthorship, FullNameLearnsTheNamesOfEveryFileReadWhole) {
  const std::string repeated = write("@article{p1, author = {Jane Smith}}\n", "repeated.bib");
  const std::string broken = write(
      "@article{q1, author = {Joan Smith}}\n@article{x, author = {A and B}, title = {open\n", "broken.bib");
  const std::string later = write("@article{p2, author = {John Smith and Bob Ray}}\n", "later.bib");
  ASSERT_TRUE(importWith("@article{p1, author = {J. Smith and Ann Lee}}\n", [&](qnd::DataSet& ds) {
    fullName(ds);
    ds.set("Further files", repeated + "\n" + broken + "\n" + later + "\n");
  }));
  EXPECT_EQ(names(), (std::set<std::string>{"J. Smith", "Ann Lee", "Bob Ray"}));
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(nodeWith("name", "J. Smith")), 2);
  EXPECT_THAT(errors_.str(), HasSubstr(broken + ": BibTeX file parsing error"));
}

TEST(CountNames, CountsTheNamesAListSplitsInto) {
  const std::vector<std::pair<std::string, std::size_t>> cases{
      {"", 0},
      {"  ", 0},
      {"A B", 1},
      {"A and B and C", 3},
      {"A AND B", 1},                   // only "and" in lower case separates
      {"{Barnes and Noble} and C", 2},  // braces keep their "and"
      {"Smith, J. and Doe, K.", 2},
      {"A and", 1},  // a final "and" stays in its name
      {"A\tand\nB", 2},
      {"Anders and Band", 2},
  };
  for (const auto& [list, names] : cases) EXPECT_EQ(bibteximport::countNames(list), names) << list;
}

TEST(Years, ReadsRangesAndRefusesTheRest) {
  bibteximport::YearRange r;
  EXPECT_TRUE(bibteximport::parseYears("", r));
  EXPECT_TRUE(r.all);
  EXPECT_TRUE(bibteximport::parseYears("1999 - 2001", r));
  EXPECT_TRUE(r.contains(1999) && r.contains(2001) && !r.contains(2002));
  EXPECT_TRUE(bibteximport::parseYears("2020", r));
  EXPECT_TRUE(r.contains(2020) && !r.contains(2019));
  for (const char* bad : {"20x0", "2001-1999", "-", "1999-", "12345678901"})
    EXPECT_FALSE(bibteximport::parseYears(bad, r)) << bad;
}

// A spelling is its words and where they stand, whatever bytes they hold.
TEST(NameSpellings, SpellingsAreTheWordsInTheirParts) {
  using jovbib::Author;
  bibteximport::NameSpellings spellings;
  const std::vector<Author> distinct{
      Author({"Ab"}, {}, {}, {"C"}),
      Author({"A"}, {}, {}, {"bC"}),
      Author({"Ab", "C"}, {}, {}, {}),
      Author({}, {}, {}, {"Ab", "C"}),
      Author({"Ab"}, {"von"}, {}, {"C"}),
      Author({std::string("A\0b", 3)}, {}, {}, {"C"}),
      Author({"A"}, {}, {}, {std::string(300, 'x')}),
  };
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    const auto [number, isNew] = spellings.intern(distinct[i]);
    EXPECT_EQ(number, i);
    EXPECT_TRUE(isNew) << i;
  }
  // The same words again are the same spelling. Of the von and junior words only
  // whether there are any counts: the import reads nothing else of them.
  EXPECT_EQ(spellings.intern(Author({"Ab"}, {}, {}, {"C"})), std::make_pair(0u, false));
  EXPECT_EQ(spellings.intern(Author({"Ab"}, {"van"}, {}, {"C"})), std::make_pair(4u, false));
  EXPECT_EQ(spellings.intern(Author({"Ab"}, {}, {"Jr"}, {"C"})), std::make_pair(4u, false));

  int entryA = 0, entryB = 0;
  spellings.keepList(&entryA, {2, 0, 2});
  const std::uint32_t* first = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(spellings.listOf(&entryA, first, size));
  EXPECT_EQ(std::vector<std::uint32_t>(first, first + size), (std::vector<std::uint32_t>{2, 0, 2}));
  EXPECT_FALSE(spellings.listOf(&entryB, first, size));
}

// Many pairs, met again and again in a shuffled order, through several growths of the
// links' table: each link keeps its ends as first met, its counts and its publications
// in order, once each, as a plain map of the pairs has them.
TEST(PairLinks, ManyPairsKeepTheirCountsAndPublications) {
  struct Expected {
    int weight = 0;
    int first = 0, last = 0;
    std::vector<std::string> keys;
  };
  bibteximport::PairLinks links;
  std::map<std::pair<unsigned, unsigned>, Expected> model;
  std::vector<std::pair<unsigned, unsigned>> firstMet;
  std::uint32_t state = 1;
  auto next = [&state](unsigned bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int p = 0; p < 3000; ++p) {
    const std::string key = "k" + std::to_string(p);
    const std::uint32_t publication = links.publication(key);
    const int year = 1990 + static_cast<int>(next(30));
    for (int i = 0; i < 4; ++i) {
      const unsigned a = next(200), b = next(200);
      for (int twice = 0; twice < (i == 0 ? 2 : 1); ++twice) {  // a pair named twice counts twice
        links.add(qnd::node(a), qnd::node(b), publication, year, 0.5);
        auto [it, isNew] = model.try_emplace({std::min(a, b), std::max(a, b)});
        Expected& e = it->second;
        if (isNew) {
          firstMet.emplace_back(a, b);
          e.first = e.last = year;
        }
        ++e.weight;
        e.first = std::min(e.first, year);
        e.last = std::max(e.last, year);
        if (e.keys.empty() || e.keys.back() != key) e.keys.push_back(key);
      }
    }
  }
  ASSERT_EQ(links.size(), model.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    const bibteximport::PairLinks::Link& link = links.links()[i];
    ASSERT_EQ(std::make_pair(link.source.id, link.target.id), firstMet[i]) << i;
    const Expected& e =
        model.at({std::min(link.source.id, link.target.id), std::max(link.source.id, link.target.id)});
    EXPECT_EQ(link.weight, e.weight) << i;
    EXPECT_DOUBLE_EQ(link.fractional, 0.5 * e.weight) << i;
    EXPECT_EQ(link.firstYear, e.first) << i;
    EXPECT_EQ(link.lastYear, e.last) << i;
    EXPECT_EQ(links.keysOf(link), e.keys) << i;
  }
}

}  // namespace
}  // namespace importtest
