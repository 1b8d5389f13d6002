// Where quenda finds its plugins: next to the program (../lib/quenda/plugins from the
// executable's folder), or where QUENDA_PLUGIN_PATH or --plugins says.
#pragma once

#include <string>
#include <vector>

namespace quenda {

/// The folders to load plugins from: `option` when not empty, else the folders of the
/// environment variable QUENDA_PLUGIN_PATH (separated by ':') when set, else the folder
/// next to the program.
std::vector<std::string> pluginFolders(const std::string& option);

/// The plugin folder next to the running program, found through /proc/self/exe.
std::string defaultPluginFolder();

/// Loads every plugin of the folders and registers the built-in export modules. A folder
/// that does not exist, and a library that does not load, are named in a warning.
void loadPlugins(const std::vector<std::string>& folders);

}  // namespace quenda
