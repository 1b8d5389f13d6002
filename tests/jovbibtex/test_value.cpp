// Texts, words and letters: what readFrom builds, how it renders under each option,
// the split word, the errors, deep copies, translation and the accent dictionary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base.h"
#include "value.h"

namespace {

using jovbib::BracesStripped;
using jovbib::CommandStripped;
using jovbib::Raw;
using jovbib::Text;
using jovbib::Word;

Text read(const std::string& value, const std::string& split = "") {
  Text t;
  t.readFrom(value, split);
  return t;
}

// Lists the words one by one, since content() joins them with single blanks and would hide where a
// word ends: "Doe , John" could be two words or three.
std::vector<std::string> rawWords(const Text& t) {
  std::vector<std::string> out;
  for (const auto& w : t.words()) out.push_back(w->content(Raw));
  return out;
}

// ---- rendering ------------------------------------------------------------------

struct RenderCase {
  const char* name;
  std::string value;
  std::string raw, braces, commands, both;  // content under 0, 1, 2 and 3
};
// googletest finds this overload by the argument's type and prints the case name in place of the
// bytes of the struct. The same holds for the other PrintTo functions below.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class TextRendering : public testing::TestWithParam<RenderCase> {};

TEST_P(TextRendering, UnderEveryOption) {
  const RenderCase& c = GetParam();
  const Text t = read(c.value);
  EXPECT_EQ(t.content(Raw), c.raw);
  EXPECT_EQ(t.content(BracesStripped), c.braces);
  EXPECT_EQ(t.content(CommandStripped), c.commands);
  EXPECT_EQ(t.content(BracesStripped | CommandStripped), c.both);
  EXPECT_TRUE(t.hasContent(c.raw));
  // The 3 is BracesStripped | CommandStripped. Without a second argument hasContent compares with
  // the Raw rendering, and the check with an added blank shows that the whole string must match,
  // not just its beginning.
  EXPECT_TRUE(t.hasContent(c.both, 3));
  EXPECT_FALSE(t.hasContent(c.raw + " "));
}

// White space is reduced to one blank between words and dropped at the edges of a text or group.
// Stripping braces adds no blank, so "{a b}x" becomes "a bx". Stripping commands removes "\\ss"
// from "\\ss{}" and leaves "{}", but the backslash that ends "a\\" stays, because with no
// character after it, it is a letter and not a command. The names given to the cases become test
// names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRendering,
    testing::Values(
        RenderCase{"GroupAndAccent", "a {B c} \\'e", "a {B c} \\'e", "a B c \\'e", "a {B c} e", "a B c e"},
        RenderCase{"WhiteSpaceNormalised", " \t a \n\n b\r\n\t c  ", "a b c", "a b c", "a b c", "a b c"},
        RenderCase{"WhiteSpaceInsideGroup", "{ a \n b }x", "{a b}x", "a bx", "{a b}x", "a bx"},
        RenderCase{"EmptyGroup", "{}", "{}", "", "{}", ""},
        RenderCase{"CommandThenEmptyGroup", "\\ss{}", "\\ss{}", "\\ss", "{}", ""},
        RenderCase{"TrailingBackslash", "a\\", "a\\", "a\\", "a\\", "a\\"},
        RenderCase{"NestedGroups", "{a{\\'{e}}} b", "{a{\\'{e}}} b", "a\\'e b", "{a{{e}}} b", "ae b"},
        RenderCase{"Empty", "", "", "", "", ""}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST(Text, StructureOfParsedValue) {
  // The words are "X.~Y.", "Zed", "a{}b" and "\\ss{}". A group counts as one letter however much
  // it holds, so "a{}b" has three letters, and a command counts as one too, so "\\ss{}" has two:
  // the command and the empty group.
  const Text t = read("X.~Y. Zed a{}b \\ss{}");
  ASSERT_EQ(t.nbWords(), 4u);
  EXPECT_EQ(t[0].nbLetters(), 5u);  // the tilde is a letter
  EXPECT_EQ(t[1].nbLetters(), 3u);
  const Word& group = t[2];
  // The count is asserted before indexing, since a failed ASSERT leaves the test before an index
  // past the end is used.
  ASSERT_EQ(group.nbLetters(), 3u);
  EXPECT_TRUE(group.hasPseudoLetters());
  ASSERT_NE(group[1].asPseudo(), nullptr);
  EXPECT_EQ(group[1].asPseudo()->text().nbWords(), 0u);
  const Word& command = t[3];
  ASSERT_EQ(command.nbLetters(), 2u);
  ASSERT_TRUE(command[0].isToken());
  // The token is stored without its backslash, and isTheToken compares it exactly, case included;
  // a caller that passes "\\ss" gets no match.
  EXPECT_EQ(command[0].asToken()->token(), "ss");
  EXPECT_TRUE(command[0].isTheToken("ss"));
  EXPECT_FALSE(command[0].isTheToken("SS"));
  EXPECT_FALSE(command[0].isTheToken("\\ss"));
  EXPECT_FALSE(t[0].hasPseudoLetters());
}

TEST(Letter, KindsAnswer) {
  for (const char c : {'x', 'Q'}) EXPECT_TRUE(jovbib::SingleLetter(c).isSingle()) << c;
  // isSingle is true for ASCII letters, while asSingle answers for a character of another kind as
  // well. Code that needs the character of a digit or a tilde must go by asSingle, not by
  // isSingle.
  for (const char c : {'-', '7', '\xE9', '~'}) EXPECT_FALSE(jovbib::SingleLetter(c).isSingle()) << c;
  const jovbib::SingleLetter digit('7');
  EXPECT_EQ(digit.asSingle(), &digit);  // a character letter even when not an ASCII letter
  EXPECT_TRUE(digit.isTheSingle('7'));
  EXPECT_FALSE(digit.isTheToken("7"));
  EXPECT_EQ(digit.asToken(), nullptr);
  EXPECT_EQ(digit.asPseudo(), nullptr);

  const jovbib::PseudoLetter group;
  EXPECT_TRUE(group.isPseudo());
  EXPECT_FALSE(group.isSingle() || group.isToken() || group.isTheSingle('{'));
  EXPECT_EQ(group.content(Raw), "{}");
  EXPECT_TRUE(group.hasContent("", BracesStripped));
}

// ---- the split word -------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::string value;
  std::string split;
  std::vector<std::string> words;  // Raw renderings
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class TextSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(TextSplit, Words) { EXPECT_EQ(rawWords(read(GetParam().value, GetParam().split)), GetParam().words); }

// The split is matched against letters from left to right without overlap: "aaa" split by "aa"
// gives "aa" and "a", and "Sandy" split by "and" gives "S", "and" and "y". A group is one letter,
// so "{and}" does not match the three letters of "and", while the split "{x}" matches an equal
// group and not "{y}". Text inside a group is split as well, but the word around it stays whole:
// "{Doe, Jr.}" is one word reading "{Doe , Jr.}".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSplit,
    testing::Values(
        SplitCase{"CommaAfterName", "Doe, John", ",", {"Doe", ",", "John"}},
        SplitCase{"TwoCommas", "a,,b", ",", {"a", ",", ",", "b"}},
        SplitCase{"LeadingComma", ",x", ",", {",", "x"}}, SplitCase{"TrailingComma", "x,", ",", {"x", ","}},
        SplitCase{"OnlyComma", ",", ",", {","}}, SplitCase{"InsideGroup", "{Doe, Jr.}", ",", {"{Doe , Jr.}"}},
        SplitCase{"DeepInsideGroups", "x{a{b,c}}", ",", {"x{a{b , c}}"}},
        SplitCase{"OnLettersNotWords", "Sandy", "and", {"S", "and", "y"}},
        SplitCase{"GroupIsOneLetter", "{and}", "and", {"{and}"}},
        SplitCase{"RepeatedOccurrences", "ababab", "ab", {"ab", "ab", "ab"}},
        SplitCase{"OverlapTakesFirst", "aaa", "aa", {"aa", "a"}},
        SplitCase{"GroupSplitMatchesEqualGroup", "a{x}b a{y}b", "{x}", {"a", "{x}", "b", "a{y}b"}},
        SplitCase{"CommandSplit", "a\\'b", "\\'", {"a", "\\'", "b"}},
        // a backslash before a letter is a command, not the backslash letter
        SplitCase{"BackslashSplit", "a\\ b\\c", "\\", {"a", "\\", "b\\c"}},
        SplitCase{"EmptySplitIsNoSplit", "a,b", "", {"a,b"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TextSplit, ManyCommasInOneWordStayLinear) {
  // The value is a single run without blanks, so the whole splitting falls on one word of 40000
  // letters. Each letter becomes a word; work that grew with the square of the length would show
  // as a slow run.
  std::string value;
  for (int i = 0; i < 20000; ++i) value += "a,";
  const Text t = read(value, ",");
  EXPECT_EQ(t.nbWords(), 40000u);
}

struct BadSplit {
  const char* name;
  std::string split;
  std::string message;
};
void PrintTo(const BadSplit& c, std::ostream* os) { *os << c.name; }

class TextBadSplit : public testing::TestWithParam<BadSplit> {};

// The text holds two words beforehand, so the final count shows that a rejected split clears the
// old words and reads nothing of the new value. A bad split raises std::invalid_argument, which
// keeps it apart from parsing_error, raised for a bad value.
TEST_P(TextBadSplit, RejectedAndTextLeftEmpty) {
  Text t = read("a b");
  try {
    t.readFrom("c, d", GetParam().split);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_EQ(t.nbWords(), 0u);
}

// The message begins with the split itself, so the split of one blank gives two blanks before
// "is". In "\x01 is" the blank ends the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBadSplit,
    testing::Values(BadSplit{"TwoWords", "a b", "a b is not a single word"},
                    BadSplit{"ClosingBrace", "}", "} is not a valid Text"},
                    BadSplit{"Space", " ", "  is not a valid Text"},
                    BadSplit{"BadByte", std::string("\x01", 1), "\x01 is not a valid Text"}),
    [](const testing::TestParamInfo<BadSplit>& info) { return std::string(info.param.name); });

// ---- errors ----------------------------------------------------------------------

struct BadValue {
  const char* name;
  std::string value;
  std::string message;            // exact, or empty to check only the prefix
  std::vector<std::string> kept;  // top-level words complete before the error
};
void PrintTo(const BadValue& c, std::ostream* os) { *os << c.name; }

class TextReadError : public testing::TestWithParam<BadValue> {};

TEST_P(TextReadError, ParsingErrorKeepsCompleteWords) {
  const BadValue& c = GetParam();
  // These old words must not appear in any result: readFrom drops them before it fails, and what
  // remains comes from the new value alone.
  Text t = read("old words");
  try {
    t.readFrom(c.value, ",");
    FAIL() << "accepted";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_TRUE(e.isInline());
    EXPECT_THAT(e.what(), testing::StartsWith("jovbib::Text::readFrom"));
    if (!c.message.empty()) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(rawWords(t), c.kept);
}

// A word is kept once it is complete at the top level. In "a, b {c" the words "a", "," and "b" are
// complete when the open group fails, so they stay and the group is lost. In "a\rb" the error
// comes while the first word is still being read, so nothing stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReadError,
    testing::Values(
        BadValue{"OnlySpace", " ", "jovbib::Text::readFrom:1:2: unexpected end of file", {}},
        //                      ^ column 2: the end, after the blank
        BadValue{"GroupOfSpace", "{ }", "", {}}, BadValue{"UnclosedGroup", "{a", "", {}},
        BadValue{"StrayClosingBrace", "a}", "jovbib::Text::readFrom:1:2: expecting EOF, found '}'", {"a"}},
        BadValue{"LoneOpeningBrace", "{", "", {}},
        BadValue{"LoneClosingBrace", "}", "jovbib::Text::readFrom:1:1: unexpected token: }", {}},
        BadValue{"ErrorInsideLaterWord", "a, b {c", "", {"a", ",", "b"}},
        BadValue{"ByteTwo", std::string("a b \x02", 5), "", {"a", "b"}},
        BadValue{"LoneCarriageReturn", "a\rb", "", {}}),
    [](const testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

TEST(TextReadError, DeepNestingIsRefused) {
  const std::size_t deep = 100000;
  const std::string value = std::string(deep, '{') + "a" + std::string(deep, '}');
  Text t;
  try {
    t.readFrom(value, ",");
    FAIL() << "accepted";
  } catch (const jovbib::parsing_error& e) {
    // The first 512 braces are accepted and the 513th, at column 513, is refused.
    EXPECT_STREQ(e.what(), "jovbib::Text::readFrom:1:513: groups nested deeper than 512");
  }
  EXPECT_EQ(t.nbWords(), 0u);
  // Without closing braces the input is wrong in two ways, and the result is still a
  // parsing_error.
  EXPECT_THROW(t.readFrom(std::string(deep, '{')), jovbib::parsing_error);
}

TEST(TextReadError, NestingUpToTheLimitReads) {
  // Exactly the limit of 512 groups. The comma is split off even in the innermost one, which gives
  // "a , b", while the top level still has one word.
  const std::string value = std::string(512, '{') + "a,b" + std::string(512, '}');
  const Text t = read(value, ",");
  ASSERT_EQ(t.nbWords(), 1u);
  EXPECT_EQ(t.content(BracesStripped), "a , b");
}

// ---- copies ----------------------------------------------------------------------

TEST(Text, CopiesAreDeep) {
  // Held by pointer so that it can be destroyed before the copies are read. A copy that shared
  // words, letters or groups with it would then refer to freed memory.
  auto original = std::make_unique<Text>(read("a {b {c}} \\'e"));
  const Text copied(*original);
  Text assigned;
  assigned = *original;
  std::unique_ptr<Text> cloned(original->clone());
  std::unique_ptr<Word> word(original->words()[1]->clone());
  // Copies the group that is the single letter of the word "{b {c}}", so the nested text must be
  // copied too, and not just the outer object.
  const jovbib::PseudoLetter group(*original->words()[1]->letters()[0]->asPseudo());
  original.reset();
  for (const Text* t : std::vector<const Text*>{&copied, &assigned, cloned.get()})
    EXPECT_EQ(t->content(Raw), "a {b {c}} \\'e");
  EXPECT_EQ(word->content(Raw), "{b {c}}");
  EXPECT_EQ(group.content(Raw), "{b {c}}");
}

TEST(Text, SelfAssignmentChangesNothing) {
  Text t = read("a {b} c");
  // The address is compared afterwards: assigning a text to itself must leave its words in place,
  // not clear them or build new ones, so pointers into it stay valid.
  const Word* before = t.words()[1].get();
  Text& alias = t;
  t = alias;
  EXPECT_EQ(t.content(Raw), "a {b} c");
  EXPECT_EQ(t.words()[1].get(), before);
  Word w(t[1]);
  Word& wAlias = w;
  w = wAlias;
  EXPECT_EQ(w.content(Raw), "{b}");
}

TEST(Text, AddNullAppendsEmptyWord) {
  Text t;
  // add takes over the object passed to it and returns the word now in the text, which allows the
  // letter to be added in the same statement. Nothing here is deleted by hand.
  t.add(new Word)->add(new jovbib::SingleLetter('a'));
  Word* empty = t.add(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->nbLetters(), 0u);
  t.add(new Word)->add(new jovbib::SingleLetter('b'));
  // The empty word renders as nothing but still gets its separators, hence two blanks between a
  // and b.
  EXPECT_EQ(t.content(Raw), "a  b");
  t.clear();
  EXPECT_EQ(t.nbWords(), 0u);
}

// ---- translation -------------------------------------------------------------------

struct TranslateCase {
  const char* name;
  std::string value;
  std::string translated;  // Raw rendering
};
void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.name; }

class TextTranslate : public testing::TestWithParam<TranslateCase> {};

TEST_P(TextTranslate, WithAccents) {
  Text t = read(GetParam().value);
  t.translate(jovbib::isoaccents());
  EXPECT_EQ(t.content(Raw), GetParam().translated);
}

// A command is looked up together with the letter after it, braced or not: "\\'{e}t" finds the key
// ("'", "e"), and one byte replaces both. Without an entry the command goes and its argument stays
// with its braces, so "\\emph{A}b" becomes "{A}b". The last letter of a word, if no command takes
// it as argument, is left alone: a final command stays, and so does a final group, which is why
// "x{\\'e}" is unchanged while "x{caf\\'e}y" is translated inside.
INSTANTIATE_TEST_SUITE_P(Cases, TextTranslate,
                         testing::Values(TranslateCase{"AcuteAtEnd", "caf\\'e", "caf\xE9"},
                                         TranslateCase{"BracedArgument", "\\'{e}t", "\xE9t"},
                                         TranslateCase{"NoEntryDropsCommand", "\\'x", "x"},
                                         TranslateCase{"CommandLastStays", "x\\'", "x\\'"},
                                         TranslateCase{"SingleGroupUnchanged", "{\\'e}", "{\\'e}"},
                                         TranslateCase{"UnknownCommandDropped", "\\emph{A}b", "{A}b"},
                                         TranslateCase{"RingOnGroup", "\\r{A}", "\xC5"},
                                         TranslateCase{"SharpS", "\\s{s}", "\xDF"},
                                         TranslateCase{"TwoLetterCommandHasNoKey", "\\ss{}x", "{}x"},
                                         TranslateCase{"GroupInsideTranslated", "x{caf\\'e}y", "x{caf\xE9}y"},
                                         TranslateCase{"GroupLastKeptAsIs", "x{\\'e}", "x{\\'e}"},
                                         TranslateCase{"DigitsAndPunctuationKept", "1-\\\"u.2", "1-\xFC.2"},
                                         TranslateCase{"EveryWord", "\\'e \\`a b", "\xE9 \xE0 b"}),
                         [](const testing::TestParamInfo<TranslateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TextTranslate, OwnDictionaryAndEmptyValue) {
  Text t = read("\\x{y}z \\q{}w");
  // The empty word must pass through translate unharmed; it accounts for the blank at the end of
  // the expected text.
  t.add(nullptr);
  // A replacement need not be one character: "XY" takes the place of "\\x{y}" in front of the z.
  const jovbib::Dictionary dict{{{"x", "y"}, "XY"}, {{"q", ""}, ""}};
  t.translate(dict);
  EXPECT_EQ(t.content(Raw), "XYz w ");
}

// ---- the accent dictionary ------------------------------------------------------------

TEST(IsoAccents, Entries) {
  const jovbib::Dictionary& d = jovbib::isoaccents();
  // Both calls return the same object, so callers may keep the reference.
  EXPECT_EQ(&d, &jovbib::isoaccents());
  EXPECT_EQ(d.size(), 57u);
  EXPECT_EQ(d.at({"'", "e"}), "\xE9");
  EXPECT_EQ(d.at({"\"", "u"}), "\xFC");
  EXPECT_EQ(d.at({"c", "C"}), "\xC7");
  // The ring has two spellings, ("A", "A") and ("r", "A"), with the same byte. The values are
  // single ISO 8859-1 bytes, not UTF-8, which the size check at the end pins for all entries.
  EXPECT_EQ(d.at({"A", "A"}), "\xC5");
  EXPECT_EQ(d.at({"r", "A"}), "\xC5");
  EXPECT_EQ(d.at({"~", "N"}), "\xD1");
  EXPECT_EQ(d.at({"a", "e"}), "\xE6");
  // count leaves the dictionary as it is and answers 0 for a missing key, where at() would throw.
  EXPECT_EQ(d.count({"\"", "y"}), 0u);
  EXPECT_EQ(d.count({"v", "c"}), 0u);
  EXPECT_EQ(d.count({"ss", ""}), 0u);
  for (const auto& [key, value] : d) EXPECT_EQ(value.size(), 1u) << key.first << key.second;
}

TEST(IsoAccents, ConcurrentFirstCallsSeeOneCompleteDictionary) {
  // A fresh process (the threadsafe style runs the test binary again), so that
  // these threads make the very first calls.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, whose failed expectations would not reach this one, so the
  // outcome is passed back as the exit code: 0 if all is well, 1 if a thread saw another address
  // or size.
  EXPECT_EXIT(
      {
        const jovbib::Dictionary* seen[8] = {};
        std::size_t sizes[8] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
          // i is captured by value because the loop changes it while threads run. Each thread
          // writes just its own slots, so the arrays need no lock, and they are read after the
          // joins.
          threads.emplace_back([&, i] {
            seen[i] = &jovbib::isoaccents();
            sizes[i] = seen[i]->size();
          });
        }
        for (auto& th : threads) th.join();
        for (int i = 0; i < 8; ++i) {
          if (seen[i] != seen[0] || sizes[i] != 57) std::exit(1);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
