// Plugin descriptions and the plugin lister: registration by factories, loading of
// plugin libraries with dlopen, lookup by name, category and file extension.
#include <dlfcn.h>
#include <qnd/ExportModule.h>
#include <qnd/ImportModule.h>
#include <qnd/Messages.h>
#include <qnd/Plugin.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace qnd {

namespace {

// Keeps the registry of plugins, which fills from factories that register themselves, either in
// the program or while dlopen runs a library's static initialisers. registerPlugin builds one
// description object per factory, and later lookups by name, category or extension read that
// object. A library's registrations wait in pending until loadPluginLibrary has seen that none of
// them failed, then join entries together. The loading flag decides which list a registration goes
// to, so it must be set before dlopen and cleared right after.
std::string versionPart(const std::string& release, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t dot = release.find('.', start);
    // A release with too few parts counts as zero there: for 3, index 1 gives 0.
    if (dot == std::string::npos) return "0";
    start = dot + 1;
  }
  size_t end = release.find('.', start);
  // For 2.14.1 and index 1, start is 2 and end is 4, so the part is the two characters 14.
  std::string part = release.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return part.empty() ? "0" : part;
}

// Only the ASCII letters change, whatever the locale, so bytes of multibyte characters pass
// through intact.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Plugin::~Plugin() = default;
std::string Plugin::icon() const { return ""; }
std::string Plugin::group() const { return ""; }
std::string Plugin::author() const { return ""; }
std::string Plugin::date() const { return ""; }
std::string Plugin::info() const { return ""; }
std::string Plugin::release() const { return "1.0"; }
std::string Plugin::major() const { return versionPart(release(), 0); }
std::string Plugin::minor() const { return versionPart(release(), 1); }
std::string Plugin::quendaMajor() const { return versionPart(quendaRelease(), 0); }
std::string Plugin::quendaMinor() const { return versionPart(quendaRelease(), 1); }
int Plugin::id() const { return 0; }
std::string Plugin::programmingLanguage() const { return "C++"; }

PluginContext::~PluginContext() = default;

// A factory that goes away takes its entries with it, so the lister keeps no pointer to a
// destroyed factory.
FactoryInterface::~FactoryInterface() { PluginLister::instance()->removeFactory(this); }

struct PluginLister::Impl {
  struct Entry {
    std::string name;
    // The factory is not owned; its destructor removes the entry through removeFactory.
    FactoryInterface* factory;
    std::unique_ptr<Plugin> info;  // the description object
    std::string library;           // empty for plugins linked in
  };
  std::vector<Entry> entries;  // registration order

  // While a library is being loaded its registrations wait here, so that a library
  // with a taken name can be turned away whole.
  bool loading = false;
  std::string loadingLibrary;
  std::vector<Entry> pending;
  // Set by registerPlugin when a registration fails during a load, and read by loadPluginLibrary
  // once dlopen has returned.
  bool conflict = false;

  // Plugins still in pending are not seen here, so registerPlugin searches that list separately.
  const Entry* find(const std::string& name) const {
    for (const auto& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }
};

PluginLister::PluginLister() : d_(std::make_unique<Impl>()) {}
PluginLister::~PluginLister() = default;

PluginLister* PluginLister::instance() {
  // Never destroyed: plugin libraries may unregister from their static destructors at exit.
  static PluginLister* lister = new PluginLister();
  return lister;
}

void PluginLister::registerPlugin(FactoryInterface* factory) {
  Impl& d = *instance()->d_;
  std::string where = d.loading ? " (" + d.loadingLibrary + ")" : "";
  std::unique_ptr<Plugin> info;
  std::string name;
  try {  // this runs inside a library's static initialisation, where an exception would end the program
    // The null context marks an object built for description, so a plugin's constructor must cope
    // with having no graph, progress or parameters.
    info.reset(factory->createPluginObject(nullptr));
    if (info) name = info->name();
  } catch (const std::exception& ex) {
    warning() << "A plugin factory" << where << " failed: " << ex.what() << "; it is skipped" << std::endl;
    if (d.loading) d.conflict = true;
    return;
  }
  if (!info) {
    warning() << "A plugin factory" << where << " gave no plugin object; it is skipped" << std::endl;
    // One failed factory is enough to have the whole library turned away; for a plugin linked into
    // the program, just that plugin is skipped.
    if (d.loading) d.conflict = true;
    return;
  }
  const Impl::Entry* taken = d.find(name);
  bool takenInLibrary =
      std::any_of(d.pending.begin(), d.pending.end(), [&](const auto& e) { return e.name == name; });
  if (taken != nullptr || takenInLibrary) {
    // When the name is not among the entries, the clash is within the library being loaded, which
    // is then named as the owner.
    std::string owner = taken == nullptr         ? d.loadingLibrary
                        : taken->library.empty() ? "the program"
                                                 : taken->library;
    warning() << "The plugin \"" << name << "\"" << where << " is already registered by " << owner
              << "; it is skipped" << std::endl;
    if (d.loading) d.conflict = true;
    return;
  }
  Impl::Entry entry{name, factory, std::move(info), d.loading ? d.loadingLibrary : std::string()};
  if (d.loading)
    d.pending.push_back(std::move(entry));
  else
    d.entries.push_back(std::move(entry));
}

void PluginLister::removeFactory(FactoryInterface* factory) {
  auto drop = [factory](std::vector<Impl::Entry>& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [factory](const auto& e) { return e.factory == factory; }),
        list.end());
  };
  drop(d_->entries);
  drop(d_->pending);
}

