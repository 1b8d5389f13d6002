// The registry of embedded files: path to the collections that hold it, the latest
// registration first, so that unregistering one collection uncovers an earlier one.
#include <qnd/Resources.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace qnd {

namespace {

// Keeps a process-wide table of embedded files and looks them up by path; two further helpers
// encode bytes as base64 and recognise picture formats. Every function that touches the table
// holds this one mutex and uses normalised paths as keys. The table stores pointers, not copies,
// so a registered array must stay alive until it is unregistered, and views from resourceData must
// not outlive the data they point to.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: libraries unregister from their static destructors at exit.
std::map<std::string, std::vector<const ResourceFile*>>& registry() {
  static auto* r = new std::map<std::string, std::vector<const ResourceFile*>>();
  return *r;
}

// Brings ":/a", "/a" and "a" to the single key "/a". Only one leading colon is removed, and an
// empty path becomes "/".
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
  // The newest entry goes to the back of its stack, which is where resourceData reads.
  for (std::size_t i = 0; i < count; ++i) registry()[normalise(files[i].path)].push_back(&files[i]);
  return true;
}

bool unregisterResourceData(int version, const ResourceFile* files, std::size_t count) {
  if (version != 1) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  // An empty list counts as found. Otherwise a single removed entry is enough for true, even if
  // others were not registered.
  bool found = count == 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto it = registry().find(normalise(files[i].path));
    if (it == registry().end()) continue;
    auto& stack = it->second;
    // Compares addresses, not paths or contents, so a collection cannot remove another one's entry
    // for the same path.
    auto pos = std::find(stack.begin(), stack.end(), &files[i]);
    if (pos == stack.end()) continue;
    stack.erase(pos);
    found = true;
    // Empty stacks must go: resourceExists looks only for the key, and resourceData calls back(),
    // which is undefined on an empty vector.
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
  // A missing file and an empty one both give a view of size zero; resourceExists tells them
  // apart.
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

std::string base64(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes above 127 from sign-extending over their neighbours' bits. "Man" splits
    // into 19, 22, 5 and 46, giving "TWFu".
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One byte left over fills two characters, its last four bits padded with zeros: "M" gives
  // "TQ==".
  if (i + 1 == bytes.size()) {
    const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string pictureMediaType(std::string_view bytes) {
  auto startsWith = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF chunk size and are skipped. The length test comes first because
  // substr throws when its start lies past the end.
  if (bytes.size() >= 12 && startsWith("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (startsWith("<svg") || startsWith("<?xml")) return "image/svg+xml";
  return {};
}

}  // namespace qnd
