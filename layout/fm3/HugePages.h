// Big buffers of the layout on the system's huge pages where it hands them out on request
// (Linux's transparent huge pages in "madvise" mode): the forces read positions, edges and the
// quadtree's arrays all over tens of megabytes, and with 4 KiB pages nearly every such read
// also misses the TLB, on every thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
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
template <typename T>
void makeRoomOnHugePages(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  std::vector<T>().swap(v);
  v.reserve(n);
  adviseHugePages(v.data(), n * sizeof(T));
}

/// A vector of `n` value-initialised elements, on huge pages when it is big.
template <typename T>
std::vector<T> vectorOnHugePages(std::size_t n) {
  std::vector<T> v;
  makeRoomOnHugePages(v, n);
  v.resize(n);
  return v;
}

}  // namespace qnd::fm3
