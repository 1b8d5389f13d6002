// A list of texts with one current item: the value of a choice parameter such as
// "Nodes to import", built from one text whose items are separated by semicolons.
#pragma once

#include <qnd/Export.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qnd {

/// Items and the index of the chosen one.
struct QND_API StringCollection {
  std::vector<std::string> _data;  // the items, in order
  unsigned int current = 0;        // index of the current item

  StringCollection() = default;
  /// "a;b;c" gives the items a, b and c, current 0. Empty items are kept ("a;;b" has three).
  explicit StringCollection(const std::string& semicolonSeparated);
  /// False, and nothing changed, when the index is past the end.
  bool setCurrent(unsigned int index);
  /// Makes the first item equal to `item` current; false, and nothing changed, when none is.
  bool setCurrent(const std::string& item);
  unsigned int getCurrent() const { return current; }
  /// The current item; empty when the collection is empty.
  std::string getCurrentString() const;
  std::size_t size() const { return _data.size(); }
  bool empty() const { return _data.empty(); }
  const std::string& at(std::size_t i) const { return _data.at(i); }
  const std::string& operator[](std::size_t i) const { return _data[i]; }
  void push_back(const std::string& item) { _data.push_back(item); }
  /// The items joined by semicolons, the inverse of the text constructor.
  std::string toString() const;
  bool operator==(const StringCollection& o) const { return _data == o._data && current == o.current; }
  bool operator!=(const StringCollection& o) const { return !(*this == o); }
};

}  // namespace qnd
