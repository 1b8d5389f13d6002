// Tests of the plugin as the host sees it: the description and the two
// parameters with their help documents, and the built module loaded from the
// plugin folder like any other, with its embedded author icon.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qnd/ImportModule.h>
#include <qnd/Plugin.h>
#include <qnd/Resources.h>

#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ImportBibTeXHelp.h"
#include "import_fixture.h"

namespace {

using importtest::ImportFixture;

TEST(ImportBibTeXDescription, MetadataAndParameters) {
  for (int build = 0; build < 2; ++build) {  // a second object declares them again, once
    // Built with a null context, so the description has to be readable without any graph; the null
    // `graph` confirms none was made up.
    ImportBibTeX plugin(nullptr);
    EXPECT_EQ(plugin.graph, nullptr);
    EXPECT_EQ(plugin.name(), "BibTeX");
    EXPECT_EQ(plugin.group(), "File");
    EXPECT_EQ(plugin.category(), "Import");
    EXPECT_EQ(plugin.getGroup(), "Import");
    EXPECT_EQ(plugin.icon(), ":/quenda/gui/icons/64/document-import.png");
    EXPECT_EQ(plugin.date(), "09/01/2014");
    EXPECT_EQ(plugin.info(), "Import a new graph from BibTeX(.bib) formatted file");
    EXPECT_EQ(plugin.release(), "1.1");
    EXPECT_EQ(plugin.quendaRelease(), QND_RELEASE);
    EXPECT_FALSE(plugin.author().empty());
    EXPECT_EQ(plugin.fileExtensions(), std::list<std::string>{"bib"});

    const auto& params = plugin.getParameters().parameters();
    // The file, the mode and the reading come first and are mandatory; the
    // co-authorship choices after them are optional.
    ASSERT_GE(params.size(), 3u);
    // The size check above is an ASSERT so that a short list ends the test before these subscripts
    // go past its end. It asks for at least three, so further optional parameters can be added
    // without touching it.
    EXPECT_EQ(params[0].name, "file::filename");
    EXPECT_EQ(params[0].typeName, "string");
    EXPECT_EQ(params[0].defaultValue, "");
    EXPECT_EQ(params[0].help, bibteximport::filenameHelp);
    EXPECT_EQ(params[1].name, "Nodes to import");
    EXPECT_EQ(params[1].typeName, "StringCollection");
    // A StringCollection's default is its whole list of choices, separated by semicolons. The
    // first one is the choice in force when nothing is set, here Authors, so reordering the list
    // would change the default mode.
    EXPECT_EQ(params[1].defaultValue, "Authors;Authors & Publications;Publications");
    EXPECT_EQ(params[1].help, bibteximport::nodesToImportHelp);
    EXPECT_EQ(params[2].name, "Read as BibTeX does");
    EXPECT_EQ(params[2].typeName, "bool");
    EXPECT_EQ(params[2].defaultValue, "false");
    EXPECT_EQ(params[2].help, bibteximport::readAsBibTeXHelp);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(params[i].mandatory);
      EXPECT_EQ(params[i].direction, qnd::IN_PARAM);
    }
  }
}

// The parts of a help document: its style sheet (white space collapsed), its
// rows as (label, value text) and its help paragraph.
struct HelpParts {
  std::string style;
  std::vector<std::pair<std::string, std::string>> rows;
  std::string help;
  // Takes part in EXPECT_EQ below: two documents count as equal when style, rows and help match,
  // with the rows in the same order.
  bool operator==(const HelpParts& o) const { return style == o.style && rows == o.rows && help == o.help; }
};

