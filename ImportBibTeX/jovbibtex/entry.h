// One bibliography entry in memory: its type, key, sort key, line, comment and
// its fields, filed under their lower-case names. A field keeps its value as the
// pieces the source joined with '#'; the text is built when it is read, and macro
// names are resolved at that moment through the entry's virtual valueOf.
#ifndef JOVBIBTEX_ENTRY_H
#define JOVBIBTEX_ENTRY_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace jovbib {

/// The kind of one piece of a field value.
enum ValuePartType : int {
  Braced = 0,  ///< {...}: the text between the outer braces, inner braces kept
  Quoted = 1,  ///< "...": the text between the double quotes
  Number = 2,  ///< a bare number: its digits as written
  String = 3,  ///< a bare name: the name of a @string macro as written
};

/// Folds a field name to lower case: bytes 'A' to 'Z' become 'a' to 'z', every
/// other byte (bytes above 127 included) stays; the length never changes.
std::string foldName(std::string_view name);

/// The longest text a field value may read as once its macros are resolved (16 MiB).
inline constexpr std::size_t kMaxValueLength = std::size_t(16) << 20;

/// One piece of a field value: its kind and its text without delimiters.
class ValuePart {
 public:
  /// An empty Braced piece.
  ValuePart() = default;
  /// A piece of kind `t` with the text `v`.
  ValuePart(ValuePartType t, const std::string& v) : type_(t), content_(v) {}
  /// A piece of kind `t` with the text `v`, taken over.
  ValuePart(ValuePartType t, std::string&& v) : type_(t), content_(std::move(v)) {}
  /// A piece of kind `t` with the text `v`.
  ValuePart(ValuePartType t, const char* v) : type_(t), content_(v) {}

  ValuePartType type() const { return type_; }
  const std::string& content() const { return content_; }

  friend bool operator==(const ValuePart& a, const ValuePart& b) {
    return a.type_ == b.type_ && a.content_ == b.content_;
  }
  friend bool operator!=(const ValuePart& a, const ValuePart& b) { return !(a == b); }

 private:
  ValuePartType type_ = Braced;  // kind of the piece
  std::string content_;          // text of the piece, delimiters removed
};

/// The pieces of one field value in source order: a vector of ValuePart that
/// holds its first piece in place. Nearly every value is one piece, so a field
/// costs no allocation of its own; a value of several pieces keeps them all in
/// one array on the heap. Copies are deep; moves leave the source empty.
class ValueParts {
 public:
  using value_type = ValuePart;
  using size_type = std::size_t;
  using reference = ValuePart&;
  using const_reference = const ValuePart&;
  using iterator = ValuePart*;
  using const_iterator = const ValuePart*;

  /// No pieces.
  ValueParts() noexcept {}
  /// The pieces `parts`, in order.
  ValueParts(std::initializer_list<ValuePart> parts);
  ValueParts(const ValueParts& other);
  ValueParts(ValueParts&& other) noexcept;
  ValueParts& operator=(const ValueParts& other);
  ValueParts& operator=(ValueParts&& other) noexcept;
  ~ValueParts();

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ValuePart* begin() const { return data(); }
  const ValuePart* end() const { return data() + size_; }
  ValuePart* begin() { return data(); }
  ValuePart* end() { return data() + size_; }
  const ValuePart& operator[](size_type i) const {
    assert(i < size_);
    return data()[i];
  }
  const ValuePart& front() const { return (*this)[0]; }
  const ValuePart& back() const { return (*this)[size_ - 1]; }

  /// Appends a copy of `p`.
  void push_back(const ValuePart& p) { emplace_back(p); }
  /// Appends `p`, taken over.
  void push_back(ValuePart&& p) { emplace_back(std::move(p)); }
  /// Appends a piece made from `args`; returns it.
  template <class... Args>
  ValuePart& emplace_back(Args&&... args) {
    if (size_ == roomFor(size_)) {
      // The arguments may name a piece of this very vector: made before the pieces move.
      return growAndPlace(ValuePart(std::forward<Args>(args)...));
    }
    return place(std::forward<Args>(args)...);
  }
  /// Removes every piece, and the array of several.
  void clear() noexcept {
    if (size_ != 0) destroyAll();
  }

