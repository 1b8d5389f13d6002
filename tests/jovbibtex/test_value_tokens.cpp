// The value lexer: token types, texts and positions for the inputs that decide its
// rules, its two errors, and the fixed vocabulary and character sets of value.g.
#include <gtest/gtest.h>

#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamRecognitionException.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base.h"
#include "value.h"
#include "valuelexer.hpp"
#include "valueparser.hpp"

namespace {

struct Tok {
  int type;
  std::string text;
  int line;
  int column;
  bool operator==(const Tok& o) const {
    return type == o.type && text == o.text && line == o.line && column == o.column;
  }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.type << ", \"" << t.text << "\", " << t.line << ", " << t.column << "}";
}

std::vector<Tok> lex(const std::string& value) {
  std::istringstream in(value);
  valuelexer lexer(in);
  lexer.setFilename("jovbib::Text::readFrom");
  std::vector<Tok> out;
  for (;;) {
    const antlr::RefToken t = lexer.nextToken();
    out.push_back({t->getType(), t->getText(), t->getLine(), t->getColumn()});
    if (t->getType() == antlr::Token::EOF_TYPE) return out;
  }
}

using T = valueparserTokenTypes;
constexpr int kEof = antlr::Token::EOF_TYPE;

struct LexCase {
  const char* name;
  std::string input;
  std::vector<Tok> tokens;  // the EOF token included
};
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class ValueLexerTokens : public testing::TestWithParam<LexCase> {};

TEST_P(ValueLexerTokens, Tokens) { EXPECT_EQ(lex(GetParam().input), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueLexerTokens,
    testing::Values(LexCase{"Empty", "", {{kEof, "", 1, 1}}},
                    LexCase{"AccentThenLetter",
                            "\\'e",
                            {{T::TOKEN, "'", 1, 1}, {T::LETTER, "e", 1, 3}, {kEof, "", 1, 4}}},
                    // a command keeps the case in which it was written
                    LexCase{"CommandCaseKept", "\\AA", {{T::TOKEN, "AA", 1, 1}, {kEof, "", 1, 4}}},
                    LexCase{"DigitsInsideCommand",
                            "\\foo2bar baz",
                            {{T::TOKEN, "foo2bar", 1, 1},
                             {T::WS, " ", 1, 9},
                             {T::LETTER, "b", 1, 10},
                             {T::LETTER, "a", 1, 11},
                             {T::LETTER, "z", 1, 12},
                             {kEof, "", 1, 13}}},
                    LexCase{"BackslashBeforeBrace",
                            "\\{a}",
                            {{T::LETTER, "\\", 1, 1},
                             {T::LBRACE, "{", 1, 2},
                             {T::LETTER, "a", 1, 3},
                             {T::RBRACE, "}", 1, 4},
                             {kEof, "", 1, 5}}},
                    LexCase{"BackslashBeforeSpaceAndAtEnd",
                            "\\ a\\",
                            {{T::LETTER, "\\", 1, 1},
                             {T::WS, " ", 1, 2},
                             {T::LETTER, "a", 1, 3},
                             {T::LETTER, "\\", 1, 4},
                             {kEof, "", 1, 5}}},
                    LexCase{"TwoBackslashes", "\\\\", {{T::TOKEN, "\\", 1, 1}, {kEof, "", 1, 3}}},
                    LexCase{"BackslashTilde", "\\~", {{T::TOKEN, "~", 1, 1}, {kEof, "", 1, 3}}},
                    LexCase{"BackslashHighByte", "\\\xE9", {{T::TOKEN, "\xE9", 1, 1}, {kEof, "", 1, 3}}},
                    LexCase{"TildeVtFfHighBytes",
                            "~\v\f\x80\xFF",
                            {{T::LETTER, "~", 1, 1},
                             {T::LETTER, "\v", 1, 2},
                             {T::LETTER, "\f", 1, 3},
                             {T::LETTER, "\x80", 1, 4},
                             {T::LETTER, "\xFF", 1, 5},
                             {kEof, "", 1, 6}}},
                    // one WS token for any mix of blanks and line breaks; lines count from the value
                    LexCase{"MixedWhiteSpace",
                            "a \t\n \r\n\tb",
                            {{T::LETTER, "a", 1, 1},
                             {T::WS, " \t\n \r\n\t", 1, 2},
                             {T::LETTER, "b", 3, 9},
                             {kEof, "", 3, 10}}}),
    [](const testing::TestParamInfo<LexCase>& info) { return std::string(info.param.name); });

struct LexError {
  const char* name;
  std::string input;
  std::string message;
};
void PrintTo(const LexError& c, std::ostream* os) { *os << c.name; }

class ValueLexerErrors : public testing::TestWithParam<LexError> {};

TEST_P(ValueLexerErrors, Message) {
  try {
    lex(GetParam().input);
    FAIL() << "no error";
  } catch (const antlr::TokenStreamRecognitionException& e) {
    EXPECT_EQ(e.toString(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueLexerErrors,
    testing::Values(
        LexError{"ByteOne", std::string("a\x01", 2),
                 //                                ^ column 2
                 "jovbib::Text::readFrom:1:2: unexpected char: 0x01"},
        LexError{"ByteZero", std::string("ab\0", 3), "jovbib::Text::readFrom:1:3: unexpected char: 0x00"},
        LexError{"LoneCarriageReturn", "a\rb", "jovbib::Text::readFrom:1:3: expecting '0x0A', found ''b''"}),
    [](const testing::TestParamInfo<LexError>& info) { return std::string(info.param.name); });

// Every byte alone, and after a backslash: this pins the three character sets.
TEST(ValueLexer, CharacterSets) {
  for (int b = 3; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool blank = b == '\t' || b == '\n' || b == ' ';
    const bool brace = b == '{' || b == '}';
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (b == '\r') continue;  // needs its LF, checked above
    const std::vector<Tok> alone = lex(std::string(1, c));
    const int expected = blank ? T::WS : b == '{' ? T::LBRACE : b == '}' ? T::RBRACE : T::LETTER;
    EXPECT_EQ(alone.front().type, expected) << "byte " << b;

    // After a backslash: a member of the letter set makes a command; letters and
    // digits start a run, any other member is the whole name.
    const std::vector<Tok> command = lex(std::string("\\") + c + "x");
    if (blank || brace) {
      EXPECT_EQ(command.front().type, T::LETTER) << "byte " << b;
    } else {
      ASSERT_EQ(command.front().type, T::TOKEN) << "byte " << b;
      EXPECT_EQ(command.front().text, alnum ? std::string(1, c) + "x" : std::string(1, c)) << "byte " << b;
    }
  }
}

TEST(ValueGrammar, TokenNumbersAndNames) {
  EXPECT_EQ(T::EOF_, 1);
  EXPECT_EQ(T::NULL_TREE_LOOKAHEAD, 3);
  EXPECT_EQ(T::WS, 4);
  EXPECT_EQ(T::LETTER, 5);
  EXPECT_EQ(T::LBRACE, 6);
  EXPECT_EQ(T::RBRACE, 7);
  EXPECT_EQ(T::TOKEN, 8);

  std::istringstream in("");
  valuelexer lexer(in);
  EXPECT_TRUE(lexer.getCaseSensitiveLiterals());
  EXPECT_FALSE(lexer.getCaseSensitive());
  valueparser parser(lexer);
  ASSERT_EQ(parser.getNumTokens(), 9);
  const char* const names[] = {"<0>",    "EOF",    "<2>",  "NULL_TREE_LOOKAHEAD", "WS", "LETTER",
                               "LBRACE", "RBRACE", "TOKEN"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(parser.getTokenName(i), names[i]);
    EXPECT_STREQ(parser.getTokenNames()[i], names[i]);
  }
  EXPECT_EQ(parser.getTokenName(9), nullptr);
}

// The lexer hands out tokens again once nobody holds them: tokens still held keep
// their own type, text and position however many come after them, and a token
// handed out again carries nothing of its past.
TEST(ValueLexer, HeldTokensStayTheirOwn) {
  std::string value;
  for (int i = 0; i < 50; ++i) value += "w" + std::to_string(i) + (i % 3 ? " " : "{x}");
  const std::vector<Tok> expected = lex(value);
  std::istringstream in(value);
  valuelexer lexer(in);
  std::vector<std::pair<std::size_t, antlr::RefToken>> held;  // every token but each third one
  for (std::size_t i = 0;; ++i) {
    const antlr::RefToken t = lexer.nextToken();
    if (i % 3 != 2 || t->getType() == antlr::Token::EOF_TYPE) held.emplace_back(i, t);
    if (t->getType() == antlr::Token::EOF_TYPE) break;
  }
  ASSERT_EQ(held.back().first + 1, expected.size());
  for (const auto& [i, t] : held) {
    EXPECT_EQ((Tok{t->getType(), t->getText(), t->getLine(), t->getColumn()}), expected[i]) << i;
  }
}

// The parser on the runtime's token buffer, as any caller may build it, and reading
// its lookahead straight from the lexer, as Text::readFrom does: same words, same errors.
std::string parseWith(const std::string& value, bool direct) {
  std::istringstream in(value);
  valuelexer lexer(in);
  lexer.setFilename("jovbib::Text::readFrom");
  valueparser parser(lexer);
  parser.setFilename("jovbib::Text::readFrom");
  if (direct) parser.readDirectly(lexer);
  jovbib::Text text;
  parser.setText(&text);
  parser.setSplitWord(",");
  try {
    parser.parse();
  } catch (const antlr::ANTLRException& e) {
    return text.content(jovbib::Raw) + " | " + e.toString();
  }
  return text.content(jovbib::Raw);
}

TEST(ValueParser, BufferedAndDirectLookaheadAgree) {
  for (const std::string value : {"Doe, J. and {Roe, R.} \\'e{}", "a b}", "a {b", "a, b {} {", " "}) {
    EXPECT_EQ(parseWith(value, true), parseWith(value, false)) << value;
  }
  EXPECT_EQ(parseWith("a, b}", true), "a , b | jovbib::Text::readFrom:1:5: expecting EOF, found '}'");
}

}  // namespace
