// Huge-page advice for the host's large arrays.
#include "HugePages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace qrn {

void *allocateHuge(std::size_t bytes) {
  void *block = ::operator new(bytes, std::align_val_t(hugePageBytes));
  adviseHugePages(block, bytes);
  return block;
}

void releaseHuge(void *block) noexcept {
  ::operator delete(block, std::align_val_t(hugePageBytes));
}

void adviseHugePages(const void *data, std::size_t bytes) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + hugePageBytes - 1) & ~(hugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePageBytes - 1);
  if (first < last)
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace qrn
