// Value storage of the properties: per element kind, the values that differ from the
// default, in an array over the element ids or in a map of the few ids that hold one.
// Plain values (numbers, colours, coordinates) are stored themselves; strings and vectors
// are interned, so the slots hold 32-bit indices into a reference-counted pool.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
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
  bool operator==(const Cell& other) const { return v == other.v; }
};

/// The slots of one element kind, by element id, of which only those other than `empty`
/// mean something. They live in an array over all ids (dense) while many elements hold a
/// value, and in an ordered map of the ids that do (sparse) while few do: a bibliography's
/// per-field properties have a value on a handful of its thousands of nodes, and an array
/// each would make memory grow with fields times nodes. A side starts sparse and takes
/// whichever form needs less memory, judged when the map gains an entry or the array must
/// grow; it changes back only when the other form would need a quarter of the memory, so
/// that a side near the threshold does not change at every value.
template <typename S>
class Slots {
 public:
  const S& empty() const { return empty_; }
  unsigned int count() const { return count_; }
  /// Slots held in memory: the array's length, or the map's entries.
  size_t held() const { return dense_ ? cells_.size() : map_.size(); }

  // The array is empty in the sparse form, so an id within it needs no other test: the
  // properties every element holds cost what a plain array costs.
  const S& get(unsigned int i) const {
    if (i < cells_.size()) return cells_[i];
    return map_.empty() ? empty_ : find(i);  // the map is empty in the dense form
  }
  bool isEmpty(unsigned int i) const { return get(i) == empty_; }

  /// Puts `slot` at `i` and gives back the slot that was there.
  S put(unsigned int i, const S& slot) {
    const S value(slot);  // `slot` may live in the array that changes below
    const bool filled = !(value == empty_);
    if (i < cells_.size()) {
      S old = cells_[i];
      cells_[i] = value;
      const bool wasFilled = !(old == empty_);
      if (filled && !wasFilled) ++count_;
      if (!filled && wasFilled) --count_;
      return old;
    }
    if (dense_) {
      if (!filled) return empty_;
      if (i == cells_.size()) {  // values set in id order: the array grows by one, as a vector does
        cells_.push_back(value);
        ++count_;
        return empty_;
      }
      if (!sparseBetter(count_ + 1, i + size_t{1})) {
        cells_.resize(static_cast<size_t>(i) + 1, empty_);
        cells_[i] = value;
        ++count_;
        return empty_;
      }
      toSparse();
    }
    auto it = map_.lower_bound(i);
    if (it != map_.end() && it->first == i) {
      S old = it->second;
      if (filled) {
        it->second = value;
      } else {
        map_.erase(it);
        --count_;
      }
      return old;
    }
    if (!filled) return empty_;
    map_.emplace_hint(it, i, value);
    ++count_;
    const size_t span = static_cast<size_t>(map_.rbegin()->first) + 1;
    if (denseBetter(count_, span)) toDense(span);
    return empty_;
  }

  /// Empties the slot at `i` (an element deleted) and gives back what was there.
  S erase(unsigned int i) {
    if (i < cells_.size()) {
      S old = cells_[i];
      if (!(old == empty_)) {
        cells_[i] = empty_;
        --count_;
      }
      return old;
    }
    if (map_.empty()) return empty_;
    auto it = map_.find(i);
    if (it == map_.end()) return empty_;
    S old = it->second;
    map_.erase(it);
    --count_;
    return old;
  }

  /// Calls `visit(id, slot)` for every slot other than `empty`, in increasing id order.
  template <typename F>
  void forEach(F&& visit) const {
    if (dense_) {
      for (size_t i = 0; i < cells_.size(); ++i)
        if (!(cells_[i] == empty_)) visit(static_cast<unsigned int>(i), cells_[i]);
    } else {
      for (const auto& [i, slot] : map_) visit(i, slot);
    }
  }

  /// Forgets every slot; `empty` becomes what an unset slot holds.
  void clear(const S& empty) {
    std::vector<S>().swap(cells_);
    map_.clear();
    dense_ = false;
    count_ = 0;
    empty_ = empty;
  }

 private:
  // What one map entry costs: the tree node's links and colour, the id and the slot.
  static constexpr size_t kEntryBytes = 4 * sizeof(void*) + sizeof(std::pair<const unsigned int, S>);
  static bool denseBetter(size_t entries, size_t span) { return span * sizeof(S) <= entries * kEntryBytes; }
  static bool sparseBetter(size_t entries, size_t span) {
    return 4 * entries * kEntryBytes < span * sizeof(S);
  }

  const S& find(unsigned int i) const {
    auto it = map_.find(i);
    return it == map_.end() ? empty_ : it->second;
  }
  void toDense(size_t span) {
    std::vector<S> cells(span, empty_);
    for (const auto& [i, slot] : map_) cells[i] = slot;
    cells_.swap(cells);
    map_.clear();
    dense_ = true;
  }
  void toSparse() {
    for (size_t i = 0; i < cells_.size(); ++i)
      if (!(cells_[i] == empty_)) map_.emplace_hint(map_.end(), static_cast<unsigned int>(i), cells_[i]);
    std::vector<S>().swap(cells_);
    dense_ = false;
  }

