// Tests of the BibTeX import on small .bib texts: parameters and modes, the
// publication nodes with their fields, the author nodes with their keys, counts
// and co-author edges, the institute annotation, errors and the layout.
#include <gtest/gtest.h>
#include <qnd/Color.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace {

using importtest::ImportFixture;
using importtest::layoutProbe;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- parameters

TEST_F(ImportFixture, EmptyFileNameFetchesNothing) {
  // Holds no "file::filename" at all. The empty property list afterwards shows that the name is
  // checked before any property is created on the graph.
  qnd::DataSet noName;
  EXPECT_FALSE(run(noName));
  EXPECT_EQ(errorMessage_, "Filename is empty.");
  EXPECT_TRUE(graph_->getProperties().empty());

  // A null parameter set must end in the same error as a set without the name. The context is
  // built by hand here because run() is given a DataSet.
  qnd::AlgorithmContext withoutParameters(graph_.get(), nullptr, &progress_);
  ImportBibTeX import(&withoutParameters);
  EXPECT_FALSE(import.importGraph());
  EXPECT_EQ(import.errorMessage(), "Filename is empty.");
  EXPECT_TRUE(graph_->getProperties().empty());
  EXPECT_EQ(layoutProbe().calls, 0);
}

// Two failures with messages of their own: a path that does not exist and a path that is a
// directory. Neither may leave a property on the graph or reach the layout.
TEST_F(ImportFixture, FileThatCannotBeOpenedIsAnError) {
  const std::string path = (dir_ / "absent.bib").string();
  EXPECT_FALSE(importFile(path));
  // The end of this message is the system's own text for a missing file, so the comparison depends
  // on the wording of the C library.
  EXPECT_EQ(errorMessage_, "Cannot open the file " + path + ": No such file or directory.");
  EXPECT_FALSE(importFile(dir_.string()));
  EXPECT_EQ(errorMessage_, "Cannot read the file " + dir_.string() + ": it is a directory.");
  EXPECT_TRUE(graph_->getProperties().empty());
  EXPECT_EQ(layoutProbe().calls, 0);
}

// Leaves out "Nodes to import", which importText sets from its mode argument. The result is that
// of index 0: two author nodes joined by a co-author edge, and no node for the publication.
TEST_F(ImportFixture, WithoutTheModeParameterAuthorsAreImported) {
  qnd::DataSet ds;
  ds.set("file::filename", write("@article{k, author = {Ann Alpha and Bob Beta}}\n"));
  EXPECT_TRUE(run(ds));
  EXPECT_EQ(graph_->numberOfNodes(), 2u);
  EXPECT_EQ(graph_->numberOfEdges(), 1u);
  EXPECT_TRUE(nodeWith("name", "Ann Alpha").isValid());
}

// The graph is prepared by hand because the clash must exist before the import starts. The import
// wants "year" as an integer property and finds text; it gives up before adding a node.
TEST_F(ImportFixture, PropertyOfAnotherTypeIsAnError) {
  graph_ = std::make_unique<qnd::Graph>();
  graph_->getProperty<qnd::StringProperty>("year");
  qnd::DataSet ds;
  ds.set("file::filename", write("@article{k, author = {Ann Alpha}}\n"));
  EXPECT_FALSE(run(ds));
  EXPECT_EQ(errorMessage_, "The graph already has a property \"year\" of another type.");
  EXPECT_EQ(graph_->numberOfNodes(), 0u);
}

// The cancel comes before the run, so the import finds it already set. It has to answer with false
// and its own message, and must not go on to the layout.
TEST_F(ImportFixture, CancelStopsTheImport) {
  progress_.cancel();
  EXPECT_FALSE(importText("@article{k, author = {Ann Alpha}}\n"));
  EXPECT_EQ(errorMessage_, "The import was cancelled.");
  EXPECT_EQ(layoutProbe().calls, 0);
}

// ------------------------------------------------------------------- modes

struct ModeCase {
  // Index into the list "Authors", "Authors & Publications", "Publications".
  int mode;
  // Compared as a whole list, so a property that is created earlier or later fails the test just
  // as a missing one does.
  Strings properties;  // in creation order, after the finishing steps
  unsigned nodes, edges;
  int layoutCalls;
  // The default lets the rows with an annotation leave this out.
  bool annotated = true;  // the entry carries the institute annotation
};
// Shows mode and annotation in failure messages, since mode 1 occurs twice in the table and the
// number alone would not tell the rows apart.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << c.mode << (c.annotated ? "" : " without annotation");
}

