// The co-authorship report: the inputs and what was left out, the figures of the graph
// (authors, publications, links, components), the most prolific and most connected
// authors, publications per year, and every node that stands for several spellings.
// One list of headings, paragraphs and tables, written as Markdown or as HTML.
#include "Report.h"

#include <qnd/Property.h>

#include <algorithm>
#include <sstream>

#include "AtomicFile.h"
#include "Commands.h"

namespace quenda {

namespace {

// The kind decides which fields render reads: text for headings and paragraphs, header and rows
// for tables. The others stay empty.
struct Block {
  enum Kind { Heading, Paragraph, Table } kind;
  std::string text;                            // heading or paragraph
  std::vector<std::string> header;             // table
  std::vector<std::vector<std::string>> rows;  // table
};

// Each character is replaced on its own in one pass, so the '&' of an entity just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Markdown table cells keep their pipes and line ends out of the table's way.
std::string escapeCell(const std::string& s) {
  std::string out;
  for (char c : s) {
    // A bare pipe would end the cell and shift the rest of the row, and a line end would end the
    // row. A CR LF pair becomes two spaces.
    if (c == '|')
      out += "\\|";
    else if (c == '\n' || c == '\r')
      out += ' ';
    else
      out += c;
  }
  return out;
}

// Turns the blocks into the final text in their order. HTML escaping happens here, so callers pass
// plain text; escaping it earlier would show entities to the reader. In Markdown only table cells
// are escaped, while headings and paragraphs go out as they are.
std::string render(const std::vector<Block>& blocks, bool html) {
  std::ostringstream out;
  if (html)
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Co-authorship report</title>\n"
           "<style>body{font-family:sans-serif;max-width:60em;margin:2em auto}table{border-collapse:collapse}"
           "td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}</style>\n</head>\n<body>\n";
  // Marks the first block of any kind, not the first heading. The title must therefore be block
  // number one: after a leading paragraph every heading would come out at the second level.
  bool first = true;
  for (const Block& b : blocks) {
    if (html) {
      if (b.kind == Block::Heading)
        out << (first ? "<h1>" : "<h2>") << escapeHtml(b.text) << (first ? "</h1>\n" : "</h2>\n");
      if (b.kind == Block::Paragraph) out << "<p>" << escapeHtml(b.text) << "</p>\n";
      if (b.kind == Block::Table) {
        out << "<table>\n<tr>";
        for (const std::string& h : b.header) out << "<th>" << escapeHtml(h) << "</th>";
        out << "</tr>\n";
        for (const auto& row : b.rows) {
          out << "<tr>";
          for (const std::string& cell : row) out << "<td>" << escapeHtml(cell) << "</td>";
          out << "</tr>\n";
        }
        out << "</table>\n";
      }
    } else {
      if (b.kind == Block::Heading) out << (first ? "# " : "\n## ") << b.text << "\n\n";
      if (b.kind == Block::Paragraph) out << b.text << "\n\n";
      if (b.kind == Block::Table) {
        out << "|";
        for (const std::string& h : b.header) out << " " << escapeCell(h) << " |";
        out << "\n|";
        // Markdown takes the lines for a table only with this delimiter row, one "---" for each
        // header cell: two headers give "| --- | --- |". Each row should have as many cells as the
        // header, which nothing here checks.
        for (std::size_t i = 0; i < b.header.size(); ++i) out << " --- |";
        out << "\n";
        for (const auto& row : b.rows) {
          out << "|";
          for (const std::string& cell : row) out << " " << escapeCell(cell) << " |";
          out << "\n";
        }
        // The blank line closes the table; without it a paragraph that follows would be read as
        // another row.
        out << "\n";
      }
    }
    first = false;
  }
  if (html) out << "</body>\n</html>\n";
  return out.str();
}

Block heading(std::string text) { return {Block::Heading, std::move(text), {}, {}}; }
Block paragraph(std::string text) { return {Block::Paragraph, std::move(text), {}, {}}; }
Block table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
  return {Block::Table, {}, std::move(header), std::move(rows)};
}

// The separator goes in only once there is some text, so empty items at the front leave no trace:
// {"", "a"} gives "a", but {"a", ""} with ", " gives "a, ".
std::string joined(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : sep) + item;
  return out;
}

}  // namespace

