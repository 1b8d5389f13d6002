// The help documents of the BibTeX import's parameters. Both share one style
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
    "<tr><td><b>default</b></td><td class=\"b\">false</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Read the file as BibTeX and LaTeX read it: the month macros jan to dec, LaTeX text "
    "commands, dashes and quotes, biblatex dates and names, and \"and others\" as et al.; false reads it "
    "exactly as written.</p>\n"
    "</body>\n"
    "</html>\n";

#undef IMPORTBIBTEX_HELP_HEAD

}  // namespace bibteximport
