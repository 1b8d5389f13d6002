// Name splitting: the four parts of each form, the case of a word, the "and"
// separator, the comma forms and their error, and the author fields of a real file.
#include "author.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base.h"

namespace {

// A name as "first|von|last|jr", the words of each part joined by one space.
std::string show(const jovbib::Author& a) {
  return a.firstJoin(" ") + "|" + a.vonJoin(" ") + "|" + a.lastJoin(" ") + "|" + a.jrJoin(" ");
}

std::vector<std::string> split(const std::string& value) {
  jovbib::AuthorList list;
  list.readFrom(value);
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(show(a));
  return out;
}

struct NameCase {
  const char* name;
  std::string value;
  std::vector<std::string> names;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class AuthorSplit : public testing::TestWithParam<NameCase> {};

TEST_P(AuthorSplit, Parts) { EXPECT_EQ(split(GetParam().value), GetParam().names); }

INSTANTIATE_TEST_SUITE_P(
    FirstVonLast, AuthorSplit,
    testing::Values(NameCase{"TwoLastNames", "Smith and Jones", {"||Smith|", "||Jones|"}},
                    NameCase{"VonInTheMiddle", "Ludwig van Beethoven", {"Ludwig|van|Beethoven|"}},
                    NameCase{"VonEndsAtLastLowerWord", "Jean de La Fontaine", {"Jean|de|La Fontaine|"}},
                    NameCase{"UpperWordInsideVon", "Jean de La van Fontaine", {"Jean|de La van|Fontaine|"}},
                    NameCase{"VonFirst", "van Beethoven", {"|van|Beethoven|"}},
                    NameCase{"OneWord", "Beethoven", {"||Beethoven|"}},
                    NameCase{"FinalWordIsAlwaysLast", "de la", {"|de|la|"}},
                    NameCase{"ManyFirstNames", "Donald Ervin Knuth", {"Donald Ervin||Knuth|"}},
                    NameCase{"Empty", "", {}},
                    NameCase{"ThreeNames", "A and B and C", {"||A|", "||B|", "||C|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CaseOfWords, AuthorSplit,
    testing::Values(
        // groups are passed over: the m decides
        NameCase{"GroupPassedOver", "{\\'E}mile Zola", {"|{\\'E}mile|Zola|"}},
        // a command without letters decides nothing: the E does
        NameCase{"AccentCommandThenUpper", "\\'Emile Zola", {"\\'Emile||Zola|"}},
        NameCase{"CommandDecidesByItsName", "Anders \\aa{}ngstr\\\"om Foo", {"Anders|\\aa{}ngstr\\\"om|Foo|"}},
        NameCase{"UpperCommand", "\\AA{}ngstr\\\"om de Foo", {"\\AA{}ngstr\\\"om|de|Foo|"}},
        NameCase{"UndeterminedIsNotLower", "{IBM} 1999 de Research", {"{IBM} 1999|de|Research|"}},
        NameCase{"RawWordsKept", "{\\'E}mile", {"||{\\'E}mile|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Separators, AuthorSplit,
    testing::Values(NameCase{"BracedAndIsOneWord", "{Barnes and Noble}", {"||{Barnes and Noble}|"}},
                    NameCase{"UpperAndIsNoSeparator", "Smith AND Jones", {"Smith AND||Jones|"}},
                    NameCase{"GroupedAndIsNoSeparator", "Smith {and} Jones", {"Smith {and}||Jones|"}},
                    NameCase{"FinalAndStays", "Smith and", {"Smith||and|"}},
                    NameCase{"LeadingAndOpensName", "and Smith", {"|and|Smith|"}},
                    NameCase{"DoubleAnd", "A and and B", {"||A|", "|and|B|"}},
                    NameCase{"OnlyAnd", "and", {"||and|"}},
                    NameCase{"AndGluedToWordIsNoSeparator", "Sandy Anderson", {"Sandy||Anderson|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CommaForms, AuthorSplit,
    testing::Values(NameCase{"LastFirst", "Knuth, Donald E.", {"Donald E.||Knuth|"}},
                    NameCase{"GluedComma", "Knuth,Donald", {"Donald||Knuth|"}},
                    NameCase{"VonStartsAtFirstWord", "Van der Vaart, A.", {"A.|Van der|Vaart|"}},
                    NameCase{"NoLowerWord", "La Fontaine, Jean", {"Jean||La Fontaine|"}},
                    NameCase{"Junior", "King, Jr, Martin Luther", {"Martin Luther||King|Jr"}},
                    NameCase{"TrailingComma", "Knuth,", {"||Knuth|"}},
                    NameCase{"EmptyJunior", "Smith, , John", {"John||Smith|"}},
                    NameCase{"CommaInsideGroupIsNoSeparator", "{Doe, Jr.} and Roe", {"||{Doe , Jr.}|", "||Roe|"}},
                    NameCase{"MixedForms", "Doe, J. and Richard Roe", {"J.||Doe|", "Richard||Roe|"}},
                    // no last name before the comma: the words after it are the first names
                    NameCase{"EmptyFirstGroup", ", John", {"John|||"}},
                    NameCase{"EmptyFirstGroupAfterAnd", "Smith and , John", {"||Smith|", "John|||"}},
                    NameCase{"EmptyFirstGroupWithJunior", ", Jr, John", {"John|||Jr"}},
                    // a name of commas alone is no name
                    NameCase{"OnlyCommas", "Smith and , and ,, and Jones", {"||Smith|", "||Jones|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(AuthorList, MoreThanTwoCommasKeepsNamesBefore) {
  jovbib::AuthorList list;
  try {
    list.readFrom("Doe, John and Smith, Jr, John, III and Roe");
    FAIL() << "accepted";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_STREQ(e.what(), "more than 2 comas in name");
    EXPECT_TRUE(e.isInline());
    EXPECT_EQ(e.line(), 0u);
    EXPECT_EQ(e.column(), 0u);
  }
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(show(list[0]), "John||Doe|");
}

TEST(AuthorList, UnreadableValueEmptiesTheList) {
  jovbib::AuthorList list;
  list.readFrom("Doe, John");
  try {
    list.readFrom("Doe and {Smith");
    FAIL() << "accepted";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("jovbib::Text::readFrom", 0), 0u) << e.what();
  }
  EXPECT_TRUE(list.empty());
  list.readFrom(static_cast<const char*>(nullptr));
  EXPECT_TRUE(list.empty());
}

TEST(Author, JoinsAndPushes) {
  jovbib::Author a;
  EXPECT_EQ(a.firstJoin(", "), "");
  a.pushFirst("Donald");
  EXPECT_EQ(a.firstJoin(", "), "Donald");
  a.pushFirst("E.");
  a.pushVon("van");
  a.pushLast("Knuth");
  a.pushJr("Jr");
  EXPECT_EQ(a.firstJoin(", "), "Donald, E.");
  EXPECT_EQ(show(a), "Donald E.|van|Knuth|Jr");
  const jovbib::Author copy = a;
  a.pushLast("X");
  EXPECT_EQ(copy.last().size(), 1u);
}

TEST(AuthorList, TenThousandNames) {
  std::string value;
  for (int i = 0; i < 10000; ++i) value += (i ? " and Name" : "Name") + std::to_string(i) + ", F.";
  jovbib::AuthorList list;
  list.readFrom(value);
  ASSERT_EQ(list.size(), 10000u);
  EXPECT_EQ(show(list[9999]), "F.||Name9999|");
}

// The author and editor values of a real bibliography, gathered by brace matching.
std::vector<std::string> nameFields(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string s = buffer.str();
  std::vector<std::string> out;
  for (std::size_t at = 0; at < s.size(); ++at) {
    const bool author = s.compare(at, 6, "author") == 0, editor = s.compare(at, 6, "editor") == 0;
    if (!author && !editor) continue;
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(s[at - 1])) || s[at - 1] == '_')) continue;
    std::size_t p = at + 6;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size() || s[p] != '=') continue;
    ++p;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size() || (s[p] != '{' && s[p] != '"')) continue;
    const char close = s[p] == '{' ? '}' : '"';
    int depth = 0;
    std::size_t q = p + 1;
    for (; q < s.size(); ++q) {
      if (s[q] == '{') ++depth;
      if (s[q] == '}' && depth > 0 && close == '"') --depth;
      else if (s[q] == close && depth == 0) break;
      else if (s[q] == '}') --depth;
    }
    out.push_back(s.substr(p + 1, q - p - 1));
    at = q;
  }
  return out;
}

TEST(AuthorList, RealFileSplitsWithoutError) {
  const std::string path = std::string(QUENDA_CORPUS) + "/b-vitamins+bibliography/journals/prx/2023.bib";
  const std::vector<std::string> fields = nameFields(path);
  ASSERT_GT(fields.size(), 100u) << path;
  std::size_t names = 0;
  for (const std::string& f : fields) {
    jovbib::AuthorList list;
    ASSERT_NO_THROW(list.readFrom(f)) << f;
    EXPECT_FALSE(list.empty()) << f;
    for (const auto& a : list) EXPECT_FALSE(a.last().empty() && a.first().empty()) << f;
    names += list.size();
  }
  EXPECT_GT(names, fields.size());
}

}  // namespace
