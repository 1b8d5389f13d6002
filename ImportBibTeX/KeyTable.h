// A table from byte strings to 32-bit numbers, for the import's millions of entry keys
// and author keys: the strings live end to end in large blocks and the table holds only
// their places, so that a key costs its bytes and about 40 more, without an allocation
// of its own (a hash map of std::string costs about 100 bytes and one or two allocations).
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
      if (slot.place == kEmpty) {
        slot = Slot{store(key), h, valueIfNew};
        ++size_;
        return {slot.value, true};
      }
      if (slot.hash == h && text(slot.place) == key) return {slot.value, false};
    }
  }
  /// Whether `key` was inserted; `value` becomes its number when it was.
  bool find(std::string_view key, std::uint32_t& value) const {
    if (slots_.empty()) return false;
    const std::uint32_t h = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.place == kEmpty) return false;
      if (slot.hash == h && text(slot.place) == key) {
        value = slot.value;
        return true;
      }
    }
  }
  std::size_t size() const { return size_; }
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
    used_ = kBlockBytes;
    size_ = 0;
  }

 private:
  // A place is the block's number times 2^32 plus the offset in it; 0 is never one, as the
  // first block's first bytes are left unused.
  static constexpr std::uint64_t kEmpty = 0;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  struct Slot {
    std::uint64_t place;
    std::uint32_t hash;
    std::uint32_t value;
  };

  static std::uint32_t hashOf(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>()(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  // A key is stored as its length (4 bytes) and its bytes; a key longer than a block
  // gets a block of its own.
  std::uint64_t store(std::string_view key) {
    const std::size_t need = sizeof(std::uint32_t) + key.size();
    if (used_ + need > blockSize_) {
      blockSize_ = need > kBlockBytes ? need : kBlockBytes;
      blocks_.push_back(std::make_unique<char[]>(blockSize_));
      used_ = blocks_.size() == 1 ? 1 : 0;
    }
    char* at = blocks_.back().get() + used_;
    const auto length = static_cast<std::uint32_t>(key.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, key.data(), key.size());
    const std::uint64_t place = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | used_;
    used_ += need;
    return place;
  }
  std::string_view text(std::uint64_t place) const {
    const char* at = blocks_[place >> 32].get() + (place & 0xffffffffu);
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
  }
  void grow(std::size_t capacity) {
    std::vector<Slot> slots(capacity, Slot{kEmpty, 0, 0});
    for (const Slot& slot : slots_) {
      if (slot.place == kEmpty) continue;
      std::size_t i = slot.hash & (capacity - 1);
      while (slots[i].place != kEmpty) i = (i + 1) & (capacity - 1);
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
