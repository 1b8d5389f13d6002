// Name splitting's reference path, for the tests that hold the fast reading of
// plain words against it: the whole value read by the value parser.
#ifndef JOVBIBTEX_AUTHOR_P_H
#define JOVBIBTEX_AUTHOR_P_H

#include <string>

#include "author.h"

namespace jovbib::detail {

/// Does what `AuthorList::readFrom` does, but reads the whole value with the value
/// parser, never taking the shortcut for words of plain bytes.
void readAuthorsThroughParser(AuthorList& list, const std::string& nameList);

}  // namespace jovbib::detail

#endif
