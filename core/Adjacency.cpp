// Growth of the adjacency blocks and the pool they come from.
#include "Adjacency.h"

#include <algorithm>
#include <new>

namespace qrn {

BlockPool::~BlockPool() {
  for (std::size_t i = 0; i < slabs.size(); ++i) {
    if (i < smallSlabs)
      ::operator delete(slabs[i]);
    else
      releaseHuge(slabs[i], hugeSlabEntries * sizeof(AdjacentEdge));
  }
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
    const bool huge = slabs.size() >= smallSlabs;
    const std::size_t newEntries = huge ? hugeSlabEntries : slabEntries;
    slabFree =
        static_cast<AdjacentEdge *>(huge ? allocateHuge(newEntries * sizeof(AdjacentEdge))
                                         : ::operator new(newEntries * sizeof(AdjacentEdge)));
    slabs.push_back(slabFree);
    slabLeft = newEntries;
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

void AdjacencyTable::addEdges(unsigned int first, const EdgeEnds *ends, std::size_t count) {
  // The new out- and in-edges of each node; later the next slot each one goes to.
  std::vector<unsigned int, HugePageAllocator<unsigned int>> nextOut(nodes.size(), 0),
      nextIn(nodes.size(), 0);
  for (std::size_t i = 0; i < count; ++i) {
    ++nextOut[ends[i].source];
    ++nextIn[ends[i].target];
  }
  const auto finalCount = [&](std::size_t n) {
    return nodes[n].out + nodes[n].in + nextOut[n] + nextIn[n];
  };
  const auto grows = [&](std::size_t n) {
    const Node &x = nodes[n];
    const unsigned int before = x.out + x.in, after = finalCount(n);
    return after != before && (x.block == nullptr || sizeClass(after) != sizeClass(before));
  };
  // Every new block first, so that running out of memory leaves the table as it was.
  std::vector<AdjacentEdge *> blocks;
  try {
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (grows(n))
        blocks.push_back(pool.allocate(sizeClass(finalCount(n))));
  } catch (...) {
    std::size_t k = 0;
    for (std::size_t n = 0; n < nodes.size() && k < blocks.size(); ++n)
      if (grows(n))
        pool.release(blocks[k++], sizeClass(finalCount(n)));
    throw;
  }
  std::size_t k = 0;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (nextOut[n] == 0 && nextIn[n] == 0)
      continue;
    Node &x = nodes[n];
    if (grows(n)) {
      moveTo(x, blocks[k++], sizeClass(finalCount(n)));
    }
    // The counts take their final values now, so capacity() is the final block's.
    const unsigned int outBefore = x.out, inBefore = x.in;
    x.out += nextOut[n];
    x.in += nextIn[n];
    nextOut[n] = outBefore;
    nextIn[n] = inBefore;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned int e = first + static_cast<unsigned int>(i);
    const EdgeEnds &pair = ends[i];
    Node &s = nodes[pair.source];
    s.block[nextOut[pair.source]++] = AdjacentEdge{e, pair.target};
    Node &t = nodes[pair.target];
    t.block[capacity(t) - ++nextIn[pair.target]] = AdjacentEdge{e, pair.source};
  }
}

AdjacencyTable::~AdjacencyTable() {
  // Blocks carved from slabs go with the pool; only the large ones have their own memory.
  for (const Node &x : nodes)
    if (x.block != nullptr && sizeClass(x.out + x.in) >= BlockPool::ownHeapClass)
      pool.release(x.block, sizeClass(x.out + x.in));
}

void AdjacencyTable::grow(Node &x) {
  const unsigned int newClass = sizeClass(x.out + x.in + 1);
  moveTo(x, pool.allocate(newClass), newClass);
}

void AdjacencyTable::moveTo(Node &x, AdjacentEdge *block, unsigned int newClass) noexcept {
  if (x.block != nullptr) {
    const unsigned int oldCapacity = capacity(x);
    const unsigned int newCapacity = 1u << newClass;
    std::copy(x.block, x.block + x.out, block);
    std::copy(x.block + (oldCapacity - x.in), x.block + oldCapacity, block + (newCapacity - x.in));
    pool.release(x.block, sizeClass(x.out + x.in));
  }
  x.block = block;
}

} // namespace qrn