class Modes : public ImportFixture, public testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, PropertiesNodesEdgesAndLayout) {
  const ModeCase& c = GetParam();
  // The first annotation line holds author positions and the second one team names, so this marks
  // Ann Alpha as a member of TeamA. The std::string around the choice is needed because two
  // character pointers cannot be added.
  EXPECT_TRUE(importText(std::string(c.annotated ? "VoGEN: 1\nVoGEN: TeamA\n" : "") +
                             "@article{k1, author = {Ann Alpha and Bob Beta}, title = {T}, year = 2001}\n",
                         c.mode));
  EXPECT_EQ(graph_->getProperties(), c.properties);
  EXPECT_EQ(graph_->numberOfNodes(), c.nodes);
  EXPECT_EQ(graph_->numberOfEdges(), c.edges);
  EXPECT_EQ(layoutProbe().calls, c.layoutCalls);
}

// Must stay above kBothKinds, which copies it: constants at namespace scope within one file are
// initialized in the order of their definitions.
const Strings kView = {"viewLabel", "viewLabelPosition", "viewColor", "viewTexture", "viewShape"};
Strings concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// "title" follows the view properties because it is created when an entry with that field is
// stored, whereas those before it are fetched ahead of the reading. "viewLayout" comes last, with
// the layout step.
const Strings kBothKinds = concat({{"key", "type", "year", "from VoGEN", "VoGEN authors", "VoGEN teams",
                                    "authors", "name", "VoGEN team", "nbPublications"},
                                   kView,
                                   {"title", "viewLayout"}});

// The one entry has two authors. Mode 0 gives two nodes and one co-author edge; mode 1 adds the
// publication for three nodes, with one edge to each author in place of the co-author edge; mode 2
// leaves the single publication, without edges, a layout call or "viewLayout".
INSTANTIATE_TEST_SUITE_P(
    Import, Modes,
    testing::Values(
        ModeCase{0,
                 concat({{"key", "type", "year", "from VoGEN", "name", "VoGEN team", "nbPublications"},
                         kView,
                         {"viewLayout"}}),
                 2, 1, 1},
        ModeCase{1, kBothKinds, 3, 2, 1},
        // The institute properties nobody needed go; the others stay.
        ModeCase{1,
                 concat({{"key", "type", "year", "authors", "name", "nbPublications"},
                         kView,
                         {"title", "viewLayout"}}),
                 3, 2, 1, false},
        ModeCase{
            2, concat({{"key", "type", "year", "VoGEN authors", "VoGEN teams", "authors"}, kView, {"title"}}),
            1, 0, 0},
        // Any index but 0 and 2 reads as "Authors & Publications".
        ModeCase{3, kBothKinds, 3, 2, 1}));

// ------------------------------------------------------------ publications

