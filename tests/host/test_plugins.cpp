// Plugins: loading libraries from a folder (good, broken, duplicate), lookup by name,
// category and extension, running imports, exports and property algorithms by name,
// and embedded resources registered at dlopen and removed at dlclose.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qnd/Algorithm.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <qnd/Resources.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace qnd;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// A temporary plugin folder: the good library first, then the duplicate, the
// unresolved one and a text file named like a library (loading is in name order).
class PluginFolder : public ::testing::Test {
 protected:
  // Loads the folder once for the whole suite, because PluginLister::instance() is shared by the
  // process and a second load would meet names it already holds. The process id in the folder name
  // keeps parallel test runs apart, and the letters a to e fix the order in which the files are
  // met.
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("qnd_plugins_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    fs::copy_file(GOOD_PLUGIN, folder_ / "a_good.so", fs::copy_options::overwrite_existing);
    fs::copy_file(DUPLICATE_PLUGIN, folder_ / "b_duplicate.so", fs::copy_options::overwrite_existing);
    fs::copy_file(UNRESOLVED_PLUGIN, folder_ / "c_unresolved.so", fs::copy_options::overwrite_existing);
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the folder is loaded.
    std::ofstream(folder_ / "d_text.so") << "not a library\n";
    std::ofstream(folder_ / "e_readme.txt") << "ignored\n";
    std::ostringstream warnings;
    setWarningOutput(warnings);
    loaded_ = PluginLister::instance()->loadPluginsFromDir(folder_.string());
    // Must happen before warnings goes out of scope, since the output would otherwise keep
    // referring to a destroyed stream.
    setWarningOutput(std::cerr);
    warnings_ = warnings.str();
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static fs::path folder_;
  static unsigned int loaded_;
  static std::string warnings_;
};
fs::path PluginFolder::folder_;
unsigned int PluginFolder::loaded_ = 0;
std::string PluginFolder::warnings_;

}  // namespace

TEST_F(PluginFolder, LoadsTheGoodLibraryAndWarnsAboutTheOthers) {
  // Counts libraries, not plugins: a_good.so registers four plugins and still counts as one.
  EXPECT_EQ(loaded_, 1u);
  PluginLister* lister = PluginLister::instance();
  EXPECT_TRUE(lister->pluginExists("Test Import"));
  EXPECT_EQ(lister->pluginLibrary("Test Import"), (folder_ / "a_good.so").string());
  // The duplicate library is turned away whole, its own name included.
  EXPECT_FALSE(lister->pluginExists("Duplicate Library Import"));
  EXPECT_FALSE(lister->pluginExists("Unresolved Import"));
  EXPECT_THAT(warnings_, HasSubstr("The plugin \"Test Import\" (" + (folder_ / "b_duplicate.so").string() +
                                   ") is already registered by " + (folder_ / "a_good.so").string()));
  EXPECT_THAT(warnings_,
              HasSubstr("The plugin library " + (folder_ / "b_duplicate.so").string() + " is not loaded"));
  EXPECT_THAT(warnings_,
              HasSubstr("Cannot load the plugin library " + (folder_ / "c_unresolved.so").string()));
  EXPECT_THAT(warnings_, HasSubstr("qnd_test_symbol_defined_nowhere"));
  EXPECT_THAT(warnings_, HasSubstr("Cannot load the plugin library " + (folder_ / "d_text.so").string()));
  // A file without the .so ending is passed over with no warning, unlike d_text.so, which is tried
  // and fails.
  EXPECT_THAT(warnings_, ::testing::Not(HasSubstr("e_readme")));
}

TEST_F(PluginFolder, ListsByCategoryAndExtension) {
  PluginLister* lister = PluginLister::instance();
  EXPECT_THAT(lister->availablePlugins(IMPORT_CATEGORY), ElementsAre("Test Import"));
  EXPECT_THAT(lister->availablePlugins(EXPORT_CATEGORY), ElementsAre("Test Export"));
  EXPECT_THAT(lister->availablePlugins(LAYOUT_CATEGORY), ElementsAre("Test Layout"));
  EXPECT_THAT(lister->availablePlugins(ALGORITHM_CATEGORY), ElementsAre("Test Algorithm"));
  // Extensions are compared without regard to case: the importer declares "TEST" and is found by
  // "test", the exporter declares "cnt" and is found by "CNT".
  EXPECT_EQ(lister->importModuleForExtension("test"), "Test Import");
  EXPECT_EQ(lister->exportModuleForExtension("CNT"), "Test Export");
  EXPECT_EQ(lister->exportModuleForExtension("bib"), "");
  const Plugin& info = lister->pluginInformation("Test Import");
  EXPECT_EQ(info.group(), "File");
  EXPECT_EQ(info.icon(), ":/quenda/gui/icons/64/document-import.png");
  EXPECT_EQ(dynamic_cast<const ImportModule&>(info).getGroup(), "Import");
  EXPECT_EQ(info.quendaRelease(), QND_RELEASE);
  EXPECT_EQ(info.major(), "1");
  EXPECT_EQ(info.minor(), "0");
  EXPECT_EQ(info.programmingLanguage(), "C++");
  // The two lookups differ on an unknown name: pluginInformation returns a reference and so has to
  // throw, while getPluginObject can answer with null.
  EXPECT_THROW(lister->pluginInformation("nothing"), std::out_of_range);
  EXPECT_EQ(lister->getPluginObject("nothing", nullptr), nullptr);
}

