// The help documents of the BibTeX import's parameters. All share one style
// sheet; each is a table of (label, value) rows followed by a help paragraph.
#include "ImportBibTeXHelp.h"

namespace bibteximport {

// A macro rather than a constant, because adjacent string literals are joined at compile time:
// each page below becomes one literal that needs no construction at load. The text stops just
// after the opening body tag, so every page must close body and html itself. The classes
// paramtable, b and help are the ones the pages refer to; renaming one here means renaming it in
// all of them.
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

// A const pointer at namespace scope has internal linkage by default. The extern declaration in
// the included header is what lets other sources link to this page and the ones below.
const char* const filenameHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">pathname</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">This parameter indicates the pathname of the file(.bib) to import.</p>\n"
    "</body>\n"
    "</html>\n";

// The value names, their order and the default are plain text here, tied to no declaration, so a
// change to the parameter has to be repeated by hand. The ampersand is written as an entity
// because the string is HTML.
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

// With a syntax error in the third entry of a file, false gives a graph of the first two, while
// true warns and resumes at the next @. Since an entry can keep what was read before its error,
// the count of errors may be larger than the count of skipped entries.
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

// A worked case for the two weights: A and B write one paper alone and one with C. Their edge gets
// weight 2 and fractional weight 1/1 + 1/2 = 1.5. Dividing by n-1 makes the links of one author
// add up to 1 per paper; a paper with a single author has no pair, so n-1 is never 0 here.
const char* const linksHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">String Collection</td></tr>\n"
    "<tr><td><b>values</b></td><td class=\"b\">One per publication <i>(one edge for every joint publication, with its key, type and year)</i><br/>One per pair <i>(one edge per pair of co-authors, with \"weight\", \"weight fractional\", \"first year\", \"last year\" and \"keys\"; publication to author edges get \"weight\" and \"position\")</i></td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">One per publication</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">How publications link their authors. With One per pair, \"weight\" counts the joint publications, and \"weight fractional\" adds 1/(n-1) for each publication of n authors.</p>\n"
    "</body>\n"
    "</html>\n";

// The second choice depends on the other names present: J. Smith joins John Smith while he is the
// only match, but stays separate once Jane Smith appears too. Under the first choice all three
// share one node.
const char* const identityHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">String Collection</td></tr>\n"
    "<tr><td><b>values</b></td><td class=\"b\">Initials and last name <i>(J. Smith and John Smith are one person)</i><br/>Full name <i>(first names written out are compared whole; a name given by initials joins a full name only when exactly one fits it)</i></td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">Initials and last name</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Who counts as the same person.</p>\n"
    "</body>\n"
    "</html>\n";

// The limit itself is still allowed: with 10, a publication of 10 authors is linked and one of 11
// is not. Links grow with the square of the authors, n(n-1)/2 pairs, so 100 authors alone make
// 4950.
const char* const maxAuthorsHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">int</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">0</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Publications with more authors than this make no author node and no link; they are still publication nodes where the graph has them. 0 sets no limit.</p>\n"
    "</body>\n"
    "</html>\n";

// Unlike the author maximum, which leaves out single publications, this budget covers the whole
// graph and fails the import. With 10, one publication of 5 authors fits (5*4/2 = 10 pairs), but
// one of 6 needs 15.
const char* const maxPairsHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">int</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">0</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">The most co-author links the graph may hold. The pairs are counted before anything is built, and an import that would exceed them fails with the largest entries named. 0 sets no limit.</p>\n"
    "</body>\n"
    "</html>\n";

// The default cell is left blank on purpose: the default is the empty string, which selects every
// year. A range looks like 2010-2014, a single year like 2014.
const char* const yearsHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">string</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\"></td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Only the publications of these years, written FIRST-LAST or as one year; empty for all.</p>\n"
    "</body>\n"
    "</html>\n";

// The separator is a tab because names contain blanks themselves. Variants follow the displayed
// order, so John Smith is the form to write, not the Smith, John of a .bib file.
const char* const aliasesHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">pathname</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\"></td></tr>\n"
    "</table>\n"
    "<p class=\"help\">A list of name variants: one variant, a tab and the canonical name per line, # for comments. A variant is a name as shown (first names, then last names); its author counts as the canonical person. Lines that match no author are reported.</p>\n"
    "</body>\n"
    "</html>\n";

// The order of the paths matters, since the first entry of a key wins: the main file comes before
// all of these, and an earlier line before a later one.
const char* const furtherFilesHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">string</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\"></td></tr>\n"
    "</table>\n"
    "<p class=\"help\">More .bib files, one path per line, read after the file into the same graph. A key repeated across files keeps its first entry.</p>\n"
    "</body>\n"
    "</html>\n";

// Where J. Smith and John Smith were merged into one node, these properties show which forms it
// stands for. An author with a single spelling gets neither.
const char* const recordSpellingsHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">bool</td></tr>\n"
    "<tr><td><b>default</b></td><td class=\"b\">false</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Gives each author node that stands for several spellings the properties \"spellings\" and \"spelling counts\".</p>\n"
    "</body>\n"
    "</html>\n";

// One page serves all the output parameters, hence the double type: the totals are numbers and the
// publications per year are text. The direction row marks values that the import writes, and there
// is no default because the user sets nothing.
const char* const countsHelp = IMPORTBIBTEX_HELP_HEAD
    "<table border=\"0\" class=\"paramtable\">\n"
    "<tr><td><b>type</b></td><td class=\"b\">int or string</td></tr>\n"
    "<tr><td><b>direction</b></td><td class=\"b\">output</td></tr>\n"
    "</table>\n"
    "<p class=\"help\">Set by the import: the publications read, the keys repeated, the publications left out by the maximum of authors and by the years, and the publications per year (one \"year count\" line each).</p>\n"
    "</body>\n"
    "</html>\n";

#undef IMPORTBIBTEX_HELP_HEAD

}  // namespace bibteximport
