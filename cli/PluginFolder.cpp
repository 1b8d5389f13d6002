// Finding and loading the plugin folders of quenda.
#include "PluginFolder.h"

#include <qnd/Messages.h>
#include <qnd/Plugin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "BuiltinExports.h"

namespace quenda {

std::string defaultPluginFolder() {
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink cuts a long path without an error and adds no terminator, so a length that fills the
  // buffer may be a cut path. It is treated like a failure, and the folder returned is then
  // relative to the working directory.
  if (length <= 0 || static_cast<std::size_t>(length) >= exe.size()) return QUENDA_PLUGIN_FOLDER_FROM_BIN;
  exe.resize(static_cast<std::size_t>(length));
  // For /opt/q/bin/quenda this gives /opt/q/bin, to which the relative plugin folder is appended.
  const std::size_t slash = exe.rfind('/');
  const std::string bin = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  const std::string folder = bin + "/" + QUENDA_PLUGIN_FOLDER_FROM_BIN;
  // The plain form for messages; as it stands when it does not exist.
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folder;
  // realpath allocated the text, so it is copied before it is freed.
  const std::string plain(resolved);
  std::free(resolved);
  return plain;
}

// The option is taken whole as a single folder; only the environment variable is split at ':'.
std::vector<std::string> pluginFolders(const std::string& option) {
  if (!option.empty()) return {option};
  const char* variable = std::getenv("QUENDA_PLUGIN_PATH");
  if (variable != nullptr && *variable != '\0') {
    std::vector<std::string> folders;
    std::string list(variable);
    std::size_t start = 0;
    // min turns "no more colons" into the end of the list, and the step past it ends the loop.
    // Empty pieces are dropped: "a::b" gives a at 0, nothing at 2, b at 3, and start becomes 5.
    while (start <= list.size()) {
      const std::size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
    // A variable of colons only names no folder and falls through to the default.
    if (!folders.empty()) return folders;
  }
  return {defaultPluginFolder()};
}

void loadPlugins(const std::vector<std::string>& folders) {
  // Built in first: a plugin that brings a format of the same name is reported and skipped.
  exporters::registerExportModules();
  for (const std::string& folder : folders) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is accepted. A folder that fails either
    // check is skipped with a warning and the others still load.
    if (stat(folder.c_str(), &info) != 0) {
      qnd::warning() << "quenda: warning: cannot read the plugin folder '" << folder
                     << "': " << std::strerror(errno) << std::endl;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      qnd::warning() << "quenda: warning: the plugin folder '" << folder << "' is not a folder" << std::endl;
      continue;
    }
    qnd::PluginLister::instance()->loadPluginsFromDir(folder);
  }
}

}  // namespace quenda
