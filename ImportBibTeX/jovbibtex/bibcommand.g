// The command level of a .bib file: the body of one @-command (an entry, a
// @string definition or a @preamble), from its '@' to the brace or
// parenthesis that closes it. The lexer hands control back to the file level
// by itself when it reads that closing delimiter.

// Lands at the top of bibcommandparser.hpp and bibcommandlexer.hpp, before the
// runtime's includes.
header "pre_include_hpp" {
#include <string>
#include <vector>

#include "entry.h"
#include "parsedbibfile.h"
#include "scanner_p.h"
}

// Lands at the top of bibcommandparser.cpp and bibcommandlexer.cpp, before
// their own header.
header "pre_include_cpp" {
#include <antlr/MismatchedTokenException.hpp>
#include <antlr/TokenStreamSelector.hpp>

#include "file.h"
}

options {
  language = "Cpp";
}

// The command parser: one object per command, created by the file-level
// parser on its own input state, so that both read one token buffer.
class bibcommandparser extends Parser("jovbib::FastParser");
options {
  k = 2;
  buildAST = false;
  defaultErrorHandler = false;
}

// The order of this block fixes the token numbers, from 4.
tokens {
  STRINGDEF; LPARENTHESIS; EQUAL; RPARENTHESIS; LBRACE; RBRACE; PREAMBLE; TYPE;
  COMA; POUND; NAME; STRING; VALUE; NUMBER; ESC; ESC_WITH_QUOTE;
  STRING_INTERNAL_WITH_QUOTES; STRING_INTERNAL; VALUE_INTERNAL; LBRACE_OR_VALUE;
  WS; STRINGDEF_OR_PREAMBLE_OR_TYPE;
}

{
public:
  /// Gives the parser the context of the reading; needed before parse().
  void setParsedBibFile(ParsedBibFile* pbf) { pbf_ = pbf; useTokens(pbf->tokens()); }
  /// Finishes the entry a failed tolerant reading left open, as its closing
  /// delimiter would have: it keeps the fields read so far. True when there
  /// was one.
  bool abandonEntry() {
    if (currentEntry_ == nullptr) return false;
    // As BibTeX stores a field once its value and the blanks after it are read.
    if (valueComplete_) storeField(std::move(fieldName_), fieldEqual_);
    valueComplete_ = false;
    endEntry();
    currentEntry_ = nullptr;
    return true;
  }

protected:
  /// Sets the brace mode of the command lexer, if it is the current stream.
  void setBraceStartsValue(bool b);
  /// Appends one piece to the value being read.
  void addPart(jovbib::ValuePartType t, std::string&& v);

private:
  // The semantic actions; they live in bibcommandactions.cpp.
  void beginEntry(antlr::RefToken type, std::string key);
  void endEntry();
  void storeField(std::string&& name, antlr::RefToken equal);
  void noteMacroUse(antlr::RefToken name);
  void storeString(const std::string& name);
  void storePreamble();

  ParsedBibFile* pbf_ = nullptr;                      // the reading's context, not owned
  jovbib::Entry* currentEntry_ = nullptr;             // the entry being read, owned by the file
  jovbib::ValueParts currentValueParts_;              // pieces of the value being read
  // The field a tolerant reading is reading: its name, its '=', and whether
  // its value is whole so far (no '#' waits for a piece).
  std::string fieldName_;
  antlr::RefToken fieldEqual_;
  bool valueComplete_ = false;
}

/* parse -> preamble | entry | stringdef
   The brace mode goes off before the command's first token is looked at, so
   that the command's opening brace is read as LBRACE. */
parse
  : { setBraceStartsValue(false); }
    ( preamble
    | entry
    | stringdef
    )
  ;

/* parseTolerant -> preamble | tolerantEntry | stringdef
   The command as BibTeX reads it; the lexer delivers the key of an entry
   as one NAME token. */
parseTolerant
  : { setBraceStartsValue(false); }
    ( preamble
    | tolerantEntry
    | stringdef
    )
  ;

/* tolerantEntry -> TYPE LPARENTHESIS key { COMA [ field ] } RPARENTHESIS
                  | TYPE LBRACE key { COMA [ field ] } RBRACE
   The entry joins the file as soon as its key is read, so that an error
   after it (a missing comma, a stray character between fields) keeps the
   entry with the fields stored before; a comma may close the list, and an
   entry may have no fields at all. */
