// `quenda import FILE -o OUT...`: chooses the import module, builds its parameters, runs
// it with a progress bar, reports what it reported, and writes every output with the
// export module its extension names, each file complete or not at all.
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "AtomicFile.h"
#include "Commands.h"
#include "Parameters.h"

namespace quenda {

namespace {

constexpr const char* FILENAME_PARAMETER = "file::filename";

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The extension of the file name part of `path`, without the dot; empty when none.
std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lowerCase(base.substr(dot + 1));
}

std::vector<std::string> modulesOf(const char* category) {
  const auto names = qnd::PluginLister::instance()->availablePlugins(category);
  return {names.begin(), names.end()};
}

// "graphml (GraphML), svg (SVG), ..." for the messages that list the known formats.
std::string knownFormats() {
  std::string out;
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  for (const std::string& name : lister->availablePlugins(qnd::EXPORT_CATEGORY)) {
    const auto* module = dynamic_cast<const qnd::ExportModule*>(&lister->pluginInformation(name));
    if (module == nullptr) continue;
    out += (out.empty() ? "" : ", ") + module->fileExtension() + " (" + name + ")";
  }
  return out.empty() ? std::string("none") : out;
}

std::string chooseImportModule(const ImportRequest& request) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  const std::vector<std::string> imports = modulesOf(qnd::IMPORT_CATEGORY);
  const std::string known = imports.empty() ? std::string("none is loaded") : quotedList(imports);
  if (!request.module.empty()) {
    if (!lister->pluginExists(request.module) ||
        lister->pluginInformation(request.module).category() != qnd::IMPORT_CATEGORY)
      throw UsageError(quote(request.module) + " is not an import module; the import modules: " + known);
    return request.module;
  }
  const std::string extension = extensionOf(request.file);
  const std::string module = extension.empty() ? std::string() : lister->importModuleForExtension(extension);
  if (module.empty())
    throw UsageError("no import module reads " +
                     (extension.empty() ? quote(request.file) : std::string("'.") + extension + "' files") +
                     "; choose one with -i (the import modules: " + known + ")");
  return module;
}

// The export module for a format given as an extension or as a module name.
std::string exportModuleFor(const std::string& format) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  std::string module = lister->exportModuleForExtension(lowerCase(format));
  if (module.empty() && lister->pluginExists(format) &&
      lister->pluginInformation(format).category() == qnd::EXPORT_CATEGORY)
    module = format;
  return module;
}

struct PlannedOutput {
  std::string path;         // "-" for standard output
  std::string module;       // the export module
  qnd::DataSet parameters;  // its declared defaults and what -e set
};

std::vector<PlannedOutput> planOutputs(const ImportRequest& request) {
  std::vector<PlannedOutput> outputs;
  const bool toStdout = std::count(request.outputs.begin(), request.outputs.end(), "-") > 0;
  if (std::count(request.outputs.begin(), request.outputs.end(), "-") > 1)
    throw UsageError("standard output (-o -) can take one output only");
  if (!request.format.empty() && !toStdout)
    throw UsageError("--format names the format of standard output, and no -o - is given");
  for (const std::string& path : request.outputs) {
    if (path == "-") {
      if (request.format.empty())
        throw UsageError("-o - needs --format FORMAT; the formats: " + knownFormats());
      const std::string module = exportModuleFor(request.format);
      if (module.empty())
        throw UsageError("no export module writes " + quote(request.format) +
                         "; the formats: " + knownFormats());
      outputs.push_back({path, module, {}});
      continue;
    }
    const std::string extension = extensionOf(path);
    const std::string module = extension.empty() ? std::string() : exportModuleFor(extension);
    if (module.empty())
      throw UsageError("cannot tell the format of " + quote(path) +
                       " from its extension; the formats: " + knownFormats());
    outputs.push_back({path, module, {}});
  }
  // Each -e NAME=VALUE goes to every chosen export module that declares NAME.
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  for (PlannedOutput& o : outputs)
    lister->pluginInformation(o.module).getParameters().buildDefaultDataSet(o.parameters);
  for (const std::string& assignment : request.exportParameters) {
    const std::string name = assignment.substr(0, assignment.find('='));
    bool used = false;
    std::vector<std::string> modules, names;
    for (PlannedOutput& o : outputs) {
      const qnd::Plugin& module = lister->pluginInformation(o.module);
      if (std::find(modules.begin(), modules.end(), o.module) == modules.end()) {
        modules.push_back(o.module);
        for (const qnd::ParameterDescription& p : module.getParameters().parameters())
          names.push_back(p.name);
      }
      if (module.getParameters().find(name) == nullptr) continue;
      applyParameters(module, {assignment}, o.parameters);
      used = true;
    }
    if (assignment.find('=') == std::string::npos)
      throw UsageError("-e takes NAME=VALUE, not " + quote(assignment));
    if (!used) {
      std::string list;
      for (const std::string& m : modules) list += (list.empty() ? "" : ", ") + m;
      throw UsageError(
          quote(name) + " is not a parameter of the export modules " + list +
          (names.empty() ? std::string(", which have none") : "; their parameters: " + quotedList(names)));
    }
  }
  return outputs;
}

