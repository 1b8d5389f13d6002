// `quenda import FILE -o OUT...`: chooses the import module, builds its parameters, runs
// it with a progress bar, reports what it reported, and writes every output with the
// export module its extension names, each file complete or not at all, and none when the
// import failed. runImport, at the end, is the list of these steps.
#include <fcntl.h>
#include <qnd/ExportModule.h>
#include <qnd/Graph.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/PluginProgress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Commands.h"
#include "ImportMessages.h"
#include "Parameters.h"

namespace quenda {

namespace {

constexpr const char* FILENAME_PARAMETER = "file::filename";
// What an import module that lays its graph out reads to run another layout than its own
// ("none": no layout) and to give that layout parameters (a DataSet).
constexpr const char* LAYOUT_ALGORITHM = "layout::algorithm";
constexpr const char* LAYOUT_PARAMETERS = "layout::parameters";
constexpr const char* NO_LAYOUT = "none";
constexpr const char* STANDARD_INPUT = "standard input";

// With QUENDA_TIMINGS set, the command prints how long each stage took: "quenda: timings:
// reading 1.20 s, graph 0.40 s, layout 3.10 s, writing 0.90 s". The import's stages name
// themselves in its progress comment; each stage ends where the next begins.
using StageTimes = std::vector<std::pair<const char*, std::chrono::steady_clock::time_point>>;
StageTimes& stageTimes() {
  static StageTimes times;
  return times;
}
// Beside the times, the resident memory in MB as each stage ends, and the peak: "quenda:
// memory: reading 2100 MB, graph 2900 MB, ..., peak 3100 MB", read from /proc/self (0 where
// there is none). The figure of a stage is what the process holds when the next one begins.
std::size_t residentMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::size_t length = std::strlen(field);
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, length, field) == 0) return std::strtoull(line.c_str() + length, nullptr, 10) / 1024;
  return 0;
}
std::vector<std::size_t>& stageMemory() {
  static std::vector<std::size_t> resident;
  return resident;
}
void markStage(const char* stage) {
  if (stageTimes().empty() || std::strcmp(stageTimes().back().first, stage) != 0) {
    if (std::getenv("QUENDA_TIMINGS") != nullptr && !stageTimes().empty())
      stageMemory().push_back(residentMegabytes("VmRSS:"));
    stageTimes().emplace_back(stage, std::chrono::steady_clock::now());
  }
}
void printMemory() {
  std::vector<std::size_t> resident = stageMemory();
  resident.push_back(residentMegabytes("VmRSS:"));
  std::ostringstream line;
  line << "quenda: memory:";
  const StageTimes& times = stageTimes();
  for (std::size_t i = 0; i < times.size() && i < resident.size(); ++i)
    line << (i ? ", " : " ") << times[i].first << ' ' << resident[i] << " MB";
  line << (times.empty() ? " " : ", ") << "peak " << residentMegabytes("VmHWM:") << " MB";
  std::cerr << line.str() << std::endl;
}
void printStages() {
  if (std::getenv("QUENDA_TIMINGS") == nullptr) return;
  const auto end = std::chrono::steady_clock::now();
  std::ostringstream line;
  line << "quenda: timings:" << std::fixed << std::setprecision(2);
  const StageTimes& times = stageTimes();
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto until = i + 1 < times.size() ? times[i + 1].second : end;
    line << (i ? ", " : " ") << times[i].first << ' '
         << std::chrono::duration<double>(until - times[i].second).count() << " s";
  }
  std::cerr << line.str() << std::endl;
  printMemory();
}
// The import's progress, noting when each stage begins.
class StageClock : public qnd::TerminalProgress {
 public:
  using TerminalProgress::TerminalProgress;
  void setComment(const std::string& text) override {
    TerminalProgress::setComment(text);
    if (text.rfind("Reading", 0) == 0) markStage("reading");
    if (text.rfind("Building the graph", 0) == 0) markStage("graph");
    if (text.rfind("Laying out", 0) == 0) markStage("layout");
  }
};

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
  if (request.file == "-")
    throw UsageError(
        "standard input (FILE -) has no extension to choose the import module by; choose one "
        "with -i (the import modules: " +
        known + ")");
  const std::string extension = extensionOf(request.file);
  const std::string module = extension.empty() ? std::string() : lister->importModuleForExtension(extension);
  if (module.empty())
    throw UsageError("no import module reads " +
                     (extension.empty() ? quote(request.file) : std::string("'.") + extension + "' files") +
                     "; choose one with -i (the import modules: " + known + ")");
  return module;
}