TEST_F(ImportFixture, PublicationNodesCarryTheirFields) {
  // A layout call would now make the import return false, so the assertion on importText catches
  // it as well as the call count further down.
  layoutProbe().fail = true;  // never asked for in this mode
  // The entries vary one thing at a time: keys that differ in case, a repeated key, braced, quoted
  // and bare values, a month taken from @string, a type field that competes with the entry type,
  // and years that are not plain numbers.
  ASSERT_TRUE(
      importText("@string{jan = \"January\"}\n"
                 "@Article{Key1, Title = {Caf\\'e {DNA}}, year = {2014}, pages = 12, volume = 3,\n"
                 "  number = 4, month = jan, note = \"12\", type = {Survey}}\n"
                 "@article{key1, year = 2014, title = {Lower-case key}}\n"
                 "@article{Key1, title = {A repeated key}}\n"
                 "@BOOK{k3, year = {c. 2014}}\n"
                 "@book{k4, year = { 1999b}}\n"
                 "@misc{k5, note = {no year}}\n",
                 2));
  EXPECT_EQ(errorMessage_, "");
  // Six entries less the repeated Key1. Keys are case-sensitive, so key1 is a publication of its
  // own, and of two equal keys the first entry wins.
  EXPECT_EQ(graph_->numberOfNodes(), 5u);
  EXPECT_EQ(layoutProbe().calls, 0);
  EXPECT_EQ(warnings_.str(), "");

  const qnd::node key1 = nodeWith("key", "Key1");
  ASSERT_TRUE(key1.isValid());
  EXPECT_EQ(property<qnd::StringProperty>("title")->getNodeValue(key1), "Café DNA");
  EXPECT_EQ(property<qnd::IntegerProperty>("year")->getNodeValue(key1), 2014);
  EXPECT_EQ(property<qnd::StringProperty>("type")->getNodeValue(key1), "Survey") << "the field overwrites";
  // A bare number in a field without a fixed type makes an integer property. The bare volume and
  // number are still expected as text, and so is the quoted "12" of note.
  ASSERT_NE(property<qnd::IntegerProperty>("pages"), nullptr);
  EXPECT_EQ(property<qnd::IntegerProperty>("pages")->getNodeValue(key1), 12);
  EXPECT_EQ(property<qnd::StringProperty>("volume")->getNodeValue(key1), "3");
  EXPECT_EQ(property<qnd::StringProperty>("number")->getNodeValue(key1), "4");
  EXPECT_EQ(property<qnd::StringProperty>("note")->getNodeValue(key1), "12");
  EXPECT_EQ(property<qnd::StringProperty>("month")->getNodeValue(key1), "January");
  EXPECT_EQ(property<qnd::StringProperty>("viewLabel")->getNodeValue(key1), "Key1");
  EXPECT_EQ(property<qnd::ColorProperty>("viewColor")->getNodeValue(key1), qnd::Color::Beige);
  EXPECT_EQ(property<qnd::IntegerProperty>("viewShape")->getNodeValue(key1), 4);

  const auto* year = property<qnd::IntegerProperty>("year");
  EXPECT_EQ(year->getNodeValue(nodeWith("key", "key1")), 2014);
  EXPECT_EQ(property<qnd::StringProperty>("title")->getNodeValue(nodeWith("key", "key1")), "Lower-case key");
  // "c. 2014" does not begin with a number and yields 0, the same value as for k5, which has no
  // year. In " 1999b" the blank in front and the letter behind are ignored, which gives 1999.
  EXPECT_EQ(year->getNodeValue(nodeWith("key", "k3")), 0);
  EXPECT_EQ(year->getNodeValue(nodeWith("key", "k4")), 1999);
  EXPECT_EQ(year->getNodeValue(nodeWith("key", "k5")), 0);
  // Publication nodes carry the entry type in lower case: @BOOK is stored as "book".
  EXPECT_EQ(property<qnd::StringProperty>("type")->getNodeValue(nodeWith("key", "k3")), "book");
  EXPECT_FALSE(graph_->existProperty("VoGEN authors"));
  EXPECT_FALSE(graph_->existProperty("VoGEN teams"));
  // Stays although no entry here has an author, unlike the two institute properties, which are
  // dropped when no entry needed them.
  EXPECT_TRUE(graph_->existProperty("authors"));
}

// "pages" starts as an integer with 12 and turns into text when "12--15" arrives, and the 12
// already stored must survive that. "series" goes the other way: it starts as text, and the bare 5
// is stored as "5".
TEST_F(ImportFixture, FieldTypeConflictsKeepEveryValue) {
  ASSERT_TRUE(
      importText("@article{a, pages = 12, series = {Lecture}}\n"
                 "@article{b, pages = {12--15}, series = 5}\n"
                 "@article{c, pages = 7}\n"
                 "@article{d, pages = 99999999999}\n"
                 "@article{e, authors = {X}}\n",
                 2));
  const auto* pages = property<qnd::StringProperty>("pages");
  ASSERT_NE(pages, nullptr) << "pages holds text once a text met it";
  EXPECT_EQ(pages->getNodeValue(nodeWith("key", "a")), "12");
  EXPECT_EQ(pages->getNodeValue(nodeWith("key", "b")), "12--15");
  EXPECT_EQ(pages->getNodeValue(nodeWith("key", "c")), "7");
  // Above 2147483647, the largest 32-bit int, so the value is kept as text with all its digits.
  EXPECT_EQ(pages->getNodeValue(nodeWith("key", "d")), "99999999999");
  const auto* series = property<qnd::StringProperty>("series");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->getNodeValue(nodeWith("key", "b")), "5");
  // Comparing the whole output also shows that the change of "pages" to text raises no warning. A
  // clash with the list property "authors" cannot be solved that way, so that value is left out
  // and reported.
  EXPECT_EQ(
      warnings_.str(),
      "Warning: the field 'authors' of the publication 'e' is not stored: the graph's property 'authors' "
      "holds values of type vector<string>\n");
}

