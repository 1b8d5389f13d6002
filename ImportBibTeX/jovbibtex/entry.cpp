// Entries and their fields: name folding, field lookup and creation, reading a
// value with its macro names resolved, and iteration over the fields.
#include "entry.h"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "base.h"

namespace jovbib {

namespace {
// Name the null handle reports. Code tells that handle apart by its null entry_, not by this text.
const char kNullName[] = "{null}";
}  // namespace

std::string foldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    // Compared by byte range rather than with tolower, so the result doesn't depend on the locale
    // and UTF-8 sequences pass through intact: "Title" gives "title".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// ValueParts

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(Field) == 80, "a field's line lies in the room its pieces leave at their end");
#endif

// Elements of an initializer_list are const, so each piece is copied here, not moved.
ValueParts::ValueParts(std::initializer_list<ValuePart> parts) {
  for (const ValuePart& p : parts) push_back(p);
}

ValueParts::ValueParts(const ValueParts& other) {
  // Up to one piece is built in place through place(), which also sets size_. Only two or more
  // need the heap array.
  const std::uint32_t n = other.size_;
  if (n <= 1) {
    if (n == 1) place(other.store_.one);
    return;
  }
  // The room must be what roomFor gives for the count, because no capacity is stored and later
  // frees recompute it. Five pieces get 8 places: 32 minus the 29 leading zeros of 4 is 3, and 1
  // << 3 is 8.
  ValuePart* array = std::allocator<ValuePart>().allocate(roomFor(n));
  std::uint32_t made = 0;
  try {
    for (; made < n; ++made) ::new (static_cast<void*>(array + made)) ValuePart(other.store_.many[made]);
  } catch (...) {
    while (made > 0) array[--made].~ValuePart();
    // The destructor doesn't run for a constructor that throws, so the pieces made so far and the
    // array are given back by hand.
    std::allocator<ValuePart>().deallocate(array, roomFor(n));
    throw;
  }
  store_.many = array;
  // size_ decides which union member data() reads, so it goes above one only once store_.many is
  // set.
  size_ = n;
}

ValueParts::ValueParts(ValueParts&& other) noexcept { takeFrom(other); }

void ValueParts::takeFrom(ValueParts& other) noexcept {
  // Called on an object without pieces of its own.
  if (other.size_ == 1) {
    ::new (static_cast<void*>(&store_.one)) ValuePart(std::move(other.store_.one));
    size_ = 1;
    // Moving from the piece leaves a live object behind; clear() destroys it and sets the source's
    // count to zero.
    other.clear();
  } else if (other.size_ > 1) {
    store_.many = other.store_.many;
    size_ = other.size_;
    // The array now belongs to this object. Calling clear() on the source would free it, so only
    // the count is reset.
    other.size_ = 0;
  }
}