// The export module for a format given as an extension (with or without its dot, as
// `quenda plugins` prints it) or as a module name.
std::string exportModuleFor(const std::string& format) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  const std::string extension = format.size() > 1 && format[0] == '.' ? format.substr(1) : format;
  std::string module = lister->exportModuleForExtension(lowerCase(extension));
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

// Each -e NAME=VALUE goes to every chosen export module that declares NAME; a NAME that
// none declares is a usage error that lists what they do declare.
void applyExportParameters(const std::vector<std::string>& assignments, std::vector<PlannedOutput>& outputs) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  for (PlannedOutput& o : outputs)
    lister->pluginInformation(o.module).getParameters().buildDefaultDataSet(o.parameters);
  for (const std::string& assignment : assignments) {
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
}

// The export module and parameters of each -o; usage errors for what cannot be written.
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
  applyExportParameters(request.exportParameters, outputs);
  return outputs;
}

// The layout the import module is to run instead of its own, and the parameters -l gives
// it, as entries of the import's parameters; nothing when neither is asked for.
void planLayout(const ImportRequest& request, qnd::DataSet& parameters) {
  if (request.layout.empty() && request.layoutParameters.empty()) return;
  if (request.layout == NO_LAYOUT) {
    if (!request.layoutParameters.empty())
      throw UsageError("-l sets parameters of the layout, and --layout none leaves the layout out");
    parameters.set(LAYOUT_ALGORITHM, std::string(NO_LAYOUT));
    return;
  }
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  const std::vector<std::string> layouts = modulesOf(qnd::LAYOUT_CATEGORY);
  std::vector<std::string> candidates = layouts;
  if (!request.layout.empty()) {
    if (std::find(layouts.begin(), layouts.end(), request.layout) == layouts.end())
      throw UsageError(quote(request.layout) + " is not a layout module; the layouts: " +
                       (layouts.empty() ? std::string("none is loaded") : quotedList(layouts)) +
                       ", and \"none\"");
    parameters.set(LAYOUT_ALGORITHM, request.layout);
    candidates = {request.layout};
  }
  qnd::DataSet layoutParameters;
  for (const std::string& assignment : request.layoutParameters) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) throw UsageError("-l takes NAME=VALUE, not " + quote(assignment));
    const std::string name = assignment.substr(0, equals);
    // The module that declares NAME; with one layout, its own message names its parameters.
    auto declaring = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& m) {
      return lister->pluginInformation(m).getParameters().find(name) != nullptr;
    });
    if (declaring == candidates.end() && candidates.size() != 1)
      throw UsageError(quote(name) + " is not a parameter of the layouts " +
                       (candidates.empty() ? std::string("(none is loaded)") : quotedList(candidates)));
    if (declaring == candidates.end()) declaring = candidates.begin();
    applyParameters(lister->pluginInformation(*declaring), {assignment}, layoutParameters);
  }
  if (!layoutParameters.empty()) parameters.set(LAYOUT_PARAMETERS, layoutParameters);
}

