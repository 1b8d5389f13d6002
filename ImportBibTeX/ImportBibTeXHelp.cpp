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
    "false <i>(Stop at the first syntax error of the file; the graph holds the entries before it)</i><br/>"
    "true <i>(Read as BibTeX does: after a syntax error, skip to the next @ and go on, keeping what "
    "the entry had read)</i></td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">false</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">When true, the file is read as BibTeX reads it: an entry key runs up to the first "
    "comma or blank (so 2020-smith and 10.1145/3.4 are keys), @string names match in any letter case, "
    "and each syntax error is reported as a warning with its file, line and column while the reading goes "
    "on at the next @. An author list that cannot be split is reported with its entry's key, and that "
    "entry gets no author nodes. The import then fails only when the file cannot be read.</p>\n"
    "</body>\n"
    "</html>\n";

#undef IMPORTBIBTEX_HELP_HEAD

}  // namespace bibteximport