// ----------------------------------------------------------------- authors

// The source node of the edge that the entry `key` made first.
qnd::node authorOf(const qnd::Graph& g, const std::string& key) {
  // Meant for imports of authors alone, where edges run between authors; in mode 1 the source
  // would be the publication. For an entry with a single author the edge is a loop, so its source
  // is that author. An entry without an edge gives an invalid node. The graph must already have
  // the text property "key".
  auto* keys = dynamic_cast<qnd::StringProperty*>(g.getProperty("key"));
  for (qnd::edge e : g.edges())
    if (keys->getEdgeValue(e) == key) return g.source(e);
  return qnd::node();
}

// Follows counts and edges through nine entries. Names meet in one node when their initials and
// last name agree: J., John and Jack Smith are one person, while Smith without a first name and
// SMITH in capitals are two more.
TEST_F(ImportFixture, AuthorNodesCountsAndCoAuthorEdges) {
  ASSERT_TRUE(
      importText("@article{p1, author = {J. Smith and Ann Alpha and Bob Beta}, year = 2001}\n"
                 "@Article{p2, author = {John Smith}, year = {2002}}\n"
                 "@article{p3, author = {Jack Smith and Smith and SMITH}}\n"
                 "@article{p4, author = {Ann Alpha and Ann Alpha}}\n"
                 "@article{p5, author = {Bob Beta and et, al.}}\n"
                 "@article{p6, author = {Zed Zeta and others}}\n"
                 "@article{p7, author = {et, al.}}\n"
                 "@article{p8, author = {}}\n"
                 "@misc{p9, title = {No author field}}\n"));
  // An author field without an accepted name is reported, whether it holds just "et, al." or is
  // empty. p9 has no author field at all and raises no warning.
  EXPECT_EQ(warnings_.str(),
            "Warning: found the publication 'p7' without author\n"
            "Warning: found the publication 'p8' without author\n");
  EXPECT_EQ(layoutProbe().calls, 1);

  const auto* nb = property<qnd::IntegerProperty>("nbPublications");
  const qnd::node smith = nodeWith("name", "J. Smith");
  ASSERT_TRUE(smith.isValid()) << "named by the first spelling met";
  // Once each from p1, p2 and p3.
  EXPECT_EQ(nb->getNodeValue(smith), 3);
  EXPECT_FALSE(nodeWith("name", "John Smith").isValid());
  // The blank in front comes from joining an empty first name, a space and the last name.
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", " Smith")), 1);
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", " SMITH")), 1);
  // Once in p1 and twice in p4: a name repeated within one entry is counted for each occurrence.
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", "Ann Alpha")), 3);
  EXPECT_EQ(nb->getNodeValue(nodeWith("name", "Bob Beta")), 2);
  EXPECT_TRUE(nodeWith("name", " others").isValid());
  EXPECT_FALSE(nodeWith("name", "al. et").isValid());
  // The three Smith nodes, Ann Alpha, Bob Beta, Zed Zeta and "others", which is taken as an
  // ordinary name in this reading.
  EXPECT_EQ(graph_->numberOfNodes(), 7u);
  int total = 0;
  for (qnd::node n : graph_->nodes()) total += nb->getNodeValue(n);
  // 3 + 1 + 1 for the Smiths, 3 for Alpha, 2 for Beta and 1 each for Zeta and "others".
  EXPECT_EQ(total, 12) << "one count per accepted name";

  // p1: three pairs in list order; p2, p4 and p5 loops; p3 three pairs; p6 one pair.
  ASSERT_EQ(graph_->numberOfEdges(), 10u);
  // Edges are addressed by position, in order of creation: 0 to 2 belong to p1, 3 to p2, 4 to 6 to
  // p3, 7 to p4, 8 to p5 and 9 to p6. Changing the entries above shifts these numbers.
  const auto& edges = graph_->edges();
  const auto* key = property<qnd::StringProperty>("key");
  const auto* type = property<qnd::StringProperty>("type");
  const auto* year = property<qnd::IntegerProperty>("year");
  const qnd::node alpha = nodeWith("name", "Ann Alpha"), beta = nodeWith("name", "Bob Beta");
  EXPECT_EQ(graph_->ends(edges[0]), std::make_pair(smith, alpha));
  EXPECT_EQ(graph_->ends(edges[1]), std::make_pair(smith, beta));
  EXPECT_EQ(graph_->ends(edges[2]), std::make_pair(alpha, beta));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(key->getEdgeValue(edges[i]), "p1");
    EXPECT_EQ(type->getEdgeValue(edges[i]), "article");
    EXPECT_EQ(year->getEdgeValue(edges[i]), 2001);
  }
  EXPECT_EQ(graph_->ends(edges[3]), std::make_pair(smith, smith));
  EXPECT_EQ(type->getEdgeValue(edges[3]), "Article") << "edges keep the type as written";
  EXPECT_EQ(year->getEdgeValue(edges[3]), 2002);
  EXPECT_EQ(graph_->ends(edges[7]), std::make_pair(alpha, alpha)) << "the two occurrences in p4";
  EXPECT_EQ(graph_->ends(edges[8]), std::make_pair(beta, beta)) << "al. et left out of p5";

  // Rendering of an author node, and the institute properties nobody needed.
  EXPECT_EQ(property<qnd::StringProperty>("viewLabel")->getNodeValue(smith), "J. Smith");
  EXPECT_EQ(property<qnd::IntegerProperty>("viewLabelPosition")->getNodeValue(smith), 2);
  EXPECT_EQ(property<qnd::StringProperty>("viewTexture")->getNodeValue(smith), ":/bibtex/author.png");
  EXPECT_EQ(property<qnd::IntegerProperty>("viewShape")->getNodeValue(smith), 4);
  // An author who is no institute member gets no colour of his own; members are painted
  // Aquamarine, as the annotation tests show.
  EXPECT_FALSE(property<qnd::ColorProperty>("viewColor")->hasNonDefaultValue(smith));
  EXPECT_FALSE(graph_->existProperty("VoGEN team"));
  EXPECT_FALSE(graph_->existProperty("from VoGEN"));
}

