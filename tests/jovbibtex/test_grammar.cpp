// The generated grammars of the file and command levels: token numbers, name
// tables and character sets as fixed, and the token streams of the two lexers
// (types, texts, lines, columns), the brace mode, quote compliance and the
// lexical errors.
#include <gtest/gtest.h>

#include <antlr/CommonToken.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TokenStreamException.hpp>
#include <antlr/TokenStreamRecognitionException.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base.h"
#include "bibcommandlexer.hpp"
#include "bibcommandparser.hpp"
#include "bibfilelexer.hpp"
#include "bibfileparser.hpp"
#include "file.h"
#include "parsedbibfile.h"
#include "scanner_p.h"

namespace {

// A token stream that is only ever at its end, to stand for the file level.
class EndStream : public antlr::TokenStream {
 public:
  // Makes a fresh end token on each call, so the stream can be asked any number of times. The
  // reference-counted RefToken takes ownership of it.
  antlr::RefToken nextToken() override {
    return antlr::RefToken(new antlr::CommonToken(antlr::Token::EOF_TYPE, ""));
  }
};

// Flattens a set into 16 words of 32 bits. Member b becomes bit b % 32 of word b / 32, so 70 lands
// in word 2 as bit 6. Two sets then compare as plain vectors, and a mismatch prints all words.
std::vector<unsigned long> words(const antlr::BitSet& set) {
  std::vector<unsigned long> w(16, 0);
  for (unsigned int b = 0; b < 512; ++b)
    if (set.member(b)) w[b / 32] |= 1UL << (b % 32);
  return w;
}

// Builds the expected vector in the same layout: the words given first, then `fills` copies of
// `fill`, then zeros up to 16. With three words and five fills, 3 + 5 = 8 words cover the 256 byte
// values, and the upper half stays empty.
std::vector<unsigned long> hex(std::initializer_list<unsigned long> first, unsigned long fill, int fills) {
  std::vector<unsigned long> w(first);
  for (int i = 0; i < fills; ++i) w.push_back(fill);
  while (w.size() < 16) w.push_back(0);
  return w;
}

}  // namespace

TEST(GeneratedTables, CommandVocabulary) {
  // Listed in numeric order, because the loop below derives each expected number from the position
  // in the list. A token inserted in the middle shifts the numbers of those after it.
  const std::vector<std::pair<int, const char*>> fixed = {
      {bibcommandparserTokenTypes::STRINGDEF, "STRINGDEF"},
      {bibcommandparserTokenTypes::LPARENTHESIS, "LPARENTHESIS"},
      {bibcommandparserTokenTypes::EQUAL, "EQUAL"},
      {bibcommandparserTokenTypes::RPARENTHESIS, "RPARENTHESIS"},
      {bibcommandparserTokenTypes::LBRACE, "LBRACE"},
      {bibcommandparserTokenTypes::RBRACE, "RBRACE"},
      {bibcommandparserTokenTypes::PREAMBLE, "PREAMBLE"},
      {bibcommandparserTokenTypes::TYPE, "TYPE"},
      {bibcommandparserTokenTypes::COMA, "COMA"},
      {bibcommandparserTokenTypes::POUND, "POUND"},
      {bibcommandparserTokenTypes::NAME, "NAME"},
      {bibcommandparserTokenTypes::STRING, "STRING"},
      {bibcommandparserTokenTypes::VALUE, "VALUE"},
      {bibcommandparserTokenTypes::NUMBER, "NUMBER"},
      {bibcommandparserTokenTypes::ESC, "ESC"},
      {bibcommandparserTokenTypes::ESC_WITH_QUOTE, "ESC_WITH_QUOTE"},
      {bibcommandparserTokenTypes::STRING_INTERNAL_WITH_QUOTES, "STRING_INTERNAL_WITH_QUOTES"},
      {bibcommandparserTokenTypes::STRING_INTERNAL, "STRING_INTERNAL"},
      {bibcommandparserTokenTypes::VALUE_INTERNAL, "VALUE_INTERNAL"},
      {bibcommandparserTokenTypes::LBRACE_OR_VALUE, "LBRACE_OR_VALUE"},
      {bibcommandparserTokenTypes::WS, "WS"},
      {bibcommandparserTokenTypes::STRINGDEF_OR_PREAMBLE_OR_TYPE, "STRINGDEF_OR_PREAMBLE_OR_TYPE"},
  };
  EndStream end;
  // The parser is built only to reach its name table; no token is read from the stream behind it.
  bibcommandparser parser(end);
  // Four reserved numbers, 0 to 3, plus the 22 tokens listed. Asserted, since the loop below
  // indexes the name table.
  ASSERT_EQ(parser.getNumTokens(), 26);
  EXPECT_STREQ(parser.getTokenName(0), "<0>");
  EXPECT_STREQ(parser.getTokenName(1), "EOF");
  EXPECT_STREQ(parser.getTokenName(2), "<2>");
  EXPECT_STREQ(parser.getTokenName(3), "NULL_TREE_LOOKAHEAD");
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    // The first token of the grammar has number 4, so entry i must be i + 4: STRINGDEF at index 0
    // is 4, and the last one at index 21 is 25.
    EXPECT_EQ(fixed[i].first, static_cast<int>(i) + 4) << fixed[i].second;
    EXPECT_STREQ(parser.getTokenName(fixed[i].first), fixed[i].second);
  }
  // One past the last token the table holds a null pointer as terminator, and getTokenName hands
  // it back as it is.
  EXPECT_EQ(parser.getTokenName(26), nullptr);
  EXPECT_EQ(parser.getTokenNames()[26], nullptr);
}

