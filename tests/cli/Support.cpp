// Running programs with captured output, temporary folders and file helpers for the
// quenda tests.
#include "Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Each program run is a child process whose output streams go to files in a temporary folder of
// its own, read back into the Result once the child has ended. runQuenda fixes the program to the
// build's executable, and the two plugin checks search the saved output of one such run.
extern char** environ;

namespace quenda::testing {

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& extra, const std::string& input) {
  // Files rather than pipes take the output, so a child that writes a lot cannot block while
  // waitpid waits for it. The folder goes with this object, so both files must be read before the
  // return.
  TempDir capture;
  const std::string outPath = capture / "out", errPath = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("QUENDA_PLUGIN_PATH=", 0) != 0) environment.emplace_back(*e);
  // Added after the filter, so a caller can still set QUENDA_PLUGIN_PATH through `extra`.
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // The pointers lead into the strings themselves, so `environment` must not grow from here on;
  // the same holds for argStrings below.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  Result result;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, or one that could not be started, leaves the status at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

Result runQuenda(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::string& input) {
  return run(QUENDA_EXE, args, environment, input);
}

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/quenda-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
bool listed(const std::string& row) {
  // The plugin list is fetched on the first call and kept for the rest of the process.
  static const std::string plugins = runQuenda({"plugins"}).out;
  return plugins.find("\n" + row + " ") != std::string::npos;
}
}  // namespace

bool bibtexPluginLoaded() { return listed("BibTeX"); }

bool layoutPluginLoaded() { return listed("FM^3 (OGDF)"); }

}  // namespace quenda::testing
