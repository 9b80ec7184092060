// Growth of the adjacency blocks and the pool they come from.
#include "Adjacency.h"

#include <algorithm>
#include <new>

namespace qrn {

BlockPool::~BlockPool() {
  for (AdjacentEdge *slab : slabs)
    ::operator delete(slab);
}

AdjacentEdge *BlockPool::allocate(unsigned int sizeClass) {
  const std::size_t entries = std::size_t(1) << sizeClass;
  if (sizeClass >= ownHeapClass)
    return static_cast<AdjacentEdge *>(::operator new(entries * sizeof(AdjacentEdge)));
  if (FreeBlock *block = freeLists[sizeClass]) {
    freeLists[sizeClass] = block->next;
    return reinterpret_cast<AdjacentEdge *>(block);
  }
  if (slabLeft < entries) {
    // The rest of the old slab is too small for this block: hand it out to the free lists
    // piece by piece, largest pieces first, so that nothing is lost.
    for (unsigned int k = sizeClass; k-- > 1;) {
      const std::size_t piece = std::size_t(1) << k;
      while (slabLeft >= piece) {
        release(slabFree, k);
        slabFree += piece;
        slabLeft -= piece;
      }
    }
    slabs.reserve(slabs.size() + 1);
    slabFree = static_cast<AdjacentEdge *>(::operator new(slabEntries * sizeof(AdjacentEdge)));
    slabs.push_back(slabFree);
    slabLeft = slabEntries;
  }
  AdjacentEdge *block = slabFree;
  slabFree += entries;
  slabLeft -= entries;
  return block;
}

void BlockPool::release(AdjacentEdge *block, unsigned int sizeClass) noexcept {
  if (sizeClass >= ownHeapClass) {
    ::operator delete(block);
    return;
  }
  FreeBlock *freed = reinterpret_cast<FreeBlock *>(block);
  freed->next = freeLists[sizeClass];
  freeLists[sizeClass] = freed;
}

AdjacencyTable::~AdjacencyTable() {
  // Blocks carved from slabs go with the pool; only the large ones have their own memory.
  for (const Node &x : nodes)
    if (x.block != nullptr && sizeClass(x.out + x.in) >= BlockPool::ownHeapClass)
      pool.release(x.block, sizeClass(x.out + x.in));
}

void AdjacencyTable::grow(Node &x) {
  const unsigned int count = x.out + x.in;
  const unsigned int newClass = sizeClass(count + 1);
  AdjacentEdge *block = pool.allocate(newClass);
  if (x.block != nullptr) {
    const unsigned int oldCapacity = capacity(x);
    const unsigned int newCapacity = 1u << newClass;
    std::copy(x.block, x.block + x.out, block);
    std::copy(x.block + (oldCapacity - x.in), x.block + oldCapacity, block + (newCapacity - x.in));
    pool.release(x.block, sizeClass(count));
  }
  x.block = block;
}

} // namespace qrn
