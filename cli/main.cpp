// quenda, the command-line host of the Quenda graph framework: its options (CLI11), the
// loading of the plugins, and the exit statuses: 0 done, 1 failed, 2 usage error, 3 written
// but entries were skipped or read in part.
#include <CLI/CLI.hpp>
#include <iostream>

#include "AnalysisOptions.h"
#include "Commands.h"
#include "PluginFolder.h"

namespace {

// Every option of `quenda import`, in the order `quenda import --help` lists them.
void addImportOptions(CLI::App& import, quenda::ImportRequest& request) {
  // The first file is the one the import module is given; the others follow it.
  auto takeFiles = [&request](const std::vector<std::string>& files) {
    // Taking front() needs at least one file, which required() on FILE ensures. With "a.bib b.bib
    // c.bib", file becomes a.bib and moreFiles b.bib and c.bib; with a single file the range is
    // empty and so is moreFiles.
    request.file = files.front();
    request.moreFiles.assign(files.begin() + 1, files.end());
  };
  import
      .add_option_function<std::vector<std::string>>(
          "FILE", takeFiles, "The files to import, read into one graph (- for standard input, with -i)")
      ->required();
  import
      .add_option("-o,--output", request.outputs,
                  "Where to write the graph, in the format its extension names (- for standard output, with "
                  "--format); may be repeated")
      ->required()
      ->allow_extra_args(false);
  import.add_option("-i,--import", request.module, "The import module (else chosen by FILE's extension)");
  import
      .add_option("-p,--parameter", request.parameters,
                  "A parameter of the import module, NAME=VALUE (see quenda help MODULE); may be repeated")
      ->allow_extra_args(false);
  import
      .add_option("-e,--export-parameter", request.exportParameters,
                  "A parameter of the export modules that declare it, NAME=VALUE; may be repeated")
      ->allow_extra_args(false);
  import.add_option("--format", request.format,
                    "The format of standard output (-o -): an extension or a module");
  import.add_option("--layout", request.layout,
                    "The layout module to run instead of the import's own, or none to leave the graph "
                    "without a layout");
  import
      .add_option("-l,--layout-parameter", request.layoutParameters,
                  "A parameter of the layout, NAME=VALUE (see quenda help \"FM^3 (OGDF)\"); may be repeated")
      ->allow_extra_args(false);
  auto* quiet = import.add_flag_callback(
      "-q,--quiet", [&request] { request.verbosity = quenda::Verbosity::Quiet; },
      "Print errors only: no warnings, no progress, no summary");
  auto* verbose = import.add_flag_callback(
      "-v,--verbose", [&request] { request.verbosity = quenda::Verbosity::Verbose; },
      "Print every warning line as it comes, instead of each kind once with its count");
  // Both flags set the same field, so without this the callback that ran last would silently win.
  // Given together they are a parse error, which main turns into the usage status.
  quiet->excludes(verbose);
  import.add_flag("--strict", request.strict,
                  "Read the file exactly, stopping at its first syntax error, rather than as BibTeX does");
  quenda::addAnalysisOptions(import, request.analysis);
}

}  // namespace

// Parses the whole command line before any plugin is loaded, so help, the version and a malformed
// command line are answered without reading the plugin folders. The options write through
// references into locals of this function, which therefore have to be declared outside the try
// block that parses and live until the command has run.
int main(int argc, char** argv) {
  CLI::App app{
      "quenda: turns files into laid-out, coloured graphs with the import plugins of its plugin folder, "
      "and writes them as GraphML, GEXF, GML, DOT, JSON, an SVG picture or an interactive HTML page.",
      "quenda"};
  // At most one command; none is a usage error reported after parsing, so that an unknown
  // word is reported as such rather than as a missing command.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", std::string("quenda ") + QUENDA_VERSION, "Print the version and exit");
  // Lets an option of the program follow the command, as in "quenda import a.bib -o a.svg
  // --plugins DIR". Subcommands copy this setting and the failure message when they are created,
  // so both have to be set before the add_subcommand calls.
  app.fallthrough();
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("quenda: ") + e.what() + "\nRun with --help for more information.\n";
  });
  // Stays empty unless --plugins is given, and pluginFolders takes empty as the sign to look at
  // the environment variable and then next to the program.
  std::string pluginOption;
  app.add_option(
      "--plugins", pluginOption,
      "The plugin folder (else $QUENDA_PLUGIN_PATH, folders separated by ':', else the folder next to "
      "the program)");

  CLI::App* plugins = app.add_subcommand("plugins", "List every loaded module");

  CLI::App* help = app.add_subcommand("help", "Show a module's parameters and their help");
  std::string helpName;
  bool helpHtml = false;
  help->add_option("NAME", helpName, "The module (see quenda plugins)")->required();
  help->add_flag("--html", helpHtml, "Print the help documents as HTML");

  CLI::App* import = app.add_subcommand("import", "Import a file and write the graph");
  quenda::ImportRequest request;
  addImportOptions(*import, request);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions too: exit() prints their text and returns
    // 0. For real errors it prints the failure message and returns a code of its own, such as 106
    // for a missing required option, which is replaced by the usage status here.
    const int status = app.exit(e);
    return status == 0 ? quenda::EXIT_OK : quenda::EXIT_USAGE;
  }
  if (app.get_subcommands().empty()) {
    std::cerr
        << "quenda: a command is required: plugins, help or import\nRun with --help for more information."
        << std::endl;
    return quenda::EXIT_USAGE;
  }

  try {
    quenda::loadPlugins(quenda::pluginFolders(pluginOption));
    // A subcommand converts to true when it was parsed. As at most one can be, and none has
    // already returned, what is left after plugins and help is import.
    if (*plugins) {
      quenda::listPlugins(std::cout);
      return quenda::EXIT_OK;
    }
    if (*help) {
      quenda::describePlugin(helpName, helpHtml, std::cout);
      return quenda::EXIT_OK;
    }
    quenda::keepGraphsUntilExit();
    return quenda::runImport(request);
  } catch (const quenda::UsageError& e) {
    // Handlers are tried in order, so the specific types have to stand before std::exception.
    // Mistakes found only once the modules are loaded, such as an unknown parameter name in -p,
    // end here with the same hint and status as a parse error.
    std::cerr << "quenda: " << e.what() << "\nRun with --help for more information." << std::endl;
    return quenda::EXIT_USAGE;
  } catch (const quenda::Failure& e) {
    std::cerr << "quenda: " << e.what() << std::endl;
    return quenda::EXIT_FAILED;
  } catch (const std::exception& e) {
    std::cerr << "quenda: " << e.what() << std::endl;
    return quenda::EXIT_FAILED;
  }
}
