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
/// Help of the co-authorship parameters: links, identity, the author maximum, the
/// pair budget, years, aliases, further files, spellings, and the counts
/// the import gives back.
extern const char* const linksHelp;
extern const char* const identityHelp;
extern const char* const maxAuthorsHelp;
extern const char* const maxPairsHelp;
extern const char* const yearsHelp;
extern const char* const aliasesHelp;
extern const char* const furtherFilesHelp;
extern const char* const recordSpellingsHelp;
extern const char* const countsHelp;

}  // namespace bibteximport

#endif
