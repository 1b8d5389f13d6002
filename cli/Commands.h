// The commands of quenda (plugins, help, import) and the two kinds of failure they end
// with: a usage error (exit status 2) and a failed run (exit status 1).
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Analysis.h"
#include "ImportMessages.h"

namespace quenda {

/// Exit statuses of the program.
// EXIT_PARTIAL: the outputs were written, but the import read past entries it
// had to skip or that it read only in part.
enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_PARTIAL = 3 };

/// The command line asks for something that cannot be: exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The work failed (a file that cannot be read or written, an import that failed): exit status 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// `quenda plugins`: every loaded module with its description, one line each.
void listPlugins(std::ostream& out);

/// `quenda help NAME`: the module's description and parameters, the help documents
/// rendered as text, or printed as they stand when `html` is set.
void describePlugin(const std::string& name, bool html, std::ostream& out);

/// What `quenda import` was asked to do.
struct ImportRequest {
  std::string file;                           // the input; "-" for standard input
  std::vector<std::string> moreFiles;         // further inputs, read into the same graph
  std::vector<std::string> outputs;           // paths, "-" for standard output
  std::string module;                         // import module by name; empty: by the file's extension
  std::vector<std::string> parameters;        // NAME=VALUE, for the import module
  std::vector<std::string> exportParameters;  // NAME=VALUE, for the export modules that declare NAME
  std::string format;                         // the format of "-"
  AnalysisRequest analysis;                   // co-authorship choices, filters, report
  std::string layout;                         // a layout module instead of the import's own; "none"
  std::vector<std::string> layoutParameters;  // NAME=VALUE, for the layout
  Verbosity verbosity = Verbosity::Normal;
  bool strict = false;  // the import's exact reading, not BibTeX's
};

/// `quenda import`: runs the import and writes every output; returns the exit status.
int runImport(const ImportRequest& request);

/// Leaves the graph of each import to the end of the process, whose memory the system takes
/// back at once, instead of taking millions of nodes, edges and values apart one by one
/// before exit. For the program, which ends after its one import; not for a caller that
/// runs many imports in one process.
void keepGraphsUntilExit();

/// Quotes a name for a message: "name".
std::string quote(const std::string& text);

/// "a", "b" and "c" as one text, quoted, separated by commas.
std::string quotedList(const std::vector<std::string>& items);

}  // namespace quenda
