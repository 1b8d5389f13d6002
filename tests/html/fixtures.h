// Graphs for the HTML export's tests: a co-authorship network with the properties
// the BibTeX import writes, and a graph whose texts try to break out of the page.
// Also loads the build tree's plugins and exports through the plugin lister.
#pragma once

#include <qnd/Graph.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace htmltest {

/// Loads the plugins of the build tree (once) and, unless a plugin registered one,
/// registers a stand-in ":/bibtex/author.png".
void loadPlugins();

/// The name of the export module listed for a file extension; empty when none is.
std::string exportModuleFor(const std::string& extension);

/// Writes `graph` through the export module for "html"; false with `error` set when it fails.
bool exportPage(qnd::Graph& graph, std::ostream& os, std::string& error, const std::string& title = "");

/// A co-authorship network of `authors` people in small communities, laid out, with
/// "name", "nbPublications", "VoGEN team", "from VoGEN", edge "key"/"type"/"year" and the
/// rendering properties. Author 0 is "Gérard Müller", a member of team "Alpha".
void makeCoauthorGraph(qnd::Graph& graph, unsigned authors);

/// The labels of the crafted graph, in node order, as they are stored (some not UTF-8).
const std::vector<std::string>& craftedLabels();

/// A small graph whose labels, property names and values are markup, script end tags,
/// comment openers, quotes, U+2028 and bytes that are not UTF-8.
void makeCraftedGraph(qnd::Graph& graph);

}  // namespace htmltest
