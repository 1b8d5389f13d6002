// The import with "Read as BibTeX does": LaTeX text in fields and names, month
// macros and the integer month, biblatex's date and name format, "and others",
// display names and identities under braces; and the exact reading beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace {

using importtest::ImportFixture;

// Checks what an import leaves in the graph when LaTeX, macros, dates and names are read as BibTeX
// does, mostly beside the exact reading of the same text. Each test writes a small bibliography
// through importAs, which runs the import into a new graph, and then looks nodes up by key or
// name. Since graph_ is replaced by every import, property pointers and nodes must be fetched
// again after each call.
class ReadAsBibTeX : public ImportFixture {
 protected:
  /// Imports `text` in the mode of that index, read as BibTeX does or exactly.
  bool importAs(const std::string& text, int mode, bool asBibTeX = true) {
    // A test may import several times; without a new graph the nodes of the earlier import would
    // be found too.
    graph_ = std::make_unique<qnd::Graph>();
    qnd::DataSet ds;
    ds.set("file::filename", write(text));
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    // The index counts from 0 in the list above: 0 gives authors, 2 publications.
    modes.current = static_cast<unsigned int>(mode);
    ds.set("Nodes to import", modes);
    ds.set("Read as BibTeX does", asBibTeX);
    return run(ds);
  }

  // Reads the value as a string whatever the property's type, so month can be compared both as "5"
  // and as "Spring". A missing key is reported, but does not stop the test.
  std::string text(const std::string& property, const std::string& key) const {
    const qnd::node n = nodeWith("key", key);
    EXPECT_TRUE(n.isValid()) << key;
    return graph_->getProperty(property)->getNodeStringValue(n);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    const auto* name = property<qnd::StringProperty>("name");
    for (qnd::node n : graph_->nodes()) out.push_back(name->getNodeValue(n));
    return out;
  }
};

TEST_F(ReadAsBibTeX, LatexTextInFields) {
  const std::string bib =
      "@article{a, title = {The {\\TeX}book -- {\\em a} \\textbf{Guide}}, journal = {Phys.~Rev.},\n"
      "  url = {https://x.org/~a--b}}\n";
  ASSERT_TRUE(importAs(bib, 2));
  EXPECT_EQ(text("title", "a"), "The TeXbook – a Guide");
  EXPECT_EQ(text("journal", "a"), "Phys.\u00a0Rev.");
  EXPECT_EQ(text("url", "a"), "https://x.org/~a--b") << "an address is not text";
  ASSERT_TRUE(importAs(bib, 2, false));
  // The exact reading drops the braces only; commands and the double hyphen stay.
  EXPECT_EQ(text("title", "a"), "The \\TeXbook -- \\em a \\textbfGuide");
}

TEST_F(ReadAsBibTeX, MonthsArePredefinedAndNumbered) {
  ASSERT_TRUE(
      importAs("@string{dec = \"Dezember\"}\n"
               "@misc{a, month = may, note = jan # \" and \" # dec}\n"
               "@misc{b, month = {June}}\n@misc{c, month = 3}\n@misc{d, month = \"Sep.\"}\n",
               2));
  EXPECT_EQ(errors_.str(), "");
  const auto* month = property<qnd::IntegerProperty>("month");
  ASSERT_NE(month, nullptr) << "the month is an integer";
  EXPECT_EQ(month->getNodeValue(nodeWith("key", "a")), 5);
  EXPECT_EQ(month->getNodeValue(nodeWith("key", "b")), 6);
  EXPECT_EQ(month->getNodeValue(nodeWith("key", "c")), 3);
  EXPECT_EQ(month->getNodeValue(nodeWith("key", "d")), 9);
  // The same kind of macro gives a number in month but its full name in running text, so jan
  // becomes January here.
  EXPECT_EQ(text("note", "a"), "January and Dezember") << "the file's own macro wins";

  // A month that is no month keeps every value, as text.
  ASSERT_TRUE(importAs("@misc{a, month = may}\n@misc{b, month = {Spring}}\n", 2));
  // One value that is no month turns the whole property to text, yet may is still stored by its
  // number.
  EXPECT_EQ(text("month", "a"), "5");
  EXPECT_EQ(text("month", "b"), "Spring");

  // The exact reading knows no month macros.
  ASSERT_TRUE(importAs("@misc{a, month = may}\n", 2, false));
  EXPECT_EQ(text("month", "a"), "");
}

TEST_F(ReadAsBibTeX, YearFromBiblatexDate) {
  struct Case {
    const char* fields;
    int year;
  };
  // A range gives its first year, and a year field wins over date. The expected 0 stands for no
  // year read: "May 2019" is not in the date format, and "2019-5" has a month of one digit.
  const Case cases[] = {
      {"date = {2019}", 2019},
      {"date = {2019-05}", 2019},
      {"date = {2019-05-17}", 2019},
      {"date = {2019/2020}", 2019},
      {"date = {2019-05/2020-01}", 2019},
      {"year = 2001, date = {2019}", 2001},
      {"date = {May 2019}", 0},
      {"date = {2019-5}", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(importAs(std::string("@misc{a, ") + c.fields + "}\n", 2));
    EXPECT_EQ(property<qnd::IntegerProperty>("year")->getNodeValue(nodeWith("key", "a")), c.year) << c.fields;
  }
  ASSERT_TRUE(importAs("@misc{a, date = {2019}}\n", 2, false));
  EXPECT_EQ(property<qnd::IntegerProperty>("year")->getNodeValue(nodeWith("key", "a")), 0);
}

TEST_F(ReadAsBibTeX, NamesAndIdentities) {
  const std::string bib =
      "@misc{a, author = {Jim {Hefferon} and M{\\\"u}ller, Hans and Anonymous and others}}\n"
      "@misc{b, author = {Hefferon, Jim and Hans M\xc3\xbcller and family=Smith, given=John, prefix=van}}\n"
      "@misc{c, author = {{Hefferon}, Jim and John Smith and family=Doe, given=Jane, suffix=Jr, useprefix=true}}\n";
  ASSERT_TRUE(importAs(bib, 0));
  EXPECT_EQ(errors_.str(), "");
  std::vector<std::string> got = names();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::string>{"Anonymous", "Hans Müller", "Jane Doe", "Jim Hefferon", "John Smith"}));
  const auto* nb = property<qnd::IntegerProperty>("nbPublications");
  // Jim is written in three ways, once in each entry, and must become one node with three
  // publications.
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", "Jim Hefferon")), 3);
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", "Hans Müller")), 2);
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", "John Smith")), 2);
  // "others" has no node and no edge: a has three persons, three pairs.
  std::size_t edgesOfA = 0;
  const auto* key = property<qnd::StringProperty>("key");
  // Each edge carries the key of its publication, and a true comparison adds 1. A fourth person
  // would make six pairs instead of three.
  for (qnd::edge e : graph_->edges()) edgesOfA += key->getEdgeValue(e) == "a";
  EXPECT_EQ(edgesOfA, 3u);

  // Exactly as written: a person "others", leading spaces, a second Hefferon.
  ASSERT_TRUE(importAs(bib.substr(0, bib.find("@misc{c")), 0, false));
  got = names();
  EXPECT_NE(std::find(got.begin(), got.end(), " others"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), " Anonymous"), got.end());
  // The braces around Hefferon in entry a keep him apart from the one in b, though both display
  // the same name.
  EXPECT_EQ(std::count(got.begin(), got.end(), "Jim Hefferon"), 2);
}

}  // namespace
