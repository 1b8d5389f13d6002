// What the quenda tests share: running a program with its output captured, temporary
// folders, and reading files.
#pragma once

#include <string>
#include <vector>

namespace quenda::testing {

/// What a finished program left: its exit status and its two output streams.
struct Result {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

/// Runs `program` with `args` (no shell), standard input from `input` (a file), and waits
/// for it. QUENDA_PLUGIN_PATH is removed from its environment, which gets `environment`
/// ("NAME=VALUE").
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& environment = {}, const std::string& input = "/dev/null");

/// Runs the quenda program of the build.
Result runQuenda(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                 const std::string& input = "/dev/null");

/// A new empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);
/// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

/// True when the BibTeX import plugin is in quenda's plugin folder.
bool bibtexPluginLoaded();
/// True when the FM^3 layout plugin is in quenda's plugin folder.
bool layoutPluginLoaded();

}  // namespace quenda::testing