// The import module's parameters: its declared defaults, what -p set and the layout's
// choice; the file to read comes once it is known.
// The import parameter that reads the file as BibTeX does, going on past
// syntax errors, and the counts the import leaves in its data set then.
constexpr const char* TOLERANT_PARAMETER = "Read as BibTeX does";
constexpr const char* ENTRIES_READ = "read::entries";
constexpr const char* READING_ERRORS = "read::errors";
constexpr const char* ENTRIES_SKIPPED = "read::skipped";

// Reads as BibTeX does unless --strict asks for the exact reading, when the
// module has that parameter; a -p given for it is applied after this.
void chooseReading(const qnd::Plugin& module, const ImportRequest& request, qnd::DataSet& parameters) {
  if (module.getParameters().find(TOLERANT_PARAMETER) != nullptr)
    parameters.set(TOLERANT_PARAMETER, !request.strict);
}

// What a tolerant reading counted: entries read, errors recorded, entries skipped.
struct ReadingCounts {
  unsigned int read = 0, errors = 0, skipped = 0;
};

// The counts an import left in its data set; none after an exact reading.
std::optional<ReadingCounts> readingCounts(const qnd::DataSet& parameters) {
  bool tolerant = false;
  ReadingCounts c;
  if (!parameters.get(TOLERANT_PARAMETER, tolerant) || !tolerant || !parameters.get(ENTRIES_READ, c.read))
    return std::nullopt;
  parameters.get(READING_ERRORS, c.errors);
  parameters.get(ENTRIES_SKIPPED, c.skipped);
  return c;
}

// "; 120 entries read, 2 errors, 1 entry skipped" for the summary line; nothing
// after an exact reading.
std::string readingSummary(const std::optional<ReadingCounts>& c) {
  if (!c) return {};
  auto count = [](unsigned int n, const char* what, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? what : plural);
  };
  return "; " + count(c->read, "entry", "entries") + " read, " + count(c->errors, "error", "errors") + ", " +
         count(c->skipped, "entry", "entries") + " skipped";
}

qnd::DataSet planParameters(const ImportRequest& request, const std::string& moduleName) {
  const qnd::Plugin& description = qnd::PluginLister::instance()->pluginInformation(moduleName);
  qnd::DataSet parameters;
  description.getParameters().buildDefaultDataSet(parameters);
  chooseReading(description, request, parameters);
  for (const std::string& assignment : request.parameters)
    if (assignment.rfind(std::string(FILENAME_PARAMETER) + "=", 0) == 0)
      throw UsageError("the file to import is given as FILE, not as -p " + std::string(FILENAME_PARAMETER));
  applyParameters(description, request.parameters, parameters);
  planLayout(request, parameters);
  return parameters;
}

// The file the import module reads: FILE itself, or for "-" a copy of standard input in
// an unnamed temporary file that goes with the program, whatever ends it.
class InputFile {
 public:
  explicit InputFile(const std::string& file) : path_(file), shown_(file) {
    if (file == "-") spoolStandardInput();
  }
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool isStandardInput() const { return fd_ >= 0; }
  /// The path the import module opens.
  const std::string& path() const { return path_; }
  /// How messages name the input.
  const std::string& shown() const { return shown_; }
  /// `line` with the copy's path named as the user knows it.
  std::string tidy(std::string line) const {
    if (fd_ < 0) return line;
    for (std::size_t at = line.find(path_); at != std::string::npos;
         at = line.find(path_, at + shown_.size()))
      line.replace(at, path_.size(), shown_);
    return line;
  }

 private:
  void spoolStandardInput() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      std::string pattern = folder + "/quenda-stdin-XXXXXX";
      fd_ = mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) throw Failure("cannot keep standard input in '" + folder + "': " + std::strerror(errno));
      unlink(pattern.c_str());  // the descriptor keeps it while the program runs
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure(std::string("cannot read standard input: ") + std::strerror(errno));
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(fd_, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
          throw Failure("cannot keep standard input in '" + folder +
                        "': " + std::strerror(w < 0 ? errno : EIO));
        done += w;
      }
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    shown_ = STANDARD_INPUT;
  }

  std::string path_, shown_;
  int fd_ = -1;
};

