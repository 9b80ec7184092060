// Recycled memory for the graph's iterators, which callers create and delete by the million.
#ifndef QUARN_CORE_ITERATORPOOL_H
#define QUARN_CORE_ITERATORPOOL_H

#include <cstddef>

// Under the sanitizers iterators come from the ordinary heap, so that a use after delete
// is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define QUARN_POOL_ITERATORS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_POOL_ITERATORS 0
#endif
#endif
#ifndef QUARN_POOL_ITERATORS
#define QUARN_POOL_ITERATORS 1
#endif

namespace qrn {

/// Every pooled iterator fits in a block of this many bytes.
constexpr std::size_t iteratorBlockSize = 48;

void *allocateIteratorBlock();
void releaseIteratorBlock(void *block) noexcept;

/// Base of the graph's iterator classes: new and delete take blocks from a free list of the
/// calling thread instead of the heap. A block may be released on another thread than the
/// one that allocated it.
struct PooledIterator {
#if QUARN_POOL_ITERATORS
  static void *operator new(std::size_t size) {
    return size <= iteratorBlockSize ? allocateIteratorBlock() : ::operator new(size);
  }
  static void operator delete(void *block, std::size_t size) noexcept {
    if (size <= iteratorBlockSize)
      releaseIteratorBlock(block);
    else
      ::operator delete(block);
  }
#endif
};

} // namespace qrn

#endif // QUARN_CORE_ITERATORPOOL_H