// Sorts the nodes into authors and publication nodes, then takes totals from the whole graph and
// two rankings from the authors. The result holds plain numbers and texts, so a report can be
// written from it without the graph.
ReportFigures reportFigures(const qnd::Graph& graph) {
  // The cast gives null when a property has another type. Each of the three may be null: without
  // counts there are no authors, without keys no publication nodes, and without names the node ids
  // are shown.
  auto* publications = dynamic_cast<const qnd::IntegerProperty*>(graph.getProperty("nbPublications"));
  auto* names = dynamic_cast<const qnd::StringProperty*>(graph.getProperty("name"));
  auto* keys = dynamic_cast<const qnd::StringProperty*>(graph.getProperty("key"));
  ReportFigures f;
  std::vector<qnd::node> authors;
  for (qnd::node n : graph.nodes()) {
    // A positive count makes an author, and this test comes first, so a node that also has a key
    // is counted once. A node with neither is in no group but still counts in the components.
    if (publications != nullptr && publications->getNodeValue(n) > 0)
      authors.push_back(n);
    else if (keys != nullptr && !keys->getNodeValue(n).empty())
      ++f.publicationNodes;
  }
  f.authors = authors.size();
  const std::vector<std::vector<qnd::node>> components = componentsOf(graph);
  f.components = components.size();
  for (const auto& c : components) f.largest = std::max(f.largest, c.size());
  // Every edge counts here, parallel ones included, whereas the co-author figures below count
  // distinct neighbours.
  f.links = graph.numberOfEdges();

  auto nameOf = [&](qnd::node n) { return names != nullptr ? names->getNodeValue(n) : std::to_string(n.id); };
  // There are authors only if `publications` was found, so it is used below without another null
  // check.
  if (!authors.empty()) {
    std::vector<std::pair<int, qnd::node>> prolific;
    for (qnd::node n : authors) prolific.emplace_back(publications->getNodeValue(n), n);
    // Only the counts are compared, and the stable sort leaves authors with equal counts in the
    // graph's node order, which keeps the list repeatable.
    std::stable_sort(prolific.begin(), prolific.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // At most 20 rows. The rank is the position, so two authors with 5 publications each at the
    // top get ranks 1 and 2.
    for (std::size_t i = 0; i < prolific.size() && i < 20; ++i)
      f.prolific.push_back(
          {std::to_string(i + 1), nameOf(prolific[i].second), std::to_string(prolific[i].first)});

    // mark[m] holds the id of the last author that counted m, so distinct neighbours are found
    // without clearing the vector between authors. With two edges from 3 to 7 and one to 9, the
    // second edge to 7 finds mark[7] == 3 and is skipped: the count is 2. The start value must not
    // be the id of a node, and maxNodeId() must lie above every id used as an index.
    std::vector<unsigned> mark(graph.maxNodeId(), UINT32_MAX);
    std::vector<std::pair<unsigned, qnd::node>> connected;
    for (qnd::node n : authors) {
      unsigned count = 0;
      for (qnd::edge e : graph.incidence(n)) {
        const qnd::node m = graph.opposite(e, n);
        // Skips loops as well as neighbours already counted for this author.
        if (m == n || mark[m.id] == n.id) continue;
        mark[m.id] = n.id;
        ++count;
      }
      connected.emplace_back(count, n);
    }
    std::stable_sort(connected.begin(), connected.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < connected.size() && i < 20; ++i)
      f.connected.push_back(
          {std::to_string(i + 1), nameOf(connected[i].second), std::to_string(connected[i].first)});
  }
  return f;
}

std::string reportText(const qnd::Graph& graph, const AnalysisOutcome& outcome,
                       const std::vector<std::string>& inputs, bool html) {
  return reportText(reportFigures(graph), outcome, inputs, html);
}

// Collects the sections as blocks and renders them once, so both formats have the same content.
// The title has to stay the first block, since render gives only that one the top level.
std::string reportText(const ReportFigures& f, const AnalysisOutcome& outcome,
                       const std::vector<std::string>& inputs, bool html) {
  std::vector<Block> blocks;
  blocks.push_back(heading("Co-authorship report"));
  blocks.push_back(paragraph("Inputs: " + joined(inputs, ", ") + "."));

  blocks.push_back(heading("Figures"));
  std::vector<std::vector<std::string>> figures{
      {"publications read", std::to_string(outcome.publications)},
      {"authors", std::to_string(f.authors)},
      {"publication nodes", std::to_string(f.publicationNodes)},
      {"links", std::to_string(f.links)},
      {"components", std::to_string(f.components)},
      {"nodes of the largest component", std::to_string(f.largest)},
  };
  // A count of zero leaves the row out rather than showing "communities 0".
  if (outcome.communities > 0) figures.push_back({"communities", std::to_string(outcome.communities)});
  blocks.push_back(table({"figure", "value"}, figures));

  blocks.push_back(heading("Left out"));
  std::vector<std::vector<std::string>> leftOut{
      {"entries of a key already read (the first one counts)", std::to_string(outcome.repeatedKeys)},
      {"publications over the maximum of authors (still publications, without author links)",
       std::to_string(outcome.overMaximum)},
      {"publications outside the years", std::to_string(outcome.outsideYears)},
  };
  // The three rows above appear even when zero; each entry of `removed` adds one more, named after
  // its filter.
  for (const auto& [filter, count] : outcome.removed)
    leftOut.push_back({"authors removed by " + filter, std::to_string(count)});
  blocks.push_back(table({"what", "count"}, leftOut));

  // Without authors both rankings are empty, and the sections would be headings over tables with
  // no rows.
  if (f.authors > 0) {
    blocks.push_back(heading("The most prolific authors"));
    blocks.push_back(table({"rank", "author", "publications"}, f.prolific));
    blocks.push_back(heading("The most connected authors"));
    blocks.push_back(table({"rank", "author", "co-authors"}, f.connected));
  }
  if (!outcome.perYear.empty()) {
    std::vector<std::vector<std::string>> rows;
    // Year 0 is the key for publications without a year. The rows follow the order of `perYear`.
    for (const auto& [year, count] : outcome.perYear)
      rows.push_back({year == 0 ? std::string("no year") : std::to_string(year), std::to_string(count)});
    blocks.push_back(heading("Publications per year"));
    blocks.push_back(table({"year", "publications"}, rows));
  }

  blocks.push_back(heading("Merged spellings"));
  if (outcome.merged.empty()) {
    blocks.push_back(paragraph("No node stands for several spellings."));
  } else {
    blocks.push_back(
        paragraph(std::to_string(outcome.merged.size()) +
                  " nodes stand for several spellings; each spelling with the number of times it "
                  "is written."));
    std::vector<std::vector<std::string>> rows;
    // One row for each merged node. Spellings X and Y, written 3 times and once, give "X (3); Y
    // (1)".
    for (const auto& [name, spellings] : outcome.merged) {
      std::vector<std::string> items;
      for (const auto& [spelling, count] : spellings)
        items.push_back(spelling + " (" + std::to_string(count) + ")");
      rows.push_back({name, joined(items, "; ")});
    }
    blocks.push_back(table({"node", "spellings"}, rows));
  }
  return render(blocks, html);
}

void writeReport(const std::string& path, const qnd::Graph& graph, const AnalysisOutcome& outcome,
                 const std::vector<std::string>& inputs) {
  writeReport(path, reportFigures(graph), outcome, inputs);
}

void writeReport(const std::string& path, const ReportFigures& figures, const AnalysisOutcome& outcome,
                 const std::vector<std::string>& inputs) {
  // Looks for the last dot or slash together, so that a dot in a folder name is not taken for an
  // extension: "out.html/report" gives "/report", which means Markdown. A path with neither gives
  // an empty extension.
  std::string extension =
      path.substr(path.find_last_of("./") == std::string::npos ? path.size() : path.find_last_of("./"));
  // tolower needs a value in the range of unsigned char, and a plain char of a UTF-8 path may be
  // negative. Lower case makes "R.HTML" an HTML report too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool html = extension == ".html" || extension == ".htm";
  AtomicFile file(path);
  file.stream() << reportText(figures, outcome, inputs, html);
  // A full disk may show only when the buffer is written out, so the flush must come before the
  // check, and the check before the commit. A failure throws and leaves without commit().
  file.stream().flush();
  if (!file.stream()) throw Failure("cannot write the report '" + path + "'");
  file.commit();
}

}  // namespace quenda