tolerantEntry
{ std::string k; }
  : t:TYPE
    ( LPARENTHESIS k=key { setBraceStartsValue(true); beginEntry(t, std::move(k)); }
      tolerantFields RPARENTHESIS
    | LBRACE k=key { setBraceStartsValue(true); beginEntry(t, std::move(k)); }
      tolerantFields RBRACE
    )
    { endEntry(); currentEntry_ = nullptr; }
  ;

/* tolerantFields -> { COMA [ tolerantField | arrobasInEntry ] } */
tolerantFields
  : ( COMA ( tolerantField | arrobasInEntry )? )*
  ;

/* arrobasInEntry -> TYPE | STRINGDEF | PREAMBLE
   Where a field name or a value goes, BibTeX takes an '@' as a character of
   a name, and fails at what follows it: its reading goes on at the next '@'
   after that name, not with the command the '@' seemed to start. */
arrobasInEntry
{ antlr::RefToken t = LT(1); }
  : ( TYPE | STRINGDEF | PREAMBLE )
    { pbf_->noteNameTookArrobas();
      throw antlr::MismatchedTokenException(getTokenNames(), getNumTokens(), t, NAME, false, getFilename()); }
  ;

/* tolerantField -> NAME EQUAL fieldValuePart { POUND fieldValuePart }
   (an '@' in place of a piece fails as arrobasInEntry says)
   The field of an entry read as BibTeX reads it; its state lives in the
   parser, so that an error right after a whole value still stores it. */
tolerantField
  : n:NAME { fieldName_ = jovbib::TextToken::takeText(n); }
    e:EQUAL { fieldEqual_ = e; currentValueParts_.clear(); }
    ( fieldValuePart | arrobasInEntry ) { valueComplete_ = true; }
    ( POUND { valueComplete_ = false; } ( fieldValuePart | arrobasInEntry ) { valueComplete_ = true; } )*
    { valueComplete_ = false; storeField(std::move(fieldName_), e); }
  ;

/* entry -> TYPE LPARENTHESIS key COMA fields RPARENTHESIS
          | TYPE LBRACE key { key } COMA fields RBRACE
   The entry joins the file as soon as its key and comma are read; the brace
   mode goes on at that moment, so every later '{' starts a braced value. */
entry
{ std::string k; }
  : t:TYPE
    ( LPARENTHESIS k=key COMA { setBraceStartsValue(true); beginEntry(t, std::move(k)); }
      fields RPARENTHESIS
    | LBRACE k=bracedKey { setBraceStartsValue(true); beginEntry(t, std::move(k)); }
      fields RBRACE
    )
    { endEntry(); }
  ;

/* bracedKey -> key { key } COMA
   The key of the brace form may be written as several NAME and NUMBER tokens;
   their texts are run together. */
bracedKey returns [std::string k]
{ std::string more; }
  : k=key
    ( more=key { k += more; } )*
    keyEnd
  ;

/* keyEnd -> COMA
   A token that can neither go on with the key nor end it is reported as a
   token that cannot start a key. */
keyEnd
  : COMA
  ;
  exception
  catch [antlr::MismatchedTokenException&] { key(); }

/* key -> NAME | NUMBER */
key returns [std::string k]
  : n:NAME { k = jovbib::TextToken::takeText(n); }
  | m:NUMBER { k = jovbib::TextToken::takeText(m); }
  ;

/* fields -> field { COMA field } [ COMA ]
   The second token of lookahead serves only here: a comma followed by a name
   goes on with another field, a comma before the closing delimiter is a
   trailing comma. */
fields
  : field
    ( options { greedy = true; } : COMA field )*
    ( COMA
    | /* the closing delimiter follows */
    )
  ;

/* field -> id EQUAL fieldValue */
field
{ std::string name; }
  : name=id e:EQUAL fieldValue { storeField(std::move(name), e); }
  ;

/* id -> NAME */
id returns [std::string s]
  : n:NAME { s = jovbib::TextToken::takeText(n); }
  ;

/* fieldValue -> fieldValuePart { POUND fieldValuePart } */
fieldValue
  : { currentValueParts_.clear(); }
    fieldValuePart ( POUND fieldValuePart )*
  ;