TEST_F(PluginFolder, ImportModuleTakesItsFieldsFromTheContext) {
  Graph g;
  DataSet ds;
  SimplePluginProgress progress;
  // The context carries the addresses of three locals, and the module ends up with the same
  // pointers in its fields. The locals must therefore outlive the plugin; being declared first,
  // they are destroyed last.
  AlgorithmContext context(&g, &ds, &progress);
  std::unique_ptr<Plugin> plugin(PluginLister::instance()->getPluginObject("Test Import", &context));
  auto* module = dynamic_cast<ImportModule*>(plugin.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->graph, &g);
  EXPECT_EQ(module->dataSet, &ds);
  EXPECT_EQ(module->pluginProgress, &progress);
  EXPECT_FALSE(module->importGraph());
  EXPECT_EQ(module->errorMessage(), "Filename is empty.");
  EXPECT_EQ(progress.getError(), "Filename is empty.");

  // Without a context the object can still describe itself, but its three fields are null, so
  // importGraph() must not be called on it.
  std::unique_ptr<Plugin> bare(PluginLister::instance()->getPluginObject("Test Import", nullptr));
  auto* description = dynamic_cast<ImportModule*>(bare.get());
  EXPECT_EQ(description->graph, nullptr);
  EXPECT_EQ(description->dataSet, nullptr);
  EXPECT_EQ(description->pluginProgress, nullptr);
}

TEST_F(PluginFolder, ImportsAndExportsByNameWithDefaultParameters) {
  DataSet ds;
  ds.set("file::filename", "x.tst");
  std::string why;
  std::unique_ptr<Graph> g(importGraph("Test Import", ds, nullptr, nullptr, &why));
  ASSERT_NE(g, nullptr) << why;
  EXPECT_EQ(g->numberOfNodes(), 3u);  // the declared default of "nodes"
  EXPECT_EQ(g->getProperty<StringProperty>("file")->getNodeValue(g->nodes()[0]), "x.tst");

  DataSet none;
  EXPECT_EQ(importGraph("Test Import", none, nullptr, nullptr, &why), nullptr);
  EXPECT_EQ(why, "Filename is empty.");
  EXPECT_EQ(importGraph("Test Export", none, nullptr, nullptr, &why), nullptr);
  EXPECT_EQ(why, "No import module named \"Test Export\"");

  std::ostringstream out;
  EXPECT_TRUE(exportGraph(g.get(), out, "Test Export", none, nullptr, &why));
  EXPECT_EQ(out.str(), "3 0");
  EXPECT_FALSE(exportGraph(g.get(), out, "Test Import", none, nullptr, &why));
  EXPECT_EQ(why, "No export module named \"Test Import\"");
}

TEST_F(PluginFolder, AppliesPropertyAlgorithmsByName) {
  Graph g;
  node a = g.createNode(), b = g.createNode();
  auto* layout = g.getProperty<LayoutProperty>("viewLayout");
  std::string error;
  SimplePluginProgress progress;
  // The null data set makes the run depend on the declared default of "fail": TestLayout starts
  // from true and succeeds only when "false" is filled in.
  ASSERT_TRUE(g.applyPropertyAlgorithm("Test Layout", layout, error, &progress, nullptr)) << error;
  EXPECT_EQ(layout->getNodeValue(a), Coord(0, 0));
  EXPECT_EQ(layout->getNodeValue(b), Coord(1, 2));

  struct Case {
    std::string algorithm;
    PropertyInterface* result;
    std::string error;
  };
  auto* ints = g.getProperty<IntegerProperty>("ints");
  // Each row breaks one condition: the name is unknown, the plugin is of another kind, an int
  // property is given for a layout, or there is no result property at all. The exact message shows
  // which condition was found.
  for (const Case& c :
       {Case{"FM^3 (OGDF)", layout, "No algorithm named \"FM^3 (OGDF)\""},
        Case{"Test Import", layout, "\"Test Import\" is not a property algorithm"},
        Case{"Test Layout", ints, "\"Test Layout\" computes a layout property, not a int property"},
        Case{"Test Layout", nullptr, "\"Test Layout\" needs a result property of this graph"}}) {
    EXPECT_FALSE(g.applyPropertyAlgorithm(c.algorithm, c.result, error));
    EXPECT_EQ(error, c.error);
  }

  DataSet fail;
  fail.set("fail", true);
  // With a null progress the text that run() passes to pluginProgress->setError() still comes back
  // in error, so the host has to supply a progress object of its own.
  EXPECT_FALSE(g.applyPropertyAlgorithm("Test Layout", layout, error, nullptr, &fail));
  EXPECT_EQ(error, "failed on purpose");
  // TestLayout::run() would succeed on a graph without nodes, so the failure and its message can
  // come only from check().
  Graph empty;
  EXPECT_FALSE(
      empty.applyPropertyAlgorithm("Test Layout", empty.getProperty<LayoutProperty>("viewLayout"), error));
  EXPECT_EQ(error, "the graph has no node");

  EXPECT_TRUE(g.applyAlgorithm("Test Algorithm", error));
  EXPECT_EQ(g.numberOfNodes(), 3u);
}

