// Name splitting: the four parts of each form, the case of a word, the "and"
// separator, the comma forms and their error, and the author fields of a real file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "author.h"
#include "base.h"
#include "file.h"

namespace {

// A name as "first|von|last|jr", the words of each part joined by one space.
std::string show(const jovbib::Author& a) {
  // The three bars are printed even around empty parts, so the position tells which part a word
  // went to: a lone last name shows as "||Smith|".
  return a.firstJoin(" ") + "|" + a.vonJoin(" ") + "|" + a.lastJoin(" ") + "|" + a.jrJoin(" ");
}

// Reads the value in the default format and gives one show() text per name, in list order. An
// error from readFrom is not caught here, so it fails the calling test.
std::vector<std::string> split(const std::string& value) {
  jovbib::AuthorList list;
  list.readFrom(value);
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(show(a));
  return out;
}

// One case: `value` is the text to split and `names` the show() texts expected from it, in order.
// `name` becomes part of the test's name, so it must be unique within its instantiation and hold
// only letters, digits or underscores.
struct NameCase {
  const char* name;
  std::string value;
  std::vector<std::string> names;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; failures then print the case's name rather than the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// One suite for the default format; the instantiations below each feed it the cases of one rule.
class AuthorSplit : public testing::TestWithParam<NameCase> {};

TEST_P(AuthorSplit, Parts) { EXPECT_EQ(split(GetParam().value), GetParam().names); }

// Names without a comma. The final word goes to the last name whatever its case, and the von part
// runs from the first lower-case word to the last one before that final word. In "Jean de La van
// Fontaine" these are "de" and "van", so the upper-case "La" between them is von too.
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

// The case of a word decides between first name and von. A word of no case, such as {IBM} or 1999,
// does not start the von part, so both stay first names until "de" comes. A command with letters
// decides by its own name: \AA makes its word upper even though the letters after it are lower.
// Braces and commands come out as they were written.
INSTANTIATE_TEST_SUITE_P(
    CaseOfWords, AuthorSplit,
    testing::Values(
        // groups are passed over: the m decides
        NameCase{"GroupPassedOver", "{\\'E}mile Zola", {"|{\\'E}mile|Zola|"}},
        // a command without letters decides nothing: the E does
        NameCase{"AccentCommandThenUpper", "\\'Emile Zola", {"\\'Emile||Zola|"}},
        NameCase{
            "CommandDecidesByItsName", "Anders \\aa{}ngstr\\\"om Foo", {"Anders|\\aa{}ngstr\\\"om|Foo|"}},
        NameCase{"UpperCommand", "\\AA{}ngstr\\\"om de Foo", {"\\AA{}ngstr\\\"om|de|Foo|"}},
        NameCase{"UndeterminedIsNotLower", "{IBM} 1999 de Research", {"{IBM} 1999|de|Research|"}},
        NameCase{"RawWordsKept", "{\\'E}mile", {"||{\\'E}mile|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Only a lower-case "and" that is a whole word outside braces separates names, and it needs a word
// on both sides. In "A and and B" the first one separates; the second then opens the next name
// and, being lower-case, becomes its von part. With nothing after it, as in "Smith and", it is an
// ordinary last word.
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

// One comma gives "von last, first", two give "von last, jr, first". Before the first comma the
// von part starts at the first word, even an upper-case one, and ends at the last lower-case word
// before the final one: "Van der Vaart" gives "Van der" and "Vaart". Without a lower-case word all
// of it is the last name. Parts left empty between or after commas are accepted.
INSTANTIATE_TEST_SUITE_P(
    CommaForms, AuthorSplit,
    testing::Values(NameCase{"LastFirst", "Knuth, Donald E.", {"Donald E.||Knuth|"}},
                    NameCase{"GluedComma", "Knuth,Donald", {"Donald||Knuth|"}},
                    NameCase{"VonStartsAtFirstWord", "Van der Vaart, A.", {"A.|Van der|Vaart|"}},
                    NameCase{"NoLowerWord", "La Fontaine, Jean", {"Jean||La Fontaine|"}},
                    NameCase{"Junior", "King, Jr, Martin Luther", {"Martin Luther||King|Jr"}},
                    NameCase{"TrailingComma", "Knuth,", {"||Knuth|"}},
                    NameCase{"EmptyJunior", "Smith, , John", {"John||Smith|"}},
                    NameCase{
                        "CommaInsideGroupIsNoSeparator", "{Doe, Jr.} and Roe", {"||{Doe , Jr.}|", "||Roe|"}},
                    NameCase{"MixedForms", "Doe, J. and Richard Roe", {"J.||Doe|", "Richard||Roe|"}},
                    // no last name before the comma: the words after it are the first names
                    NameCase{"EmptyFirstGroup", ", John", {"John|||"}},
                    NameCase{"EmptyFirstGroupAfterAnd", "Smith and , John", {"||Smith|", "John|||"}},
                    NameCase{"EmptyFirstGroupWithJunior", ", Jr, John", {"John|||Jr"}},
                    // a name of commas alone is no name
                    NameCase{"OnlyCommas", "Smith and , and ,, and Jones", {"||Smith|", "||Jones|"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// biblatex's extended name format, read only when asked for; every other name
// in the same list is split as BibTeX splits it.
class ExtendedNames : public testing::TestWithParam<NameCase> {};

// Differs from AuthorSplit only in the format passed to readFrom.
TEST_P(ExtendedNames, Parts) {
  jovbib::AuthorList list;
  list.readFrom(GetParam().value, jovbib::NameFormat::Extended);
  std::vector<std::string> names;
  for (const auto& a : list) names.push_back(show(a));
  EXPECT_EQ(names, GetParam().names);
}

// A name is taken by its keys only if each of its items is a key with a value and at least one of
// them gives a name part. Otherwise the comma rules apply and the key text stays in the words:
// "family=Doe, John" has the last name "family=Doe". A print key such as useprefix is accepted but
// adds nothing to the result.
INSTANTIATE_TEST_SUITE_P(
    Forms, ExtendedNames,
    testing::Values(
        NameCase{"AllFourParts", "family=Smith, given=John, prefix=van, suffix=Jr", {"John|van|Smith|Jr"}},
        NameCase{"AnyOrderAndPrintKeys",
                 "given=Jane Ann, useprefix=true, family={de la Cruz}",
                 {"Jane Ann||{de la Cruz}|"}},
        NameCase{"MixedWithBibTeXNames",
                 "family=Doe, given=Jo and Knuth, Donald and others",
                 {"Jo||Doe|", "Donald||Knuth|", "||others|"}},
        NameCase{"NotEveryItemAKey", "family=Doe, John", {"John||family=Doe|"}},
        NameCase{"OnlyPrintKeys", "useprefix=true", {"||useprefix=true|"}},
        NameCase{"KeysWithoutValues", "family=, given=", {"given=||family=|"}},
        // More than two commas in a name is an error only outside the extended format.
        NameCase{"FourItems", "family=Doe, given=Jo, prefix=de, suffix=II", {"Jo|de|Doe|II"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Without the format argument the keys are ordinary words, so the comma alone splits the name.
TEST(AuthorList, ExtendedFormatOnlyOnRequest) {
  EXPECT_EQ(split("family=Smith, given=John"), std::vector<std::string>{"given=John||family=Smith|"});
}

// The third comma in the second name stops the reading. The name finished before it stays in the
// list, the faulty one is not added, and Roe is not reached. The error carries a message only,
// hence the zero line and column.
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

// An unclosed brace makes the whole value unreadable, so unlike the comma error it keeps nothing:
// neither the Doe in front of the "and" nor the name left by the earlier reading.
TEST(AuthorList, UnreadableValueEmptiesTheList) {
  jovbib::AuthorList list;
  list.readFrom("Doe, John");
  try {
    list.readFrom("Doe and {Smith");
    FAIL() << "accepted";
  } catch (const jovbib::parsing_error& e) {
    // rfind with position 0 tests for a prefix, so the rest of the message is free to vary.
    EXPECT_EQ(std::string(e.what()).rfind("jovbib::Text::readFrom", 0), 0u) << e.what();
  }
  EXPECT_TRUE(list.empty());
  // A null pointer is accepted and read as a value without names.
  list.readFrom(static_cast<const char*>(nullptr));
  EXPECT_TRUE(list.empty());
}

// The separator goes only between words, so no words give an empty text and a single word comes
// out bare.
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
  // Taken before the next push: the copy must own its words and still hold one last name
  // afterwards.
  const jovbib::Author copy = a;
  a.pushLast("X");
  EXPECT_EQ(copy.last().size(), 1u);
}

TEST(AuthorList, TenThousandNames) {
  std::string value;
  // Builds "Name0, F. and Name1, F." and so on; the first name gets no separator, as a leading
  // "and" would be read as a word.
  for (int i = 0; i < 10000; ++i) value += (i ? " and Name" : "Name") + std::to_string(i) + ", F.";
  jovbib::AuthorList list;
  list.readFrom(value);
  ASSERT_EQ(list.size(), 10000u);
  EXPECT_EQ(show(list[9999]), "F.||Name9999|");
}

// Every author and editor value of a real bibliography, read by the library.
TEST(AuthorList, RealFileSplitsWithoutError) {
  const std::string path = std::string(QUENDA_CORPUS) + "/ContextLab+CDL-bibliography/cdl.bib";
  jovbib::File file;
  testing::internal::CaptureStdout();  // the file's own warnings (undefined macros)
  file.readFromFile(path, 0);
  // Ends the capture begun above, so that later output shows again; the captured text is dropped.
  testing::internal::GetCapturedStdout();
  std::size_t fields = 0, names = 0;
  for (const jovbib::FileEntry& entry : file.entries()) {
    for (const char* field : {"author", "editor"}) {
      const jovbib::ConstFieldHandle f = entry.field(field);
      if (f.isMissing()) continue;
      const std::string value = f.value();
      jovbib::AuthorList list;
      ASSERT_NO_THROW(list.readFrom(value)) << entry.key() << ": " << value;
      // Either part may be missing, as in ", John", but a name with neither would mean that an
      // empty one got into the list.
      for (const auto& a : list) EXPECT_FALSE(a.last().empty() && a.first().empty()) << entry.key();
      ++fields;
      names += list.size();
    }
  }
  // Lower bounds, since the loop would also pass if the file gave no entries or no such fields.
  EXPECT_GT(fields, 6000u);
  EXPECT_GT(names, 20000u);
}

}  // namespace
