// One bibliography entry in memory: its type, key, sort key, line, comment and
// its fields, filed under their lower-case names. A field keeps its value as the
// pieces the source joined with '#'; the text is built when it is read, and macro
// names are resolved at that moment through the entry's virtual valueOf.
#ifndef JOVBIBTEX_ENTRY_H
#define JOVBIBTEX_ENTRY_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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
  ValuePart(ValuePartType t, std::string v) : type_(t), content_(std::move(v)) {}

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

/// One field of an entry: its name as first written, its value pieces, its line.
class Field {
public:
  /// A field with an empty name, no pieces and line -1.
  Field() = default;
  /// A field named `name` (kept as given) at line `line`, with no pieces.
  Field(std::string name, std::int32_t line) : name_(std::move(name)), line_(line) {}

  const std::string& name() const { return name_; }
  const std::vector<ValuePart>& valueParts() const { return valueParts_; }
  std::int32_t line() const { return line_; }

private:
  friend class Entry;
  friend class FieldHandle;

  std::string name_;                   // as spelled at the first occurrence
  std::vector<ValuePart> valueParts_;  // source order; may be empty
  std::int32_t line_ = -1;             // -1: created without a line
};

class Entry;

/// The fields of an entry, by folded name, in bytewise order of those names.
using FieldMap = std::map<std::string, Field>;

/// Read access to one field of an entry, or to a name the entry lacks (a missing
/// handle), or the null handle that ends an iteration. A handle refers into its
/// entry: it is valid while that entry object lives and does not follow a copy.
class ConstFieldHandle {
public:
  /// The null handle: name "{null}", no entry.
  ConstFieldHandle();

  /// The field referred to; only on a field handle (true and not missing).
  const Field* operator->() const {
    assert(entry_ != nullptr && !missing_);
    return &field_->second;
  }
  /// The field referred to; only on a field handle (true and not missing).
  const Field& operator*() const {
    assert(entry_ != nullptr && !missing_);
    return field_->second;
  }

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
  ConstFieldHandle(const Entry* e, std::string name);      // missing handle
  ConstFieldHandle(const Entry* e, FieldMap::const_iterator f);  // field handle

  std::string xname_;                // see name()
  bool missing_;                     // see isMissing()
  FieldMap::const_iterator field_;   // meaningful on a field handle only
  const Entry* entry_;               // null for the null handle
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
  FieldHandle& assign(std::vector<ValuePart> parts);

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

  /// The fields as (folded name, Field) pairs in folded-name order.
  const FieldMap& fields() const { return fieldsMap_; }

  /// Files a new field `name` (kept as given) at `line` under its folded name,
  /// or, when that folded name is already there, returns the existing field
  /// unchanged (`line` is then dropped).
  FieldHandle addField(const std::string& name, std::int32_t line = -1);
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