// Fails with the reason when `path` cannot be read as a file.
void checkReadable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw Failure("cannot read '" + path + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw Failure("cannot read '" + path + "': " + std::strerror(EISDIR));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw Failure("cannot read '" + path + "': " + std::strerror(errno));
  std::fclose(f);
}

// A new graph's rendering defaults, as a host gives them before an import: nodes that the
// import does not colour are drawn light blue-grey. Edges keep no colour of their own, so
// that each format and drawing uses its usual one (and large graphs stay small on disk).
void prepareGraph(qnd::Graph& graph) {
  graph.getProperty<qnd::ColorProperty>("viewColor")->setAllNodeValue(qnd::Color(214, 222, 236));
}

// The lines of a text, without their line ends; no empty lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void writeOutput(qnd::Graph& graph, const PlannedOutput& output) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  qnd::DataSet parameters = output.parameters;
  qnd::TerminalProgress progress;
  progress.setComment("writing " + (output.path == "-" ? std::string("standard output") : output.path));
  qnd::AlgorithmContext context(&graph, &parameters, &progress);
  std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(output.module, &context));
  auto* module = dynamic_cast<qnd::ExportModule*>(plugin.get());
  if (module == nullptr) throw Failure("the export module " + quote(output.module) + " cannot be created");

  auto failed = [&](const std::string& where) {
    std::string reason = progress.getError();
    return Failure("the export module " + output.module + " failed to write " + where +
                   (reason.empty() ? std::string() : ": " + reason));
  };
  if (output.path == "-") {
    const bool ok = module->exportGraph(std::cout);
    std::cout.flush();
    progress.finish();
    if (!ok) throw failed("standard output");
    if (!std::cout) throw Failure(std::string("cannot write standard output: ") + std::strerror(errno));
    return;
  }
  AtomicFile file(output.path);
  const bool ok = module->exportGraph(file.stream());
  const int error = errno;
  progress.finish();
  // A module that stopped because its stream failed (a full disk) is reported with
  // the system's reason, which says more than the module can.
  if (!ok && !file.stream() && error != 0)
    throw Failure("cannot write '" + output.path + "': " + std::strerror(error));
  if (!ok) throw failed("'" + output.path + "'");
  file.commit();
}

}  // namespace

