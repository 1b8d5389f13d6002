// A table from byte strings to 32-bit numbers, for the import's millions of entry keys
// and author keys: open addressing over slots that hold short keys themselves, the rest of
// longer ones end to end in large blocks, so that a key costs about 60 bytes and no
// allocation of its own (a hash map of std::string costs about 100 bytes and one or two
// allocations, and a lookup follows two or three pointers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace bibteximport {

class KeyTable {
 public:
  /// The number of `key`, made `valueIfNew` when the key is new, and whether it is.
  /// The reference is valid until the next insertion.
  std::pair<std::uint32_t&, bool> tryEmplace(std::string_view key, std::uint32_t valueIfNew) {
    if ((size_ + 1) * 10 > slots_.size() * 7) grow(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t h = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.length == kEmpty) {
        fill(slot, key, h, valueIfNew);
        ++size_;
        return {slot.value, true};
      }
      if (holds(slot, key, h)) return {slot.value, false};
    }
  }
  /// Whether `key` was inserted; `value` becomes its number when it was.
  bool find(std::string_view key, std::uint32_t& value) const {
    if (slots_.empty()) return false;
    const std::uint32_t h = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.length == kEmpty) return false;
      if (holds(slot, key, h)) {
        value = slot.value;
        return true;
      }
    }
  }
  std::size_t size() const { return size_; }
  /// Calls `visit(number)` for every key, in no particular order.
  template <typename F>
  void forEach(F&& visit) const {
    for (const Slot& slot : slots_)
      if (slot.length != kEmpty) visit(slot.value);
  }
  /// Room for `count` keys without growing the table (the blocks grow as they fill).
  void reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity * 7 < count * 10) capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
  }
  /// Forgets every key and gives the memory back.
  void clear() {
    std::vector<Slot>().swap(slots_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    blockSize_ = 0;
    used_ = kBlockBytes;
    size_ = 0;
  }

 private:
  // A slot of 32 bytes holds a key of up to kInline bytes itself, so that finding it
  // touches one cache line; a longer key keeps its first kPrefix bytes there and the
  // place of the whole key in the blocks: the block's number times 2^32 plus the offset.
  static constexpr std::uint32_t kEmpty = UINT32_MAX;  // the length of an unused slot
  static constexpr std::size_t kInline = 20, kPrefix = 12;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  struct Slot {
    std::uint32_t hash;
    std::uint32_t value;
    std::uint32_t length;
    char bytes[kInline];  // the key, or its prefix and its place
  };
  static_assert(sizeof(Slot) == 32);

  static std::uint32_t hashOf(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>()(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  bool holds(const Slot& slot, std::string_view key, std::uint32_t h) const {
    if (slot.hash != h || slot.length != key.size()) return false;
    if (key.size() <= kInline) return std::memcmp(slot.bytes, key.data(), key.size()) == 0;
    if (std::memcmp(slot.bytes, key.data(), kPrefix) != 0) return false;
    std::uint64_t place;
    std::memcpy(&place, slot.bytes + kPrefix, sizeof place);
    const char* at = blocks_[place >> 32].get() + (place & 0xffffffffu);
    return std::memcmp(at, key.data() + kPrefix, key.size() - kPrefix) == 0;
  }
  void fill(Slot& slot, std::string_view key, std::uint32_t h, std::uint32_t value) {
    slot.hash = h;
    slot.value = value;
    slot.length = static_cast<std::uint32_t>(key.size());
    if (key.size() <= kInline) {
      std::memcpy(slot.bytes, key.data(), key.size());
      return;
    }
    std::memcpy(slot.bytes, key.data(), kPrefix);
    const std::uint64_t place = store(key.substr(kPrefix));
    std::memcpy(slot.bytes + kPrefix, &place, sizeof place);
  }
  // The rest of a long key goes into the last block, or into a block of its own when it
  // is longer than a block.
  std::uint64_t store(std::string_view rest) {
    if (used_ + rest.size() > blockSize_) {
      blockSize_ = rest.size() > kBlockBytes ? rest.size() : kBlockBytes;
      blocks_.push_back(std::make_unique<char[]>(blockSize_));
      used_ = 0;
    }
    std::memcpy(blocks_.back().get() + used_, rest.data(), rest.size());
    const std::uint64_t place = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | used_;
    used_ += rest.size();
    return place;
  }
  void grow(std::size_t capacity) {
    std::vector<Slot> slots(capacity, Slot{0, 0, kEmpty, {}});
    for (const Slot& slot : slots_) {
      if (slot.length == kEmpty) continue;
      std::size_t i = slot.hash & (capacity - 1);
      while (slots[i].length != kEmpty) i = (i + 1) & (capacity - 1);
      slots[i] = slot;
    }
    slots_.swap(slots);
  }

  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockSize_ = 0, used_ = kBlockBytes;
  std::size_t size_ = 0;
};

}  // namespace bibteximport
