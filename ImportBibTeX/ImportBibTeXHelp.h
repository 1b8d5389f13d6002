// The help documents of the BibTeX import's parameters: whole HTML pages in
// the host's parameter-documentation layout, shown as they are in its dialogs.
#ifndef IMPORTBIBTEX_IMPORTBIBTEXHELP_H
#define IMPORTBIBTEX_IMPORTBIBTEXHELP_H

namespace bibteximport {

/// Help of "file::filename": the path of the .bib file.
extern const char* const filenameHelp;
/// Help of "Nodes to import": the three kinds of graph the import builds.
extern const char* const nodesToImportHelp;
/// Help of "Read as BibTeX does": the tolerant reading, months, LaTeX text and biblatex.
extern const char* const readAsBibTeXHelp;

}  // namespace bibteximport

#endif
