// The command lexer of the exact reading, shared by the reading in one piece
// (reading.cpp) and the reading in pieces (parallelreading.cpp), so that both
// take exactly the same tokens.
#ifndef JOVBIBTEX_COMMANDLEXER_P_H
#define JOVBIBTEX_COMMANDLEXER_P_H

#include <antlr/TokenStream.hpp>

#include "bibcommandlexer.hpp"

namespace jovbib::detail {
// Each unit that reads has a copy of its own (internal linkage), as when the class
// lived in each of them: the calls to nextToken then stay direct and inline.
namespace {

/// The command lexer, passing over the blanks before each token itself: its
/// WS rule would take them and deliver nothing, at the cost of one round of
/// the token loop for every run of blanks, and every command has a few. The
/// tokens of one character that have no action of their own (EQUAL, COMA,
/// POUND, LPARENTHESIS: half the tokens of a bibliography) are made here as
/// their rules make them, without the rest of the token loop.
class CommandLexer final : public bibcommandlexer {
 public:
  using bibcommandlexer::bibcommandlexer;
  antlr::RefToken nextToken() override {
    skipBlanks();
    switch (nextByte()) {
      case '=':
        return singleCharToken(EQUAL);
      case ',':
        return singleCharToken(COMA);
      case '#':
        return singleCharToken(POUND);
      case '(':
        return singleCharToken(LPARENTHESIS);
      default:
        return bibcommandlexer::nextToken();
    }
  }
};

}  // namespace
}  // namespace jovbib::detail

#endif