// Author keys: initials and last names, small accented letters folded.
TEST_F(ImportFixture, AuthorKeysFoldSmallAccentsOnly) {
  // Each entry has one author and so makes a loop edge with its key, through which authorOf finds
  // the node. A search by name would not do, as the name shown keeps the accents that the author
  // key folds: e1 and e2 share the node "Jean Gérard".
  ASSERT_TRUE(
      importText("@a{e1, author = {Jean G\xc3\xa9rard}}\n"
                 "@a{e2, author = {Jean Gerard}}\n"
                 "@a{e3, author = {Jean G{\\'e}rard}}\n"
                 "@a{e4, author = {Zola, {\\'E}mile}}\n"
                 "@a{e5, author = {Zola, Edgar}}\n"
                 "@a{e6, author = {Ole B\xc3\xa6k}}\n"
                 "@a{e7, author = {Ole Bak}}\n"
                 "@a{e8, author = {Ole B\xc3\xb8k}}\n"
                 "@a{e9, author = {Ole Bok}}\n"
                 "@a{e10, author = {Ana \xc3\x89lan}}\n"
                 "@a{e11, author = {Ana Elan}}\n"
                 "@a{e12, author = {Yves D\xc3\xbdy\xc3\xbf}}\n"
                 "@a{e13, author = {Yves Dyyy}}\n"));
  // Small é, ø, ý and ÿ fold to their base letter. The small æ, the capital É and an accent
  // written as a TeX command do not, so those pairs stay apart.
  const struct {
    const char *a, *b;
    bool same;
  } pairs[] = {{"e1", "e2", true}, {"e1", "e3", false},   {"e4", "e5", false}, {"e6", "e7", false},
               {"e8", "e9", true}, {"e10", "e11", false}, {"e12", "e13", true}};
  for (const auto& p : pairs)
    EXPECT_EQ(authorOf(*graph_, p.a) == authorOf(*graph_, p.b), p.same) << p.a << " and " << p.b;
  // Thirteen entries less the three that join an earlier one: e2, e9 and e13.
  EXPECT_EQ(graph_->numberOfNodes(), 10u);
  EXPECT_EQ(property<qnd::StringProperty>("name")->getNodeValue(authorOf(*graph_, "e1")), "Jean Gérard");
  EXPECT_EQ(property<qnd::StringProperty>("name")->getNodeValue(authorOf(*graph_, "e4")), "Émile Zola");
}

// --------------------------------------------------------- the annotation

