// Huge-page advice for the host's large arrays.
#include "HugePages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace qrn {

namespace {

std::size_t wholePages(std::size_t bytes) {
  return (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1);
}

} // namespace

// Straight from the kernel rather than the heap: the heap would align the block by taking
// 2 MiB more, and would keep what it frees for its own later use.
void *allocateHuge(std::size_t bytes) {
  const std::size_t length = wholePages(bytes);
  if (length < bytes)
    throw std::bad_alloc();
  void *mapped = ::mmap(nullptr, length + hugePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  // Only the aligned part stays mapped.
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t block = (begin + hugePageBytes - 1) & ~(hugePageBytes - 1);
  if (block != begin)
    ::munmap(mapped, block - begin);
  if (const std::size_t tail = begin + hugePageBytes - block)
    ::munmap(reinterpret_cast<void *>(block + length), tail);
  ::madvise(reinterpret_cast<void *>(block), length, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(block);
}

void releaseHuge(void *block, std::size_t bytes) noexcept {
  ::munmap(block, wholePages(bytes));
}

void adviseHugePages(const void *data, std::size_t bytes) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + hugePageBytes - 1) & ~(hugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePageBytes - 1);
  if (first < last)
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace qrn
