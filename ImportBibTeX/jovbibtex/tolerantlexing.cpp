// The command lexer of a tolerant reading: an entry's key runs, as BibTeX
// reads it, from the first non-blank after the entry's opening delimiter up
// to a comma or white space (or a closing brace when a brace opened the
// entry), and a braced value takes bytes below 3 as text, as BibTeX does.
#include <antlr/MismatchedCharException.hpp>
#include <string>
#include <utility>

#include "tolerantlexing_p.h"

namespace jovbib {

namespace {

// The bytes of a key: all but a comma and white space, and a closing brace
// when a brace opened the entry.
RunTable keyTable(bool brace) {
  RunTable t{};
  for (int c = 0; c < 256; ++c) t.cls[c] = RunClass::Plain;
  for (char c : std::string(",  \t\n\r")) t.cls[static_cast<unsigned char>(c)] = RunClass::Stop;
  if (brace) t.cls[static_cast<unsigned char>('}')] = RunClass::Stop;
  return t;
}
const RunTable keyInBraces = keyTable(true);
const RunTable keyInParentheses = keyTable(false);

// The inside of a braced value, bytes below 3 included; braces end a run.
RunTable bracedTable() {
  RunTable t{};
  for (int c = 0; c < 256; ++c) t.cls[c] = RunClass::Plain;
  t.cls[static_cast<unsigned char>('\t')] = RunClass::Tab;
  t.cls[static_cast<unsigned char>('\n')] = RunClass::Newline;
  t.cls[static_cast<unsigned char>('{')] = RunClass::Stop;
  t.cls[static_cast<unsigned char>('}')] = RunClass::Stop;
  return t;
}
const RunTable bracedWithControls = bracedTable();

}  // namespace

antlr::RefToken TolerantCommandLexer::nextToken() {
  if (keyNext_ != None) return key();
  skipBlanks();
  if (braceStartsValue() && nextByte() == '{') return bracedValue();
  antlr::RefToken t;
  // The tokens of one character without an action of their own, as the
  // exact reading's command lexer makes them.
  switch (nextByte()) {
    case '=':
      t = singleCharToken(EQUAL);
      break;
    case ',':
      t = singleCharToken(COMA);
      break;
    case '#':
      t = singleCharToken(POUND);
      break;
    case '(':
      t = singleCharToken(LPARENTHESIS);
      break;
    default:
      t = bibcommandlexer::nextToken();
  }
  const int type = t->getType();
  if (afterType_ && type == LBRACE)
    keyNext_ = Brace;
  else if (afterType_ && type == LPARENTHESIS)
    keyNext_ = Parenthesis;
  afterType_ = type == TYPE;
  return t;
}

antlr::RefToken TolerantCommandLexer::key() {
  const bool brace = keyNext_ == Brace;
  keyNext_ = None;
  afterType_ = false;
  skipBlanks();
  resetText();
  takeRun(brace ? keyInBraces : keyInParentheses);
  antlr::RefToken t = makeToken(NAME);
  t->setText(std::string(text));
  return t;
}

antlr::RefToken TolerantCommandLexer::bracedValue() {
  // As LBRACE_OR_VALUE reads a VALUE: the outer braces are no part of it.
  afterType_ = false;
  resetText();
  startGroups();
  match('{');
  text.clear();
  enterGroup();
  for (int depth = 1;;) {
    takeRun(bracedWithControls);
    const int c = LA(1);
    if (c == '{') {
      match('{');
      enterGroup();
      ++depth;
    } else if (c == '}') {
      match('}');
      leaveGroup();
      if (--depth == 0) break;
    } else {
      throw antlr::MismatchedCharException(c, '}', false, this);  // the end of the input
    }
  }
  text.pop_back();
  antlr::RefToken t = makeToken(VALUE);
  t->setText(std::move(text));
  text.clear();
  return t;
}

}  // namespace jovbib