struct Member {
  bool member;
  // Empty for an author who is no member and also for a member without a team.
  std::string team;
};
struct AnnotationCase {
  const char* name;
  std::string comment;
  // Must hold three elements, because the test reads one for each of its three fixed names.
  std::vector<Member> expected;  // Ann Alpha, Bob Beta, Cid Gamma
};
void PrintTo(const AnnotationCase& c, std::ostream* os) { *os << c.name; }

class Annotation : public ImportFixture, public testing::WithParamInterface<AnnotationCase> {};

TEST_P(Annotation, MarksMembersWithTheirTeams) {
  // The annotation is plain text directly in front of the entry it applies to.
  ASSERT_TRUE(
      importText(GetParam().comment + "@article{k, author = {Ann Alpha and Bob Beta and Cid Gamma}}\n"));
  const Strings names = {"Ann Alpha", "Bob Beta", "Cid Gamma"};
  // Both institute properties are removed again when nobody was marked, so the two pointers may be
  // null here. The checks below treat that like "not a member" and "no team".
  const auto* from = property<qnd::BooleanProperty>("from VoGEN");
  const auto* team = property<qnd::StringProperty>("VoGEN team");
  const auto* color = property<qnd::ColorProperty>("viewColor");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const qnd::node n = nodeWith("name", names[i]);
    ASSERT_TRUE(n.isValid());
    const Member& m = GetParam().expected[i];
    EXPECT_EQ(from != nullptr && from->getNodeValue(n), m.member) << names[i];
    // The comparison works in both directions: members have the colour, and the others must not
    // have it.
    EXPECT_EQ(color->getNodeValue(n) == qnd::Color::Aquamarine, m.member) << names[i];
    EXPECT_EQ(team != nullptr ? team->getNodeValue(n) : "", m.team) << names[i];
  }
}

// Shorthand for the table below: an author who is no member, and a member without a team.
const Member no{false, ""}, yes{true, ""};
// Teams go to members in order and not by author position, so with "1 3" the third author gets the
// second team. Positions must rise: in "2 1 3" the 1 comes too late and also stops the 3. A 0
// matches no author and blocks the 1 after it. With Windows line ends the carriage return must not
// become part of TeamB.
INSTANTIATE_TEST_SUITE_P(
    Import, Annotation,
    testing::Values(
        AnnotationCase{
            "TwoMembersTwoTeams", "VoGEN: 1 3\nVoGEN: TeamA TeamB\n", {{true, "TeamA"}, no, {true, "TeamB"}}},
        AnnotationCase{"MemberWithoutTeam", "Our people. VoGEN: 2\n", {no, yes, no}},
        AnnotationCase{"MatchesUpToTheFirstDecrease", "VoGEN: 2 1 3\n", {no, yes, no}},
        AnnotationCase{"NoPositionMarksNobody", "VoGEN: ", {no, no, no}},
        AnnotationCase{"PositionZeroMarksNobody", "VoGEN: 0 1\n", {no, no, no}},
        AnnotationCase{"FewerTeamsThanMembers", "VoGEN: 1 2 3\nVoGEN: T1\n", {{true, "T1"}, yes, yes}},
        AnnotationCase{
            "CrLfLineEnds", "VoGEN: 1 3\r\nVoGEN: TeamA TeamB\r\n", {{true, "TeamA"}, no, {true, "TeamB"}}},
        AnnotationCase{"NoAnnotation", "A plain comment\n", {no, no, no}}),
    [](const testing::TestParamInfo<AnnotationCase>& info) { return std::string(info.param.name); });

// The first entry has no annotation, so its authors enter the graph as non-members; the second
// entry then marks two of them and one newcomer.
TEST_F(ImportFixture, KnownMemberTakesNoTeamAndMembersKeyKeepsOneInitial) {
  ASSERT_TRUE(
      importText("@article{k1, author = {Ann Alpha and Bob Beta and Jean Paul Sartre}}\n"
                 "VoGEN: 1 2 3\nVoGEN: T1 T2 T3\n"
                 "@article{k2, author = {Ann Alpha and Cid Gamma and Jean Paul Sartre}}\n"));
  const auto* from = property<qnd::BooleanProperty>("from VoGEN");
  const auto* team = property<qnd::StringProperty>("VoGEN team");
  const qnd::node alpha = nodeWith("name", "Ann Alpha"), gamma = nodeWith("name", "Cid Gamma");
  EXPECT_TRUE(from->getNodeValue(alpha));
  EXPECT_EQ(team->getNodeValue(alpha), "") << "known before it was annotated";
  // Ann Alpha, though annotated first, took no team, so T1 is still free when the newcomer's turn
  // comes.
  EXPECT_EQ(team->getNodeValue(gamma), "T1") << "the first team not handed out";
  // The annotation applies to the entry after it and leaves the authors of the entry before it
  // alone.
  EXPECT_FALSE(from->getNodeValue(nodeWith("name", "Bob Beta")));
  // The member's key holds only the first initial: a second Sartre node.
  int sartres = 0;
  // Counted by a loop because nodeWith hands back a single node and could not show that two have
  // the same name.
  for (qnd::node n : graph_->nodes())
    sartres += property<qnd::StringProperty>("name")->getNodeValue(n) == "Jean Paul Sartre";
  EXPECT_EQ(sartres, 2);
}

