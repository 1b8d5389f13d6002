// Conversion of the text of a .bib file to UTF-8 before it reaches the graph:
// TeX accent and letter commands, IBM 850 and ISO 8859-1 letters become UTF-8
// letters, braces disappear, text already in UTF-8 stays as it is. A second
// reading also turns LaTeX text commands, ligatures and quotes into the text
// a typeset document shows.
#ifndef IMPORTBIBTEX_FORCEUTF8_H
#define IMPORTBIBTEX_FORCEUTF8_H

#include <string>

/// How much of TeX forceUtf8String reads.
enum class TexText {
  /// Accents, letter commands, 8-bit letters and braces; every other control
  /// word stays as written (the exact reading of the import).
  Accents,
  /// Also the LaTeX text commands (\TeX, \emph{x}, \&, \ifmmode...\else...\fi
  /// and their kin), the ligatures -- and ---, ~, `` and ''; spaces after a
  /// control word go as in TeX; math between $ signs stays as written.
  LaTeX,
};

/// Rewrites `str` in place into UTF-8 (TeX accents, 8-bit letters, braces, and
/// with TexText::LaTeX the LaTeX text commands) and returns it.
std::string& forceUtf8String(std::string& str, TexText text = TexText::Accents);

#endif