ValueParts& ValueParts::operator=(const ValueParts& other) {
  if (this != &other) {
    // The copy is made before the old pieces are touched, so a failed allocation leaves this
    // object unchanged.
    ValueParts copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ValueParts& ValueParts::operator=(ValueParts&& other) noexcept {
  if (this != &other) {
    clear();
    takeFrom(other);
  }
  return *this;
}

ValueParts::~ValueParts() { clear(); }

void ValueParts::destroyAll() noexcept {
  // Fetched while size_ still tells where the pieces lie; size_ is zeroed last because the
  // deallocation also depends on it.
  ValuePart* p = data();
  for (std::uint32_t i = 0; i < size_; ++i) p[i].~ValuePart();
  if (size_ > 1) std::allocator<ValuePart>().deallocate(store_.many, roomFor(size_));
  size_ = 0;
}

ValuePart& ValueParts::growAndPlace(ValuePart&& made) {
  // Keeps the room within 32 bits: the largest count let through is 2^30 - 1, and roomFor(2^30) is
  // still 2^30.
  if (size_ > UINT32_MAX / 4) throw std::length_error("jovbib::ValueParts: too many pieces");
  // Reached only when the room is full, at 1, 4, 8, 16 pieces and so on, so one more piece selects
  // the next size: 1 goes to 4, 4 goes to 8.
  const std::uint32_t room = roomFor(size_ + 1);
  ValuePart* array = std::allocator<ValuePart>().allocate(room);
  ValuePart* old = data();
  // With a single piece, old points into store_ itself. That piece must be moved out and destroyed
  // before store_.many is written over the same bytes.
  for (std::uint32_t i = 0; i < size_; ++i) {
    ::new (static_cast<void*>(array + i)) ValuePart(std::move(old[i]));
    old[i].~ValuePart();
  }
  if (size_ > 1) std::allocator<ValuePart>().deallocate(old, roomFor(size_));
  ValuePart* slot = ::new (static_cast<void*>(array + size_)) ValuePart(std::move(made));
  store_.many = array;
  ++size_;
  return *slot;
}

bool operator==(const ValueParts& a, const ValueParts& b) {
  // Order and kind both count: a Braced "a" differs from a Quoted "a", even though they read as
  // the same text.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// FieldMap

FieldMap::FieldMap(const FieldMap& other) {
  if (other.tree_) {
    tree_ = std::make_unique<Tree>(*other.tree_);
    return;
  }
  if (other.size_ == 0) return;
  flat_ = std::allocator<value_type>().allocate(other.size_);
  // Set before any field is built, since release() needs it to free the array. size_ grows with
  // each finished field, so a failure destroys exactly those made.
  capacity_ = other.size_;
  try {
    for (; size_ < other.size_; ++size_)
      ::new (static_cast<void*>(flat_ + size_)) value_type(other.flat_[size_]);
  } catch (...) {
    release();  // a constructor that fails runs no destructor
    throw;
  }
}

FieldMap::FieldMap(FieldMap&& other) noexcept { takeFrom(other); }

FieldMap& FieldMap::operator=(const FieldMap& other) {
  if (this != &other) {
    FieldMap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

FieldMap& FieldMap::operator=(FieldMap&& other) noexcept {
  if (this != &other) {
    release();
    takeFrom(other);
  }
  return *this;
}

FieldMap::~FieldMap() { release(); }

// Leaves an empty map that can be filled again, whichever storage it used. The new generation
// makes handles look their field up again.
void FieldMap::release() noexcept {
  for (std::uint32_t i = 0; i < size_; ++i) flat_[i].~value_type();
  if (flat_ != nullptr) std::allocator<value_type>().deallocate(flat_, capacity_);
  flat_ = nullptr;
  size_ = capacity_ = 0;
  tree_.reset();
  ++generation_;
}

// Overwrites flat_ without freeing it, so the map must already be empty. Both generations change
// because both maps now hold different fields.
void FieldMap::takeFrom(FieldMap& other) noexcept {
  flat_ = other.flat_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  tree_ = std::move(other.tree_);
  other.flat_ = nullptr;
  other.size_ = other.capacity_ = 0;
  ++generation_;
  ++other.generation_;
}

// `room` must be at least size_. Zero is valid for an empty map and leaves no array.
void FieldMap::relocate(std::uint32_t room) {
  value_type* array = room == 0 ? nullptr : std::allocator<value_type>().allocate(room);
  for (std::uint32_t i = 0; i < size_; ++i) {
    ::new (static_cast<void*>(array + i)) value_type(std::move(flat_[i]));
    flat_[i].~value_type();
  }
  if (flat_ != nullptr) std::allocator<value_type>().deallocate(flat_, capacity_);
  flat_ = array;
  capacity_ = room;
  ++generation_;
}

void FieldMap::moveToTree() {
  auto tree = std::make_unique<Tree>();
  // The array is already sorted, so the end is the right hint each time and no search from the
  // root is needed.
  for (std::uint32_t i = 0; i < size_; ++i) tree->emplace_hint(tree->end(), std::move(flat_[i]));
  // release() also resets tree_, so the new tree is put in place only after it.
  release();
  tree_ = std::move(tree);
}

void FieldMap::shrinkToFit() {
  // One spare place is left alone: moving every field costs more than it gives.
  if (!tree_ && capacity_ > size_ + 1) relocate(size_);
}

void FieldMap::reserve(size_type n) {
  // With the cap, a request for 50 fields makes room for 32; the 33rd field moves them all to the
  // tree anyway.
  n = std::min(n, kFlatLimit);
  if (!tree_ && n > capacity_) relocate(static_cast<std::uint32_t>(n));
}

// The key is not folded here: "Title" finds nothing where "title" does. Callers in Entry fold
// first.
FieldMap::const_iterator FieldMap::find(std::string_view key) const {
  if (tree_) return const_iterator(tree_->find(key));
  const value_type* pos = std::lower_bound(flat_, flat_ + size_, key, ByName());
  // lower_bound gives the first name not below the key, which may be a later name, so equality is
  // checked as well.
  if (pos != flat_ + size_ && pos->first == key) return const_iterator(pos);
  return end();
}

const Field& FieldMap::at(std::string_view key) const {
  const const_iterator pos = find(key);
  if (pos == end()) throw std::out_of_range("jovbib::FieldMap::at: no field " + std::string(key));
  return pos->second;
}

// ConstFieldHandle

ConstFieldHandle::ConstFieldHandle() : xname_(kNullName), missing_(false), field_(), entry_(nullptr) {}

ConstFieldHandle::ConstFieldHandle(const Entry* e, std::string name)
    : xname_(std::move(name)), missing_(true), field_(), entry_(e) {}

ConstFieldHandle::ConstFieldHandle(const Entry* e, FieldMap::const_iterator f)
    : xname_(f->first), missing_(false), generation_(e->fieldsMap_.generation()), field_(f), entry_(e) {}

FieldMap::const_iterator ConstFieldHandle::position() const {
  assert(entry_ != nullptr && !missing_);
  const FieldMap& fields = entry_->fieldsMap_;
  if (generation_ != fields.generation()) {
    // Fields are never removed: the name is still there.
    field_ = fields.find(xname_);
    generation_ = fields.generation();
  }
  return field_;
}

std::string ConstFieldHandle::value() const {
  std::string text;
  // Missing and null handles have no position to look up, so they return before position() is
  // called.
  if (missing_ || entry_ == nullptr) return text;
  const ValueParts& parts = position()->second.valueParts();
  // The usual value, one piece of text, is that text as it stands.
  if (parts.size() == 1 && parts[0].type() != String && parts[0].content().size() <= kMaxValueLength)
    return parts[0].content();
  for (const ValuePart& p : parts) {
    const std::string resolved = p.type() == String ? entry_->valueOf(p.content()) : std::string();
    // Both choices are named strings, so this binds to one of them without copying. text never
    // exceeds kMaxValueLength, so the subtraction below cannot wrap.
    const std::string& piece = p.type() == String ? resolved : p.content();
    // A macro used many times spells a value many times its own size: a file
    // of half a megabyte can ask for gigabytes. No real value comes near the
    // bound, so one past it is refused rather than built.
    if (piece.size() > kMaxValueLength - text.size())
      throw parsing_error("the value of field " + xname_ + " in " + entry_->key() + " is longer than " +
                          std::to_string(kMaxValueLength) + " bytes");
    text += piece;
  }
  return text;
}

void ConstFieldHandle::next() {
  if (entry_ == nullptr || missing_) {
    *this = ConstFieldHandle();
    return;
  }
  // Stepping starts from the field's present place, so fields added during a walk are met if they
  // sort later: standing on "title", a new "year" is visited, a new "author" is not.
  FieldMap::const_iterator following = std::next(position());
  if (following == entry_->fieldsMap_.end()) {
    *this = ConstFieldHandle();
    return;
  }
  // position() has just brought generation_ up to date, so the new iterator matches it.
  field_ = following;
  xname_ = following->first;
}

// FieldHandle

// A FieldHandle is only ever made by a non-const Entry, so the entry and its
// fields may be written through it.
Entry* FieldHandle::mutableEntry() const { return const_cast<Entry*>(entry_); }

// Only the Field may be changed through this, never the folded name beside it, which the map's
// order rests on.
Field& FieldHandle::mutableField() const { return const_cast<Field&>(position()->second); }

FieldHandle& FieldHandle::add(const ValuePart& p, std::int32_t line) {
  if (entry_ == nullptr) return *this;  // the null handle has nowhere to append
  if (missing_) {
    // The field may have come to exist since this handle was made; addField
    // then finds it and leaves its line alone.
    FieldHandle made = mutableEntry()->addField(xname_, line);
    *this = made;
  }
  mutableField().parts().push_back(p);
  return *this;
}

void FieldHandle::clear() {
  if (entry_ == nullptr || missing_) return;
  mutableField().parts().clear();
}

FieldHandle& FieldHandle::assign(ValueParts parts) {
  // Unlike add, this doesn't create the field: on a missing or null handle the pieces are dropped.
  if (entry_ != nullptr && !missing_) mutableField().parts() = std::move(parts);
  return *this;
}

// Entry

Entry::Entry(std::string type, std::string key, std::int32_t line)
    : type_(std::move(type)), key_(std::move(key)), sortKey_(key_), line_(line) {}

Entry::Entry() : line_(-1) {}

Entry::~Entry() = default;

FieldHandle Entry::addField(const std::string& name, std::int32_t line) {
  // The folded name is the key while the Field keeps the given spelling: "Title" is filed under
  // "title", and a later "TITLE" returns that same field.
  return FieldHandle(this, fieldsMap_.tryEmplace(foldName(name), name, line).first);
}

bool Entry::addNewField(std::string& name, std::int32_t line, ValueParts& parts) {
  // tryEmplace moves from its arguments only when it files the field.
  return fieldsMap_.tryEmplace(foldName(name), std::move(name), line, std::move(parts)).second;
}

bool Entry::addNewField(std::string&& name, std::int32_t line, ValueParts&& parts) {
  // Named parameters are lvalues, so this picks the overload above rather than calling itself.
  return addNewField(name, line, parts);
}

void Entry::shiftLines(std::int32_t by) {
  if (line_ >= 0) line_ += by;
  // The map hands out its fields read only, to keep their names in order; a
  // line is no part of that order.
  for (const auto& named : fieldsMap_) {
    Field& f = const_cast<Field&>(named.second);
    if (f.line_ >= 0) f.line_ += by;
  }
}

bool Entry::hasField(const std::string& fieldName) const {
  return fieldsMap_.find(foldName(fieldName)) != fieldsMap_.end();
}

FieldHandle Entry::field(const std::string& fieldName) {
  auto pos = fieldsMap_.find(foldName(fieldName));
  // The handle keeps the spelling asked for, so a later add creates the field with that name.
  if (pos == fieldsMap_.end()) return FieldHandle(this, fieldName);
  return FieldHandle(this, pos);
}

ConstFieldHandle Entry::field(const std::string& fieldName) const {
  auto pos = fieldsMap_.find(foldName(fieldName));
  if (pos == fieldsMap_.end()) return ConstFieldHandle(this, fieldName);
  return ConstFieldHandle(this, pos);
}

FieldHandle Entry::firstField() {
  if (fieldsMap_.empty()) return FieldHandle();
  return FieldHandle(this, fieldsMap_.cbegin());
}

ConstFieldHandle Entry::firstField() const {
  if (fieldsMap_.empty()) return ConstFieldHandle();
  return ConstFieldHandle(this, fieldsMap_.cbegin());
}

const std::string& Entry::longestFieldName() const {
  static const std::string kNone;
  const std::string* longest = &kNone;
  for (const auto& [name, f] : fieldsMap_) {
    (void)f;
    // Strictly greater, so the earlier name wins a tie. The result refers to a key inside the map,
    // and adding a field may invalidate it.
    if (name.size() > longest->size()) longest = &name;
  }
  return *longest;
}

// With this default, macro pieces vanish from a value: {May } joined with a macro reads as "May ".
// Derived classes override it to supply text.
std::string Entry::valueOf(const std::string&) const { return std::string(); }

}  // namespace jovbib