/* fieldValuePart -> NAME | STRING | VALUE | NUMBER */
fieldValuePart
  : n:NAME { addPart(jovbib::String, jovbib::TextToken::takeText(n)); noteMacroUse(n); }
  | s:STRING { addPart(jovbib::Quoted, jovbib::TextToken::takeText(s)); }
  | v:VALUE { addPart(jovbib::Braced, jovbib::TextToken::takeText(v)); }
  | m:NUMBER { addPart(jovbib::Number, jovbib::TextToken::takeText(m)); }
  ;

/* stringdef -> STRINGDEF LPARENTHESIS id EQUAL fieldValue RPARENTHESIS
              | STRINGDEF LBRACE id EQUAL fieldValue RBRACE */
stringdef
{ std::string s; }
  : STRINGDEF
    ( LPARENTHESIS { setBraceStartsValue(true); } s=id EQUAL fieldValue RPARENTHESIS
    | LBRACE { setBraceStartsValue(true); } s=id EQUAL fieldValue RBRACE
    )
    { if (pbf_->tolerant()) storeString(jovbib::foldName(s)); else storeString(s); }
  ;

/* preamble -> PREAMBLE LPARENTHESIS fieldValue RPARENTHESIS
             | PREAMBLE LBRACE fieldValue RBRACE */
preamble
  : PREAMBLE
    ( LPARENTHESIS { setBraceStartsValue(true); } fieldValue RPARENTHESIS
    | LBRACE { setBraceStartsValue(true); } fieldValue RBRACE
    )
    { storePreamble(); }
  ;

// The command lexer: the second token stream of the selector ("cmnd"). It
// reads every command from its '@' and pops the selector at the delimiter
// that closes the command.
class bibcommandlexer extends Lexer("jovbib::FastScanner");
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
  /// The brace mode: true when '{' starts a braced value.
  void setBraceStartsValue(bool b) { braceStartsValue_ = b; }
  bool braceStartsValue() const { return braceStartsValue_; }
  /// The lexer's character set n (0 to 4), as generated.
  static const antlr::BitSet& characterSet(int n) {
    const antlr::BitSet* sets[] = {&_tokenSet_0, &_tokenSet_1, &_tokenSet_2, &_tokenSet_3, &_tokenSet_4};
    return *sets[n];
  }

private:
  ParsedBibFile* pbf_ = nullptr;   // the reading's context, not owned
  bool braceStartsValue_ = false;  // '{' starts a VALUE rather than the command
}

/* POUND -> '#' */
POUND : '#' ;

/* LPARENTHESIS -> '(' */
LPARENTHESIS : '(' ;

/* RPARENTHESIS -> ')'
   Closes the command whichever delimiter opened it: the brace mode goes off
   and the file level becomes current again; this token is still delivered. */
RPARENTHESIS
  : ')' { braceStartsValue_ = false; pbf_->selector()->pop(); }
  ;

/* RBRACE -> '}'  (closes the command, as RPARENTHESIS does) */
RBRACE
  : '}' { braceStartsValue_ = false; pbf_->selector()->pop(); }
  ;

/* COMA -> ',' */
COMA : ',' ;

/* EQUAL -> '=' */
EQUAL : '=' ;

/* NAME -> letter { letter | digit | '\'' | '+' | '-' | '.' | '/' | ':' | '_' } */
NAME
  : 'a'..'z' { takeRun(runName); }
    ( 'a'..'z' | '0'..'9' | '\'' | '+' | '-' | '.' | '/' | ':' | '_' )*
  ;

/* NUMBER -> digit { digit } */
NUMBER : ( '0'..'9' )+ ;

/* ESC -> '\\' ( any but LF and DQ | DQ )
   An escaped double quote at the top level of a quoted value is judged by
   the quote compliance of the reading. */
protected
ESC
  : '\\'
    ( ~( '\n' | '"' )
    | '"' { pbf_->escapedQuote(getFilename(), getLine(), fullColumn()); }
    )
  ;

/* ESC_WITH_QUOTE -> '\\' ( any but LF and DQ | DQ ) */
protected
ESC_WITH_QUOTE
  : '\\' ( ~( '\n' | '"' ) | '"' )
  ;

