// The registry of embedded files: path to the collections that hold it, the latest
// registration first, so that unregistering one collection uncovers an earlier one.
#include <qnd/Resources.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace qnd {

namespace {

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: libraries unregister from their static destructors at exit.
std::map<std::string, std::vector<const ResourceFile*>>& registry() {
  static auto* r = new std::map<std::string, std::vector<const ResourceFile*>>();
  return *r;
}

std::string normalise(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == ':') p.erase(0, 1);
  if (p.empty() || p[0] != '/') p.insert(0, "/");
  return p;
}

}  // namespace

bool registerResourceData(int version, const ResourceFile* files, std::size_t count) {
  if (version != 1) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  for (std::size_t i = 0; i < count; ++i) registry()[normalise(files[i].path)].push_back(&files[i]);
  return true;
}

bool unregisterResourceData(int version, const ResourceFile* files, std::size_t count) {
  if (version != 1) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  bool found = count == 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto it = registry().find(normalise(files[i].path));
    if (it == registry().end()) continue;
    auto& stack = it->second;
    auto pos = std::find(stack.begin(), stack.end(), &files[i]);
    if (pos == stack.end()) continue;
    stack.erase(pos);
    found = true;
    if (stack.empty()) registry().erase(it);
  }
  return found;
}

bool resourceExists(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex());
  return registry().count(normalise(path)) != 0;
}

std::string_view resourceData(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto it = registry().find(normalise(path));
  if (it == registry().end()) return {};
  const ResourceFile* file = it->second.back();
  return std::string_view(reinterpret_cast<const char*>(file->data), file->size);
}

std::vector<std::string> resourcePaths() {
  std::lock_guard<std::mutex> lock(registryMutex());
  std::vector<std::string> paths;
  for (const auto& kv : registry()) paths.push_back(":" + kv.first);
  return paths;
}

}  // namespace qnd