// Stream extraction splits at any run of white space, and the words are joined again with single
// blanks: "a {\n  b }" becomes "a { b }", and blank input gives an empty string. Style sheets can
// then differ in line breaks and indentation and still compare equal.
std::string collapsed(const std::string& s) {
  std::string out;
  std::istringstream words(s);
  for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Reads the document with an XML parser, so the help must be well-formed XML: an unclosed `<br>`
// would fail here. The checks inside don't stop the test; an element that isn't found gives a null
// pugixml node, whose text is empty, so a wrong structure shows up as empty or missing parts.
HelpParts parse(const std::string& html) {
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_string(html.c_str());
  EXPECT_TRUE(ok) << ok.description();
  HelpParts parts;
  const pugi::xml_node style = doc.select_node("/html/head/style[@type='text/css']").node();
  parts.style = collapsed(style.child_value());
  const pugi::xml_node table = doc.select_node("/html/body/table").node();
  EXPECT_STREQ(table.attribute("border").value(), "0");
  EXPECT_STREQ(table.attribute("class").value(), "paramtable");
  for (const pugi::xpath_node& row : table.select_nodes("tr")) {
    const pugi::xml_node label = row.node().select_node("td/b").node();
    const pugi::xml_node value = row.node().select_node("td[@class='b']").node();
    std::ostringstream inner;
    // The value cell may hold markup, so its children are printed one by one instead of taking
    // only the first text. Raw format adds no indentation or line breaks, and text is escaped
    // again on output: an ampersand comes out as `&amp;`, which is how the expected strings must
    // spell it.
    for (pugi::xml_node child : value.children()) child.print(inner, "", pugi::format_raw);
    parts.rows.emplace_back(label.child_value(), inner.str());
  }
  parts.help = doc.select_node("/html/body/p[@class='help']").node().child_value();
  return parts;
}

TEST(ImportBibTeXDescription, HelpDocumentsInTheHostsLayout) {
  const HelpParts filename = parse(bibteximport::filenameHelp);
  // The outer parentheses keep the commas within the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(filename.rows, (decltype(filename.rows){{"type", "pathname"}}));
  EXPECT_EQ(filename.help, "This parameter indicates the pathname of the file(.bib) to import.");

  const std::string values =
      "Authors <i>(Create nodes for authors only, publications are represented as edges between "
      "authors)</i><br/>"
      "Authors &amp; Publications <i>(Create nodes for both authors and publications)</i><br/>"
      "Publications <i>(Create nodes for publications only)</i>";
  const HelpParts nodes = parse(bibteximport::nodesToImportHelp);
  EXPECT_EQ(nodes.rows, (decltype(nodes.rows){
                            {"type", "String Collection"}, {"values", values}, {"default", "Authors"}}));
  EXPECT_EQ(nodes.help, "The type of nodes to create");
  EXPECT_NE(
      nodes.style.find(".paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: "
                       "5px; }"),
      std::string::npos);

  // The host builds the same documents from the same facts.
  using qnd::ParameterDescriptionList;
  // The empty default and the empty value description must produce no rows, since the expected
  // document has the type row alone.
  EXPECT_EQ(filename, parse(ParameterDescriptionList::generateParameterHTMLDocumentation(
                          "file::filename", filename.help, "string", "", "", qnd::IN_PARAM)));
  // The host gets the full semicolon list as default but must show just its first item, "Authors",
  // in the default row. The value description is passed in as markup, taken from the row parsed
  // above.
  EXPECT_EQ(nodes, parse(ParameterDescriptionList::generateParameterHTMLDocumentation(
                       "Nodes to import", nodes.help, "StringCollection",
                       "Authors;Authors & Publications;Publications", nodes.rows[1].second, qnd::IN_PARAM)));
}

// Loading registers the import and the icon; unloading takes both away again.
TEST(PluginLibrary, LoadAndUnload) {
  const std::string path = std::string(QUENDA_PLUGIN_DIR) + "/libImportBibTeX.so";
  // RTLD_NOLOAD gives a handle only if the module is already resident, and that handle counts as a
  // reference, hence the dlclose. With another reference held, the dlclose further down could not
  // unload the module, so the test is skipped.
  if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(loaded);
    GTEST_SKIP() << "the module is already loaded in this process";
  }
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  // RTLD_NOW resolves every undefined function at once, so a missing one fails here with a message
  // from dlerror and not at some later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_TRUE(lister->pluginExists("BibTeX"));
  EXPECT_TRUE(qnd::resourceExists(":/bibtex/author.png"));
  for (const char* symbol :
       {"ImportBibTeXFactoryInitializer", "qInitResources_ImportBibTeX", "qCleanupResources_ImportBibTeX"})
    EXPECT_NE(dlsym(handle, symbol), nullptr) << symbol;
  EXPECT_EQ(dlsym(handle, "forceUtf8String"), nullptr) << "internal symbols stay inside";
  ASSERT_EQ(dlclose(handle), 0);
  // A null result from this probe shows that the module has really left the process. Nothing but
  // dlclose ran since the checks above, so the unloading itself must have removed the icon and the
  // registration.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stays loaded";
  EXPECT_FALSE(qnd::resourceExists(":/bibtex/author.png"));
  EXPECT_FALSE(lister->pluginExists("BibTeX"));
}

