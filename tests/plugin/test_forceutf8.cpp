// Tests of forceUtf8String: TeX accents and letter commands, 8-bit letters,
// braces, text already in UTF-8, and the whole accent table checked against the
// accented letters themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ForceUtf8.h"

namespace {

// Taking the argument by value gives a literal or a temporary a string of its own, which
// forceUtf8String rewrites in place. The result goes out as a copy, because the reference it
// returns points into this local string.
std::string converted(std::string s) { return forceUtf8String(s); }

// One row for both conversion suites below. The suites differ in the reading they ask for, so the
// same input may stand in both tables with different results: Erd\H{o}s gives ErdĦos in the first
// and Erdős in the second.
struct Case {
  // Doubles as the test's name through the generator at the end of each table, so it must be
  // unique within its table and hold nothing but letters, digits and underscores.
  const char* name;
  std::string input;
  std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ForceUtf8Cases : public testing::TestWithParam<Case> {};

TEST_P(ForceUtf8Cases, Converts) {
  std::string s = GetParam().input;
  // Bound as a reference so that its address can be compared with that of s. The text is then
  // checked through s, which proves that the argument itself was rewritten and not merely a
  // returned copy.
  std::string& result = forceUtf8String(s);
  EXPECT_EQ(&result, &s) << "the string itself is returned";
  EXPECT_EQ(s, GetParam().expected);
}

// Some inputs are split into two adjacent literals because a hex escape takes as many hex digits
// as follow: \xa9 directly before the letter e would be read as one oversized escape. The byte
// rows depend on the neighbours of a byte: C8 80 is a well-formed two-byte sequence and stays,
// while C8 alone becomes È.
INSTANTIATE_TEST_SUITE_P(
    Table, ForceUtf8Cases,
    testing::Values(
        Case{"AcuteAccent", "caf\\'e", "caf\xc3\xa9"}, Case{"AccentBeforeBracedLetter", "\\'{e}", "é"},
        Case{"BracedAccent", "{\\'e}", "é"},
        Case{"Utf8TwoAndThreeBytes", "\xc3\xa9 \xe2\x82\xac", "\xc3\xa9 \xe2\x82\xac"},
        Case{"Utf8FourBytes", "In \xf0\x9f\xa4\x97 With \xf0\x9f\x92\x97",
             "In \xf0\x9f\xa4\x97 With \xf0\x9f\x92\x97"},
        Case{"BracesGo", "{DNA} Sequencing", "DNA Sequencing"}, Case{"Latin1Byte", "\xe9", "\xc3\xa9"},
        Case{"Cp850Byte", "\x82", "\xc3\xa9"},
        Case{"Latin1ThenStrayContinuation", "\xe9\x80", "\xc3\xa9\x80"},
        Case{"Cp850WinsOverLatin1", "\xd2\xd3\xd4", "ÊËÈ"},
        Case{"LeadByteOfValidPairKept", "\xc8\x80", "\xc8\x80"}, Case{"LoneLeadByteIsLatin1", "\xc8", "È"},
        Case{"LoneC3SkipsTheNextByte", "\xc3\xe9", "\xc3\xe9"}, Case{"C3AtTheEnd", "a\xc3", "a\xc3"},
        Case{"UnlistedHighBytesKept", "\x80\xe6\xf0\xf7\xfd", "\x80\xe6\xf0\xf7\xfd"},
        Case{"DotlessIAcute", "Mart\\'{\\i}nez", "Martínez"},
        Case{"DotlessICircumflex", "Beno\\^{\\i}t", "Benoît"}, Case{"DotlessIAlone", "\\i{}", "ı"},
        // \H is a letter command; \Hos is one control word nobody knows.
        Case{"HIsALetterCommand", "Erd\\H{o}s", "ErdĦos"}, Case{"HAtTheEnd", "\\H", "Ħ"},
        Case{"HVowelIsAnotherWord", "Erd\\Hos", "Erd\\Hos"},
        // The accent takes the next letter after braces and white space, or drops.
        Case{"AccentOverSpace", "\\' e", "é"}, Case{"LetterAccentOverSpace", "Mar\\v cek", "Marček"},
        Case{"AccentOverBracesAndSpace", "\\v{ c}\\'{}e", "čé"},
        Case{"AccentDroppedOnLetterWithoutEntry", "\\'xe", "xe"},
        Case{"PlainIHasNoEntry", "Mart\\'inez", "Martinez"},
        Case{"AccentDroppedBeforeUtf8",
             "\\'\xc3\xa9"
             "e",
             "ée"},
        Case{"EightBitLetterClearsTheAccent",
             "\\'\x82"
             "e",
             "ée"},
        Case{"AccentDroppedBeforeDigit", "\\'1e", "1e"}, Case{"TwoAccentsInARow", "\\'\\'e", "é"},
        Case{"LetterCommandAfterAccent", "\\'\\o", "ø"}, Case{"DotlessIWithoutEntry", "\\c\\i", "ı"},
        Case{"DotlessIDiaeresis", "na\\\"\\i ve", "naï ve"}, Case{"SharpS", "\\ss", "ß"},
        Case{"SharpSAsAccent", "\\s{s}", "ß"}, Case{"RingWords", "{\\aa}ngstr{\\\"o}m \\AA{}", "ångström Å"},
        Case{"BreveAccentNoEntry", "\\b{o}", "o"},
        Case{"LetterCommands", "\\ae \\AE \\oe \\OE \\o \\O \\l \\L \\d \\D \\t \\T \\h",
             "æ Æ œ Œ ø Ø ł Ł đ Đ ŧ Ŧ ħ"},
        Case{"LetterCommandsBeforeNonLetters", "{\\L}ukasz Bj{\\o}rn \\O.\\oe", "Łukasz Bjørn Ø.œ"},
        Case{"HalfLetterCommandsKept", "\\Ae \\aE \\A", "\\Ae \\aE \\A"},
        Case{"AccentAtTheEnd", "abc\\'", "abc"}, Case{"BackslashAtTheEnd", "abc\\", "abc\\"},
        // Longer control words are neither letter commands nor accents.
        Case{"OtherCommandsKept", "\\emph{x}", "\\emphx"},
        Case{"TeXIsNotALetterCommand", "{\\TeX} and {\\LaTeX}", "\\TeX and \\LaTeX"},
        Case{"TextbfIsNotALetterCommand", "\\textbf{Go}", "\\textbfGo"},
        Case{"UrlIsNotTheBreve", "\\url{http://a.org} and \\^o", "\\urlhttp://a.org and ô"},
        Case{"DotlessIWordsKept", "\\it \\ifmmode", "\\it \\ifmmode"}, Case{"Empty", "", ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The LaTeX reading: text commands, ligatures and quotes as a typeset document
// shows them; math stays as written.
class LatexTextCases : public testing::TestWithParam<Case> {};

// The second argument selects the LaTeX reading. The string needs a name here because the function
// takes it by non-const reference and would not bind to the const parameter.
TEST_P(LatexTextCases, Converts) {
  std::string s = GetParam().input;
  EXPECT_EQ(forceUtf8String(s, TexText::LaTeX), GetParam().expected);
}

// Spaces and dollars carry the meaning in several rows. A control word swallows the space after
// it, so "\TeX book" becomes TeXbook. Between two dollars nothing changes, so the double hyphen in
// $a--b~{c}$ stays while the one before it turns into a dash. A dollar without a partner opens no
// math. Of \ifmmode the part after \else is taken, or nothing if there is none.
INSTANTIATE_TEST_SUITE_P(
    Table, LatexTextCases,
    testing::Values(
        Case{"Logos", "{\\TeX} and {\\LaTeX}, \\LaTeXe, \\BibTeX{}, \\AmS",
             "TeX and LaTeX, LaTeX2ε, BibTeX, AMS"},
        Case{"Dots", "Wait\\ldots{} or \\dots", "Wait… or …"},
        Case{"Symbols", "\\& \\% \\$ \\# \\_ \\{x\\} a\\ b", "& % $ # _ {x} a b"},
        Case{
            "ArgumentCommands",
            "\\emph{in vivo} \\textit{a} \\textbf{b} \\textsc{c} \\texttt{d} \\textrm{e} \\mbox{f} \\ch{SiO2}",
            "in vivo a b c d e f SiO2"},
        Case{"FontSwitch", "{\\em Deep} {\\bf learning}", "Deep learning"},
        Case{"UrlVerbatim", "see \\url{http://x.org/~a_b--c}.", "see http://x.org/~a_b--c."},
        Case{"Ligatures", "1--2, a---b, Mr.~X, ``quoted''", "1–2, a—b, Mr.\u00a0X, “quoted”"},
        Case{"TextCommands", "\\textendash{} \\textquotedblleft x\\textquotedblright", "– “x”"},
        Case{"IfMmodeTextBranch", "Dra\\ifmmode \\check{s}\\else \\v{s}\\fi{}ar", "Drašar"},
        Case{"IfMmodeWithoutElse", "\\ifmmode x\\fi y", "y"}, Case{"StrayFiKept", "a\\fi", "a\\fi"},
        Case{"MathAsWritten", "The $\\{\\beta\\}$ band -- $a--b~{c}$",
             "The $\\{\\beta\\}$ band – $a--b~{c}$"},
        Case{"LoneDollar", "US\\$ 5 or $3", "US$ 5 or $3"},
        Case{"MathBackslashBeforeUtf8", "$\\\xc3\xa1$", "$\\\xc3\xa1$"},
        Case{"IcelandicLetters", "{\\TH}orsteinn Da{\\dh}i", "Þorsteinn Daði"},
        Case{"DoubleAcute", "Erd\\H{o}s Erd\\H os", "Erdős Erdős"},
        Case{"SpaceAfterControlWord", "Bj\\o rn \\TeX book", "Bjørn TeXbook"},
        Case{"AccentsStill", "caf\\'e na\\\"{\\i}ve", "café naïve"},
        Case{"UnknownWordKept", "\\foo{x} \\Lambda", "\\foox \\Lambda"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The exact reading knows none of it: only accents, letters and braces change.
TEST(ForceUtf8Exact, LatexTextUnchanged) {
  // Braces go even between dollars in this reading, but the backslashes before them stay, so
  // $\{x\}$ comes out as $\x\$.
  EXPECT_EQ(converted("{\\TeX} 1--2 ``a'' Mr.~X \\& $\\{x\\}$"), "\\TeX 1--2 ``a'' Mr.~X \\& $\\x\\$");
}

// Every accent with every ASCII letter and with \i, against the accented letters.
TEST(ForceUtf8Table, EveryAccentWithEveryLetter) {
  // Pairs an accent with a list of "letter glyph" items parted by semicolons. A letter missing
  // from the list is expected to lose the accent and stay as it is, so the empty list of b means
  // that no letter combines with it. Plain i is absent throughout; the dotless \i stands in its
  // place.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"\"", "a ä; e ë; o ö; u ü; y ÿ; A Ä; E Ë; I Ï; O Ö; U Ü; Y Ÿ; \\i ï"},
      {"'",
       "a á; c ć; e é; l ĺ; n ń; o ó; r ŕ; s ś; u ú; y ý; z ź; A Á; C Ć; E É; I Í; L Ĺ; N Ń; O Ó; R Ŕ; S Ś; "
       "U Ú; Y Ý; Z Ź; \\i í"},
      {".", "c ċ; e ė; g ġ; z ż; C Ċ; E Ė; G Ġ; Z Ż"},
      {"=", "a ā; e ē; o ō; u ū; A Ā; E Ē; O Ō; U Ū; \\i ī"},
      {"^",
       "a â; c ĉ; e ê; g ĝ; h ĥ; j ĵ; o ô; s ŝ; u û; w ŵ; y ŷ; A Â; C Ĉ; E Ê; G Ĝ; H Ĥ; I Î; J Ĵ; O Ô; S Ŝ; "
       "U Û; W Ŵ; Y Ŷ; \\i î"},
      {"`", "a à; e è; o ò; u ù; A À; E È; I Ì; O Ò; U Ù; \\i ì"},
      {"b", ""},
      {"c", "c ç; g ģ; k ķ; l ļ; n ņ; r ŗ; s ş; t ţ; C Ç; G Ģ; K Ķ; L Ļ; N Ņ; R Ŗ; S Ş; T Ţ"},
      {"k", "a ą; e ę; u ų; A Ą; E Ę; U Ų"},
      {"r", "a å; u ů; A Å; U Ů"},
      {"s", "s ß"},
      {"u", "a ă; e ĕ; g ğ; o ŏ; u ŭ; A Ă; E Ĕ; G Ğ; O Ŏ; U Ŭ; \\i ĭ"},
      {"v", "c č; d ď; e ě; l ľ; n ň; r ř; s š; t ť; z ž; D Ď; E Ě; L Ľ; N Ň; R Ř; S Š; T Ť; Z Ž"},
      {"~", "a ã; n ñ; o õ; u ũ; A Ã; N Ñ; O Õ; U Ũ; \\i ĩ"},
  };
  // 26 small letters, 26 capitals and \i make 53 letters, which the loops below combine with all
  // 14 accents.
  std::vector<std::string> letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.emplace_back(1, c);
  for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
  letters.emplace_back("\\i");
  for (const auto& [accent, entries] : table) {
    for (const std::string& letter : letters) {
      // A letter without an entry is left as it is (\i alone is the dotless i).
      std::string glyph;
      // The semicolon splits the items and >> skips the blank after it, so " e ë" gives l = "e"
      // and g = "ë". An empty list yields no item and glyph stays empty, which marks a missing
      // entry.
      std::istringstream items(entries);
      for (std::string item; std::getline(items, item, ';');) {
        std::istringstream parts(item);
        std::string l, g;
        parts >> l >> g;
        if (l == letter) glyph = g;
      }
      // Even without an accent \i is converted, so its fallback is the dotless letter and not the
      // two characters of the command.
      const std::string unchanged = letter == "\\i" ? "ı" : letter;
      // The opening brace ends a control word, so this form needs no space for letter accents such
      // as \v{c}.
      EXPECT_EQ(converted("\\" + accent + "{" + letter + "}"), glyph.empty() ? unchanged : glyph)
          << "accent " << accent << " on " << letter;
      // A control symbol takes the letter right after it; a control word needs
      // a space, which goes with the accent it separates from its letter.
      const std::string space = accent[0] >= 'a' ? " " : "";
      // The space vanishes only together with a successful accent: "\v c" gives č, but "\v a" has
      // no entry and gives a space followed by a.
      EXPECT_EQ(converted("\\" + accent + space + letter), glyph.empty() ? space + unchanged : glyph)
          << "accent " << accent << " before " << letter;
    }
  }
}

// Every byte above 0x7F standing alone: code page 850 and Latin-1 letters become
// UTF-8, every other byte stays.
TEST(ForceUtf8Table, EveryHighByteAlone) {
  // No byte of this table falls in the ranges of the next one, so the order of the two lookups
  // below does not affect the result. A byte added to both would take its value from this table,
  // which is applied last.
  const std::vector<std::pair<int, std::string>> cp850 = {
      {0x81, "ü"}, {0x82, "é"}, {0x83, "â"}, {0x84, "ä"}, {0x85, "à"}, {0x86, "å"}, {0x88, "ê"},
      {0x89, "ë"}, {0x8A, "è"}, {0x8B, "ï"}, {0x8C, "î"}, {0x8D, "ì"}, {0x90, "É"}, {0x93, "ô"},
      {0x94, "ö"}, {0x95, "ò"}, {0x96, "û"}, {0x97, "ù"}, {0x98, "ÿ"}, {0x9B, "ø"}, {0xA0, "á"},
      {0xA1, "í"}, {0xA2, "ó"}, {0xA3, "ú"}, {0xA4, "ñ"}, {0xD2, "Ê"}, {0xD3, "Ë"}, {0xD4, "È"}};
  // First and last byte of each range, both included.
  const std::vector<std::pair<int, int>> latin1 = {{0xC8, 0xCB}, {0xDF, 0xDF}, {0xE0, 0xE5}, {0xE7, 0xEF},
                                                   {0xF1, 0xF6}, {0xF8, 0xFC}, {0xFF, 0xFF}};
  // An int counter can pass 0xFF and end the loop; an 8-bit one would wrap round and never stop.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string expected(1, static_cast<char>(b));
    // Valid for bytes from C0 to FF, whose UTF-8 form has the lead byte C3. For E9 the low six
    // bits are 29, and 80 | 29 gives A9, hence C3 A9, which is é.
    for (const auto& [first, last] : latin1)
      if (b >= first && b <= last) expected = {static_cast<char>(0xC3), static_cast<char>(0x80 | (b & 0x3F))};
    for (const auto& [byte, glyph] : cp850)
      if (b == byte) expected = glyph;
    EXPECT_EQ(converted(std::string(1, static_cast<char>(b))), expected) << "byte " << b;
  }
}

// A real title holding emoji and a joiner sequence keeps every byte but its braces.
TEST(ForceUtf8Corpus, EmojiTitleUnchanged) {
  // Binary mode keeps the bytes of the line as they are in the file, without any translation of
  // line ends.
  std::ifstream in(QUENDA_CORPUS "/jgrey4296+bibliography/main/2023.bib", std::ios::binary);
  ASSERT_TRUE(in) << "corpus file missing";
  std::string line;
  // The search runs only after a successful read, so the loop stops at the title's line or at the
  // end of the file.
  while (std::getline(in, line) && line.find("Quantization Cooked In") == std::string::npos) {
  }
  // Tells the two ends of the loop apart: without this check a corpus lacking the title would
  // compare some other line, or an empty one, and could pass.
  ASSERT_NE(line.find("Quantization Cooked In"), std::string::npos);
  // Dropping nothing but braces assumes that the chosen line holds no accent or letter command; a
  // line with \'e in it would need another expectation.
  std::string expected;
  for (char c : line)
    if (c != '{' && c != '}') expected += c;
  EXPECT_EQ(converted(line), expected);
}

}  // namespace
