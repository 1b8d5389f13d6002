// The file level of a .bib file: comment text and @-commands. Every '@'
// starts a command, which the command level reads (bibcommand.g), except
// "@comment" in any letter case, which is comment text itself.

// Lands at the top of bibfileparser.hpp and bibfilelexer.hpp, before the
// runtime's includes.
header "pre_include_hpp" {
#include <string>

#include "parsedbibfile.h"
#include "scanner_p.h"
}

// Lands at the top of bibfileparser.cpp and bibfilelexer.cpp, before their
// own header.
header "pre_include_cpp" {
#include <antlr/TokenStreamSelector.hpp>

#include "bibcommandparser.hpp"
#include "file.h"
}

options {
  language = "Cpp";
}

// The file-level parser: gathers the comment text and hands each command to
// a command parser that reads the same token buffer.
class bibfileparser extends Parser("jovbib::FastParser");
options {
  k = 1;
  buildAST = false;
  defaultErrorHandler = false;
}

// The order of this block fixes the token numbers, from 4.
tokens {
  COMMENT; ARROBAS; ARROBASCOMMENT; ARROBAS_OR_COMMENT;
}

{
public:
  /// Gives the parser the context of the reading; needed before parse().
  void setParsedBibFile(ParsedBibFile* pbf) { pbf_ = pbf; useTokens(pbf->tokens()); }
  /// Reads one command with a command parser on this parser's input state,
  /// the command lexer being current (defined with the reading).
  void readCommand();

private:
  ParsedBibFile* pbf_ = nullptr;  // the reading's context, not owned
}

/* parse -> { comment | bibcommand } EOF
   What no entry took becomes the comment of the file. */
parse
  : ( comment
    | bibcommand
    )*
    EOF
    { pbf_->file()->setComment(pbf_->takeCurrentComment()); }
  ;

/* comment -> COMMENT */
comment
  : c:COMMENT { pbf_->addToCurrentComment(jovbib::TextToken::takeText(c)); }
  ;

/* bibcommand -> ARROBAS
   The lexer has already made the command lexer current; the command parser
   reads one command on this parser's input state and returns after its
   closing delimiter. */
bibcommand
  : ARROBAS
    { readCommand(); }
  ;

// The file-level lexer: the first token stream of the selector ("file").
class bibfilelexer extends Lexer("jovbib::FastScanner");
options {
  k = 1;
  charVocabulary = '\3'..'\377';
  caseSensitive = false;
  caseSensitiveLiterals = true;
  testLiterals = false;
  defaultErrorHandler = false;
}

{
public:
  /// Gives the lexer the context of the reading; needed before the first token.
  void setParsedBibFile(ParsedBibFile* pbf) { pbf_ = pbf; }
  /// The lexer's character set n (0 or 1), as generated.
  static const antlr::BitSet& characterSet(int n) { return n == 0 ? _tokenSet_0 : _tokenSet_1; }
  /// Passes over everything up to the next '@' or the end of the input, as
  /// BibTeX does after an error, counting lines as comment text does; the
  /// bytes passed over go nowhere (defined with the reading).
  void skipToCommand();

private:
  ParsedBibFile* pbf_ = nullptr;  // the reading's context, not owned
}

/* COMMENT -> ( any but '@' and LF | LF )+  (everything up to the next '@')
   A comment longer than maxCommentToken bytes leaves as several COMMENT
   tokens, which the parser appends in order: the text gathered is the same,
   and no copy of a huge comment is made per token. */
COMMENT
  : ( { roomInToken() }? ~( '@' | '\n' ) { takeRun(runComment, maxCommentToken); }
    | { roomInToken() }? '\n' { newline(); }
    )+
  ;

/* ARROBAS -> '@'
   Makes the command lexer current; the '@' is then read again by it. */
protected
ARROBAS
  : '@' { pbf_->selector()->push("cmnd"); }
  ;

/* ARROBASCOMMENT -> "@comment" */
protected
ARROBASCOMMENT
  : "@comment"
  ;

/* ARROBAS_OR_COMMENT -> ARROBASCOMMENT | ARROBAS
   "@comment" is comment text, and only its eight characters: what follows it
   is read as ordinary comment text; the keyword is tested on the lookahead
   characters alone, without consuming input. Any other '@' is handed to the command
   level: the input goes back to the '@', its line and column included, so
   that the command lexer reads the whole command. */
ARROBAS_OR_COMMENT
{ jovbib::InputPosition start = markPosition(); }
  : { lookingAt("@comment") }? ARROBASCOMMENT { releasePosition(start); $setType(COMMENT); }
  | ARROBAS { rewindPosition(start); $setType(ARROBAS); }
  ;
