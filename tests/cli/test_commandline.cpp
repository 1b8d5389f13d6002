// The options of `quenda import` beyond files in and out: the version, standard input,
// the help's choices against what is accepted, the layout's parameters and its absence,
// formats named by their extension, repeated warnings and how much is printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Support.h"

namespace {

using namespace quenda::testing;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adjacent literals are joined, so QUENDA_EXAMPLES has to be a string literal. The counts expected
// below, 15 publications and 20 nodes by default, come from this file's contents and change with
// them.
const std::string EXAMPLE = QUENDA_EXAMPLES "/vogen.bib";

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper or lambda the test itself would run on.
#define REQUIRE_BIBTEX() \
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built"
#define REQUIRE_LAYOUT() \
  if (!layoutPluginLoaded()) GTEST_SKIP() << "the FM^3 layout plugin is not built"

// MatchesRegex has to match the whole output, so an extra line or a suffix after the third number
// fails.
TEST(CommandLine, PrintsTheVersion) {
  const Result r = runQuenda({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, ::testing::MatchesRegex("quenda [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, ReadsStandardInputAsTheFileItself) {
  REQUIRE_BIBTEX();
  TempDir dir;
  const std::vector<std::string> publications{"-p", "Nodes to import=Publications", "-o"};
  // The list inserted here ends in "-o", so the output path must be pushed straight after it. The
  // module is named with -i for both runs, because "-" has no extension to choose it by, and the
  // two command lines then differ only in their files.
  auto args = [&](const std::string& file, const std::string& out) {
    std::vector<std::string> a{"import", file, "-i", "BibTeX"};
    a.insert(a.end(), publications.begin(), publications.end());
    a.push_back(out);
    return a;
  };
  const Result named = runQuenda(args(EXAMPLE, dir / "named.graphml"));
  ASSERT_EQ(named.status, 0) << named.err;
  const Result piped = runQuenda(args("-", dir / "piped.graphml"), {}, EXAMPLE);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(readFile(dir / "piped.graphml"), readFile(dir / "named.graphml"));
  // The comparison stops before the reading time, which varies from run to run.
  EXPECT_THAT(piped.err, StartsWith("quenda: standard input: 15 nodes, 0 edges; read in "));

  // Messages name standard input, not the copy the import read.
  const Result warned = runQuenda(args("-", dir / "warned.json"), {}, QUENDA_TEST_DATA "/valid/warnings.bib");
  ASSERT_EQ(warned.status, 0) << warned.err;
  EXPECT_THAT(warned.err,
              HasSubstr("Warning--string name \"unknown\" is undefined-- in standard input, line 7\n"));
  // A /proc/ path here would mean that a message names a descriptor's path in place of standard
  // input.
  EXPECT_THAT(warned.err, ::testing::Not(HasSubstr("/proc/")));
}

// Every value the help lists for a choice is one the parameter accepts, and the other way round.
TEST(CommandLine, HelpListsTheChoicesThatAreAccepted) {
  REQUIRE_BIBTEX();
  const Result help = runQuenda({"help", "BibTeX"});
  ASSERT_EQ(help.status, 0) << help.err;
  const std::string text = help.out;
  // The text from this phrase to the end of its line is the parameter's own statement of the
  // values it accepts; the indented list further down is read separately.
  const std::size_t of = text.find(", default \"Authors\" of ");
  ASSERT_NE(of, std::string::npos);
  const std::string accepted = text.substr(of, text.find('\n', of) - of);

  // "    values: A (what A is)" and then "            B (what B is)" lines.
  std::vector<std::string> listed;
  std::istringstream lines(text.substr(text.find("    values: ")));
  // The first line is taken as it is, since it starts with "values: " and not with twelve spaces.
  // Later lines count only while they have that indent, so the first line without it ends the
  // list.
  for (std::string line;
       std::getline(lines, line) && (listed.empty() || line.rfind("            ", 0) == 0);) {
    // For example "    values: Authors (...)" loses its indent, then the 8 characters of "values:
    // ", then everything from " (", which leaves "Authors". A value that itself contained " ("
    // would be cut short.
    line = line.substr(line.find_first_not_of(' '));
    if (listed.empty()) line = line.substr(std::string("values: ").size());
    listed.push_back(line.substr(0, line.find(" (")));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Authors", "Authors & Publications", "Publications"}));
  // The quotes are part of the search, so "Publications" cannot be found merely as the tail of
  // "Authors & Publications".
  for (const std::string& value : listed) EXPECT_THAT(accepted, HasSubstr("\"" + value + "\""));
}

// The positions of a JSON graph's nodes, by name.
std::map<std::string, json> positions(const std::string& path) {
  // Nodes that share a name, or have none, fall into one entry and the last one wins, so the map's
  // size counts distinct names. A node without a stored viewLayout counts as lying at the origin.
  std::map<std::string, json> out;
  const json graph = json::parse(readFile(path));
  for (const json& n : graph["nodes"])
    out[n.value("name", "")] = n.contains("viewLayout") ? n["viewLayout"] : json::array({0.0, 0.0, 0.0});
  return out;
}

TEST(CommandLine, SetsTheLayoutsParametersOrLeavesTheLayoutOut) {
  REQUIRE_BIBTEX();
  REQUIRE_LAYOUT();
  TempDir dir;
  // The status is checked with EXPECT because ASSERT returns without a value, which does not
  // compile in a lambda that returns the positions.
  auto import = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{"import", EXAMPLE, "-o", dir / out};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = runQuenda(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return positions(dir / out);
  };
  const auto byDefault = import("default.json", {});
  ASSERT_EQ(byDefault.size(), 20u);
  // Equality here needs two things: the default seed is 1, and the same seed gives the same
  // coordinates exactly. Seed 2 then shows that the parameter reaches the layout at all.
  EXPECT_EQ(import("seed1.json", {"-l", "Random seed=1"}), byDefault);
  EXPECT_NE(import("seed2.json", {"-l", "Random seed=2"}), byDefault);

  // Twice the unit edge length: the same drawing, twice as large.
  const auto wide =
      import("wide.json", {"-l", "Unit edge length=20", "--layout-parameter", "Quality=Balanced"});
  // The span is the largest distance from zero along x. The factor of 1.5 leaves room below the
  // expected doubling: a default span of 100 asks for more than 150. Two drawings collapsed to
  // zero would fail too, as the comparison is strict.
  double defaultSpan = 0, wideSpan = 0;
  for (const auto& [name, p] : byDefault) defaultSpan = std::max(defaultSpan, std::abs(p[0].get<double>()));
  for (const auto& [name, p] : wide) wideSpan = std::max(wideSpan, std::abs(p[0].get<double>()));
  EXPECT_GT(wideSpan, 1.5 * defaultSpan);

  for (const auto& [name, p] : import("none.json", {"--layout", "none"}))
    EXPECT_EQ(p, json::array({0.0, 0.0, 0.0})) << name;
}

// One faulty command line: args are added after a valid import command, so the fault comes from
// them alone.
struct CommandLineError {
  const char* what;
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace; a
// failing case is then shown by its description.
void PrintTo(const CommandLineError& c, std::ostream* os) { *os << c.what; }

class CommandLineErrors : public ::testing::TestWithParam<CommandLineError> {};

TEST_P(CommandLineErrors, AreUsageErrors) {
  REQUIRE_BIBTEX();
  REQUIRE_LAYOUT();
  TempDir dir;
  std::vector<std::string> args{"import", EXAMPLE, "-o", dir / "out.json"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Result r = runQuenda(args);
  EXPECT_EQ(r.status, 2);
  // Only the first line is compared, but in full, so lines that follow it may change freely.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().message);
  // The refused command must leave nothing behind, not even an empty out.json.
  EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty());
}

// The messages spell out the layout's parameters and the layout modules in order, so adding or
// renaming one means updating the text here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(
        CommandLineError{
            "unknown layout parameter",
            {"-l", "Seed=3"},
            "quenda: \"Seed\" is not a parameter of FM^3 (OGDF); its parameters: \"Unit edge length\", "
            "\"Random seed\", \"Quality\", \"Page ratio\", \"Edge length\", \"Node mass\""},
        CommandLineError{"layout parameter of the wrong type",
                         {"-l", "Random seed=many"},
                         "quenda: \"many\" is not a value of type int for \"Random seed\""},
        CommandLineError{"layout parameter without a value",
                         {"-l", "Quality"},
                         "quenda: -l takes NAME=VALUE, not \"Quality\""},
        CommandLineError{"parameters for no layout",
                         {"--layout", "none", "-l", "Quality=Fast"},
                         "quenda: -l sets parameters of the layout, and --layout none leaves the layout out"},
        CommandLineError{
            "unknown layout",
            {"--layout", "Circular"},
            "quenda: \"Circular\" is not a layout module; the layouts: \"FM^3 (OGDF)\", and \"none\""},
        CommandLineError{"quiet and verbose", {"-q", "-v"}, "quenda: --quiet excludes --verbose"}));

TEST(CommandLine, StandardInputNeedsAnImportModule) {
  REQUIRE_BIBTEX();
  const Result r = runQuenda({"import", "-", "-o", "out.json"}, {}, EXAMPLE);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err,
              StartsWith("quenda: standard input (FILE -) has no extension to choose the import module "
                         "by; choose one with -i (the import modules: \"BibTeX\")\n"));
}

TEST(CommandLine, NamesAFormatByItsExtensionWithOrWithoutTheDot) {
  REQUIRE_BIBTEX();
  // The list ends in "--format" so that the lambda can append its value. With "-o -" there is no
  // output file name whose extension could decide the format.
  const std::vector<std::string> args{"import", EXAMPLE, "-p",      "Nodes to import=Publications",
                                      "-o",     "-",     "--format"};
  auto as = [&](const std::string& format) {
    std::vector<std::string> a = args;
    a.push_back(format);
    const Result r = runQuenda(a);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string gexf = as("gexf");
  // Without this check, the comparisons below would also pass if all three spellings gave the same
  // wrong format.
  EXPECT_THAT(gexf, HasSubstr("<gexf "));
  EXPECT_EQ(as(".gexf"), gexf);
  EXPECT_EQ(as("GEXF"), gexf);
}

// Three entries with an undefined month, and one other warning.
const char* const REPEATED =
    "@article{a, author = {A. One}, title = {A}, month = oct, year = 2001}\n"
    "@article{b, author = {B. Two}, title = {B}, month = oct, year = 2002}\n"
    "@article{c, author = {C. Six}, title = {C}, title = {C again}, year = 2003}\n"
    "@article{d, author = {D. Ten}, title = {D}, month = oct, year = 2004}\n";

TEST(CommandLine, ARepeatedWarningIsOneLineUnlessVerbose) {
  REQUIRE_BIBTEX();
  TempDir dir;
  const std::string input = dir / "repeated.bib";
  writeFile(input, REPEATED);
  auto import = [&](std::vector<std::string> extra) {
    // The exact reading: read as BibTeX does, "oct" is a month and no warning.
    std::vector<std::string> args{"import", input,           "--strict", "-p", "Nodes to import=Publications",
                                  "-o",     dir / "out.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = runQuenda(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // messages are never data
    return r.err;
  };
  const std::string oct = "Warning--string name \"oct\" is undefined-- in " + input + ", line ";
  const std::string twice = "Warning--multiple field title in c -> extra ignored-- in " + input + ", line 3";
  // The input has four entries and only publications become nodes, hence 4 nodes.
  const std::string summary = "quenda: " + input + ": 4 nodes, 0 edges; read in ";

  const std::string normal = import({});
  EXPECT_THAT(normal, StartsWith(oct + "1 (first of 3)\n" + twice + "\n" + summary));

  const std::string verbose = import({"--verbose"});
  EXPECT_THAT(verbose, StartsWith(oct + "1\n" + oct + "2\n" + twice + "\n" + oct + "4\n" + summary));

  // Quiet drops the summary as well as the warnings.
  EXPECT_EQ(import({"-q"}), "");
}

TEST(CommandLine, WarningsStayOffStandardOutputInEveryMode) {
  REQUIRE_BIBTEX();
  TempDir dir;
  writeFile(dir / "repeated.bib", REPEATED);
  for (const char* flag : {"-v", "-q"}) {
    SCOPED_TRACE(flag);
    const Result r = runQuenda({"import", dir / "repeated.bib", flag, "-p", "Nodes to import=Publications",
                                "-o", "-", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The parser takes the whole of standard output and throws on stray text before or after the
    // document, so a single warning line there would fail the test.
    EXPECT_EQ(json::parse(r.out)["nodes"].size(), 4u);
  }
}

}  // namespace
