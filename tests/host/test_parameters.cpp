// Parameters and the values around them: declaration order without duplicates, the
// HTML help documents, default parameter sets, DataSet, StringCollection, progress
// objects and the message streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qnd/DataSet.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>

#include <cstdio>
#include <sstream>

using namespace qnd;

namespace {

// Checks the parameter and value classes directly, without loading a plugin library. Declaring
// lists its parameters in its constructor, and the tests read that list back and turn it into a
// DataSet whose entries can then be changed from text. The remaining tests work on the HTML help,
// DataSet, StringCollection, the progress objects and the message streams alone. Those streams are
// shared by the whole process, so the test that redirects them has to put them back.
class Declaring : public ImportModule {
 public:
  explicit Declaring(const PluginContext* context) : ImportModule(context) {
    addInParameter<std::string>("file::filename", "The file.", "");
    addInParameter<StringCollection>("Nodes to import", "The type of nodes to create",
                                     "Authors;Publications");
    addInParameter<std::string>("file::filename", "Declared twice.", "other");
    addInParameter<int>("count", "How many.", "7", false);
    addOutParameter<double>("ratio", "Computed.");
  }
  std::string name() const override { return "Declaring"; }
  bool importGraph() override { return true; }
};

}  // namespace

TEST(Parameters, KeepDeclarationOrderAndTheFirstOfEachName) {
  for (int round = 0; round < 2; ++round) {  // a second object declares afresh, without duplicates
    // A null context is enough here, since the constructor only declares. Five declarations leave
    // four entries: the second "file::filename" is dropped and the first help text stays.
    Declaring plugin(nullptr);
    const auto& params = plugin.getParameters().parameters();
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].name, "file::filename");
    EXPECT_EQ(params[0].typeName, "string");
    EXPECT_THAT(params[0].help, ::testing::HasSubstr("The file."));
    EXPECT_EQ(params[1].name, "Nodes to import");
    EXPECT_EQ(params[1].typeName, "StringCollection");
    EXPECT_EQ(params[2].name, "count");
    EXPECT_FALSE(params[2].mandatory);
    EXPECT_EQ(params[3].direction, OUT_PARAM);
  }
}

TEST(Parameters, WholeHtmlHelpIsKeptAsItIs) {
  const std::string doc = "<!DOCTYPE html><html><body>mine</body></html>";
  EXPECT_EQ(
      ParameterDescriptionList::generateParameterHTMLDocumentation("p", doc, "string", "", "", IN_PARAM),
      doc);
  // White space before the doctype and its letter case do not matter when a whole document is
  // recognised. It comes back unchanged, so the type "int" and the default "1" appear nowhere.
  EXPECT_EQ(ParameterDescriptionList::generateParameterHTMLDocumentation("p", "\n <!doctype HTML>x", "int",
                                                                         "1", "", IN_PARAM),
            "\n <!doctype HTML>x");
}

TEST(Parameters, BuildsTheHelpDocument) {
  const std::string head =
      "<!DOCTYPE html><html><head><style type=\"text/css\">.body { font-family: \"Segoe UI\", Candara, "
      "\"Bitstream Vera Sans\", \"DejaVu Sans\", \"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", "
      "sans-serif; }\n.paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }\n"
      ".help { font-style: italic; font-size: 90%; }\n.b { padding-left: 5px; }\n</style></head><body>";
  // A string parameter under this name is shown with the type pathname. With no default and no
  // values given, those rows are left out of the table.
  EXPECT_EQ(
      ParameterDescriptionList::generateParameterHTMLDocumentation(
          "file::filename", "This parameter indicates the pathname of the file(.bib) to import.", "string",
          "", "", IN_PARAM),
      head +
          "<table border=\"0\" class=\"paramtable\"><tr><td><b>type</b></td><td class=\"b\">pathname</td></tr>"
          "</table><p class=\"help\">This parameter indicates the pathname of the file(.bib) to import.</p>"
          "</body></html>");
  // For a StringCollection the default argument is the whole item list, and its first item,
  // Authors, is what the default row shows. The values text goes in as HTML, with its tags kept as
  // they are.
  EXPECT_EQ(
      ParameterDescriptionList::generateParameterHTMLDocumentation(
          "Nodes to import", "The type of nodes to create", "StringCollection", "Authors;Publications",
          "Authors <i>(a)</i><br>Publications <i>(p)</i>", IN_PARAM),
      head +
          "<table border=\"0\" class=\"paramtable\"><tr><td><b>type</b></td><td class=\"b\">String "
          "Collection</td></tr><tr><td><b>values</b></td><td class=\"b\">Authors <i>(a)</i><br>Publications "
          "<i>(p)</i></td></tr><tr><td><b>default</b></td><td class=\"b\">Authors</td></tr></table>"
          "<p class=\"help\">The type of nodes to create</p></body></html>");
  // The type name is escaped, unlike the values text above. The direction row appears for this
  // output parameter; the input ones above have none.
  EXPECT_THAT(ParameterDescriptionList::generateParameterHTMLDocumentation("v", "", "vector<int>", "[1]", "",
                                                                           OUT_PARAM),
              ::testing::HasSubstr(
                  "<td class=\"b\">vector&lt;int&gt;</td></tr><tr><td><b>default</b></td><td "
                  "class=\"b\">[1]</td></tr><tr><td><b>direction</b></td><td class=\"b\">output</td>"));
}

