// Big buffers of the layout on the system's huge pages where it hands them out on request
// (Linux's transparent huge pages in "madvise" mode): the forces read positions, edges and the
// quadtree's arrays all over tens of megabytes, and with 4 KiB pages nearly every such read
// also misses the TLB, on every thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qnd::fm3 {

/// Asks for huge pages under the whole 2 MiB pages of [data, data + bytes), for the pages not
/// touched yet; a hint only, and nothing for a buffer too small to hold a whole one.
inline void adviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1), last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

/// Makes room for `n` elements in `v` before it is resized or assigned to. When it must grow,
/// its elements are dropped (the callers overwrite them all) and the new buffer is advised onto
/// huge pages before anything touches it.
template <typename T, typename A>
void makeRoomOnHugePages(std::vector<T, A>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  std::vector<T, A>().swap(v);
  v.reserve(n);
  adviseHugePages(v.data(), n * sizeof(T));
}

/// Leaves the elements of a vector of plain numbers uninitialised where it grows: for buffers
/// whose every element is written before it is read, so that the threads that write them
/// touch their pages first, not a caller that fills them with zeros beforehand.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

/// A vector whose resize leaves the new elements uninitialised.
template <typename T>
using RawVector = std::vector<T, UninitialisedAllocator<T>>;

/// A vector of `n` value-initialised elements (left uninitialised for a RawVector), on huge
/// pages when it is big.
template <typename T, typename V = std::vector<T>>
V vectorOnHugePages(std::size_t n) {
  V v;
  makeRoomOnHugePages(v, n);
  v.resize(n);
  return v;
}

}  // namespace qnd::fm3
