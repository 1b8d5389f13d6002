// The command lexer of the exact reading and the wiring of a reading around it,
// shared by the reading in one piece (reading.cpp) and the reading in pieces
// (parallelreading.cpp), so that both take exactly the same tokens.
#ifndef JOVBIBTEX_COMMANDLEXER_P_H
#define JOVBIBTEX_COMMANDLEXER_P_H

#include <antlr/TokenStream.hpp>
#include <antlr/TokenStreamSelector.hpp>
#include <string>

#include "bibcommandlexer.hpp"
#include "bibfileparser.hpp"
#include "parsedbibfile.h"
#include "tokenlayer_p.h"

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

/// Reads the input of `fileLexer` (named `fileName`) to its end into `context`:
/// a command lexer shares the file lexer's input, `selector` switches between
/// the two, and the parser takes their tokens through one queue. Recognition
/// errors leave as the runtime's exceptions.
template <typename FileLexer>
void parseWith(FileLexer& fileLexer, ParsedBibFile& context, antlr::TokenStreamSelector& selector,
               const std::string& fileName) {
  fileLexer.setFilename(fileName);
  CommandLexer commandLexer(fileLexer.getInputState());
  selector.addInputStream(&fileLexer, "file");
  selector.addInputStream(&commandLexer, "cmnd");
  selector.select("file");
  TokenQueue tokens(selector);
  context.setTokens(&tokens);
  bibfileparser parser(selector);
  parser.setFilename(fileName);
  fileLexer.setParsedBibFile(&context);
  commandLexer.setParsedBibFile(&context);
  parser.setParsedBibFile(&context);
  parser.parse();
}

}  // namespace
}  // namespace jovbib::detail

#endif