TEST(PluginLister, DefaultFolderIsThePluginFolderBesideTheLibrary) {
  EXPECT_EQ(fs::weakly_canonical(PluginLister::defaultPluginFolder()),
            fs::weakly_canonical(QUENDA_PLUGIN_OUTPUT_DIR));
}

TEST(Resources, RegisteredAtLoadAndRemovedAtUnload) {
  EXPECT_FALSE(resourceExists(":/test/data/hello.txt"));
  // RTLD_NOW resolves symbols at once, and RTLD_LOCAL keeps the library's symbols out of the
  // lookups of later libraries; the two functions below are fetched through the handle.
  void* handle = dlopen(RESOURCE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_TRUE(resourceExists(":/test/data/hello.txt"));
  EXPECT_EQ(resourceData(":/test/data/hello.txt"), "Hello, resources.\n");
  std::ifstream icon(HOST_TEST_DATA "/icon.bin", std::ios::binary);
  std::string iconBytes((std::istreambuf_iterator<char>(icon)), std::istreambuf_iterator<char>());
  EXPECT_EQ(resourceData(":/test/data/icon.bin"), iconBytes);  // embedded byte for byte, zero bytes included
  EXPECT_TRUE(PluginLister::instance()->pluginExists("Resource Algorithm"));

  using Fn = int (*)();
  // Cleanup and set-up are called by hand to show that a removal can be undone. They run in this
  // order so that the resources are present again when dlclose has to remove them.
  auto cleanup = reinterpret_cast<Fn>(dlsym(handle, "qCleanupResources_TestResources"));
  auto init = reinterpret_cast<Fn>(dlsym(handle, "qInitResources_TestResources"));
  ASSERT_NE(cleanup, nullptr);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(cleanup(), 1);
  EXPECT_FALSE(resourceExists(":/test/data/hello.txt"));
  EXPECT_EQ(init(), 1);
  EXPECT_TRUE(resourceExists("/test/data/hello.txt"));

  // cleanup and init must not be called after this: the two functions lived in the unloaded
  // library.
  ASSERT_EQ(dlclose(handle), 0);
  EXPECT_FALSE(resourceExists(":/test/data/hello.txt"));
  EXPECT_EQ(resourceData(":/test/data/hello.txt"), "");
  // The factory went with the library, and the plugin with it.
  EXPECT_FALSE(PluginLister::instance()->pluginExists("Resource Algorithm"));
}

TEST(Resources, LaterRegistrationShadowsUntilRemoved) {
  static const unsigned char one[] = {'1'}, two[] = {'2'};
  static const ResourceFile first[] = {{"/x/file", one, 1}}, second[] = {{"/x/file", two, 1}};
  // A first argument of 2 is refused where 1 is accepted, and the refused call leaves nothing
  // registered.
  EXPECT_FALSE(registerResourceData(2, first, 1));
  ASSERT_TRUE(registerResourceData(1, first, 1));
  ASSERT_TRUE(registerResourceData(1, second, 1));
  EXPECT_EQ(resourceData(":/x/file"), "2");
  // Removal goes by the table passed in, not by the path alone: taking out second uncovers first
  // again, and a repeat finds nothing and returns false.
  EXPECT_TRUE(unregisterResourceData(1, second, 1));
  EXPECT_EQ(resourceData(":/x/file"), "1");
  EXPECT_FALSE(unregisterResourceData(1, second, 1));
  EXPECT_TRUE(unregisterResourceData(1, first, 1));
  EXPECT_FALSE(resourceExists(":/x/file"));
}

TEST(Resources, PicturesEncodeAsDataUriParts) {
  // Padding for each remainder of three bytes, and a byte above 127.
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  // Two bytes leave one = sign. The top six bits of 0xFF are 63, the slash, so the byte has to be
  // read as unsigned.
  EXPECT_EQ(base64("\xFF\x01"), "/wE=");
  EXPECT_EQ(pictureMediaType("\x89PNG\r\n\x1A\n...."), "image/png");
  EXPECT_EQ(pictureMediaType("\xFF\xD8\xFF\xE0"), "image/jpeg");
  EXPECT_EQ(pictureMediaType("GIF89a"), "image/gif");
  // The length is given because the text holds zero bytes: a view made from the plain literal
  // would end at the first one, after five characters.
  EXPECT_EQ(pictureMediaType(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(pictureMediaType("<svg xmlns='http://www.w3.org/2000/svg'/>"), "image/svg+xml");
  EXPECT_EQ(pictureMediaType("RIFF\x10"), "");  // too short to say, and read no further than it is
  EXPECT_EQ(pictureMediaType("plain text"), "");
}
