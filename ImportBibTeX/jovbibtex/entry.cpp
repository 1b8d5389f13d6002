// Entries and their fields: name folding, field lookup and creation, reading a
// value with its macro names resolved, and iteration over the fields.
#include "entry.h"

#include "base.h"

namespace jovbib {

namespace {
const char kNullName[] = "{null}";
}  // namespace

std::string foldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// ConstFieldHandle

ConstFieldHandle::ConstFieldHandle() : xname_(kNullName), missing_(false), field_(), entry_(nullptr) {}

ConstFieldHandle::ConstFieldHandle(const Entry* e, std::string name)
    : xname_(std::move(name)), missing_(true), field_(), entry_(e) {}

ConstFieldHandle::ConstFieldHandle(const Entry* e, FieldMap::const_iterator f)
    : xname_(f->first), missing_(false), field_(f), entry_(e) {}

std::string ConstFieldHandle::value() const {
  std::string text;
  if (missing_ || entry_ == nullptr) return text;
  for (const ValuePart& p : field_->second.valueParts()) {
    const std::string resolved = p.type() == String ? entry_->valueOf(p.content()) : std::string();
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
  if (entry_ != nullptr && !missing_) ++field_;
  if (entry_ == nullptr || missing_ || field_ == entry_->fieldsMap_.end()) {
    *this = ConstFieldHandle();
    return;
  }
  xname_ = field_->first;
}

// FieldHandle

// A FieldHandle is only ever made by a non-const Entry, so the entry and its
// fields may be written through it.
Entry* FieldHandle::mutableEntry() const { return const_cast<Entry*>(entry_); }

Field& FieldHandle::mutableField() const { return const_cast<Field&>(field_->second); }

FieldHandle& FieldHandle::add(const ValuePart& p, std::int32_t line) {
  if (entry_ == nullptr) return *this;  // the null handle has nowhere to append
  if (missing_) {
    // The field may have come to exist since this handle was made; addField
    // then finds it and leaves its line alone.
    FieldHandle made = mutableEntry()->addField(xname_, line);
    *this = made;
  }
  mutableField().valueParts_.push_back(p);
  return *this;
}

void FieldHandle::clear() {
  if (entry_ == nullptr || missing_) return;
  mutableField().valueParts_.clear();
}

FieldHandle& FieldHandle::assign(std::vector<ValuePart> parts) {
  if (entry_ != nullptr && !missing_) mutableField().valueParts_ = std::move(parts);
  return *this;
}

// Entry

Entry::Entry(std::string type, std::string key, std::int32_t line)
    : type_(std::move(type)), key_(std::move(key)), sortKey_(key_), line_(line) {}

Entry::Entry() : line_(-1) {}

Entry::~Entry() = default;

FieldHandle Entry::addField(const std::string& name, std::int32_t line) {
  auto [pos, inserted] = fieldsMap_.try_emplace(foldName(name), name, line);
  (void)inserted;
  return FieldHandle(this, FieldMap::const_iterator(pos));
}

bool Entry::hasField(const std::string& fieldName) const {
  return fieldsMap_.find(foldName(fieldName)) != fieldsMap_.end();
}

FieldHandle Entry::field(const std::string& fieldName) {
  auto pos = fieldsMap_.find(foldName(fieldName));
  if (pos == fieldsMap_.end()) return FieldHandle(this, fieldName);
  return FieldHandle(this, FieldMap::const_iterator(pos));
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
    if (name.size() > longest->size()) longest = &name;
  }
  return *longest;
}

std::string Entry::valueOf(const std::string&) const { return std::string(); }

}  // namespace jovbib