// Fails with the reason when `path` cannot be read as a file.
void checkReadable(const std::string& path, const std::string& shown) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw Failure("cannot read '" + shown + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw Failure("cannot read '" + shown + "': " + std::strerror(EISDIR));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw Failure("cannot read '" + shown + "': " + std::strerror(errno));
  std::fclose(f);
}

// Refuses an output that is the input under any name (a link, another path to it):
// writing it would destroy what is being read.
void refuseInputAsOutput(const InputFile& input, const std::vector<PlannedOutput>& outputs) {
  if (input.isStandardInput()) return;  // already copied whole
  struct stat in {};
  if (stat(input.path().c_str(), &in) != 0) return;
  for (const PlannedOutput& o : outputs) {
    struct stat out {};
    if (o.path == "-" || stat(o.path.c_str(), &out) != 0) continue;
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino)
      throw UsageError("the output '" + o.path + "' is the file to import, '" + input.shown() +
                       "'; writing it would destroy it");
  }
}

// Every output can be written: checked before any work, reading standard input included.
void checkOutputsWritable(const std::vector<PlannedOutput>& outputs) {
  for (const PlannedOutput& o : outputs)
    if (o.path != "-") checkWritable(o.path);
}

// The input can be read, and is none of the outputs.
void checkInput(const InputFile& input, const std::vector<PlannedOutput>& outputs) {
  checkReadable(input.path(), input.shown());
  refuseInputAsOutput(input, outputs);
}

// A new graph's rendering defaults, as a host gives them before an import: nodes that the
// import does not colour are drawn light blue-grey. Edges keep no colour of their own, so
// that each format and drawing uses its usual one (and large graphs stay small on disk).
void prepareGraph(qnd::Graph& graph) {
  graph.getProperty<qnd::ColorProperty>("viewColor")->setAllNodeValue(qnd::Color(214, 222, 236));
}