  friend bool operator==(const ValueParts& a, const ValueParts& b);
  friend bool operator!=(const ValueParts& a, const ValueParts& b) { return !(a == b); }

 private:
  // The room held for `n` pieces: the place of one, or an array of 4, 8, 16...
  // It follows from the count alone, which keeps the vector small.
  static std::uint32_t roomFor(std::uint32_t n) {
    if (n <= 1) return 1;
    if (n <= 4) return 4;
    return std::uint32_t(1) << (32 - __builtin_clz(n - 1));
  }
  const ValuePart* data() const { return size_ <= 1 ? &store_.one : store_.many; }
  ValuePart* data() { return size_ <= 1 ? &store_.one : store_.many; }
  template <class... Args>
  ValuePart& place(Args&&... args) {  // constructs the next piece in room already there
    ValuePart* slot = ::new (static_cast<void*>(data() + size_)) ValuePart(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  ValuePart& growAndPlace(ValuePart&& made);  // moves the pieces to more room, then appends
  void destroyAll() noexcept;                 // destroys every piece, frees the array
  void takeFrom(ValueParts& other) noexcept;  // moves other's pieces into this empty object

  // The one piece in place while there are at most one, else the heap array.
  union Store {
    Store() {}
    ~Store() {}
    ValuePart one;
    ValuePart* many;
  } store_;
  std::uint32_t size_ = 0;  // pieces held
};

/// One field of an entry: its name as first written, its value pieces, its line.
// The pieces are a private base rather than a member, so that the line can
// lie in the room the pieces leave at their end: 80 bytes a field, not 88.
class Field : private ValueParts {
 public:
  /// A field with an empty name, no pieces and line -1.
  Field() = default;
  /// A field named `name` (kept as given) at line `line`, with no pieces.
  Field(const std::string& name, std::int32_t line) : line_(line), name_(name) {}
  Field(std::string&& name, std::int32_t line) : line_(line), name_(std::move(name)) {}
  /// A field named `name` at line `line` with the pieces `parts`, taken over.
  Field(std::string&& name, std::int32_t line, ValueParts&& parts)
      : ValueParts(std::move(parts)), line_(line), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const ValueParts& valueParts() const { return *this; }
  std::int32_t line() const { return line_; }

 private:
  friend class Entry;
  friend class FieldHandle;
  ValueParts& parts() { return *this; }

  std::int32_t line_ = -1;  // -1: created without a line
  std::string name_;        // as spelled at the first occurrence
};

class Entry;

/// The fields of an entry, by folded name, in bytewise order of those names: an
/// ordered map from folded name to Field, read only (fields are added through
/// their Entry). An entry has a handful of fields, so they are kept in one
/// sorted array, with no block of memory per field; an entry that grows past
/// kFlatLimit fields moves them into a balanced tree, so that no entry costs
/// more than logarithmic time per field. Adding a field may move the others:
/// iterators do not survive it (the handles of Entry do).
class FieldMap {
 public:
  using key_type = std::string;
  using mapped_type = Field;
  using value_type = std::pair<std::string, Field>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const value_type&;
  using const_reference = const value_type&;

  /// The most fields kept in the array.
  static constexpr size_type kFlatLimit = 32;
  /// The room the array is first given.
  static constexpr size_type kFirstRoom = 8;

 private:
  // Bytewise order of names. Most names differ in their first byte, which
  // is looked at before the whole comparison.
  static bool less(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
  }
  // Orders fields by folded name; also compares a field with a bare name.
  struct ByName {
    using is_transparent = void;
    bool operator()(const value_type& a, const value_type& b) const { return less(a.first, b.first); }
    bool operator()(const value_type& a, std::string_view b) const { return less(a.first, b); }
    bool operator()(std::string_view a, const value_type& b) const { return less(a, b.first); }
  };
  using Tree = std::set<value_type, ByName>;

 public:
  /// Walks the fields in folded-name order.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = FieldMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return inTree_ ? *node_ : *flat_; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (inTree_)
        ++node_;
      else
        ++flat_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (inTree_)
        --node_;
      else
        --flat_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.inTree_ == b.inTree_ && (a.inTree_ ? a.node_ == b.node_ : a.flat_ == b.flat_);
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

   private:
    friend class FieldMap;
    explicit const_iterator(const value_type* p) : flat_(p) {}
    explicit const_iterator(Tree::const_iterator n) : node_(n), inTree_(true) {}

    const value_type* flat_ = nullptr;  // in the array
    Tree::const_iterator node_{};       // in the tree
    bool inTree_ = false;
  };
  using iterator = const_iterator;

  /// No fields.
  FieldMap() noexcept = default;
  FieldMap(const FieldMap& other);
  FieldMap(FieldMap&& other) noexcept;
  FieldMap& operator=(const FieldMap& other);
  FieldMap& operator=(FieldMap&& other) noexcept;
  ~FieldMap();

  const_iterator begin() const { return tree_ ? const_iterator(tree_->cbegin()) : const_iterator(flat_); }
  const_iterator end() const { return tree_ ? const_iterator(tree_->cend()) : const_iterator(flat_ + size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  size_type size() const { return tree_ ? tree_->size() : size_; }
  bool empty() const { return size() == 0; }

  /// The field filed under the folded name `key`, or end().
  const_iterator find(std::string_view key) const;
  /// 1 when a field is filed under `key`, else 0.
  size_type count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
  /// The field filed under `key`; throws std::out_of_range when there is none.
  const Field& at(std::string_view key) const;

 private:
  friend class Entry;
  friend class ConstFieldHandle;

  /// Files the field made from `args` under `key` unless a field is filed there;
  /// `key` and `args` are used only when it is filed.
  template <class... Args>
  std::pair<const_iterator, bool> tryEmplace(std::string&& key, Args&&... args);
  /// Gives back the room of the array beyond its fields, unless that is one place.
  void shrinkToFit();
  /// Makes room in the array for `n` fields in all (at most kFlatLimit).
  void reserve(size_type n);
  /// Counts the changes that may have moved fields.
  std::uint32_t generation() const { return generation_; }

  void release() noexcept;                  // destroys every field
  void takeFrom(FieldMap& other) noexcept;  // moves other's fields into this empty map
  void relocate(std::uint32_t room);        // moves the array's fields to an array of `room`
  void moveToTree();                        // moves the array's fields into the tree

  value_type* flat_ = nullptr;  // the sorted array, while there is no tree
  std::uint32_t size_ = 0;      // fields in the array
  std::uint32_t capacity_ = 0;  // room of the array
  std::uint32_t generation_ = 0;
  std::unique_ptr<Tree> tree_;  // every field, once there are more than kFlatLimit
};

template <class... Args>
std::pair<FieldMap::const_iterator, bool> FieldMap::tryEmplace(std::string&& key, Args&&... args) {
  if (!tree_) {
    value_type* pos = std::lower_bound(flat_, flat_ + size_, std::string_view(key), ByName());
    if (pos != flat_ + size_ && pos->first == key) return {const_iterator(pos), false};
    if (size_ < kFlatLimit) {
      const std::size_t at = static_cast<std::size_t>(pos - flat_);
      if (size_ == capacity_)
        relocate(capacity_ == 0 ? kFirstRoom : capacity_ * 2);  // the fields stay as they are
      value_type* slot = flat_ + at;
      if (at < size_) {
        // The fields after it move up one place (moves do not fail), and the
        // place left is made free for the new one.
        ::new (static_cast<void*>(flat_ + size_)) value_type(std::move(flat_[size_ - 1]));
        std::move_backward(slot, flat_ + size_ - 1, flat_ + size_);
        slot->~value_type();
      }
      try {
        ::new (static_cast<void*>(slot))
            value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                       std::forward_as_tuple(std::forward<Args>(args)...));
      } catch (...) {
        // The fields go back down: the map is as it was.
        if (at < size_) {
          ::new (static_cast<void*>(slot)) value_type(std::move(flat_[at + 1]));
          std::move(flat_ + at + 2, flat_ + size_ + 1, flat_ + at + 1);
          flat_[size_].~value_type();
        }
        throw;
      }
      ++size_;
      ++generation_;
      return {const_iterator(slot), true};
    }
    moveToTree();
  }
  auto pos = tree_->lower_bound(std::string_view(key));
  if (pos != tree_->end() && pos->first == key) return {const_iterator(pos), false};
  pos = tree_->emplace_hint(pos, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
  ++generation_;
  return {const_iterator(pos), true};
}

/// Read access to one field of an entry, or to a name the entry lacks (a missing
/// handle), or the null handle that ends an iteration. A handle refers into its
/// entry: it is valid while that entry object lives and does not follow a copy.
class ConstFieldHandle {
 public:
  /// The null handle: name "{null}", no entry.
  ConstFieldHandle();

  /// The field referred to; only on a field handle (true and not missing).
  const Field* operator->() const { return &position()->second; }
  /// The field referred to; only on a field handle (true and not missing).
  const Field& operator*() const { return position()->second; }

  /// The folded field name, the name as asked for when missing, or "{null}".
  const std::string& name() const { return xname_; }
  /// True when the entry has no field of this name.
  bool isMissing() const { return missing_; }
  /// The text of the value: the pieces run together, macro names resolved by
  /// the entry; empty for a missing or the null handle. Throws
  /// `jovbib::parsing_error` when the text would be longer than kMaxValueLength.
  std::string value() const;
  /// The entry, null for the null handle.
  const Entry* entry() const { return entry_; }
  /// False for the null handle only (the end of an iteration).
  explicit operator bool() const { return entry_ != nullptr; }

  /// Advances to the next field in folded-name order; past the last field, or
  /// from a missing handle, the handle becomes the null handle.
  ConstFieldHandle& operator++() {
    next();
    return *this;
  }
  /// Same as operator++.
  void next();

 protected:
  friend class Entry;
  ConstFieldHandle(const Entry* e, std::string name);            // missing handle
  ConstFieldHandle(const Entry* e, FieldMap::const_iterator f);  // field handle

  /// Where the field is now: found again by name when fields were added since.
  FieldMap::const_iterator position() const;

  std::string xname_;                       // see name()
  bool missing_;                            // see isMissing()
  mutable std::uint32_t generation_ = 0;    // of the entry's fields when field_ was found
  mutable FieldMap::const_iterator field_;  // meaningful on a field handle only
  const Entry* entry_;                      // null for the null handle
};

/// A handle that can also append pieces to the field, creating it when missing.
/// Only a non-const entry hands these out.
class FieldHandle : public ConstFieldHandle {
 public:
  /// The null handle.
  FieldHandle() = default;

  /// Appends a copy of `p`. A missing handle first creates the field with line
  /// `line` and becomes a field handle; an existing field keeps its line.
  FieldHandle& add(const ValuePart& p, std::int32_t line);
  /// Same as add(p, -1).
  FieldHandle& operator<<(const ValuePart& p) { return add(p, -1); }
  /// Same as add(p, -1).
  FieldHandle& operator+=(const ValuePart& p) { return add(p, -1); }
  /// Removes every piece of the field (the field, its name and line stay);
  /// nothing on a missing or the null handle.
  void clear();
  /// Makes `parts` the pieces of the field, in place of those it had (the
  /// field, its name and line stay); nothing on a missing or the null handle.
  FieldHandle& assign(ValueParts parts);

  /// Advances as ConstFieldHandle::operator++ does.
  FieldHandle& operator++() {
    next();
    return *this;
  }

 private:
  friend class Entry;
  FieldHandle(Entry* e, std::string name) : ConstFieldHandle(e, std::move(name)) {}
  FieldHandle(Entry* e, FieldMap::const_iterator f) : ConstFieldHandle(e, f) {}

  Field& mutableField() const;
  Entry* mutableEntry() const;
};

/// One bibliography entry. A value type: copies are deep. Derived classes decide
/// how macro names in values resolve (valueOf); the plain entry resolves none.
class Entry {
 public:
  /// An entry of type `type` and key `key` at line `line`; the sort key is `key`.
  Entry(std::string type, std::string key, std::int32_t line);
  /// Every string empty, no fields, line -1.
  Entry();
  Entry(const Entry&) = default;
  Entry(Entry&&) = default;
  Entry& operator=(const Entry&) = default;
  Entry& operator=(Entry&&) = default;
  virtual ~Entry();

  const std::string& type() const { return type_; }
  const std::string& key() const { return key_; }
  std::int32_t line() const { return line_; }
  const std::string& comment() const { return comment_; }
  const std::string& sortKey() const { return sortKey_; }
  void setComment(const std::string& s) { comment_ = s; }
  void setSortKey(const std::string& s) { sortKey_ = s; }
  /// Moves the entry and every field with a line `by` lines on: a piece of a
  /// file read apart, its lines counted from its own start, takes its place.
  void shiftLines(std::int32_t by);

  /// The fields as (folded name, Field) pairs in folded-name order.
  const FieldMap& fields() const { return fieldsMap_; }

  /// Files a new field `name` (kept as given) at `line` under its folded name,
  /// or, when that folded name is already there, returns the existing field
  /// unchanged (`line` is then dropped).
  FieldHandle addField(const std::string& name, std::int32_t line = -1);
  /// Files a new field `name` at `line` with the pieces `parts`, both taken
  /// over, and returns true; when the folded name is already there, changes
  /// nothing, leaves `name` and `parts` as they were and returns false.
  bool addNewField(std::string& name, std::int32_t line, ValueParts& parts);
  /// As above, for a name and pieces the caller gives away whatever happens.
  bool addNewField(std::string&& name, std::int32_t line, ValueParts&& parts);
  /// True when a field of the folded `fieldName` exists.
  bool hasField(const std::string& fieldName) const;
  /// The field of the folded `fieldName`, or a missing handle named `fieldName`.
  FieldHandle field(const std::string& fieldName);
  /// The field of the folded `fieldName`, or a missing handle named `fieldName`.
  ConstFieldHandle field(const std::string& fieldName) const;
  /// The first field in folded-name order; the null handle when there is none.
  FieldHandle firstField();
  /// The first field in folded-name order; the null handle when there is none.
  ConstFieldHandle firstField() const;
  /// The longest folded field name (the first in order on a tie); an entry
  /// without fields gives one shared empty string that lives as long as the program.
  const std::string& longestFieldName() const;

  /// Makes room for `n` fields in all, so that adding that many moves none
  /// (a reader that expects about as many fields as the entry before calls it).
  void reserveFields(std::size_t n) { fieldsMap_.reserve(n); }
  /// Gives back the room kept for more fields (a reader calls it once an
  /// entry is complete).
  void shrinkToFit() { fieldsMap_.shrinkToFit(); }

 protected:
  /// The text of the macro `name`, used when a value is read. Empty here.
  virtual std::string valueOf(const std::string& name) const;

 private:
  friend class ConstFieldHandle;
  friend class FieldHandle;

  std::string type_;     // the word after '@', as written
  std::string key_;      // citation key
  FieldMap fieldsMap_;   // by folded name
  std::string sortKey_;  // free; the key at construction
  std::int32_t line_;    // line of the entry in its file
  std::string comment_;  // comment text before the entry
};

}  // namespace jovbib

#endif