bool PluginLister::loadPluginLibrary(const std::string& path) {
  Impl& d = *d_;
  d.loading = true;
  d.loadingLibrary = path;
  d.pending.clear();
  d.conflict = false;
  // RTLD_NOW resolves the symbols during the load, so a missing function fails here and not in a
  // later call. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded
  // later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  d.loading = false;
  if (handle == nullptr) {
    const char* why = dlerror();
    warning() << "Cannot load the plugin library " << path << ": " << (why ? why : "unknown error")
              << std::endl;
    d.pending.clear();
    return false;
  }
  if (d.conflict) {
    warning() << "The plugin library " << path << " is not loaded" << std::endl;
    d.pending.clear();  // the description objects go while their code is still mapped
    // Factories destroyed by the unloading call removeFactory, which finds nothing left to drop.
    dlclose(handle);
    return false;
  }
  // A library that was already loaded does not run its initialisers again, so pending is empty and
  // the call still returns true.
  for (auto& entry : d.pending) d.entries.push_back(std::move(entry));
  d.pending.clear();
  return true;  // the library stays loaded for the rest of the process
}

unsigned int PluginLister::loadPluginsFromDir(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> libraries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // The extension is what follows the last dot, so a versioned name such as x.so.1 is passed
    // over. Subfolders are not searched.
    if (p.extension() == ".so" && it->is_regular_file(ec)) libraries.push_back(p.string());
  }
  if (ec) {
    warning() << "Cannot read the plugin folder " << folder << ": " << ec.message() << std::endl;
    return 0;
  }
  // Directory order is unspecified, and the first library to take a plugin name keeps it. Sorting
  // makes the outcome of a clash repeatable.
  std::sort(libraries.begin(), libraries.end());
  unsigned int loaded = 0;
  for (const auto& library : libraries)
    if (loadPluginLibrary(library)) ++loaded;
  return loaded;
}

std::string PluginLister::defaultPluginFolder() {
  Dl_info where{};
  // dladdr tells which loaded binary holds this function, so the folder is found relative to that
  // file and not to the working directory. The bare relative path is the fallback.
  if (dladdr(reinterpret_cast<void*>(&PluginLister::defaultPluginFolder), &where) == 0 ||
      where.dli_fname == nullptr)
    return QND_PLUGIN_RELATIVE_DIR;
  std::error_code ec;
  // Symbolic links are resolved first, so the plugin folder is sought beside the real file.
  std::filesystem::path library = std::filesystem::canonical(where.dli_fname, ec);
  if (ec) library = where.dli_fname;
  return (library.parent_path() / QND_PLUGIN_RELATIVE_DIR).string();
}

bool PluginLister::pluginExists(const std::string& name) const { return d_->find(name) != nullptr; }

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) const {
  const Impl::Entry* e = d_->find(name);
  // The callers in this program take ownership of the returned object by putting it in a
  // unique_ptr.
  return e == nullptr ? nullptr : e->factory->createPluginObject(context);
}

// Unlike the other lookups, this one throws for an unknown name, so callers test pluginExists
// first. The reference is valid until the plugin's factory is removed.
const Plugin& PluginLister::pluginInformation(const std::string& name) const {
  const Impl::Entry* e = d_->find(name);
  if (e == nullptr) throw std::out_of_range("no plugin named \"" + name + "\"");
  return *e->info;
}

std::list<std::string> PluginLister::availablePlugins() const {
  std::list<std::string> names;
  for (const auto& e : d_->entries) names.push_back(e.name);
  return names;
}

std::list<std::string> PluginLister::availablePlugins(const std::string& category) const {
  std::list<std::string> names;
  for (const auto& e : d_->entries)
    if (e.info->category() == category) names.push_back(e.name);
  return names;
}

std::string PluginLister::pluginLibrary(const std::string& name) const {
  const Impl::Entry* e = d_->find(name);
  // An empty result stands both for an unknown name and for a plugin linked in; pluginExists tells
  // them apart.
  return e == nullptr ? std::string() : e->library;
}

std::string PluginLister::importModuleForExtension(const std::string& extension) const {
  std::string wanted = lowerAscii(extension);
  // Entries are searched in registration order, so the first module to claim an extension wins.
  // Case is ignored, but a leading dot is not: gml and .gml differ.
  for (const auto& e : d_->entries)
    if (auto* module = dynamic_cast<const ImportModule*>(e.info.get()))
      for (const auto& ext : module->fileExtensions())
        if (lowerAscii(ext) == wanted) return e.name;
  return "";
}

std::string PluginLister::exportModuleForExtension(const std::string& extension) const {
  std::string wanted = lowerAscii(extension);
  for (const auto& e : d_->entries)
    if (auto* module = dynamic_cast<const ExportModule*>(e.info.get()))
      if (lowerAscii(module->fileExtension()) == wanted) return e.name;
  return "";
}

}  // namespace qnd
