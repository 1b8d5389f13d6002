// The help documents of the BibTeX import's two parameters: whole HTML pages in
// the host's parameter-documentation layout, shown as they are in its dialogs.
#ifndef IMPORTBIBTEX_IMPORTBIBTEXHELP_H
#define IMPORTBIBTEX_IMPORTBIBTEXHELP_H

namespace bibteximport {

/// Help of "file::filename": the path of the .bib file.
extern const char* const filenameHelp;
/// Help of "Nodes to import": the three kinds of graph the import builds.
extern const char* const nodesToImportHelp;

}  // namespace bibteximport

#endif
