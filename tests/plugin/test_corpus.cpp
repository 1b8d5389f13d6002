// The import in each mode on real bibliographies, with counts cross-checked
// against the bibliography read on its own: publications per distinct key, one
// publication count per accepted name, edges per entry as the pair rule gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <unordered_set>

#include "author.h"
#include "file.h"
#include "import_fixture.h"

namespace {

using importtest::ImportFixture;

// What the bibliography itself says the graphs must hold.
struct Expected {
  std::size_t distinct = 0;       // entries with a key not seen before
  std::size_t names = 0;          // accepted names of those entries
  std::size_t pairEdges = 0;      // a loop per single author, a pair per two authors
  std::size_t withoutAuthor = 0;  // entries with an author field but no accepted name
};

Expected countsOf(const std::string& path) {
  jovbib::File file;
  file.readFromFile(path, 0);
  Expected x;
  std::unordered_set<std::string> keys;
  for (const jovbib::FileEntry& entry : file.entries()) {
    if (!keys.insert(entry.key()).second) continue;
    ++x.distinct;
    if (!entry.hasField("author")) continue;
    jovbib::AuthorList list;
    list.readFrom(entry.field("author").value().c_str());
    std::size_t n = 0;
    for (const jovbib::Author& a : list) {
      std::string display = a.firstJoin(" ") + " " + a.lastJoin(" ");
      n += forceUtf8String(display) != "al. et";
    }
    x.names += n;
    x.pairEdges += n == 1 ? 1 : n * (n - 1) / 2;
    x.withoutAuthor += n == 0;
  }
  return x;
}

class Corpus : public ImportFixture, public testing::WithParamInterface<const char*> {};

TEST_P(Corpus, EveryModeAgreesWithTheBibliography) {
  const std::string path = std::string(QUENDA_CORPUS "/") + GetParam();
  const Expected x = countsOf(path);
  ASSERT_GT(x.names, 0u);

  ASSERT_TRUE(importFile(path, 0));
  EXPECT_EQ(errors_.str(), "");
  const unsigned authorNodes = graph_->numberOfNodes();
  EXPECT_LE(authorNodes, x.names);
  EXPECT_EQ(graph_->numberOfEdges(), x.pairEdges);
  long long total = 0;
  const auto* nb = property<qnd::IntegerProperty>("nbPublications");
  const auto* name = property<qnd::StringProperty>("name");
  for (qnd::node n : graph_->nodes()) {
    EXPECT_GE(nb->getNodeValue(n), 1);
    EXPECT_FALSE(name->getNodeValue(n).empty());
    total += nb->getNodeValue(n);
  }
  EXPECT_EQ(total, static_cast<long long>(x.names));
  std::size_t warned = 0;
  for (std::size_t at = 0;
       (at = warnings_.str().find("Warning: found the publication '", at)) != std::string::npos; ++at)
    ++warned;
  EXPECT_EQ(warned, x.withoutAuthor);

  ASSERT_TRUE(importFile(path, 1));
  EXPECT_EQ(graph_->numberOfNodes(), x.distinct + authorNodes);
  EXPECT_EQ(graph_->numberOfEdges(), x.names) << "one edge from each publication to each of its authors";

  ASSERT_TRUE(importFile(path, 2));
  EXPECT_EQ(graph_->numberOfNodes(), x.distinct);
  EXPECT_EQ(graph_->numberOfEdges(), 0u);
  std::unordered_set<std::string> keys;
  const auto* key = property<qnd::StringProperty>("key");
  for (qnd::node n : graph_->nodes()) keys.insert(key->getNodeValue(n));
  EXPECT_EQ(keys.size(), x.distinct);
}

INSTANTIATE_TEST_SUITE_P(Import, Corpus,
                         testing::Values("NIME-conference+NIME-bibliography/paper_proceedings/nime2010.bib",
                                         "b-vitamins+bibliography/journals/neco/2000.bib",
                                         "ContextLab+CDL-bibliography/cdl.bib"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