// Runs one text in both modes that make publication nodes, to show that the lists stored on a
// publication do not depend on whether author nodes exist.
TEST_F(ImportFixture, BothKindsLinkPublicationsToTheirAuthors) {
  const std::string text =
      "VoGEN: 1 3\nVoGEN: TeamA TeamB\n"
      "@article{k1, author = {Ann Alpha and Bob Beta and Cid Gamma}, year = 2001}\n"
      "@Book{k2, author = {Bob Beta and et, al.}}\n";
  ASSERT_TRUE(importText(text, 1));
  const qnd::node k1 = nodeWith("key", "k1"), k2 = nodeWith("key", "k2");
  const qnd::node alpha = nodeWith("name", "Ann Alpha"), beta = nodeWith("name", "Bob Beta"),
                  gamma = nodeWith("name", "Cid Gamma");
  // Two publications and three authors; Bob Beta is shared by both entries.
  ASSERT_EQ(graph_->numberOfNodes(), 5u);
  // Three edges from k1 and one from k2, whose "et, al." gets no node.
  ASSERT_EQ(graph_->numberOfEdges(), 4u) << "one edge per accepted name, no co-author edges";
  const auto& e = graph_->edges();
  EXPECT_EQ(graph_->ends(e[0]), std::make_pair(k1, alpha));
  EXPECT_EQ(graph_->ends(e[1]), std::make_pair(k1, beta));
  EXPECT_EQ(graph_->ends(e[2]), std::make_pair(k1, gamma));
  EXPECT_EQ(graph_->ends(e[3]), std::make_pair(k2, beta));
  EXPECT_EQ(property<qnd::StringProperty>("type")->getEdgeValue(e[3]), "Book");
  EXPECT_EQ(property<qnd::IntegerProperty>("year")->getEdgeValue(e[0]), 2001);
  EXPECT_EQ(property<qnd::IntegerProperty>("nbPublications")->getNodeValue(beta), 2);
  EXPECT_EQ(property<qnd::StringProperty>("VoGEN team")->getNodeValue(gamma), "TeamB");
  EXPECT_EQ(property<qnd::ColorProperty>("viewColor")->getNodeValue(k1), qnd::Color::Beige);
  EXPECT_EQ(property<qnd::ColorProperty>("viewColor")->getNodeValue(alpha), qnd::Color::Aquamarine);

  EXPECT_EQ(property<qnd::StringVectorProperty>("authors")->getNodeValue(k1),
            (Strings{"Ann Alpha", "Bob Beta", "Cid Gamma"}));
  // The list on the publication keeps "al. et", although the name has neither a node nor an edge.
  EXPECT_EQ(property<qnd::StringVectorProperty>("authors")->getNodeValue(k2),
            (Strings{"Bob Beta", "al. et"}));
  EXPECT_EQ(property<qnd::IntegerVectorProperty>("VoGEN authors")->getNodeValue(k1),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(property<qnd::StringVectorProperty>("VoGEN teams")->getNodeValue(k1),
            (Strings{"TeamA", "TeamB"}));
  // k2 has no annotation of its own and does not inherit the one in front of k1.
  EXPECT_TRUE(property<qnd::IntegerVectorProperty>("VoGEN authors")->getNodeValue(k2).empty());

  // Publications alone: the same lists, no author node.
  ASSERT_TRUE(importText(text, 2));
  // Counts this second import alone. The nodes are looked up again by key from here on, since k1
  // and k2 above belong to the earlier graph.
  EXPECT_EQ(graph_->numberOfNodes(), 2u);
  EXPECT_EQ(property<qnd::IntegerVectorProperty>("VoGEN authors")->getNodeValue(nodeWith("key", "k1")),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(property<qnd::StringVectorProperty>("authors")->getNodeValue(nodeWith("key", "k2")),
            (Strings{"Bob Beta", "al. et"}));
  EXPECT_EQ(warnings_.str(), "");
}

// ------------------------------------------------------------------ errors

const char* const kBadNames =
    "@article{k1, author = {Ann Alpha}}\n"
    "@article{k2, author = {Bob Beta and Smith, Jr, John, III}}\n"
    "@article{k3, author = {Cid Gamma}}\n";

// A name with too many commas surfaces when the author list is split, so the entries before it are
// already in the graph. The import still returns true and runs the layout on what it has; the
// failure shows in the message and on the error stream.
TEST_F(ImportFixture, NameListErrorEndsTheEntriesButNotTheImport) {
  // Names no real place in the file: both numbers are 0, unlike a syntax error, which gives its
  // line.
  const std::string expected = "BibTeX file parsing error at char 0 of line 0: more than 2 comas in name\n";
  EXPECT_TRUE(importText(kBadNames, 0));
  EXPECT_EQ(errorMessage_, expected);
  EXPECT_EQ(errors_.str(), expected);
  // Bob Beta stands before the bad name in the same list and is missing too, so no author of that
  // entry is added.
  EXPECT_EQ(graph_->numberOfNodes(), 1u) << "Ann Alpha only";
  EXPECT_EQ(layoutProbe().calls, 1);

  // With publications the entry in which it happened keeps its node; later ones go.
  errors_.str("");
  EXPECT_TRUE(importText(kBadNames, 1));
  EXPECT_EQ(errors_.str(), expected);
  EXPECT_TRUE(nodeWith("key", "k2").isValid());
  EXPECT_FALSE(nodeWith("key", "k3").isValid());
  // k1, its author Ann Alpha, and k2 without any author.
  EXPECT_EQ(graph_->numberOfNodes(), 3u);
}

// Without author nodes the same bad name costs only that one list: a warning replaces the error,
// k3 is still imported, and k2 keeps its node with an empty list.
TEST_F(ImportFixture, PublicationsOnlySkipTheListThatDoesNotSplit) {
  EXPECT_TRUE(importText(kBadNames, 2));
  EXPECT_EQ(errors_.str(), "");
  EXPECT_EQ(graph_->numberOfNodes(), 3u);
  EXPECT_EQ(warnings_.str(),
            "Warning: the authors of the publication 'k2' are not read: more than 2 comas in name\n");
  EXPECT_TRUE(property<qnd::StringVectorProperty>("authors")->getNodeValue(nodeWith("key", "k2")).empty());
}

// k2 lacks the equals sign after title. Unlike a bad name, this error leaves no node at all, not
// even for the well-formed k1 before it.
TEST_F(ImportFixture, ReadingErrorIsReportedWithItsPlace) {
  for (int mode : {0, 2}) {
    errors_.str("");
    EXPECT_TRUE(importText("@article{k1, author = {Ann Alpha}}\n@article{k2, title {x}}\n", mode));
    EXPECT_EQ(errors_.str(), errorMessage_);
    // Searching backwards from position 0 finds nothing but a match at the very start, so this
    // tests the prefix. The character number between the two fragments is left open.
    EXPECT_EQ(errorMessage_.rfind("BibTeX file parsing error at char ", 0), 0u) << errorMessage_;
    EXPECT_NE(errorMessage_.find(" of line 2: "), std::string::npos) << errorMessage_;
    EXPECT_EQ(errorMessage_.back(), '\n');
    EXPECT_EQ(graph_->numberOfNodes(), 0u);
    EXPECT_TRUE(graph_->existProperty("viewShape")) << "fetched before the reading";
  }
}

// The layout runs after the graph is built, so its failure turns the result to false but removes
// nothing: both authors and their edge remain.
TEST_F(ImportFixture, FailedLayoutFailsTheImportAndKeepsTheGraph) {
  layoutProbe().fail = true;
  EXPECT_FALSE(importText("@article{k, author = {Ann Alpha and Bob Beta}}\n"));
  // Exactly one call, so a failed layout is not tried again.
  EXPECT_EQ(layoutProbe().calls, 1);
  EXPECT_EQ(graph_->numberOfNodes(), 2u);
  EXPECT_EQ(graph_->numberOfEdges(), 1u);
  EXPECT_FALSE(errorMessage_.empty());
}

}  // namespace