/* STRING_INTERNAL_WITH_QUOTES -> { ESC_WITH_QUOTE | CR | '\\' LF | LF | plain
                                  | '{' STRING_INTERNAL_WITH_QUOTES '}' }
   The inside of a brace group within a quoted value: a DQ is plain here. */
protected
STRING_INTERNAL_WITH_QUOTES
  : ( ( '\\' ~( '\n' ) )=> ESC_WITH_QUOTE
    | '\r' { newline(); }
    | '\\' '\n' { newline(); }
    | '\n' { newline(); }
    | ~( '\n' | '\r' | '\\' | '{' | '}' ) { takeRun(runGroupInQuotes); }
    | '{' { enterGroup(); } STRING_INTERNAL_WITH_QUOTES '}' { leaveGroup(); }
    )*
  ;

/* STRING_INTERNAL -> { ESC | CR | '\\' LF | LF | plain
                      | '{' STRING_INTERNAL_WITH_QUOTES '}' } */
protected
STRING_INTERNAL
  : ( ( '\\' ~( '\n' ) )=> ESC
    | '\r' { newline(); }
    | '\\' '\n' { newline(); }
    | '\n' { newline(); }
    | ~( '\n' | '\r' | '"' | '\\' | '{' | '}' ) { takeRun(runQuoted); }
    | '{' { enterGroup(); } STRING_INTERNAL_WITH_QUOTES '}' { leaveGroup(); }
    )*
  ;

/* STRING -> DQ STRING_INTERNAL DQ  (the text is what lies between the quotes) */
STRING
  : { startGroups(); } '"'! STRING_INTERNAL '"'!
  ;

/* LBRACE -> '{' */
protected
LBRACE : '{' ;

/* VALUE_INTERNAL -> { LF | VALUE | plain } */
protected
VALUE_INTERNAL
  : ( '\n' { newline(); }
    | VALUE
    | ~( '\n' | '{' | '}' ) { takeRun(runBraced); }
    )*
  ;

/* VALUE -> '{' VALUE_INTERNAL '}' */
protected
VALUE
  : '{' { enterGroup(); } VALUE_INTERNAL '}' { leaveGroup(); }
  ;

/* LBRACE_OR_VALUE -> VALUE | LBRACE
   The command parser sets the brace mode: off while the command's opening
   delimiter is read, on from the end of the key (or of the opener, for
   @string and @preamble) to the closing delimiter. The mode is read when the
   '{' is scanned, that is when the parser first asks for the token that
   begins there. A VALUE is delivered without its outer braces: the rule
   spells out the outermost VALUE with its two braces left out of the text. */
LBRACE_OR_VALUE
  : { braceStartsValue_ }?
    { startGroups(); } '{'! { enterGroup(); } VALUE_INTERNAL '}'! { leaveGroup(); $setType(VALUE); }
  | LBRACE { $setType(LBRACE); }
  ;

/* WS -> ( SP | TAB | CR LF | LF ) { SP | TAB | LF }  (never delivered)
   The blanks and line feeds that follow are taken with the first one; a CR
   is left to the next WS, which requires its LF. */
WS
  : ( ' '
    | '\t'
    | '\r' '\n' { newline(); }
    | '\n' { newline(); }
    )
    { takeRun(runBlank); $setType(antlr::Token::SKIP); }
  ;

/* TYPE -> '@' letter { letter }  (the text is the letters alone) */
protected
TYPE
  : '@'! ( 'a'..'z' { takeRun(runLetters); } )+
  ;

/* STRINGDEF -> "@string" */
protected
STRINGDEF : "@string" ;

/* PREAMBLE -> "@preamble" */
protected
PREAMBLE : "@preamble" ;

/* STRINGDEF_OR_PREAMBLE_OR_TYPE -> STRINGDEF | PREAMBLE | TYPE
   The keywords are tried first and match a prefix: @stringx is STRINGDEF
   followed by the NAME x. Each keyword is tested on the lookahead characters
   alone, with no input consumed and no action run, as a syntactic predicate
   would, but without the exception a failed predicate costs at every entry. */
STRINGDEF_OR_PREAMBLE_OR_TYPE
  : { lookingAt("@string") }? STRINGDEF { $setType(STRINGDEF); }
  | { lookingAt("@preamble") }? PREAMBLE { $setType(PREAMBLE); }
  | TYPE { $setType(TYPE); }
  ;
