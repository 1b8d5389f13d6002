// Value storage of the properties: one slot per element id in a contiguous array.
// Plain values (numbers, colours, coordinates) live in the array itself; strings and
// vectors are interned, so the array holds 32-bit indices into a reference-counted pool.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace qnd::detail {

/// Hash of the interned value types.
template <typename T>
struct ValueHash {
  size_t operator()(const T& v) const { return std::hash<T>()(v); }
};
template <typename E>
struct ValueHash<std::vector<E>> {
  size_t operator()(const std::vector<E>& v) const {
    size_t h = v.size();
    for (const E& e : v) h ^= std::hash<E>()(e) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

/// One slot of a plain array; a struct so that bool does not become std::vector<bool>.
template <typename T>
struct Cell {
  T v;
};

/// The values of one element kind stored in place; ids past the array have the default.
template <typename T>
class DenseSide {
 public:
  const T& get(unsigned int i) const { return i < cells_.size() ? cells_[i].v : default_; }
  const T& defaultValue() const { return default_; }
  unsigned int nonDefault() const { return nonDefault_; }
  bool isDefault(unsigned int i) const { return i >= cells_.size() || cells_[i].v == default_; }

  void set(unsigned int i, const T& value) {
    if (i >= cells_.size()) {
      if (value == default_) return;
      T copy(value);  // `value` may live in the array that grows
      cells_.resize(static_cast<size_t>(i) + 1, Cell<T>{default_});
      cells_[i].v = copy;
      ++nonDefault_;
      return;
    }
    T& slot = cells_[i].v;
    bool wasDefault = slot == default_, isDefault = value == default_;
    slot = value;
    if (wasDefault && !isDefault) ++nonDefault_;
    if (!wasDefault && isDefault) --nonDefault_;
  }
  /// Same as set(); plain values have no pool, so `shared` is left alone.
  void setShared(unsigned int i, const T& value, uint32_t&) { set(i, value); }
  /// Every element takes `value`, which becomes the default.
  void reset(const T& value) {
    default_ = value;
    std::vector<Cell<T>>().swap(cells_);
    nonDefault_ = 0;
  }
  void erase(unsigned int i) {
    T def(default_);
    set(i, def);
  }

 private:
  std::vector<Cell<T>> cells_;
  T default_{};
  unsigned int nonDefault_ = 0;
};

/// A pool of distinct values with reference counts, shared by the node and edge side
/// of one property. Index 0 is never given out: the sides use it for "the default".
/// Values are found through an open-addressing table of indices, so that a distinct
/// value costs little more than itself.
template <typename T>
class Pool {
 public:
  Pool() {
    values_.emplace_back();
    refs_.push_back(0);
    hashes_.push_back(0);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// The index of `value`, added when new; one more reference either way.
  uint32_t acquire(const T& value) {
    if ((live_ + tombstones_ + 1) * 10 > slots_.size() * 7) rehash();
    uint32_t h = hashOf(value);
    size_t mask = slots_.size() - 1, i = h & mask, freeSlot = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      uint32_t id = slots_[i];
      if (id == kEmpty) break;
      if (id == kTombstone) {
        if (freeSlot == SIZE_MAX) freeSlot = i;
      } else if (hashes_[id] == h && values_[id] == value) {
        ++refs_[id];
        return id;
      }
    }
    uint32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
      values_[id] = value;
      refs_[id] = 1;
      hashes_[id] = h;
    } else {
      id = static_cast<uint32_t>(values_.size());
      values_.push_back(value);
      refs_.push_back(1);
      hashes_.push_back(h);
    }
    if (freeSlot != SIZE_MAX) {
      i = freeSlot;
      --tombstones_;
    }
    slots_[i] = id;
    ++live_;
    return id;
  }
  /// One more reference to the value `id` holds.
  void addRef(uint32_t id) { ++refs_[id]; }
  /// Drops one reference; the value is freed with its last one.
  void release(uint32_t id) {
    if (--refs_[id] != 0) return;
    size_t mask = slots_.size() - 1;
    for (size_t i = hashes_[id] & mask;; i = (i + 1) & mask)
      if (slots_[i] == id) {
        slots_[i] = kTombstone;
        break;
      }
    ++tombstones_;
    --live_;
    T().swap(values_[id]);
    free_.push_back(id);
  }
  const T& value(uint32_t id) const { return values_[id]; }
  size_t distinctValues() const { return live_; }

 private:
  static constexpr uint32_t kEmpty = 0, kTombstone = UINT32_MAX;
  static uint32_t hashOf(const T& value) {
    size_t h = ValueHash<T>()(value);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  void rehash() {
    size_t capacity = 16;
    while (capacity * 7 < (live_ + 1) * 20) capacity *= 2;  // about 35% full afterwards
    std::vector<uint32_t> slots(capacity, kEmpty);
    for (uint32_t id : slots_) {
      if (id == kEmpty || id == kTombstone) continue;
      size_t i = hashes_[id] & (capacity - 1);
      while (slots[i] != kEmpty) i = (i + 1) & (capacity - 1);
      slots[i] = id;
    }
    slots_.swap(slots);
    tombstones_ = 0;
  }

  std::deque<T> values_;  // a deque: references to values stay valid while it grows
  std::vector<uint32_t> refs_;
  std::vector<uint32_t> hashes_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> slots_;  // indices into values_; kEmpty or kTombstone when unused
  size_t live_ = 0, tombstones_ = 0;
};

/// The values of one element kind as pool indices; 0 (and ids past the array) is the default.
template <typename T>
class InternedSide {
 public:
  explicit InternedSide(Pool<T>* pool) : pool_(pool) {}
  InternedSide(const InternedSide&) = delete;
  InternedSide& operator=(const InternedSide&) = delete;
  ~InternedSide() {
    for (uint32_t id : ids_)
      if (id) pool_->release(id);
  }

  const T& get(unsigned int i) const {
    uint32_t id = i < ids_.size() ? ids_[i] : 0;
    return id ? pool_->value(id) : default_;
  }
  const T& defaultValue() const { return default_; }
  unsigned int nonDefault() const { return nonDefault_; }
  bool isDefault(unsigned int i) const { return i >= ids_.size() || ids_[i] == 0; }

  void set(unsigned int i, const T& value) { place(i, value == default_ ? 0 : pool_->acquire(value)); }
  /// Same as set(); `shared` is the pool index of `value` once a first call
  /// looked it up (0 before), so that a run of elements given one value hashes
  /// it once.
  void setShared(unsigned int i, const T& value, uint32_t& shared) {
    if (value == default_) return place(i, 0);
    if (shared == 0)
      shared = pool_->acquire(value);
    else
      pool_->addRef(shared);
    place(i, shared);
  }
  void reset(const T& value) {
    T copy(value);  // `value` may be one of the pooled values released below
    for (uint32_t id : ids_)
      if (id) pool_->release(id);
    std::vector<uint32_t>().swap(ids_);
    default_ = std::move(copy);
    nonDefault_ = 0;
  }
  void erase(unsigned int i) {
    if (i < ids_.size() && ids_[i]) {
      pool_->release(ids_[i]);
      ids_[i] = 0;
      --nonDefault_;
    }
  }

 private:
  // Stores the pool index `id` (0: the default), which holds a reference already.
  void place(unsigned int i, uint32_t id) {
    if (i >= ids_.size()) {
      if (id == 0) return;
      ids_.resize(static_cast<size_t>(i) + 1, 0);
    }
    uint32_t old = ids_[i];
    ids_[i] = id;
    if (old) pool_->release(old);
    if (old == 0 && id != 0) ++nonDefault_;
    if (old != 0 && id == 0) --nonDefault_;
  }

  Pool<T>* pool_;
  std::vector<uint32_t> ids_;
  T default_{};
  unsigned int nonDefault_ = 0;
};

/// Node and edge values of one property, dense or interned after the value type.
template <typename T, bool Plain = std::is_trivially_copyable_v<T>>
struct Storage {
  DenseSide<T> nodes, edges;
};
template <typename T>
struct Storage<T, false> {
  Pool<T> pool;  // declared first: the sides release into it when destroyed
  InternedSide<T> nodes{&pool}, edges{&pool};
};

}  // namespace qnd::detail
