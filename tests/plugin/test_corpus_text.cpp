// Real bibliographies read as BibTeX does, checked for what a reader of the
// graph sees: no letter made from the start of a longer control word, no person
// "others" nor a name with spaces at its ends, and the labels that two nodes
// share. Three files in the suite; QUENDA_WHOLE_CORPUS=1 runs every .bib file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base.h"
#include "file.h"
#include "import_fixture.h"

namespace {

using importtest::ImportFixture;

// What one file shows.
struct Findings {
  bool imported = false;
  std::size_t publications = 0;
  std::size_t strayLetters = 0;     // titles, booktitles, journals with a letter from a longer word
  std::size_t titlesBackslash = 0;  // titles that still hold a backslash
  std::size_t badNames = 0;         // authors "others" or with a space at an end
  std::vector<std::string> shared;  // labels of two or more author nodes
};

// Whether `out` holds Ŧ, ŧ, Ł or ł that `raw` neither holds nor spells as the
// letter command alone (\T, \t, \L, \l with no letter after it).
bool strayLetter(const std::string& raw, const std::string& out) {
  static const std::pair<char, const char*> letters[] = {
      {'T', "\xc5\xa6"}, {'t', "\xc5\xa7"}, {'L', "\xc5\x81"}, {'l', "\xc5\x82"}};
  for (const auto& [c, utf8] : letters) {
    if (out.find(utf8) == std::string::npos || raw.find(utf8) != std::string::npos) continue;
    const std::regex alone(std::string("\\\\") + c + "([^A-Za-z]|$)");
    if (!std::regex_search(raw, alone)) return true;
  }
  return false;
}

class CorpusText : public ImportFixture {
 protected:
  Findings check(const std::string& path) {
    Findings f;
    graph_ = std::make_unique<qnd::Graph>();
    qnd::DataSet ds;
    ds.set("file::filename", path);
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    modes.current = 1;
    ds.set("Nodes to import", modes);
    ds.set("Read as BibTeX does", true);
    f.imported = run(ds) && errorMessage_.empty();

    // The entries as the import had them: those before a parse error, if any.
    jovbib::File file;
    try {
      file.readFromFile(path, 0);
    } catch (const jovbib::parsing_error&) {
    }
    std::map<std::string, const jovbib::FileEntry*> byKey;
    for (const jovbib::FileEntry& e : file.entries()) byKey.emplace(e.key(), &e);

    const auto* key = property<qnd::StringProperty>("key");
    const auto* name = property<qnd::StringProperty>("name");
    const auto* nb = property<qnd::IntegerProperty>("nbPublications");
    std::map<std::string, int> labels;
    for (qnd::node n : graph_->nodes()) {
      const std::string k = key->getNodeValue(n);
      if (nb->getNodeValue(n) > 0) {  // an author: publications have no count
        const std::string label = name->getNodeValue(n);
        f.badNames += label == "others" || label.empty() || label.front() == ' ' || label.back() == ' ';
        if (++labels[label] == 2) f.shared.push_back(label);
        continue;
      }
      ++f.publications;
      const auto found = byKey.find(k);
      if (found == byKey.end()) continue;
      const jovbib::FileEntry& entry = *found->second;
      for (const char* field : {"title", "booktitle", "journal"}) {
        const qnd::PropertyInterface* p = graph_->getProperty(field);
        if (p == nullptr || !entry.hasField(field)) continue;
        const std::string out = p->getNodeStringValue(n);
        f.strayLetters += strayLetter(entry.field(field).value(), out);
        if (std::string(field) == "title") f.titlesBackslash += out.find('\\') != std::string::npos;
      }
    }
    return f;
  }
};

TEST_F(CorpusText, ThreeRealFiles) {
  struct Expected {
    const char* file;
    std::size_t shared;  // labels that remain shared, explained below
  };
  // cdl.bib shares three labels, each by two names that BibTeX itself splits
  // apart: "P L {St Jacques}" and "P L St Jacques" (last name "St Jacques", or
  // first names "P L St" and last name "Jacques"), "T {Van Zandt}" and "T Van
  // Zandt" alike, and "{\'{A}}ine M Kelly", whose first word is read as lower
  // case (a group decides nothing), so "{\'{A}}ine" is a von part that the
  // label leaves out and "M Kelly" remains, as for another M Kelly.
  const Expected files[] = {
      {"ContextLab+CDL-bibliography/cdl.bib", 3},
      {"b-vitamins+bibliography/journals/rmp/1983.bib", 0},
      {"b-vitamins+bibliography/conferences/neurips/1990.bib", 0},
  };
  for (const Expected& x : files) {
    const Findings f = check(std::string(QUENDA_CORPUS "/") + x.file);
    EXPECT_TRUE(f.imported) << x.file;
    EXPECT_GT(f.publications, 0u) << x.file;
    EXPECT_EQ(f.strayLetters, 0u) << x.file;
    EXPECT_EQ(f.badNames, 0u) << x.file;
    std::string shared;
    for (const std::string& s : f.shared) shared += " \"" + s + "\"";
    EXPECT_EQ(f.shared.size(), x.shared) << x.file << " shares" << shared;
  }
}

// Every .bib file of the corpus, on request: a summary line per file with
// findings, and the totals.
TEST_F(CorpusText, WholeCorpus) {
  if (std::getenv("QUENDA_WHOLE_CORPUS") == nullptr) GTEST_SKIP() << "set QUENDA_WHOLE_CORPUS=1";
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(QUENDA_CORPUS))
    if (e.path().extension() == ".bib") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  Findings total;
  std::size_t files = 0;
  for (const std::string& path : paths) {
    const Findings f = check(path);
    ++files;
    total.publications += f.publications;
    total.strayLetters += f.strayLetters;
    total.titlesBackslash += f.titlesBackslash;
    total.badNames += f.badNames;
    if (f.strayLetters + f.badNames + f.shared.size() == 0) continue;
    std::cout << path.substr(std::string(QUENDA_CORPUS).size() + 1) << ": stray letters " << f.strayLetters
              << ", bad names " << f.badNames << ", shared labels " << f.shared.size();
    for (const std::string& s : f.shared) std::cout << " \"" << s << "\"";
    std::cout << "\n";
    total.shared.insert(total.shared.end(), f.shared.begin(), f.shared.end());
  }
  std::cout << "files " << files << ", publications " << total.publications << ", stray letters "
            << total.strayLetters << ", titles with a backslash " << total.titlesBackslash << ", bad names "
            << total.badNames << ", shared labels " << total.shared.size() << "\n";
  EXPECT_EQ(total.strayLetters, 0u);
  EXPECT_EQ(total.badNames, 0u);
}

}  // namespace
