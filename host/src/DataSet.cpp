// Parameter sets and string collections.
#include <qnd/DataSet.h>
#include <qnd/StringCollection.h>

#include <algorithm>

namespace qnd {

// The pointer refers to the entry inside data_, so a later put or remove may invalidate it.
const std::any* DataSet::find(const std::string& key) const {
  for (const auto& [k, v] : data_)
    if (k == key) return &v;
  return nullptr;
}

// Replacing in place keeps a key unique and in its first position, the order keys() reports.
void DataSet::put(const std::string& key, std::any value) {
  for (auto& [k, v] : data_)
    if (k == key) {
      v = std::move(value);
      return;
    }
  data_.emplace_back(key, std::move(value));
}

void DataSet::remove(const std::string& key) {
  data_.erase(std::remove_if(data_.begin(), data_.end(), [&](const auto& kv) { return kv.first == key; }),
              data_.end());
}

std::vector<std::string> DataSet::keys() const {
  std::vector<std::string> result;
  result.reserve(data_.size());
  for (const auto& kv : data_) result.push_back(kv.first);
  return result;
}

// On a shared key the value from `other` wins; new keys go to the end.
void DataSet::merge(const DataSet& other) {
  for (const auto& [k, v] : other.data_) put(k, v);
}

StringCollection::StringCollection(const std::string& semicolonSeparated) {
  size_t start = 0;
  for (;;) {
    size_t semicolon = semicolonSeparated.find(';', start);
    // At the last item `semicolon` is npos, and substr cuts the huge count at the end of the text:
    // "a;b" takes 1 character from 0, then the rest from 2. An empty text gives one empty item.
    _data.push_back(semicolonSeparated.substr(start, semicolon - start));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
}

bool StringCollection::setCurrent(unsigned int index) {
  if (index >= _data.size()) return false;
  current = index;
  return true;
}

bool StringCollection::setCurrent(const std::string& item) {
  for (size_t i = 0; i < _data.size(); ++i)
    if (_data[i] == item) {
      current = static_cast<unsigned int>(i);
      return true;
    }
  return false;
}

std::string StringCollection::getCurrentString() const {
  // The test covers an empty collection, and `current`, a public field, set past the end.
  return current < _data.size() ? _data[current] : std::string();
}

// The current index is not written, so rebuilding from this text selects item 0.
std::string StringCollection::toString() const {
  std::string s;
  for (size_t i = 0; i < _data.size(); ++i) {
    if (i) s += ';';
    s += _data[i];
  }
  return s;
}

}  // namespace qnd
