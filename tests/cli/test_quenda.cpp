// Runs of the quenda program: listing and describing modules, usage errors, a file that
// cannot be read or written, data on standard output with the warnings kept off it, a parse
// error, the bundled example and real bibliographies in every mode, read back by networkx.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "Support.h"

namespace {

using namespace quenda::testing;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adjacent literals are joined here, so QUENDA_EXAMPLES has to expand to a string literal.
const std::string EXAMPLE = QUENDA_EXAMPLES "/vogen.bib";

// These are macros because GTEST_SKIP returns from the function it stands in: inside a helper
// function it would leave only the helper, and the test would run on.
#define REQUIRE_BIBTEX() \
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built"
#define REQUIRE_LAYOUT() \
  if (!layoutPluginLoaded()) GTEST_SKIP() << "the FM^3 layout plugin is not built"

// A failed run is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The result is then null, and the output of the failed script is never parsed.
json readBack(const std::string& format, const std::string& path) {
  const Result r = run("/usr/bin/python3", {QUENDA_CLI_TESTS "/read_back.py", format, path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? json::parse(r.out) : json();
}

// "quenda: FILE: N nodes, M edges; ..." gives N and M.
std::pair<int, int> summaryCounts(const std::string& err) {
  // " node" matches both "1 node" and "12 nodes".
  const std::size_t at = err.find(" node");
  // A search that starts at npos finds nothing, so a text without " node" also leaves comma at
  // npos and ends in the {-1, -1} below.
  const std::size_t comma = err.find(", ", at);
  if (at == std::string::npos || comma == std::string::npos) return {-1, -1};
  // In "quenda: a.bib: 12 nodes, 30 edges" at is 17, the space before it is at 14 and start is 15,
  // which cuts out "12". The second number begins two characters after the comma, and stoi stops
  // at the space behind "30".
  const std::size_t start = err.rfind(' ', at - 1) + 1;
  return {std::stoi(err.substr(start, at - start)), std::stoi(err.substr(comma + 2))};
}

TEST(Quenda, ListsEveryModuleWithItsDescription) {
  const Result r = runQuenda({"plugins"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("NAME     "));
  // Each name is looked for after a newline, so it must begin a row; a format merely mentioned in
  // a description does not count.
  for (const char* row : {"\nDOT ", "\nGEXF ", "\nGML ", "\nGraphML ", "\nJSON ", "\nSVG "})
    EXPECT_THAT(r.out, HasSubstr(row));
  // The " +" between the columns leaves their widths free, so a plugin with a longer name may
  // widen the table without breaking this test.
  EXPECT_THAT(r.out,
              ::testing::ContainsRegex("\nGraphML +Export +File +1\\.0 +21/12/2026 +\\.graphml +Writes"));
  // The row of the plugin is checked only in a build that has it; the built-in modules above are
  // expected in every build.
  if (bibtexPluginLoaded()) {
    EXPECT_THAT(r.out, ::testing::ContainsRegex(
                           "\nBibTeX +Import +File +1\\.1 +09/01/2014 +\\.bib +Import a new graph "
                           "from BibTeX\\(\\.bib\\) formatted file\n"));
  }
}

TEST(Quenda, PluginFoldersComeFromTheOptionOrTheEnvironment) {
  TempDir dir;
  const std::string missing = "': No such file or directory\n";
  // Both sources are given and neither folder exists. The exact comparison of the error text shows
  // that the option wins: a look at the folder from the environment would add a second warning.
  Result r = runQuenda({"--plugins", dir / "none", "plugins"}, {"QUENDA_PLUGIN_PATH=" + (dir / "unused")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "quenda: warning: cannot read the plugin folder '" + (dir / "none") + missing);
  EXPECT_THAT(r.out, HasSubstr("\nSVG "));

  // The variable holds a list separated by colons. Each missing folder gets a warning of its own,
  // in the order of the list, and the command still succeeds.
  r = runQuenda({"plugins"}, {"QUENDA_PLUGIN_PATH=" + (dir / "a") + ":" + (dir / "b")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "quenda: warning: cannot read the plugin folder '" + (dir / "a") + missing +
                       "quenda: warning: cannot read the plugin folder '" + (dir / "b") + missing);
}

TEST(Quenda, NamesAPluginThatDoesNotLoad) {
  TempDir dir;
  // The name looks like a plugin but the content cannot be loaded. The error has to name the file,
  // and the modules that do work must still be listed.
  writeFile(dir / "libBroken.so", "not a library");
  const Result r = runQuenda({"--plugins", dir.path(), "plugins"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr(dir / "libBroken.so"));
  EXPECT_THAT(r.out, HasSubstr("\nSVG "));
}

TEST(Quenda, HelpRendersTheParameterDocuments) {
  REQUIRE_BIBTEX();
  const Result text = runQuenda({"help", "BibTeX"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string golden = readFile(QUENDA_CLI_TESTS "/golden/help-bibtex.txt");
  // The line naming the library depends on the build folder.
  std::string out = text.out;
  const std::size_t from = out.find("  from ");
  ASSERT_NE(from, std::string::npos);
  // The replaced stretch ends just before the newline, so the line count still agrees with the
  // golden file.
  out.replace(from, out.find('\n', from) - from, "  from PLUGIN");
  EXPECT_EQ(out, golden);

  // With --html the document comes out as the module holds it, doctype first, instead of going
  // through the text rendering compared above.
  const Result html = runQuenda({"help", "BibTeX", "--html"});
  ASSERT_EQ(html.status, 0);
  EXPECT_THAT(html.out, StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(html.out, HasSubstr("This parameter indicates the pathname of the file(.bib) to import."));
  EXPECT_THAT(html.out, HasSubstr("The type of nodes to create"));
}

// One refused command line. The cases with needsBibtex set are skipped when the plugin is not
// built, as their messages come from or name the import module.
struct UsageCase {
  const char* what;
  std::vector<std::string> args;  // OUT stands for a file in the test's folder
  std::string message;            // the first line on standard error
  bool needsBibtex;
};

// GoogleTest finds this overload through the namespace of UsageCase and prints the short
// description in its messages instead of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.what; }

// The order is part of what is expected, and the test below also uses this text to recognise the
// messages that end with the list of formats.
const std::string FORMATS = "graphml (GraphML), gexf (GEXF), gml (GML), dot (DOT), json (JSON), svg (SVG)";

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitWithStatusTwoAndWriteNothing) {
  // The macro expands to an if of its own, and its skip returns from this test body before a
  // folder is made or the program is run.
  if (GetParam().needsBibtex) REQUIRE_BIBTEX();
  TempDir dir;
  std::vector<std::string> args;
  // Only an argument that is exactly OUT is replaced. The file is called out.json, so its format
  // is JSON, which is why the case of the unknown export parameter expects a message about the
  // JSON module.
  for (const std::string& a : GetParam().args) args.push_back(a == "OUT" ? dir / "out.json" : a);
  const Result r = runQuenda(args);
  EXPECT_EQ(r.status, 2);
  // The lists of formats end with those of the plugins the build has.
  const std::string line = r.err.substr(0, r.err.find('\n'));
  // A message that ends with FORMATS is compared as a prefix, since plugin formats may follow; the
  // others must match in full. The size is tested first because the subtraction is unsigned: for a
  // message as short as "quenda: --output is required" it would wrap round, and compare would
  // throw.
  if (GetParam().message.size() >= FORMATS.size() &&
      GetParam().message.compare(GetParam().message.size() - FORMATS.size(), FORMATS.size(), FORMATS) == 0)
    EXPECT_THAT(line, StartsWith(GetParam().message));
  else
    EXPECT_EQ(line, GetParam().message);
  EXPECT_THAT(r.err, HasSubstr("\nRun with --help for more information.\n"));
  EXPECT_EQ(r.out, "");
  // Some cases pair a valid OUT with a wrong option, so the empty folder shows that the command
  // line is checked as a whole before any output or temporary is created.
  EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty());
}

// The lists of parameters and choices are spelled out in full and in order, so a parameter added
// to the BibTeX module, or one renamed there, has to be changed here too.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{"no command", {}, "quenda: a command is required: plugins, help or import", false},
        UsageCase{"unknown command",
                  {"frobnicate"},
                  "quenda: The following argument was not expected: frobnicate",
                  false},
        UsageCase{"no output", {"import", EXAMPLE}, "quenda: --output is required", false},
        UsageCase{"help without a name", {"help"}, "quenda: NAME is required", false},
        UsageCase{
            "unknown output format",
            {"import", EXAMPLE, "-o", "OUT", "-o", "graph.xyz"},
            "quenda: cannot tell the format of \"graph.xyz\" from its extension; the formats: " + FORMATS,
            true},
        UsageCase{"standard output without format",
                  {"import", EXAMPLE, "-o", "-"},
                  "quenda: -o - needs --format FORMAT; the formats: " + FORMATS,
                  true},
        UsageCase{"unknown format for standard output",
                  {"import", EXAMPLE, "-o", "-", "--format", "png"},
                  "quenda: no export module writes \"png\"; the formats: " + FORMATS,
                  true},
        UsageCase{"format without standard output",
                  {"import", EXAMPLE, "-o", "OUT", "--format", "json"},
                  "quenda: --format names the format of standard output, and no -o - is given",
                  true},
        UsageCase{"standard output twice",
                  {"import", EXAMPLE, "-o", "-", "-o", "-", "--format", "json"},
                  "quenda: standard output (-o -) can take one output only",
                  true},
        UsageCase{
            "unknown parameter",
            {"import", EXAMPLE, "-o", "OUT", "-p", "Colour=red"},
            "quenda: \"Colour\" is not a parameter of BibTeX; its parameters: \"file::filename\", "
            "\"Nodes to import\", \"Read as BibTeX does\", \"Co-author links\", \"Author identity\", "
            "\"Maximum authors per publication\", \"Maximum co-author pairs\", \"Years\", \"Aliases\", "
            "\"Further files\", \"Record spellings\", \"Publications read\", \"Repeated keys\", \"Left out "
            "by the maximum\", \"Left out by the years\", \"Publications per year\"",
            true},
        UsageCase{"unknown choice",
                  {"import", EXAMPLE, "-o", "OUT", "-p", "Nodes to import=Everything"},
                  "quenda: \"Everything\" is not a choice of \"Nodes to import\"; the choices: \"Authors\", "
                  "\"Authors & Publications\", \"Publications\"",
                  true},
        UsageCase{"unknown export parameter",
                  {"import", EXAMPLE, "-o", "OUT", "-e", "title=Graph"},
                  "quenda: \"title\" is not a parameter of the export modules JSON, which have none",
                  true},
        UsageCase{"parameter without value",
                  {"import", EXAMPLE, "-o", "OUT", "-p", "Nodes to import"},
                  "quenda: -p takes NAME=VALUE, not \"Nodes to import\"",
                  true},
        UsageCase{"file as a parameter",
                  {"import", EXAMPLE, "-o", "OUT", "-p", "file::filename=other.bib"},
                  "quenda: the file to import is given as FILE, not as -p file::filename",
                  true},
        UsageCase{"no import module for the extension",
                  {"import", "notes.txt", "-o", "OUT"},
                  "quenda: no import module reads '.txt' files; choose one with -i (the import modules: "
                  "\"BibTeX\")",
                  true},
        UsageCase{"not an import module",
                  {"import", EXAMPLE, "-i", "SVG", "-o", "OUT"},
                  "quenda: \"SVG\" is not an import module; the import modules: \"BibTeX\"",
                  true}));

// This runs without the BibTeX plugin as well: the list of modules varies with the build, so only
// its beginning and one built-in name are checked.
TEST(Quenda, UnknownModuleNamesTheModules) {
  const Result r = runQuenda({"help", "Nope"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, StartsWith("quenda: no module is named \"Nope\"; the modules: "));
  EXPECT_THAT(r.err, HasSubstr("\"SVG\""));
}

// Status 1 stands for a run that failed, as against 2 for a wrong command line and 3 for a graph
// written although the input had errors.
TEST(Quenda, AFileThatCannotBeReadFailsWithStatusOne) {
  REQUIRE_BIBTEX();
  TempDir dir;
  const Result r = runQuenda({"import", dir / "missing.bib", "-o", dir / "out.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quenda: cannot read '" + (dir / "missing.bib") + "': No such file or directory\n");
  EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty());
}

TEST(Quenda, AnOutputThatCannotBeWrittenFailsBeforeTheImport) {
  REQUIRE_BIBTEX();
  TempDir dir;
  // The output that can be written comes first, so the empty folder below shows that the failure
  // of the second leaves nothing of the first behind.
  const Result r = runQuenda({"import", EXAMPLE, "-o", dir / "out.json", "-o", dir / "no/such/folder.svg"});
  EXPECT_EQ(r.status, 1);
  // The whole error text is compared: a summary or a warning from an import that had already run
  // would make it differ.
  EXPECT_EQ(r.err,
            "quenda: cannot write '" + (dir / "no/such/folder.svg") + "': No such file or directory\n");
  EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty());
}

TEST(Quenda, StandardOutputCarriesOnlyTheGraph) {
  REQUIRE_BIBTEX();
  // The file makes the BibTeX library warn (a repeated field, an undefined macro) on its
  // standard output; with the graph there, the warnings must go to standard error.
  const Result r = runQuenda({"import", QUENDA_TEST_DATA "/valid/warnings.bib", "-p",
                              "Nodes to import=Publications", "-o", "-", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // parse throws on any text around the JSON value, so a single warning on standard output is
  // enough to fail the test here.
  const json graph = json::parse(r.out);
  ASSERT_EQ(graph["nodes"].size(), 1u);
  EXPECT_EQ(graph["nodes"][0]["title"], "A Field Given Twice");
  EXPECT_EQ(graph["nodes"][0]["journal"], "Known Journal");
  EXPECT_THAT(r.err, HasSubstr("Warning--multiple field title in twice"));
  EXPECT_THAT(r.err, HasSubstr("Warning--string name \"unknown\" is undefined"));
  // The summary goes to standard error too, and it writes "1 node" in the singular.
  EXPECT_THAT(r.err, HasSubstr("warnings.bib: 1 node, 0 edges; read in "));
}

// A failed import writes nothing: every output, new or old, stays as it was.
TEST(Quenda, AParseErrorIsReportedWithItsPlaceAndNothingWritten) {
  REQUIRE_BIBTEX();
  TempDir dir;
  const std::string input = QUENDA_TEST_DATA "/invalid/missing-equal.bib";
  // One output exists beforehand and the other does not, so the test covers both an old file that
  // must keep its content and a new one that must not appear.
  writeFile(dir / "keep.graphml", "the older graph");
  for (const char* mode : {"Publications", "Authors"}) {
    SCOPED_TRACE(mode);
    // --strict makes the first error end the import with status 1. Without it the reading recovers
    // and goes on, as the next test shows.
    const Result r = runQuenda({"import", input, "--strict", "-p", std::string("Nodes to import=") + mode,
                                "-o", dir / "keep.graphml", "-o", dir / "new.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quenda: " + input +
                         ": BibTeX file parsing error at char 9 of line 3: expecting EQUAL, found 'Two'\n"
                         "quenda: " +
                         input + ": no output written\n");
    EXPECT_EQ(readFile(dir / "keep.graphml"), "the older graph");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"keep.graphml"});
  }
}

TEST(Quenda, ReadsAsBibTeXDoesByDefault) {
  REQUIRE_BIBTEX();
  TempDir dir;
  const std::string input = QUENDA_TEST_DATA "/tolerant/recoveries.bib";
  const Result r = runQuenda({"import", input, "-p", "Nodes to import=Publications", "-o", dir / "out.json"});
  // Status 3 tells a script that errors were found in the input, while the graph has been written
  // all the same and is read below.
  EXPECT_EQ(r.status, 3) << r.err;
  // One line per error, "file:line:column: message", then the summary.
  std::vector<std::string> lines;
  // The last line may lack its newline: end is then npos, substr stops at the end of the text, and
  // at is set to the size, which ends the loop.
  for (std::size_t at = 0; at < r.err.size();) {
    const std::size_t end = r.err.find('\n', at);
    lines.push_back(r.err.substr(at, end - at));
    at = end == std::string::npos ? r.err.size() : end + 1;
  }
  // Eight errors and one summary make nine lines. This is an ASSERT because the checks below index
  // the lines up to 8.
  ASSERT_EQ(lines.size(), 9u) << r.err;
  const std::vector<std::string> places{
      ":9:1: ", ":11:36: ", ":12:2: ", ":13:47: ", ":16:1: ", ":19:1: ", ":20:23: ", ":22:1: "};
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_THAT(lines[i], StartsWith(input + places[i]));
  // Every entry read gives one node in this mode, so the 12 nodes here, the 12 entries read and
  // the 12 nodes of the JSON file must agree.
  EXPECT_THAT(lines[8], StartsWith("quenda: " + input + ": 12 nodes, 0 edges; read in "));
  EXPECT_THAT(lines[8], ::testing::EndsWith("; 12 entries read, 8 errors, 2 entries skipped"));
  const json graph = json::parse(readFile(dir / "out.json"));
  EXPECT_EQ(graph["nodes"].size(), 12u);

  // Read whole: exit 0, and the summary says so.
  const Result whole = runQuenda({"import", QUENDA_TEST_DATA "/valid/commands.bib", "-p",
                                  "Nodes to import=Publications", "-o", dir / "whole.json"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_THAT(whole.err, HasSubstr(" read, 0 errors, 0 entries skipped\n"));
}

TEST(Quenda, ThePublicationsOfTheExampleMatchTheGoldenGraphML) {
  REQUIRE_BIBTEX();
  TempDir dir;
  // The golden file holds the text exactly as written: the exact reading.
  const Result r = runQuenda(
      {"import", EXAMPLE, "--strict", "-p", "Nodes to import=Publications", "-o", dir / "out.graphml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The comparison is byte for byte: any change to the GraphML writer that alters its text, even
  // its spacing, needs a new golden file. The mode Publications is tested without asking for the
  // layout plugin.
  EXPECT_EQ(readFile(dir / "out.graphml"), readFile(QUENDA_CLI_TESTS "/golden/vogen-publications.graphml"));
}

TEST(Quenda, TheExampleInEveryFormatReadsBackTheSame) {
  REQUIRE_BIBTEX();
  REQUIRE_LAYOUT();
  TempDir dir;
  std::vector<std::string> args{"import", EXAMPLE};
  for (const char* format : {"svg", "graphml", "gexf", "gml", "json", "dot"})
    args.insert(args.end(), {"-o", dir / (std::string("coauthors.") + format)});
  // One run writes all six files from one import, so a difference between them can only come from
  // the export modules or from the reading back.
  const Result r = runQuenda(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto [nodes, edges] = summaryCounts(r.err);
  EXPECT_GT(nodes, 15);
  EXPECT_GT(edges, 30);

  // The same people, with the same values, in every format networkx reads.
  const json reference = readBack("graphml", dir / "coauthors.graphml");
  // The counts in the summary are checked against the file, so the numbers quenda reports are
  // those that networkx finds.
  ASSERT_EQ(reference["nodes"].size(), static_cast<std::size_t>(nodes));
  ASSERT_EQ(reference["edges"].size(), static_cast<std::size_t>(edges));
  // The SVG and DOT files are not read by networkx; the programs that draw them check them at the
  // end of this test.
  for (const char* format : {"gexf", "gml", "json"}) {
    SCOPED_TRACE(format);
    const json other = readBack(format, dir / (std::string("coauthors.") + format));
    EXPECT_EQ(other["nodes"], reference["nodes"]);
    EXPECT_EQ(other["edges"], reference["edges"]);
  }
  // The institute's members, named and coloured; the others not.
  bool sawMember = false;
  for (const auto& [id, n] : reference["nodes"].items()) {
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "a" of the name would become part of \xA9.
    if (n["name"] ==
        "L\xC3\xA9"
        "a Moreau") {
      sawMember = true;
      EXPECT_EQ(n["vogen"], true);
      EXPECT_EQ(n["nb"], 3);
      EXPECT_EQ(n["g"], 255);
    }
    if (n["name"] == "Hannah Becker") {
      EXPECT_EQ(n["vogen"], json());  // written only where a node holds a value
    }
  }
  // Without this flag the loop would pass without having checked a single value if nobody in the
  // graph had the name.
  EXPECT_TRUE(sawMember);

  const Result png = run("rsvg-convert", {dir / "coauthors.svg", "-o", dir / "coauthors.png"});
  EXPECT_EQ(png.status, 0) << png.err;
  // With -n neato takes the node positions from the file instead of computing its own layout.
  const Result neato = run("neato", {"-n", "-Tpng", dir / "coauthors.dot", "-o", dir / "dot.png"});
  EXPECT_EQ(neato.status, 0) << neato.err;
}

// A real bibliography in each mode: every mode reads it whole and writes a graph that
// networkx reads with the counts quenda reported.
class CorpusFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusFile, ImportsInEachMode) {
  REQUIRE_BIBTEX();
  // Only the two modes with authors need the layout plugin; a build without it still runs the mode
  // Publications.
  if (std::string(GetParam()) != "Publications") REQUIRE_LAYOUT();
  TempDir dir;
  const std::string input =
      QUENDA_CORPUS "/NIME-conference+NIME-bibliography/music_proceedings/nime2019_music.bib";
  const Result r = runQuenda({"import", input, "-p", std::string("Nodes to import=") + GetParam(), "-o",
                              dir / "graph.graphml", "-o", dir / "graph.svg"});
  // Status 0 also means that no error was found in the file, because a recovered error would give
  // 3.
  ASSERT_EQ(r.status, 0) << r.err;
  const auto [nodes, edges] = summaryCounts(r.err);
  EXPECT_GT(nodes, 0);
  const json back = readBack("graphml", dir / "graph.graphml");
  EXPECT_EQ(back["nodes"].size(), static_cast<std::size_t>(nodes));
  EXPECT_EQ(back["edges"].size(), static_cast<std::size_t>(edges));
  const Result png = run("rsvg-convert", {dir / "graph.svg", "-o", dir / "graph.png"});
  EXPECT_EQ(png.status, 0) << png.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, CorpusFile,
                         ::testing::Values("Authors", "Authors & Publications", "Publications"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in the name of
                           // a case, so "Authors & Publications" becomes "Authors___Publications",
                           // one underscore for each of the three other characters.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace

// With QUENDA_TIMINGS set, the resident memory after each timed stage follows the times,
// stage for stage, with the peak last.
TEST(Quenda, TimingsNameTheMemoryOfEachStage) {
  REQUIRE_BIBTEX();
  REQUIRE_LAYOUT();
  TempDir dir;
  const Result r = runQuenda({"import", EXAMPLE, "-o", dir / "g.json"}, {"QUENDA_TIMINGS=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string timings = "quenda: timings: ";
  const std::size_t at = r.err.find(timings);
  ASSERT_NE(at, std::string::npos) << r.err;
  // "reading 0.01 s, layout 0.02 s" gives the memory line's pattern "reading [0-9]+ MB, layout [0-9]+ MB".
  std::string pattern = "quenda: memory: ";
  // The stream holds only what follows the label on the timings line, without the newline, so the
  // loop cannot run on into the next line.
  std::istringstream stages(r.err.substr(at + timings.size(), r.err.find('\n', at) - at - timings.size()));
  // Three words are read per stage: "reading 0.01 s," gives the name "reading", while the number
  // and the unit with its comma are dropped. A stage name must therefore be a single word.
  for (std::string name, seconds, unit; stages >> name >> seconds >> unit;)
    pattern += name + " [1-9][0-9]* MB, ";
  // If no stage had been read, the pattern would ask for the peak alone and prove little, so two
  // stages are required by name.
  EXPECT_THAT(pattern, HasSubstr("reading"));
  EXPECT_THAT(pattern, HasSubstr("writing"));
  // The pattern keeps the stages in the order of the timings line, and [1-9] at the start of each
  // number rules out a stage reported with 0 MB.
  EXPECT_THAT(r.err, ::testing::ContainsRegex(pattern + "peak [1-9][0-9]* MB\n"));
  const Result quiet = runQuenda({"import", EXAMPLE, "-o", dir / "h.json"});
  EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("memory")));
}
