// operator new for the programs that hold large graphs: large blocks on transparent huge pages.
//
// Linked into a program (not into a library its users link), it replaces the standard
// operator new for all of the program's C++ code: the host library, the plug-ins, the
// readers. A block of hugeFromBytes or more is advised to the kernel for huge pages, so
// the graph's per-node and per-edge arrays, read in no particular order, need one TLB entry
// per 2 MiB instead of per 4 KiB; smaller blocks stay as the heap gives them.
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t hugePageBytes = std::size_t(1) << 21;
/// Below this, the share of the block that lies in whole huge pages is small, and the
/// system call costs more than the pages save.
constexpr std::size_t hugeFromBytes = hugePageBytes;

/// Advises the huge pages that lie wholly inside [data, data + bytes); a kernel without
/// transparent huge pages, or with them turned off, ignores the advice.
void adviseHugePages(void *data, std::size_t bytes) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + hugePageBytes - 1) & ~(hugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePageBytes - 1);
  if (first < last)
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void *operator new(std::size_t bytes) {
  for (;;) {
    if (void *block = std::malloc(bytes == 0 ? 1 : bytes)) {
      if (bytes >= hugeFromBytes)
        adviseHugePages(block, bytes);
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}

void *operator new[](std::size_t bytes) {
  return ::operator new(bytes);
}

void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
  try {
    return ::operator new(bytes);
  } catch (...) {
    return nullptr;
  }
}

void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
  return ::operator new(bytes, std::nothrow);
}

void operator delete(void *block) noexcept {
  std::free(block);
}

void operator delete[](void *block) noexcept {
  std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
  std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept {
  std::free(block);
}
