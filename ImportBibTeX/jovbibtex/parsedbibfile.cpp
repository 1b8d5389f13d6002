// The shared context of one reading: the warning line and the comment text.
#include "parsedbibfile.h"

#include <cstdint>
#include <iostream>
#include <utility>

#include "base.h"

// Both pointers are stored as given, so the file and the selector must outlive this context.
ParsedBibFile::ParsedBibFile(jovbib::File* file, antlr::TokenStreamSelector* s, Compliance quote)
    : file_(file), selector_(s), quoteCompliance_(quote) {}

ParsedBibFile::~ParsedBibFile() = default;

std::string ParsedBibFile::takeCurrentComment() {
  std::string taken = std::move(comment_);
  // A moved-from string has an unspecified value; without this clear, old text could turn up again
  // in the next entry's comment.
  comment_.clear();
  return taken;
}

void ParsedBibFile::issueWarning(const std::string& v, const std::string& f, unsigned int l) {
  std::cout << "Warning--" << v << "-- in " << f << ", line " << l << std::endl;
}

void ParsedBibFile::escapedQuote(const std::string& f, int l, std::uint64_t c) {
  switch (quoteCompliance_) {
    case Strict:
      throw jovbib::parsing_error(
          f,
          "BibTeX compliance does not allow escaped double quotes (\\\") in double quoted field values "
          "(field = \"a value\"). Use braces instead (field = {a \" in value} or field=\" a {\"} in value\")",
          static_cast<std::uint32_t>(l), c);
    case Warning:
      // Reading goes on after this; the column is dropped, as a warning names just file and line.
      issueWarning("Strict BibTeX would not accept escaped double quotes in double quoted field values", f,
                   static_cast<unsigned int>(l));
      break;
    default:
      break;
  }
}
