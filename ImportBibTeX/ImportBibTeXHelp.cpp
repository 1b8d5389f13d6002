// The help documents of the BibTeX import's parameters. All share one style
// sheet; each is a table of (label, value) rows followed by a help paragraph.
#include "ImportBibTeXHelp.h"

namespace bibteximport {

#define IMPORTBIBTEX_HELP_HEAD                                                                  \
  "<!DOCTYPE html>\n"                                                                           \
  "<html>\n"                                                                                    \
  "<head>\n"                                                                                    \
  "<style type=\"text/css\">\n"                                                                 \
  ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "      \
  "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }\n"        \
  ".paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }\n" \
  ".help { font-style: italic; font-size: 90%; }\n"                                             \
  ".b { padding-left: 5px; }\n"                                                                 \
  "</style>\n"                                                                                  \
  "</head>\n"                                                                                   \
  "<body>\n"

const char* const filenameHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">pathname</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">This parameter indicates the pathname of the file(.bib) to import.</p>\n"
    "</body>\n"
    "</html>\n";

const char* const nodesToImportHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">String Collection</td></tr>\n"
    "<tr><td><b>values</b></td><td class=\"b\">"
    "Authors <i>(Create nodes for authors only, publications are represented as edges between "
    "authors)</i><br/>"
    "Authors &amp; Publications <i>(Create nodes for both authors and publications)</i><br/>"
    "Publications <i>(Create nodes for publications only)</i></td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">Authors</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">The type of nodes to create</p>\n"
    "</body>\n"
    "</html>\n";

const char* const readAsBibTeXHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">Boolean</td></tr>\n"
    "<tr><td><b>values</b></td><td class=\"b\">"
    "false <i>(Read the file exactly as written, stopping at its first syntax error; the graph holds the "
    "entries before it)</i><br/>"
    "true <i>(Read the file as BibTeX and LaTeX read it, going on past syntax errors)</i></td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">false</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">When true, the file is read as BibTeX reads it: an entry key runs up to the first "
    "comma or blank (so 2020-smith and 10.1145/3.4 are keys), @string names match in any letter case, "
    "and each syntax error is reported as a warning with its file, line and column while the reading goes "
    "on at the next @, keeping what the entry had read. An author list that cannot be split is reported "
    "with its entry's key, and that entry gets no author nodes; the import then fails only when the file "
    "cannot be read. The text is read as BibTeX and LaTeX read it too: the month macros jan to dec, LaTeX "
    "text commands, dashes and quotes, biblatex dates and names, and \"and others\" as et al.</p>\n"
    "</body>\n"
    "</html>\n";

#undef IMPORTBIBTEX_HELP_HEAD

}  // namespace bibteximport