int runImport(const ImportRequest& request) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  const std::string moduleName = chooseImportModule(request);
  std::vector<PlannedOutput> outputs = planOutputs(request);
  const qnd::Plugin& description = lister->pluginInformation(moduleName);

  qnd::DataSet parameters;
  description.getParameters().buildDefaultDataSet(parameters);
  for (const std::string& assignment : request.parameters)
    if (assignment.rfind(std::string(FILENAME_PARAMETER) + "=", 0) == 0)
      throw UsageError("the file to import is given as FILE, not as -p " + std::string(FILENAME_PARAMETER));
  applyParameters(description, request.parameters, parameters);
  parameters.set(FILENAME_PARAMETER, request.file);
  setAnalysisParameters(request.analysis, request.moreFiles, description, parameters);

  // Everything that can be checked before a long import is checked now.
  checkReadable(request.file);
  for (const std::string& more : request.moreFiles) checkReadable(more);
  if (!request.analysis.report.empty()) checkWritable(request.analysis.report);
  for (const PlannedOutput& o : outputs)
    if (o.path != "-") checkWritable(o.path);
  const bool toStdout =
      std::any_of(outputs.begin(), outputs.end(), [](const PlannedOutput& o) { return o.path == "-"; });

  qnd::Graph graph;
  prepareGraph(graph);
  bool imported = false;
  std::string reported;
  std::ostringstream errors;  // what the import writes to the host's error stream
  const auto start = std::chrono::steady_clock::now();
  {
    StdoutToStderr redirect(toStdout);
    qnd::TerminalProgress progress;
    progress.setComment("importing " + request.file);
    qnd::AlgorithmContext context(&graph, &parameters, &progress);
    std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(moduleName, &context));
    auto* module = dynamic_cast<qnd::ImportModule*>(plugin.get());
    if (module == nullptr) throw Failure("the import module " + quote(moduleName) + " cannot be created");
    qnd::setErrorOutput(errors);
    try {
      imported = module->importGraph();
    } catch (const std::exception& e) {
      qnd::setErrorOutput(std::cerr);
      progress.finish();
      throw Failure(request.file + ": the import module " + moduleName + " failed: " + e.what());
    }
    qnd::setErrorOutput(std::cerr);
    progress.finish();
    reported = module->errorMessage();
    if (reported.empty()) reported = progress.getError();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The messages of the import, each once, each saying which file it is about.
  std::vector<std::string> messages = linesOf(errors.str());
  for (const std::string& line : linesOf(reported))
    if (std::find(messages.begin(), messages.end(), line) == messages.end()) messages.push_back(line);
  // With several inputs, the import names the file of each message itself.
  const std::string about = request.moreFiles.empty() ? request.file + ": " : std::string();
  for (const std::string& m : messages) std::cerr << "quenda: " << about << m << std::endl;

  if (!imported) {
    if (messages.empty())
      std::cerr << "quenda: " << request.file << ": the import module " << moduleName << " failed"
                << std::endl;
    return EXIT_FAILED;
  }
  // An import that reported an error but went on holds what it read before: that is
  // written, and the exit status says the file was not read whole.
  std::vector<std::string> inputs{request.file};
  inputs.insert(inputs.end(), request.moreFiles.begin(), request.moreFiles.end());
  const AnalysisOutcome analysed = analyse(graph, request.analysis, parameters, inputs);
  const auto writing = std::chrono::steady_clock::now();
  for (PlannedOutput& o : outputs) writeOutput(graph, o);
  const double written = std::chrono::duration<double>(std::chrono::steady_clock::now() - writing).count();

  std::ostringstream summary;
  auto count = [](unsigned int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  summary << "quenda: " << request.file
          << (request.moreFiles.empty()
                  ? std::string()
                  : " and " + count(static_cast<unsigned>(request.moreFiles.size()), "more file"))
          << ": " << count(graph.numberOfNodes(), "node") << ", " << count(graph.numberOfEdges(), "edge")
          << "; read in " << std::fixed << std::setprecision(2) << seconds << " s, written in " << written
          << " s";
  summary << analysisSummary(analysed);
  if (!reported.empty()) summary << " (incomplete: the import reported an error)";
  std::cerr << summary.str() << std::endl;
  return reported.empty() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace quenda