  std::vector<S> cells_;           // dense: a slot for every id below its length
  std::map<unsigned int, S> map_;  // sparse: the ids that hold a slot other than empty_
  S empty_{};
  unsigned int count_ = 0;
  bool dense_ = false;
};

/// The values of one element kind stored in place, as slots; unset elements have the default.
template <typename T>
class PlainSide {
 public:
  const T& get(unsigned int i) const { return slots_.get(i).v; }
  const T& defaultValue() const { return slots_.empty().v; }
  unsigned int nonDefault() const { return slots_.count(); }
  bool isDefault(unsigned int i) const { return slots_.isEmpty(i); }
  size_t held() const { return slots_.held(); }
  template <typename F>
  void forEachNonDefault(F&& visit) const {
    slots_.forEach([&](unsigned int i, const Cell<T>&) { visit(i); });
  }

  void set(unsigned int i, const T& value) { slots_.put(i, Cell<T>{value}); }
  void take(unsigned int i, T&& value) { set(i, value); }
  /// Same as set(); plain values have no pool, so `shared` is left alone.
  void setShared(unsigned int i, const T& value, uint32_t&) { set(i, value); }
  /// Every element takes `value`, which becomes the default.
  void reset(const T& value) { slots_.clear(Cell<T>{value}); }
  void erase(unsigned int i) { slots_.erase(i); }

 private:
  Slots<Cell<T>> slots_;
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
    return acquireWith(value, [&]() -> const T& { return value; });
  }
  /// The same, moving `value` into the pool when it is new: a long list (the keys of a pair's
  /// publications) costs no copy. A value the pool holds already is left as it was, so that
  /// the caller can fill it again in the room it has.
  uint32_t take(T&& value) {
    return acquireWith(value, [&]() -> T&& { return std::move(value); });
  }
  /// One more reference to the value at `id`, which holds one already.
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
  // Finds `value`, or stores what `stored()` gives (`value` itself, copied or moved).
  template <typename Stored>
  uint32_t acquireWith(const T& value, Stored stored) {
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
      values_[id] = stored();
      refs_[id] = 1;
      hashes_[id] = h;
    } else {
      id = static_cast<uint32_t>(values_.size());
      values_.push_back(stored());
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

/// The values of one element kind as pool indices in slots; 0 (an unset slot) is the default.
template <typename T>
class InternedSide {
 public:
  explicit InternedSide(Pool<T>* pool) : pool_(pool) {}
  InternedSide(const InternedSide&) = delete;
  InternedSide& operator=(const InternedSide&) = delete;
  // No release of the values held: the pool is destroyed with the sides (Storage holds
  // both), and giving back millions of references one by one is work for nothing.
  ~InternedSide() = default;

  const T& get(unsigned int i) const {
    uint32_t id = ids_.get(i);
    return id ? pool_->value(id) : default_;
  }
  const T& defaultValue() const { return default_; }
  unsigned int nonDefault() const { return ids_.count(); }
  bool isDefault(unsigned int i) const { return ids_.isEmpty(i); }
  size_t held() const { return ids_.held(); }
  template <typename F>
  void forEachNonDefault(F&& visit) const {
    ids_.forEach([&](unsigned int i, uint32_t) { visit(i); });
  }

  void set(unsigned int i, const T& value) { place(i, value == default_ ? 0 : pool_->acquire(value)); }
  /// Same as set(), moving `value` into the pool when the pool does not hold it yet.
  void take(unsigned int i, T&& value) { place(i, value == default_ ? 0 : pool_->take(std::move(value))); }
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
    releaseAll();
    ids_.clear(0);
    default_ = std::move(copy);
  }
  void erase(unsigned int i) {
    uint32_t old = ids_.erase(i);
    if (old) pool_->release(old);
  }

 private:
  // Stores the pool index `id` (0: the default), which holds a reference already.
  void place(unsigned int i, uint32_t id) {
    uint32_t old = ids_.put(i, id);
    if (old) pool_->release(old);
  }
  void releaseAll() {
    ids_.forEach([&](unsigned int, uint32_t id) { pool_->release(id); });
  }

  Pool<T>* pool_;
  Slots<uint32_t> ids_;
  T default_{};
};

/// Node and edge values of one property, dense or interned after the value type.
template <typename T, bool Plain = std::is_trivially_copyable_v<T>>
struct Storage {
  PlainSide<T> nodes, edges;
};
template <typename T>
struct Storage<T, false> {
  Pool<T> pool;  // declared first: the sides release into it when destroyed
  InternedSide<T> nodes{&pool}, edges{&pool};
};

}  // namespace qnd::detail