TEST(GeneratedTables, FileVocabulary) {
  EXPECT_EQ(bibfileparserTokenTypes::EOF_, 1);
  EXPECT_EQ(bibfileparserTokenTypes::NULL_TREE_LOOKAHEAD, 3);
  EXPECT_EQ(bibfileparserTokenTypes::COMMENT, 4);
  EXPECT_EQ(bibfileparserTokenTypes::ARROBAS, 5);
  EXPECT_EQ(bibfileparserTokenTypes::ARROBASCOMMENT, 6);
  EXPECT_EQ(bibfileparserTokenTypes::ARROBAS_OR_COMMENT, 7);
  EndStream end;
  bibfileparser parser(end);
  // The reserved numbers 0 to 3 and the file level's own four tokens.
  ASSERT_EQ(parser.getNumTokens(), 8);
  const char* names[] = {"<0>",
                         "EOF",
                         "<2>",
                         "NULL_TREE_LOOKAHEAD",
                         "COMMENT",
                         "ARROBAS",
                         "ARROBASCOMMENT",
                         "ARROBAS_OR_COMMENT"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(parser.getTokenName(i), names[i]);
  EXPECT_EQ(parser.getTokenName(8), nullptr);
}

TEST(GeneratedTables, CharacterSets) {
  const unsigned long F = 0xffffffffUL;
  EXPECT_EQ(words(bibfilelexer::characterSet(0)), hex({0xfffffff8, F, 0xfffffffe}, F, 5));
  EXPECT_EQ(words(bibfilelexer::characterSet(1)), hex({0xfffffbf8, F, 0xfffffffe}, F, 5));
  EXPECT_EQ(words(bibcommandlexer::characterSet(0)), hex({0xfffffbf8, 0xfffffffb}, F, 6));
  EXPECT_EQ(words(bibcommandlexer::characterSet(1)), hex({0xfffffbf8}, F, 7));
  EXPECT_EQ(words(bibcommandlexer::characterSet(2)), hex({0xffffdbf8, F, 0xefffffff, 0xd7ffffff}, F, 4));
  EXPECT_EQ(words(bibcommandlexer::characterSet(3)),
            hex({0xffffdbf8, 0xfffffffb, 0xefffffff, 0xd7ffffff}, F, 4));
  EXPECT_EQ(words(bibcommandlexer::characterSet(4)), hex({0xfffffbf8, F, F, 0xd7ffffff}, F, 4));
}

// The run tables take in one loop what the rules take one character at a
// time: each must agree with its rule's set on every byte.
TEST(GeneratedTables, RunsAgreeWithTheSets) {
  using jovbib::FastScanner;
  using jovbib::RunClass;
  // Pairs a run table with the set of the rule it replaces. `newlines` names the bytes that this
  // rule treats as line ends, and these differ: the two quoted runs count a carriage return as a
  // line end of its own, the others do not.
  struct Case {
    const char* name;
    const jovbib::RunTable& run;
    const antlr::BitSet& plain;
    std::string newlines;
  };
  const Case cases[] = {
      {"comment", FastScanner::runComment, bibfilelexer::characterSet(1), "\n"},
      {"quoted", FastScanner::runQuoted, bibcommandlexer::characterSet(3), "\n\r"},
      {"group in quotes", FastScanner::runGroupInQuotes, bibcommandlexer::characterSet(2), "\n\r"},
      {"braced", FastScanner::runBraced, bibcommandlexer::characterSet(4), "\n"},
  };
  for (const Case& c : cases) {
    // Goes through all 256 byte values. Line ends and tabs are looked at first and by class,
    // because they change the position in ways of their own; for the remaining bytes it is enough
    // that the run goes on exactly where the set has the byte as a member.
    for (int b = 0; b < 256; ++b) {
      const RunClass k = c.run.cls[b];
      if (c.newlines.find(static_cast<char>(b)) != std::string::npos)
        EXPECT_EQ(k, RunClass::Newline) << c.name << " byte " << b;
      else if (b == '\t')
        EXPECT_EQ(k, RunClass::Tab) << c.name;
      else
        EXPECT_EQ(k != RunClass::Stop, c.plain.member(static_cast<unsigned int>(b)))
            << c.name << " byte " << b;
    }
  }
}

namespace {

// One command lexer over a text, with the selector and context of a reading;
// the file level is a stream that is always at its end.
struct CommandLexing {
  // Sets up the lexer as a reading would: the file name for error messages, the context that holds
  // the quote mode and the selector, and the brace mode. "file" is selected at first, so that
  // pushing "cmnd" leaves a level to come back to.
  explicit CommandLexing(const std::string& text, Compliance quote = Accept, bool braceMode = false)
      : context(&file, &selector, quote), input(text), lexer(input) {
    lexer.setFilename("t.bib");
    lexer.setParsedBibFile(&context);
    lexer.setBraceStartsValue(braceMode);
    selector.addInputStream(&end, "file");
    selector.addInputStream(&lexer, "cmnd");
    selector.select("file");
  }

  // Every token up to the end: "TYPE text line:column".
  std::vector<std::string> tokens() {
    std::vector<std::string> out;
    EndStream names;
    // Serves only to turn token numbers into names.
    bibcommandparser table(names);
    for (;;) {
      // A closing parenthesis or brace makes the lexer pop the selector back to the file level.
      // Pushing "cmnd" again lets the loop go on past it and gives the next closing delimiter
      // something to pop.
      if (selector.getCurrentStream() != &lexer) selector.push("cmnd");
      // Asks the lexer directly and not the selector, which may be standing on the end stream.
      antlr::RefToken t = lexer.nextToken();
      if (t->getType() == antlr::Token::EOF_TYPE) break;
      out.push_back(std::string(table.getTokenName(t->getType())) + " " + t->getText() + " " +
                    std::to_string(t->getLine()) + ":" + std::to_string(t->getColumn()));
    }
    return out;
  }

  // The order of the members matters. They are built from top to bottom, the context takes the
  // addresses of the file and the selector, and the lexer is built on the input buffer, so each of
  // these has to come before its user.
  jovbib::File file;
  antlr::TokenStreamSelector selector;
  ParsedBibFile context;
  EndStream end;
  jovbib::MemoryInputBuffer input;
  bibcommandlexer lexer;
};

struct TokenCase {
  const char* what;
  std::string input;
  bool braceMode;
  std::vector<std::string> tokens;
};

// Lets the test framework print a case by its description; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& o, const TokenCase& c) { return o << c.what; }

class CommandTokens : public testing::TestWithParam<TokenCase> {};

}  // namespace

TEST_P(CommandTokens, TypesTextsPositions) {
  const TokenCase& c = GetParam();
  // Runs in the Accept mode, so an escaped quote is neither an error nor a warning in these cases.
  CommandLexing lexing(c.input, Accept, c.braceMode);
  EXPECT_EQ(lexing.tokens(), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, CommandTokens,
    testing::Values(
        TokenCase{"keywords in any case",
                  "@STRING @String @string @Preamble",
                  false,
                  {"STRINGDEF @STRING 1:1", "STRINGDEF @String 1:9", "STRINGDEF @string 1:17",
                   "PREAMBLE @Preamble 1:25"}},
        TokenCase{
            "type keeps its case, without the @", "@Article{", false, {"TYPE Article 1:1", "LBRACE { 1:9"}},
        TokenCase{"keyword matches a prefix",
                  "@stringx @preambles",
                  false,
                  {"STRINGDEF @string 1:1", "NAME x 1:8", "PREAMBLE @preamble 1:10", "NAME s 1:19"}},
        TokenCase{"name characters",
                  "Knuth:84/a.b+c-d_e o'neil",
                  false,
                  {"NAME Knuth:84/a.b+c-d_e 1:1", "NAME o'neil 1:20"}},
        TokenCase{"number then name", "2000a", false, {"NUMBER 2000 1:1", "NAME a 1:5"}},
        TokenCase{"name then type", "a@b", false, {"NAME a 1:1", "TYPE b 1:2"}},
        TokenCase{"punctuation",
                  "#(=,)",
                  false,
                  {"POUND # 1:1", "LPARENTHESIS ( 1:2", "EQUAL = 1:3", "COMA , 1:4", "RPARENTHESIS ) 1:5"}},
        TokenCase{"braced value, mode on", "{a {b} d}", true, {"VALUE a {b} d 1:1"}},
        TokenCase{"braces, mode off",
                  "{a {b} d}",
                  false,
                  {"LBRACE { 1:1", "NAME a 1:2", "LBRACE { 1:4", "NAME b 1:5", "RBRACE } 1:6", "NAME d 1:8",
                   "RBRACE } 1:9"}},
        TokenCase{"closing brace turns the mode off",
                  "{x} } {y}",
                  true,
                  {"VALUE x 1:1", "RBRACE } 1:5", "LBRACE { 1:7", "NAME y 1:8", "RBRACE } 1:9"}},
        TokenCase{"empty values", "{} \"\"", true, {"VALUE  1:1", "STRING  1:4"}},
        TokenCase{"backslash escapes nothing in braces", "{a\\}b", true, {"VALUE a\\ 1:1", "NAME b 1:5"}},
        TokenCase{"backslash brace in quotes", "\"a\\}b{c\\{}\"", false, {"STRING a\\}b{c\\{} 1:1"}},
        TokenCase{"quote inside a brace group", "\"a {\"} b\"", false, {"STRING a {\"} b 1:1"}},
        TokenCase{"escapes keep their backslash", "\"\\\\ \\' \\n\"", false, {"STRING \\\\ \\' \\n 1:1"}},
        TokenCase{
            "backslash line feed in quotes", "\"a\\\nb\" c", false, {"STRING a\\\nb 1:1", "NAME c 2:4"}},
        TokenCase{
            "CR LF in quotes counts two lines", "\"a\r\nb\" c", false, {"STRING a\r\nb 1:1", "NAME c 3:4"}},
        TokenCase{"CR LF in braces counts one line", "{a\r\nb} c", true, {"VALUE a\r\nb 1:1", "NAME c 2:4"}},
        TokenCase{"CR LF between tokens counts one line", "a\r\nb", false, {"NAME a 1:1", "NAME b 2:1"}},
        TokenCase{"tabs go to the next stop of 8",
                  "\tx ab\ty\t\t{\tz}",
                  true,
                  {"NAME x 1:9", "NAME ab 1:11", "NAME y 1:17", "VALUE \tz 1:33"}},
        TokenCase{"tab inside a quoted value", "\"\t\" x", false, {"STRING \t 1:1", "NAME x 1:11"}},
        TokenCase{
            "lines inside a braced value", "{a\nb\n\nc} d", true, {"VALUE a\nb\n\nc 1:1", "NAME d 4:4"}},
        TokenCase{"bytes above 127 inside values",
                  "{\xc3\xa9} \"\xff\"",
                  true,
                  {"VALUE \xc3\xa9 1:1", "STRING \xff 1:6"}},
        TokenCase{"blanks make no token", " \t \n  \r\n x", false, {"NAME x 3:2"}}));

namespace {

// The message of the error that lexing `input` ends with.
std::string lexError(const std::string& input, bool braceMode = false) {
  // Uses the Accept mode, so that an escaped quote cannot end the lexing before the error under
  // test does.
  CommandLexing lexing(input, Accept, braceMode);
  try {
    lexing.tokens();
  } catch (const antlr::TokenStreamRecognitionException& e) {
    // toString() puts file, line and column in front of the message, so the expected texts check
    // the position as well.
    return e.toString();
  } catch (const jovbib::parsing_error& e) {
    // The prefix keeps this kind of error apart, so it cannot be mistaken for a lexical error with
    // similar wording.
    return std::string("parsing_error ") + e.what();
  }
  return "no error";
}

}  // namespace

TEST(CommandLexer, LexicalErrors) {
  // The column is that of the character which could not be taken. In "a}b" within quotes a brace
  // without a partner ends the text, so the closing quote is missed at column 3. In "a{b" within
  // quotes the last quote belongs to the open group, so the lexer runs on to the end and misses
  // the brace at column 6.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@ x", "t.bib:1:2: unexpected char: ' '"},
      {"@1", "t.bib:1:2: unexpected char: '1'"},
      {"@{", "t.bib:1:2: unexpected char: '{'"},
      //  ^ an @ must be followed by a letter
      {"a & b", "t.bib:1:3: unexpected char: '&'"},
      {"a %b", "t.bib:1:3: unexpected char: '%'"},
      {"x \xc3\xa9", "t.bib:1:3: unexpected char: 0xC3"},
      {"a \x01", "t.bib:1:3: unexpected char: 0x01"},
      {"a\rb", "t.bib:1:3: expecting '0x0A', found ''b''"},
      //   ^ a CR must be followed by LF between tokens
      {"\"abc", "t.bib:1:5: expecting ''\"'', found 'EOF'"},
      {"\"a}b\"", "t.bib:1:3: expecting ''\"'', found ''}''"},
      {"\"a{b\"", "t.bib:1:6: expecting ''}'', found 'EOF'"},
      {"\"a\\", "t.bib:1:4: expecting '0x0A', found 'EOF'"},
  };
  // The wording (and the doubled quotes) are the runtime's own.
  for (const auto& [input, message] : cases) EXPECT_EQ(lexError(input), message) << input;
  // The inner group is closed but the value is not, so the error comes at the end of the input,
  // after five characters.
  EXPECT_EQ(lexError("{a{b}", true), "t.bib:1:6: expecting ''}'', found 'EOF'");
  EXPECT_EQ(lexError("{a\x02}", true), "t.bib:1:3: expecting ''}'', found '0x02'");
}

TEST(CommandLexer, ClosingDelimiterPopsTheSelector) {
  for (const char* closing : {")", "}"}) {
    CommandLexing lexing(closing);
    // Puts the lexer on top of the end stream, as the file level does when a command starts, so
    // that the pop under test has a level to return to.
    lexing.selector.push("cmnd");
    ASSERT_EQ(lexing.selector.getCurrentStream(), &lexing.lexer);
    // With the brace mode on, an opening brace would start a value; a closing one must still come
    // out as RBRACE.
    lexing.lexer.setBraceStartsValue(true);
    const antlr::RefToken t = lexing.lexer.nextToken();
    EXPECT_EQ(t->getType(), *closing == ')' ? bibcommandparser::RPARENTHESIS : bibcommandparser::RBRACE);
    // The pop has already happened when nextToken returns, so the next token asked of the selector
    // comes from the file level.
    EXPECT_EQ(lexing.selector.getCurrentStream(), &lexing.end);
  }
}

TEST(CommandLexer, EscapedQuoteUnderEachCompliance) {
  const std::string input = "\"a\\\"b\"";
  //                          1 2 34 : the position after the quote is column 5
  {
    // In this mode the escaped quote ends the reading with a parsing_error that carries file, line
    // and column as separate values, not as part of what().
    CommandLexing lexing(input, Strict);
    try {
      lexing.tokens();
      FAIL() << "no error";
    } catch (const jovbib::parsing_error& e) {
      EXPECT_STREQ(
          e.what(),
          "BibTeX compliance does not allow escaped double quotes (\\\") in double quoted field values "
          "(field = \"a value\"). Use braces instead (field = {a \" in value} or field=\" a {\"} in value\")");
      EXPECT_FALSE(e.isInline());
      EXPECT_EQ(e.fileName(), "t.bib");
      EXPECT_EQ(e.line(), 1u);
      EXPECT_EQ(e.column(), 5u);
    }
  }
  {
    // Two strings with one escaped quote each, so the warning is expected twice: it is given per
    // quote and not once per file. Lexing goes on after it, and both strings keep their backslash.
    CommandLexing lexing(input + " \"\\\"\"", Warning);
    // The capture has to start before lexing, since the warnings are printed while the tokens are
    // read.
    testing::internal::CaptureStdout();
    const auto tokens = lexing.tokens();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Warning--Strict BibTeX would not accept escaped double quotes in double quoted field values-- in t.bib, "
        "line 1\n"
        "Warning--Strict BibTeX would not accept escaped double quotes in double quoted field values-- in t.bib, "
        "line 1\n");
    EXPECT_EQ(tokens, (std::vector<std::string>{"STRING a\\\"b 1:1", "STRING \\\" 1:8"}));
  }
  // The raw values 2 and 3 are tried beside the named mode. Each of them must deliver the token
  // and print nothing.
  for (Compliance quiet : {Accept, static_cast<Compliance>(2), static_cast<Compliance>(3)}) {
    CommandLexing lexing(input, quiet);
    testing::internal::CaptureStdout();
    EXPECT_EQ(lexing.tokens(), std::vector<std::string>{"STRING a\\\"b 1:1"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // Inside a brace group the quote is plain in every mode.
  CommandLexing grouped("\"a {\\\"} b\"", Strict);
  testing::internal::CaptureStdout();
  EXPECT_EQ(grouped.tokens(), std::vector<std::string>{"STRING a {\\\"} b 1:1"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CommandLexer, NestingDepthIsBounded) {
  const int limit = jovbib::FastScanner::maxGroupDepth;
  // Exactly at the limit. The outermost brace, which opens the value, counts as the first level,
  // and the whole text still makes a single VALUE token.
  const std::string fine = std::string(limit, '{') + "x" + std::string(limit, '}');
  CommandLexing ok(fine, Accept, true);
  EXPECT_EQ(ok.tokens().size(), 1u);
  for (const bool quoted : {false, true}) {
    // One level more than allowed, tried once as a braced value and once as a group inside quotes,
    // because both forms have to keep the bound.
    std::string deep = std::string(limit + 1, '{') + std::string(limit + 1, '}');
    if (quoted) deep = "\"" + deep + "\"";
    CommandLexing lexing(deep, Accept, true);
    try {
      lexing.tokens();
      FAIL() << "no error";
    } catch (const jovbib::parsing_error& e) {
      // The expected text spells the depth out, while the input is built from maxGroupDepth, so
      // the two have to agree if the limit changes.
      EXPECT_STREQ(e.what(), "braces nested more than 4000 levels deep in a value");
      EXPECT_FALSE(e.isInline());
      EXPECT_EQ(e.line(), 1u);
      // The error comes right after the brace that goes too deep, number limit + 1, so the
      // position is limit + 2. The opening quote moves it one further: with a limit of 4000,
      // columns 4002 and 4003.
      EXPECT_EQ(e.column(), static_cast<unsigned>(limit + (quoted ? 3 : 2)));
    }
  }
}

namespace {

// The tokens of the two levels as the file parser sees them through the
// selector, the command level with its brace mode left off.
std::vector<std::string> levelTokens(const std::string& text) {
  jovbib::File file;
  antlr::TokenStreamSelector selector;
  ParsedBibFile context(&file, &selector, Accept);
  jovbib::MemoryInputBuffer input(text);
  bibfilelexer fileLexer(input);
  // Built on the input state of the file lexer, so both read the same characters and share one
  // position. Each goes on where the other stopped, and the columns run through from level to
  // level.
  bibcommandlexer commandLexer(fileLexer.getInputState());
  fileLexer.setParsedBibFile(&context);
  commandLexer.setParsedBibFile(&context);
  selector.addInputStream(&fileLexer, "file");
  selector.addInputStream(&commandLexer, "cmnd");
  // Reading starts at the file level; from here on the lexers do the switching through the context
  // that both were given.
  selector.select("file");
  EndStream names;
  bibfileparser fileNames(names);
  bibcommandparser commandNames(names);
  std::vector<std::string> out;
  for (;;) {
    // Noted before the token is read, because reading it may switch the stream. The @ would
    // otherwise be labelled as a command token and the closing brace as a file token.
    const bool fileLevel = selector.getCurrentStream() == &fileLexer;
    antlr::RefToken t = selector.nextToken();
    if (t->getType() == antlr::Token::EOF_TYPE) break;
    // The cast gives both branches of the choice the common type antlr::Parser, so the name comes
    // from the table of the level that made the token; the same number means different tokens in
    // the two tables.
    out.push_back(
        std::string(fileLevel ? "file " : "cmnd ") +
        (fileLevel ? fileNames : static_cast<antlr::Parser&>(commandNames)).getTokenName(t->getType()) + " " +
        t->getText() + " " + std::to_string(t->getLine()) + ":" + std::to_string(t->getColumn()));
  }
  return out;
}

}  // namespace

// ARROBAS and the TYPE after it have the same position: the file level only announces the command,
// and the command lexer then reads from the @ itself. After the closing brace the file level takes
// over again, and the line feed left behind becomes a comment token of its own.
TEST(FileLexer, SwitchesLevelsAtEachCommand) {
  EXPECT_EQ(levelTokens("% refs\n@article{k, t=x}\n"),
            (std::vector<std::string>{"file COMMENT % refs\n 1:1", "file ARROBAS @ 2:1",
                                      "cmnd TYPE article 2:1", "cmnd LBRACE { 2:9", "cmnd NAME k 2:10",
                                      "cmnd COMA , 2:11", "cmnd NAME t 2:13", "cmnd EQUAL = 2:14",
                                      "cmnd NAME x 2:15", "cmnd RBRACE } 2:16", "file COMMENT \n 2:17"}));
}

// Checks what the file level does with text outside commands, always together with positions,
// since a miscounted tab or line end would shift the tokens that follow.
TEST(FileLexer, CommentsAndStrayText) {
  // A stray closing brace after a command, and a tab, are comment text.
  EXPECT_EQ(levelTokens("@a()}\tx\n"),
            (std::vector<std::string>{"file ARROBAS @ 1:1", "cmnd TYPE a 1:1", "cmnd LPARENTHESIS ( 1:3",
                                      "cmnd RPARENTHESIS ) 1:4", "file COMMENT }\tx\n 1:5"}));
  // @comment in any case is eight characters of comment text; what follows is
  // ordinary comment text up to the next @.
  EXPECT_EQ(levelTokens("@COMMENT{x}@Commentary\n"),
            (std::vector<std::string>{"file COMMENT @COMMENT 1:1", "file COMMENT {x} 1:9",
                                      "file COMMENT @Comment 1:12", "file COMMENT ary\n 1:20"}));
  // A carriage return stays in the text; only line feeds count lines; the
  // column after a tab is the next stop of 8 plus 1.
  EXPECT_EQ(levelTokens("a\r\n\tb@x("),
            (std::vector<std::string>{"file COMMENT a\r\n\tb 1:1", "file ARROBAS @ 2:10", "cmnd TYPE x 2:10",
                                      "cmnd LPARENTHESIS ( 2:12"}));
}

TEST(FileLexer, ControlBytesAreErrors) {
  for (const char* text : {"a\x01", "a\x02", "ab"}) {
    std::string input(text);
    // A NUL byte would end the C string it is read from, so this input is built with an explicit
    // length of 2, which keeps the byte in the text.
    if (input == "ab") input = std::string("a\0", 2);
    try {
      // The result is not needed; the call has to end in an exception.
      levelTokens(input);
      FAIL() << "no error";
    } catch (const antlr::TokenStreamRecognitionException& e) {
      EXPECT_EQ(e.getLine(), 1);
      // Column 2 is the control byte itself: the "a" before it is taken as comment text without
      // complaint.
      EXPECT_EQ(e.getColumn(), 2);
    }
  }
}
