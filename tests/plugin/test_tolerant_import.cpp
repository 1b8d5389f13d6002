// The import with "Read as BibTeX does": everything BibTeX reads is imported,
// each reading error is one warning with its place, an author list that does
// not split costs only its entry's authors, and the counts reach the caller.
#include <gtest/gtest.h>

#include <string>

#include "import_fixture.h"

namespace {

using importtest::ImportFixture;

const char* const kDamaged =
    "@article{2020-smith, author = {Ann Alpha and Bob Beta}}\n"
    "@article{pct, author = {Bob Beta and Cid Gamma},\n"
    "% year = 2001,\n"
    "  title = {lost}}\n"
    "@{nokey, author = {Dan Delta}}\n"
    "@article{names, author = {Eve Eps and Smith, Jr, John, III}}\n"
    "@article{last, author = {Cid Gamma and Ann Alpha}, title = {T}}\n";

class TolerantImport : public ImportFixture {
 protected:
  bool importTolerantly(const std::string& text, int mode) {
    graph_ = std::make_unique<qnd::Graph>();
    ds_ = qnd::DataSet();
    ds_.set("file::filename", write(text));
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    modes.current = static_cast<unsigned int>(mode);
    ds_.set("Nodes to import", modes);
    ds_.set(ImportBibTeX::kReadAsBibTeX, true);
    return run(ds_);
  }
  unsigned int count(const char* name) const {
    unsigned int n = 0;
    EXPECT_TRUE(ds_.get(name, n)) << name;
    return n;
  }
  qnd::DataSet ds_;
};

TEST_F(TolerantImport, ImportsEverythingBibTeXReadsAndWarnsOncePerError) {
  ASSERT_TRUE(importTolerantly(kDamaged, 1)) << errorMessage_;
  EXPECT_EQ(errorMessage_, "");
  EXPECT_EQ(errors_.str(), "");
  for (const char* key : {"2020-smith", "pct", "names", "last"})
    EXPECT_TRUE(nodeWith("key", key).isValid()) << key;
  const std::string path = (dir_ / "input.bib").string();
  EXPECT_EQ(warnings_.str(), path + ":3:1: unexpected char: '%'\n" + path +
                                 ":5:2: unexpected char: '{'\n"
                                 "Warning: the authors of the publication 'names' are not read: more than 2 "
                                 "comas in name\n");
  EXPECT_EQ(count(ImportBibTeX::kEntriesRead), 4u);
  EXPECT_EQ(count(ImportBibTeX::kReadingErrors), 2u);
  EXPECT_EQ(count(ImportBibTeX::kEntriesSkipped), 1u);

  // The entry whose names do not split has its node but no authors.
  const qnd::node names = nodeWith("key", "names");
  EXPECT_EQ(graph_->deg(names), 0u);
  EXPECT_FALSE(nodeWith("name", "Eve Eps").isValid());
}

TEST_F(TolerantImport, AuthorGraphKeepsTheEntriesAfterANameListThatDoesNotSplit) {
  ASSERT_TRUE(importTolerantly(kDamaged, 0)) << errorMessage_;
  // Ann, Bob, Cid; the pairs of 2020-smith, pct and last.
  EXPECT_EQ(graph_->numberOfNodes(), 3u);
  EXPECT_EQ(graph_->numberOfEdges(), 3u);
  EXPECT_FALSE(nodeWith("name", "Dan Delta").isValid());
}

TEST_F(TolerantImport, AFileReadWholeCountsNoErrors) {
  ASSERT_TRUE(importTolerantly("@article{k, author = {Ann Alpha}}\n", 2));
  EXPECT_EQ(warnings_.str(), "");
  EXPECT_EQ(count(ImportBibTeX::kEntriesRead), 1u);
  EXPECT_EQ(count(ImportBibTeX::kReadingErrors), 0u);
  EXPECT_EQ(count(ImportBibTeX::kEntriesSkipped), 0u);
}

}  // namespace
