// Memory for the host's large arrays, on transparent huge pages where the kernel offers them.
#ifndef QUARN_CORE_HUGEPAGES_H
#define QUARN_CORE_HUGEPAGES_H

#include <cstddef>
#include <new>

namespace qrn {

/// The size of a huge page, and the alignment it needs.
constexpr std::size_t hugePageBytes = std::size_t(1) << 21;

/// bytes, aligned to hugePageBytes and advised to the kernel for huge pages: an array read in
/// no particular order then needs one TLB entry per 2 MiB instead of per 4 KiB, which is
/// where large graphs lose most of their time. Throws std::bad_alloc.
__attribute__((visibility("hidden"))) void *allocateHuge(std::size_t bytes);
/// Frees a block of allocateHuge(bytes).
__attribute__((visibility("hidden"))) void releaseHuge(void *block, std::size_t bytes) noexcept;

/// Advises the huge pages that lie wholly inside [data, data + bytes); a kernel without
/// transparent huge pages, or with them turned off, ignores the advice.
__attribute__((visibility("hidden"))) void adviseHugePages(const void *data,
                                                           std::size_t bytes) noexcept;

/// A standard allocator that puts arrays of 8 MiB and more on huge pages, for the host's
/// per-node and per-edge arrays; smaller ones come from the heap as usual.
template <typename T> struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U> HugePageAllocator(const HugePageAllocator<U> &) noexcept {}

  static bool huge(std::size_t n) { return n * sizeof(T) >= 4 * hugePageBytes; }
  T *allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T))
      throw std::bad_array_new_length();
    return static_cast<T *>(huge(n) ? allocateHuge(n * sizeof(T)) : ::operator new(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t n) noexcept {
    if (huge(n))
      releaseHuge(p, n * sizeof(T));
    else
      ::operator delete(p);
  }
  template <typename U> bool operator==(const HugePageAllocator<U> &) const noexcept {
    return true;
  }
  template <typename U> bool operator!=(const HugePageAllocator<U> &) const noexcept {
    return false;
  }
};

} // namespace qrn

#endif // QUARN_CORE_HUGEPAGES_H
