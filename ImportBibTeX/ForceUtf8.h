// Conversion of the text of a .bib file to UTF-8 before it reaches the graph:
// TeX accent and letter commands, IBM 850 and ISO 8859-1 letters become UTF-8
// letters, braces disappear, text already in UTF-8 stays as it is.
#ifndef IMPORTBIBTEX_FORCEUTF8_H
#define IMPORTBIBTEX_FORCEUTF8_H

#include <string>

/// Rewrites `str` in place into UTF-8 (TeX accents, 8-bit letters, braces) and returns it.
std::string& forceUtf8String(std::string& str);

#endif
