// What the command parser does with what it reads: entries, fields, @string
// macros and @preamble pieces go into the bibliography of the reading, and
// repeated fields and undefined macro names are reported as warnings.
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

void bibcommandparser::addPart(jovbib::ValuePartType t, std::string v) {
  currentValueParts_.emplace_back(t, std::move(v));
}

void bibcommandparser::beginEntry(antlr::RefToken type, std::string key) {
  const int line = type->getLine();
  currentEntry_ = pbf_->file()->addEntry(jovbib::Entry(jovbib::TextToken::takeText(type), std::move(key), line));
}

void bibcommandparser::endEntry() {
  currentEntry_->setComment(pbf_->currentComment());
  pbf_->clearCurrentComment();
}

void bibcommandparser::storeField(const std::string& name, antlr::RefToken equal) {
  // addField files a new field, or hands back the one already filed under
  // the same folded name unchanged: the number of fields tells which, with
  // one lookup instead of two.
  const std::size_t before = currentEntry_->fields().size();
  jovbib::FieldHandle f = currentEntry_->addField(name, equal->getLine());
  if (currentEntry_->fields().size() > before) {
    // The pieces move into the new field; the next value starts a vector of its own.
    f.assign(std::move(currentValueParts_));
    currentValueParts_.clear();
  } else {
    pbf_->issueWarning("multiple field " + name + " in " + currentEntry_->key() + " -> extra ignored",
                       getFilename(), static_cast<unsigned int>(equal->getLine()));
  }
}

void bibcommandparser::noteMacroUse(antlr::RefToken name) {
  const std::string& text = currentValueParts_.back().content();
  const jovbib::File::StringMap& macros = pbf_->file()->strings();
  if (macros.find(text) == macros.end())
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