// The module, loaded from the build's plugin folder.
class LoadedPlugin : public ImportFixture {
 protected:
  // The folder's layout is turned away, since this program brings its own
  // stand-in of that name; nothing is to be said about the import.
  static void SetUpTestSuite() {
    // Warnings are caught only while the folder is loaded, then sent to the standard error stream
    // again. This runs once, before the first test of the suite.
    qnd::setWarningOutput(loadWarnings());
    qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_DIR);
    qnd::setWarningOutput(std::cerr);
  }
  static std::ostringstream& loadWarnings() {
    // A local static outlives the set-up, so a later test can still read what was written during
    // loading.
    static std::ostringstream warnings;
    return warnings;
  }
};

TEST_F(LoadedPlugin, RegistersTheImport) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  ASSERT_TRUE(lister->pluginExists("BibTeX"));
  EXPECT_EQ(loadWarnings().str().find("ImportBibTeX"), std::string::npos) << loadWarnings().str();
  EXPECT_EQ(lister->pluginLibrary("BibTeX"), std::string(QUENDA_PLUGIN_DIR) + "/libImportBibTeX.so");
  EXPECT_EQ(lister->importModuleForExtension("bib"), "BibTeX");
  const auto imports = lister->availablePlugins("Import");
  EXPECT_NE(std::find(imports.begin(), imports.end(), "BibTeX"), imports.end());
  // Casting to a reference throws std::bad_cast if the registered object isn't an import module,
  // which fails the test.
  const auto& info = dynamic_cast<const qnd::ImportModule&>(lister->pluginInformation("BibTeX"));
  EXPECT_EQ(info.group(), "File");
  EXPECT_EQ(info.fileExtensions(), std::list<std::string>{"bib"});
  // Compares the module's parameters with those of the class as built into this program; a stale
  // module with a different count would show here.
  EXPECT_EQ(info.getParameters().size(), ImportBibTeX(nullptr).getParameters().size());
}

TEST_F(LoadedPlugin, EmbedsTheAuthorIcon) {
  const std::string_view png = qnd::resourceData(":/bibtex/author.png");
  std::ifstream source(QUENDA_PLUGIN_SOURCE_DIR "/bibtex/author.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  // A file that can't be opened reads as empty; without this check an empty resource would match
  // it.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(png, bytes);
  // The checks below read up to index 25, so at least 26 bytes are needed.
  ASSERT_GE(png.size(), 26u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Reads four bytes with the highest first, as PNG stores its numbers: 00 00 00 80 gives 128.
  // Without the casts, a byte of 0x80 or more would turn negative where char is signed.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 128u);
  EXPECT_EQ(be32(20), 128u);
  EXPECT_EQ(png[24], 8) << "8 bits per channel";
  EXPECT_EQ(png[25], 6) << "RGB with alpha";
}

TEST_F(LoadedPlugin, ImportsThroughTheHost) {
  qnd::DataSet ds;
  // Only the file name is set, so the mode comes from the declared default. The one entry has two
  // authors, which become the two nodes, and the publication becomes the edge between them.
  ds.set("file::filename", write("@article{k, author = {Ann Alpha and Bob Beta}}\n"));
  std::string error;
  std::unique_ptr<qnd::Graph> g(qnd::importGraph("BibTeX", ds, nullptr, nullptr, &error));
  ASSERT_NE(g, nullptr) << error;
  EXPECT_EQ(g->numberOfNodes(), 2u) << "the default mode, Authors";
  EXPECT_EQ(g->numberOfEdges(), 1u);
}

}  // namespace
