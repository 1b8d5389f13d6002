// Shared set-up of the import tests: .bib text written to a temporary folder,
// one import run on a fresh graph with the host's warning and error streams
// captured, and a stand-in "FM^3 (OGDF)" layout that counts its calls.
#ifndef TESTS_PLUGIN_IMPORT_FIXTURE_H
#define TESTS_PLUGIN_IMPORT_FIXTURE_H

#include <gtest/gtest.h>
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <qnd/Property.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImportBibTeX.h"

namespace importtest {

/// What the stand-in layout saw, and whether it is to fail.
struct LayoutProbe {
  int calls = 0;
  bool fail = false;
};
LayoutProbe& layoutProbe();

/// One import into a fresh graph.
class ImportFixture : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("importbibtex-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    qnd::setWarningOutput(warnings_);
    qnd::setErrorOutput(errors_);
    layoutProbe() = LayoutProbe();
  }
  void TearDown() override {
    qnd::setWarningOutput(std::cerr);
    qnd::setErrorOutput(std::cerr);
    std::filesystem::remove_all(dir_);
  }

  /// Writes `text` to a new file of the temporary folder and returns its path.
  std::string write(const std::string& text, const std::string& name = "input.bib") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Imports the file in the mode of that index; false when the import failed.
  bool importFile(const std::string& path, int mode = 0) {
    graph_ = std::make_unique<qnd::Graph>();
    qnd::DataSet ds;
    ds.set("file::filename", path);
    qnd::StringCollection modes("Authors;Authors & Publications;Publications");
    modes.current = static_cast<unsigned int>(mode);
    ds.set("Nodes to import", modes);
    return run(ds);
  }
  /// Imports `text` in the mode of that index.
  bool importText(const std::string& text, int mode = 0) { return importFile(write(text), mode); }

  /// Runs an import with the given parameters on a fresh graph.
  bool run(qnd::DataSet& ds) {
    if (!graph_) graph_ = std::make_unique<qnd::Graph>();
    qnd::AlgorithmContext context(graph_.get(), &ds, &progress_);
    ImportBibTeX import(&context);
    const bool ok = import.importGraph();
    errorMessage_ = import.errorMessage();
    return ok;
  }

  /// The node whose string property `property` reads `value`; invalid when none.
  qnd::node nodeWith(const std::string& property, const std::string& value) const {
    auto* p = graph_->getProperty<qnd::StringProperty>(property);
    for (qnd::node n : graph_->nodes())
      if (p->getNodeValue(n) == value) return n;
    return qnd::node();
  }
  template <class P>
  P* property(const std::string& name) const {
    return dynamic_cast<P*>(graph_->getProperty(name));
  }

  std::filesystem::path dir_;
  std::unique_ptr<qnd::Graph> graph_;
  qnd::SimplePluginProgress progress_;
  std::ostringstream warnings_, errors_;
  std::string errorMessage_;
};

}  // namespace importtest

#endif
