// The command lexer of a tolerant reading: the exact reading's tokens, except
// that the key of an entry is what BibTeX takes as a key and that a braced
// value keeps the control bytes the exact reading refuses. Its code lives in
// a unit of its own, so that the exact reading's units compile as before.
#ifndef JOVBIBTEX_TOLERANTLEXER_P_H
#define JOVBIBTEX_TOLERANTLEXER_P_H

#include <antlr/TokenStream.hpp>

#include "bibcommandlexer.hpp"

namespace jovbib {

/// The command lexer ("cmnd") of a reading with File::Tolerant.
class TolerantCommandLexer final : public bibcommandlexer {
 public:
  using bibcommandlexer::bibcommandlexer;
  antlr::RefToken nextToken() override;
  /// Forgets the tokens seen, after the input moved on without them.
  void forget() {
    afterType_ = false;
    keyNext_ = None;
  }

 private:
  enum Opener { None, Brace, Parenthesis };

  antlr::RefToken key();
  antlr::RefToken bracedValue();

  bool afterType_ = false;  // the last token was an entry's TYPE
  Opener keyNext_ = None;   // the next token is a key, in an entry opened so
};

}  // namespace jovbib

#endif