// Whether runImport leaves its graph to the end of the process (keepGraphsUntilExit), and
// where: a list that is never destroyed, so that what it holds stays reachable to the end.
bool& keepingGraphs() {
  static bool keep = false;
  return keep;
}
void keepUntilExit(std::unique_ptr<qnd::Graph> graph) {
  static auto* kept = new std::vector<std::unique_ptr<qnd::Graph>>();
  kept->push_back(std::move(graph));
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

// What an import left besides its graph.
struct ImportOutcome {
  bool imported = false;            // the module said it succeeded
  std::string reported;             // the error it reported (its own, or its progress object's)
  std::vector<std::string> errors;  // every error line, each once
  double seconds = 0;
};

// Runs the import module on `graph`. Its warnings go to `warnings`, its errors into the
// outcome; with standard output taken by the graph, whatever else it prints goes to
// standard error.
ImportOutcome readGraph(qnd::Graph& graph, const std::string& moduleName, qnd::DataSet& parameters,
                        const InputFile& input, bool toStdout, Verbosity verbosity, WarningLog& warnings) {
  ImportOutcome outcome;
  std::string errors;
  const auto start = std::chrono::steady_clock::now();
  {
    StdoutToStderr redirect(toStdout);
    CapturedMessages captured(warnings);
    StageClock progress(stderr, verbosity != Verbosity::Quiet && isatty(STDERR_FILENO) != 0);
    progress.setComment("importing " + input.shown());
    qnd::AlgorithmContext context(&graph, &parameters, &progress);
    std::unique_ptr<qnd::Plugin> plugin(qnd::PluginLister::instance()->getPluginObject(moduleName, &context));
    auto* module = dynamic_cast<qnd::ImportModule*>(plugin.get());
    if (module == nullptr) throw Failure("the import module " + quote(moduleName) + " cannot be created");
    try {
      outcome.imported = module->importGraph();
    } catch (const std::exception& e) {
      progress.finish();
      throw Failure(input.shown() + ": the import module " + moduleName + " failed: " + e.what());
    }
    progress.finish();
    outcome.reported = module->errorMessage();
    if (outcome.reported.empty()) outcome.reported = progress.getError();
    errors = captured.errors();
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.errors = linesOf(input.tidy(errors));
  for (const std::string& line : linesOf(input.tidy(outcome.reported)))
    if (std::find(outcome.errors.begin(), outcome.errors.end(), line) == outcome.errors.end())
      outcome.errors.push_back(line);
  return outcome;
}

// The warnings of the import (unless shown as they came), then its errors, each saying
// which file it is about.
void reportImport(const ImportOutcome& outcome, const WarningLog& warnings, const InputFile& input,
                  bool severalFiles) {
  warnings.print();
  // With several inputs, the import names the file of each message itself.
  for (const std::string& line : outcome.errors)
    std::cerr << "quenda: " << (severalFiles ? std::string() : input.shown() + ": ") << line << std::endl;
}

// A failed import writes nothing: what it read is not the file, and an older output
// stays as it was.
void reportNothingWritten(const ImportOutcome& outcome, const std::string& moduleName,
                          const InputFile& input) {
  std::cerr << "quenda: " << input.shown() << ": ";
  if (outcome.errors.empty()) std::cerr << "the import module " << moduleName << " failed; ";
  std::cerr << "no output written" << std::endl;
}

// A module that stopped because its stream failed (a full disk, a file-size limit) is
// reported with the system's reason, which says more than the module can.
Failure exportFailure(const PlannedOutput& output, const qnd::TerminalProgress& progress, int systemError) {
  const std::string where = output.path == "-" ? std::string("standard output") : "'" + output.path + "'";
  if (systemError != 0) return Failure("cannot write " + where + ": " + std::strerror(systemError));
  const std::string reason = progress.getError();
  return Failure("the export module " + output.module + " failed to write " + where +
                 (reason.empty() ? std::string() : ": " + reason));
}

// Writes `output` with its export module into `file`, or to standard output when it is null.
void exportTo(qnd::Graph& graph, const PlannedOutput& output, AtomicFile* file, Verbosity verbosity) {
  qnd::PluginLister* lister = qnd::PluginLister::instance();
  qnd::DataSet parameters = output.parameters;
  qnd::TerminalProgress progress(stderr, verbosity != Verbosity::Quiet && isatty(STDERR_FILENO) != 0);
  progress.setComment("writing " + (file == nullptr ? std::string("standard output") : output.path));
  qnd::AlgorithmContext context(&graph, &parameters, &progress);
  std::unique_ptr<qnd::Plugin> plugin(lister->getPluginObject(output.module, &context));
  auto* module = dynamic_cast<qnd::ExportModule*>(plugin.get());
  if (module == nullptr) throw Failure("the export module " + quote(output.module) + " cannot be created");
  if (file == nullptr) {
    errno = 0;
    const bool ok = module->exportGraph(std::cout);
    std::cout.flush();
    const int error = std::cout ? 0 : (errno != 0 ? errno : EIO);
    progress.finish();
    if (!ok || error != 0) throw exportFailure(output, progress, error);
    return;
  }
  const bool ok = module->exportGraph(file->stream());
  progress.finish();
  if (!ok || file->writeError() != 0) throw exportFailure(output, progress, file->writeError());
}

// Writes every output, and puts the files in place only once all of them are complete:
// a run that fails on one output leaves every older file as it was.
double writeOutputs(qnd::Graph& graph, const std::vector<PlannedOutput>& outputs, Verbosity verbosity) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<AtomicFile>> files;
  const PlannedOutput* toStdout = nullptr;
  for (const PlannedOutput& o : outputs) {
    if (o.path == "-") {
      toStdout = &o;
      continue;
    }
    files.push_back(std::make_unique<AtomicFile>(o.path));
    exportTo(graph, o, files.back().get(), verbosity);
  }
  if (toStdout != nullptr) exportTo(graph, *toStdout, nullptr, verbosity);
  for (const std::unique_ptr<AtomicFile>& f : files) f->commit();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "quenda: FILE: N nodes, M edges; read in R s, written in W s", and the counts of a
// reading as BibTeX does.
void reportSummary(const qnd::Graph& graph, const ImportOutcome& outcome, double written,
                   const InputFile& input, const std::optional<ReadingCounts>& counts,
                   const std::string& more) {
  auto count = [](unsigned int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  std::ostringstream summary;
  summary << "quenda: " << input.shown() << ": " << count(graph.numberOfNodes(), "node") << ", "
          << count(graph.numberOfEdges(), "edge") << "; read in " << std::fixed << std::setprecision(2)
          << outcome.seconds << " s, written in " << written << " s" << readingSummary(counts) << more;
  std::cerr << summary.str() << std::endl;
}

}  // namespace

void keepGraphsUntilExit() { keepingGraphs() = true; }

int runImport(const ImportRequest& request) {
  watchSignals();
  stageTimes().clear();
  stageMemory().clear();
  const std::string moduleName = chooseImportModule(request);
  const std::vector<PlannedOutput> outputs = planOutputs(request);
  qnd::DataSet parameters = planParameters(request, moduleName);
  AnalysisRequest analysis = request.analysis;
  setAnalysisParameters(analysis, request.moreFiles,
                        qnd::PluginLister::instance()->pluginInformation(moduleName), parameters);
  checkOutputsWritable(outputs);
  if (!analysis.report.empty()) checkWritable(analysis.report);
  const InputFile input(request.file);
  checkInput(input, outputs);
  for (const std::string& more : request.moreFiles) checkReadable(more, more);
  parameters.set(FILENAME_PARAMETER, input.path());
  const bool toStdout =
      std::any_of(outputs.begin(), outputs.end(), [](const PlannedOutput& o) { return o.path == "-"; });

  std::unique_ptr<qnd::Graph> kept = std::make_unique<qnd::Graph>();
  qnd::Graph& graph = *kept;
  // However the import ends from here on, the graph goes to the end of the process if asked.
  struct Keeper {
    std::unique_ptr<qnd::Graph>& graph;
    ~Keeper() {
      if (keepingGraphs()) keepUntilExit(std::move(graph));
    }
  } keeper{kept};
  prepareGraph(graph);
  WarningLog warnings(request.verbosity, std::cerr, [&input](std::string line) { return input.tidy(line); });
  const ImportOutcome outcome =
      readGraph(graph, moduleName, parameters, input, toStdout, request.verbosity, warnings);
  reportImport(outcome, warnings, input, !request.moreFiles.empty());
  // An import that failed or reported an error has not read the file: nothing is written.
  if (!outcome.imported || !outcome.reported.empty()) {
    reportNothingWritten(outcome, moduleName, input);
    return EXIT_FAILED;
  }

  std::vector<std::string> inputs{input.shown()};
  inputs.insert(inputs.end(), request.moreFiles.begin(), request.moreFiles.end());
  markStage("analysis");
  const AnalysisOutcome analysed = analyse(graph, analysis, parameters, inputs);
  markStage("writing");
  const double written = writeOutputs(graph, outputs, request.verbosity);
  printStages();
  const std::optional<ReadingCounts> counts = readingCounts(parameters);
  const std::string more =
      request.moreFiles.empty() ? std::string() : " (" + std::to_string(inputs.size()) + " files)";
  if (request.verbosity != Verbosity::Quiet)
    reportSummary(graph, outcome, written, input, counts, more + analysisSummary(analysed));
  // Entries skipped or read in part: the graph is written, and the status says so.
  return counts && counts->errors > 0 ? EXIT_PARTIAL : EXIT_OK;
}

}  // namespace quenda
