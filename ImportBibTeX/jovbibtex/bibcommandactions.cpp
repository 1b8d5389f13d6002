// What the command parser does with what it reads: entries, fields, @string
// macros and @preamble pieces go into the bibliography of the reading, and
// repeated fields and undefined macro names are reported as warnings.
#include <algorithm>
#include <antlr/TokenStreamSelector.hpp>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "bibcommandlexer.hpp"
#include "bibcommandparser.hpp"
#include "file.h"

void bibcommandparser::setBraceStartsValue(bool b) {
  antlr::TokenStream* current = pbf_->selector()->getCurrentStream();
  if (auto* lexer = dynamic_cast<bibcommandlexer*>(current)) {
    lexer->setBraceStartsValue(b);
  } else {
    std::cout << "cannot cast to bibcommandlexer" << std::endl;
  }
}

void bibcommandparser::addPart(jovbib::ValuePartType t, std::string&& v) {
  currentValueParts_.emplace_back(t, std::move(v));
}

void bibcommandparser::beginEntry(antlr::RefToken type, std::string key) {
  const int line = type->getLine();
  currentEntry_ =
      pbf_->file()->addEntry(jovbib::Entry(jovbib::TextToken::takeText(type), std::move(key), line));
  // Entries of one file tend to have as many fields as the one before: room
  // for that many (never less than a field map starts with) saves moving the
  // fields as they come.
  currentEntry_->reserveFields(std::max(pbf_->fieldsHint(), jovbib::FieldMap::kFirstRoom));
}

void bibcommandparser::endEntry() {
  pbf_->noteFieldCount(currentEntry_->fields().size());
  currentEntry_->shrinkToFit();
  currentEntry_->setComment(pbf_->currentComment());
  pbf_->clearCurrentComment();
  pbf_->file()->entryComplete();  // a streamed reading may hand it over now
}

void bibcommandparser::storeField(std::string&& name, antlr::RefToken equal) {
  // A new field takes the name and the pieces over, and the next value starts
  // empty, its first piece again in place. A name filed before keeps its
  // field, and the name and pieces stay here: the name for the warning.
  if (currentEntry_->addNewField(name, equal->getLine(), currentValueParts_)) {
    currentValueParts_.clear();
  } else {
    pbf_->issueWarning("multiple field " + name + " in " + currentEntry_->key() + " -> extra ignored",
                       getFilename(), static_cast<unsigned int>(equal->getLine()));
  }
}

void bibcommandparser::noteMacroUse(antlr::RefToken name) {
  const std::string& text = currentValueParts_.back().content();
  const jovbib::File::StringMap& macros = pbf_->file()->strings();
  // A tolerant reading stores macros under their folded names, as BibTeX matches them.
  const bool known =
      pbf_->tolerant() ? macros.count(jovbib::foldName(text)) != 0 : macros.find(text) != macros.end();
  if (!known)
    pbf_->issueWarning("string name \"" + text + "\" is undefined", getFilename(),
                       static_cast<unsigned int>(name->getLine()));
}

void bibcommandparser::storeString(const std::string& name) {
  pbf_->file()->defineString(name, std::make_move_iterator(currentValueParts_.begin()),
                             std::make_move_iterator(currentValueParts_.end()));
}

void bibcommandparser::storePreamble() {
  bool first = true;
  for (const jovbib::ValuePart& p : currentValueParts_) {
    pbf_->file()->addToPreamble(p, first);
    first = false;
  }
}
