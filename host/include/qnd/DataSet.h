// A set of named values of any type: the parameters handed to a plugin.
// Values are copied in and out; get asks for the exact type that was set.
#pragma once

#include <qnd/Export.h>
#include <qnd/StringCollection.h>

#include <any>
#include <string>
#include <utility>
#include <vector>

namespace qnd {

/// Named values of any copyable type, in insertion order.
class QND_API DataSet {
 public:
  /// True and `value` set when `key` holds a value of exactly type T; else false, `value` untouched.
  template <typename T>
  bool get(const std::string& key, T& value) const {
    const std::any* held = find(key);
    if (held == nullptr) return false;
    const T* typed = std::any_cast<T>(held);
    if (typed == nullptr) return false;
    value = *typed;
    return true;
  }
  /// Stores a copy of `value` under `key`, replacing what was there.
  template <typename T>
  void set(const std::string& key, const T& value) {
    put(key, std::any(value));
  }
  /// Stores a C string as std::string.
  void set(const std::string& key, const char* value) { put(key, std::any(std::string(value))); }

  bool exists(const std::string& key) const { return find(key) != nullptr; }
  /// True when `key` holds a value of exactly type T.
  template <typename T>
  bool holds(const std::string& key) const {
    const std::any* held = find(key);
    return held != nullptr && std::any_cast<T>(held) != nullptr;
  }
  void remove(const std::string& key);
  /// The keys in insertion order.
  std::vector<std::string> keys() const;
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  /// Copies every value of `other` into this set, replacing values of the same key.
  void merge(const DataSet& other);

 private:
  const std::any* find(const std::string& key) const;
  void put(const std::string& key, std::any value);
  std::vector<std::pair<std::string, std::any>> data_;
};

}  // namespace qnd
