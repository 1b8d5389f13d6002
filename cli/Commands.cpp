// The descriptive commands: `quenda plugins` lists every module, `quenda help NAME`
// shows one module with its parameters and their help.
#include "Commands.h"

#include <qnd/ExportModule.h>
#include <qnd/ImportModule.h>
#include <qnd/Plugin.h>
#include <qnd/StringCollection.h>

#include <algorithm>
#include <map>

#include "HelpText.h"

namespace quenda {

// Prints what the plugin registry knows: a table of all modules, or one module with its
// parameters. Both printers read qnd::PluginLister and share extensionsOf. Table rows are plain
// string vectors whose cells are known by position alone, so the sort, the header and the widths
// must agree on the order. Parameter help goes through htmlToText unless raw HTML is wanted. The
// quoting helpers also build messages for the import command.
std::string quote(const std::string& text) { return "\"" + text + "\""; }

std::string quotedList(const std::vector<std::string>& items) {
  std::string out;
  // A quoted item has at least its two quotes, so `out` is empty only before the first item, even
  // if that item is an empty string.
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + quote(item);
  return out;
}

namespace {

// The file extensions of an import or export module, ".a .b"; empty for other plugins.
std::string extensionsOf(const qnd::Plugin& plugin) {
  std::string out;
  if (const auto* import = dynamic_cast<const qnd::ImportModule*>(&plugin)) {
    for (const std::string& e : import->fileExtensions()) out += (out.empty() ? "." : " .") + e;
  } else if (const auto* exporter = dynamic_cast<const qnd::ExportModule*>(&plugin)) {
    out = "." + exporter->fileExtension();
  }
  return out;
}

// Categories in the order a user meets them; any other category after these, by name.
int categoryRank(const std::string& category) {
  static const std::vector<std::string> order{qnd::IMPORT_CATEGORY, qnd::EXPORT_CATEGORY,
                                              qnd::LAYOUT_CATEGORY, qnd::ALGORITHM_CATEGORY};
  // An unlisted category gives end(), hence rank 4 after the ranks 0 to 3; listPlugins then orders
  // such categories by name.
  const auto it = std::find(order.begin(), order.end(), category);
  return static_cast<int>(it - order.begin());
}

}  // namespace

void listPlugins(std::ostream& out) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  std::vector<std::vector<std::string>> rows;
  for (const std::string& name : lister->availablePlugins()) {
    const qnd::Plugin& p = lister->pluginInformation(name);
    const std::string extensions = extensionsOf(p);
    // The cell order must match the header row below, and the comparison relies on the name being
    // cell 0 and the category cell 1.
    rows.push_back({p.name(), p.category(), p.group().empty() ? "-" : p.group(), p.release(),
                    p.date().empty() ? "-" : p.date(), extensions.empty() ? "-" : extensions, p.info()});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const int ra = categoryRank(a[1]), rb = categoryRank(b[1]);
    if (ra != rb) return ra < rb;
    if (a[1] != b[1]) return a[1] < b[1];
    return a[0] < b[0];
  });
  // Added after the sort so that it stays first, and before the widths are taken so that it counts
  // in them.
  rows.insert(rows.begin(), {"NAME", "CATEGORY", "GROUP", "RELEASE", "DATE", "EXTENSIONS", "INFO"});
  // Columns as wide as their widest cell, counted in characters, not bytes.
  auto width = [](const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are left out: "é" is C3 A9, two bytes,
    // and counts as 1.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  // One entry per column; a longer row would index past the end.
  std::vector<std::size_t> widths(7, 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width(row[c]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column width plus two: a 3-character cell in a column of 8 gets 7 spaces. The
      // last cell gets no padding.
      if (c + 1 < row.size()) line += std::string(widths[c] - width(row[c]) + 2, ' ');
    }
    out << line << "\n";
  }
}

void describePlugin(const std::string& name, bool html, std::ostream& out) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  if (!lister->pluginExists(name)) {
    std::vector<std::string> names;
    for (const std::string& n : lister->availablePlugins()) names.push_back(n);
    throw UsageError("no module is named " + quote(name) + "; the modules: " + quotedList(names));
  }
  const qnd::Plugin& p = lister->pluginInformation(name);
  const std::vector<qnd::ParameterDescription>& parameters = p.getParameters().parameters();
  if (html) {
    // Only the help documents are printed; a line end is added where one is missing, so that the
    // next document starts on its own line.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      out << parameters[i].help;
      if (!parameters[i].help.empty() && parameters[i].help.back() != '\n') out << "\n";
    }
    return;
  }

  out << p.name() << ": " << p.info() << "\n";
  out << "  category " << p.category();
  if (!p.group().empty()) out << ", group " << p.group();
  out << ", release " << p.release();
  if (!p.date().empty()) out << " of " << p.date();
  if (!p.author().empty()) out << ", by " << p.author();
  out << "\n";
  const std::string extensions = extensionsOf(p);
  if (!extensions.empty()) out << "  files " << extensions << "\n";
  const std::string library = lister->pluginLibrary(name);
  out << "  " << (library.empty() ? std::string("built into quenda") : "from " + library) << "\n";

  if (parameters.empty()) {
    out << "\nNo parameters.\n";
    return;
  }
  out << "\nParameters:\n";
  for (const qnd::ParameterDescription& d : parameters) {
    out << "\n  " << d.name << "\n    " << d.typeName << ", " << (d.mandatory ? "mandatory" : "optional");
    if (d.direction == qnd::OUT_PARAM) out << ", output";
    if (d.direction == qnd::INOUT_PARAM) out << ", input and output";
    // The default of this type holds the whole list of choices, so it is parsed to show the
    // current one beside the list.
    if (d.typeName == "StringCollection") {
      const qnd::StringCollection choices(d.defaultValue);
      out << ", default " << quote(choices.getCurrentString()) << " of " << quotedList(choices._data);
    } else {
      out << ", default " << quote(d.defaultValue);
    }
    out << "\n";
    const std::string text = htmlToText(d.help);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      // After the last '\n', `end` is npos and substr stops at the end of the text.
      const std::string line = text.substr(start, end - start);
      out << (line.empty() ? "" : "    ") << line << "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

}  // namespace quenda
