// Opening the analysis module: found beside the plugin folder of the running program
// (or where QUENDA_ANALYSIS_MODULE says), loaded once, on the first analysis that needs it.
#include "AnalysisModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "Commands.h"
#include "PluginFolder.h"

namespace quenda {

std::string analysisModulePath() {
  const char* variable = std::getenv("QUENDA_ANALYSIS_MODULE");
  if (variable != nullptr && *variable != '\0') return variable;
  // The plugin folder is lib/quenda/plugins; the module sits in lib/quenda, out of the
  // folder the host loads every library of.
  std::string folder = defaultPluginFolder();
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  return folder + "/" + kAnalysisModuleName;
}

const QuendaAnalysisFunctions& analysisModule() {
  static std::mutex mutex;
  static const QuendaAnalysisFunctions* functions = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (functions != nullptr) return *functions;
  const std::string path = analysisModulePath();
  auto fail = [&](const std::string& why) {
    return Failure("cannot load the analysis module '" + path +
                   "', which --communities and --measures need: " + why);
  };
  // Kept loaded for the rest of the process, as the plugins are.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw fail(why != nullptr ? why : "unknown error");
  }
  using Entry = const QuendaAnalysisFunctions* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "quenda_analysis_functions"));
  const QuendaAnalysisFunctions* found = entry != nullptr ? entry() : nullptr;
  if (found == nullptr || found->version != kAnalysisModuleVersion) {
    dlclose(handle);
    throw fail(entry == nullptr ? "it has no entry point" : "it is of another version of quenda");
  }
  functions = found;
  return *functions;
}

}  // namespace quenda