TEST(Parameters, DefaultDataSetAndValuesFromText) {
  Declaring plugin(nullptr);
  const ParameterDescriptionList& params = plugin.getParameters();
  DataSet ds;
  params.buildDefaultDataSet(ds);
  // The output parameter "ratio" gets no entry.
  EXPECT_EQ(ds.keys(), (std::vector<std::string>{"file::filename", "Nodes to import", "count"}));
  int count = 0;
  EXPECT_TRUE(ds.get("count", count));
  EXPECT_EQ(count, 7);
  StringCollection nodes;
  ASSERT_TRUE(ds.get("Nodes to import", nodes));
  EXPECT_EQ(nodes.getCurrentString(), "Authors");

  EXPECT_TRUE(params.setValueFromString(ds, "Nodes to import", "Publications"));
  ASSERT_TRUE(ds.get("Nodes to import", nodes));
  EXPECT_EQ(nodes.getCurrent(), 1u);
  // Three refusals: an item the collection does not hold, text that is not a number, and a name
  // that was not declared. The failed conversion must not touch the data set, so count is still 7
  // below.
  EXPECT_FALSE(params.setValueFromString(ds, "Nodes to import", "Everything"));
  EXPECT_FALSE(params.setValueFromString(ds, "count", "seven"));
  EXPECT_FALSE(params.setValueFromString(ds, "unknown", "1"));
  EXPECT_TRUE(ds.get("count", count));
  EXPECT_EQ(count, 7);
}

TEST(DataSet, GetsOnlyTheTypeThatWasSet) {
  DataSet ds;
  ds.set("file::filename", "a.bib");  // a C string is stored as std::string
  ds.set("n", 3);
  std::string file = "untouched";
  EXPECT_TRUE(ds.get("file::filename", file));
  EXPECT_EQ(file, "a.bib");
  double d = 1.5;
  // get does not convert: an int is not handed out as a double. On failure it leaves the variable
  // alone, so a caller can set a fallback first.
  EXPECT_FALSE(ds.get("n", d));  // another type
  EXPECT_EQ(d, 1.5);
  int missing = 9;
  EXPECT_FALSE(ds.get("missing", missing));
  EXPECT_EQ(missing, 9);
  ds.set("n", 4);
  EXPECT_EQ(ds.size(), 2u);
  EXPECT_TRUE(ds.holds<int>("n"));
  ds.remove("n");
  EXPECT_FALSE(ds.exists("n"));
}

TEST(StringCollection, SplitsAtSemicolonsAndChoosesAnItem) {
  StringCollection c("Authors;Authors & Publications;Publications");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c._data[1], "Authors & Publications");
  EXPECT_EQ(c.getCurrent(), 0u);
  EXPECT_TRUE(c.setCurrent(2u));
  EXPECT_EQ(c.getCurrentString(), "Publications");
  EXPECT_FALSE(c.setCurrent(3u));
  EXPECT_EQ(c.getCurrent(), 2u);
  EXPECT_TRUE(c.setCurrent(std::string("Authors")));
  EXPECT_EQ(c.current, 0u);
  EXPECT_FALSE(c.setCurrent(std::string("authors")));
  EXPECT_EQ(c.toString(), "Authors;Authors & Publications;Publications");
  // An empty part between two semicolons still counts as an item: "a", "" and "b".
  EXPECT_EQ(StringCollection("a;;b").size(), 3u);
  EXPECT_EQ(StringCollection().getCurrentString(), "");
}

TEST(Progress, RecordsStateErrorAndComment) {
  SimplePluginProgress p;
  EXPECT_EQ(p.progress(1, 10), QND_CONTINUE);
  p.setComment("reading");
  p.setError("bad");
  p.stop();
  // stop() changes the state that progress() returns, yet the step is still recorded as 2.
  EXPECT_EQ(p.progress(2, 10), QND_STOP);
  p.cancel();
  EXPECT_EQ(p.state(), QND_CANCEL);
  EXPECT_EQ(p.getComment(), "reading");
  EXPECT_EQ(p.getError(), "bad");
  EXPECT_EQ(p.step(), 2);
}

TEST(Progress, TerminalBarDrawsOnlyWhenEnabled) {
  auto capture = [](bool enabled) {
    std::FILE* f = std::tmpfile();
    {
      // The inner block ends the life of the bar before the file is read, so that whatever its
      // destructor writes is already in the file.
      TerminalProgress p(f, enabled);
      p.setComment("Layout");
      p.progress(5, 10);
      p.progress(10, 10);
    }
    std::rewind(f);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  };
  EXPECT_EQ(capture(false), "");
  std::string drawn = capture(true);
  EXPECT_THAT(drawn, ::testing::HasSubstr("\rLayout [###############...............] 50%"));
  EXPECT_THAT(drawn, ::testing::HasSubstr("] 100%"));
  EXPECT_THAT(drawn, ::testing::EndsWith("\r\x1b[K"));  // the line is cleared at the end
}

TEST(Output, StreamsCanBeRedirected) {
  std::ostringstream w, e, i;
  setWarningOutput(w);
  setErrorOutput(e);
  setInfoOutput(i);
  warning() << "w";
  error() << "e";
  info() << "i";
  // The three local streams die with this test, so the outputs must leave them before it ends, or
  // a later message would be written to a destroyed object.
  setWarningOutput(std::cerr);
  setErrorOutput(std::cerr);
  setInfoOutput(std::cerr);
  EXPECT_EQ(w.str() + e.str() + i.str(), "wei");
}
